#include "model/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

// A copy of the damaged file before QSettings writes over it at the next change. A file
// that cannot even be read is moved aside instead, so that the rewrite cannot replace it.
QString keepAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = path + QLatin1String(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QLatin1String(".unreadable-") + stamp + u'-' + QString::number(n);
    if (QFileInfo(path).isFile() && QFile::copy(path, aside))
        return aside;
    if (QFile::rename(path, aside) || QDir().rename(path, aside))
        return aside;
    return {};
}

void reportUnreadable(QSettings &settings)
{
    settings.allKeys(); // the file is read at the first lookup
    if (settings.status() == QSettings::NoError)
        return;
    if (const QString aside = keepAside(settings.fileName()); !aside.isEmpty())
        qCWarning(lcStore).noquote() << "kept the unreadable settings file as" << aside;
    else
        qCWarning(lcStore).noquote() << "cannot keep the unreadable settings file" << settings.fileName() << "aside";
    if (settings.status() == QSettings::AccessError)
        qCWarning(lcStore).noquote() << "cannot read the settings file" << settings.fileName()
                                     << "(not readable); built-in settings are used.";
    else
        qCWarning(lcStore).noquote() << "cannot read the settings file" << settings.fileName()
                                     << "(not a valid settings file); what could not be read is not used,"
                                     << "and the file is written anew at the next change.";
}
} // namespace

QString AppPaths::groupsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QLatin1String("/Tavrin/groups.json");
}

QString AppPaths::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QLatin1String("/Tavrin/Ostrel.conf");
}

std::unique_ptr<QSettings> AppPaths::openSettings()
{
    auto settings = std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
    // QSettings reads what it can of a damaged file without a word and rewrites it at the next
    // change. It tells the status only to the first object that reads the file in the
    // process: checked there, once.
    static bool checked = false;
    if (!checked) {
        checked = true;
        reportUnreadable(*settings);
    }
    return settings;
}

namespace {

// Nobody but this user may change what is in `dir`: it is ours, a folder, and not writable by
// others (with `strict`, not even open to them).
bool onlyOurs(const QString &dir, bool strict, QString *why)
{
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) {
        *why = dir + QLatin1String(" does not exist");
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        *why = dir + QLatin1String(" is not a folder");
    else if (st.st_uid != ::geteuid())
        *why = dir + QLatin1String(" belongs to another user");
    else if ((st.st_mode & (strict ? 077 : 022)) != 0)
        *why = dir + QLatin1String(" is open to other users");
    else
        return true;
    return false;
}

} // namespace

QString AppPaths::runtimeDir(QString *error, QString *passedOver)
{
    // Qt's own fallback for an unset XDG_RUNTIME_DIR is a fixed name under /tmp that another
    // user can create first; the groups file's folder lies in the home folder instead.
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && onlyOurs(runtime, true, &why))
        return QDir::cleanPath(runtime);
    if (!runtime.isEmpty() && passedOver)
        *passedOver = why;
    const QString beside = QFileInfo(groupsFile()).absolutePath();
    QDir().mkpath(beside);
    if (onlyOurs(beside, false, &why))
        return beside;
    if (error)
        *error = QLatin1String("no folder that only this user can change for the instance lock: ") + why;
    return {};
}

QStringList AppPaths::rescueDirs()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QLatin1String("/.local/state");
    return {state + QLatin1String("/Tavrin"), QDir::homePath()};
}

QStringList AppPaths::dataDirs()
{
    QStringList dirs;
    // Next to the binary in an install tree (<prefix>/bin/../share/ostrel) wins, so that a
    // relocated install finds its own data.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!appDir.isEmpty()) {
        const QString relocated = QDir::cleanPath(appDir + QLatin1String("/../share/ostrel"));
        if (QFileInfo(relocated).isDir())
            dirs << relocated;
        // Run from the build tree: its data folder holds what the build makes (the TrueType
        // serif), the source tree's what is kept as is.
        if (QFileInfo::exists(appDir + QLatin1String("/CMakeCache.txt"))) {
            for (const QString &dir : {QStringLiteral(OSTREL_BUILD_DATA_DIR), QStringLiteral(OSTREL_SOURCE_DATA_DIR)})
                if (QFileInfo(dir).isDir())
                    dirs << dir;
        }
    }
    const QString installed = QStringLiteral(OSTREL_INSTALL_DATA_DIR);
    if (!dirs.contains(installed) && QFileInfo(installed).isDir())
        dirs << installed;
    return dirs;
}
