#include "model/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {
void reportUnreadable(QSettings &settings)
{
    settings.allKeys(); // the file is read at the first lookup
    if (settings.status() == QSettings::NoError)
        return;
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
