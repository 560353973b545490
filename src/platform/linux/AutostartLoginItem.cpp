/*
 * Switches starting at login on and off through one desktop entry in the autostart folder. That
 * file is the only record of the setting: the constructor settles the folder and the program, and
 * the query and the switch both work on the path from entryPath(). Switching on escapes the
 * program with execArgument() and hands the finished text to AtomicFile::write; switching off
 * deletes the file.
 */
#include "platform/linux/AutostartLoginItem.h"

#include "model/AtomicFile.h"
#include "model/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcLoginItem, "ostrel.loginitem", QtWarningMsg)

AutostartLoginItem::AutostartLoginItem(QString autostartDir, QString program)
    : m_dir(std::move(autostartDir)), m_program(std::move(program))
{
    if (m_dir.isEmpty())
        m_dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    if (m_program.isEmpty()) {
        // Inside an AppImage the binary lives in a mount that is gone after logout.
        const QString appImage = qEnvironmentVariable("APPIMAGE");
        m_program = appImage.isEmpty() ? QCoreApplication::applicationFilePath() : appImage;
    }
}

QString AutostartLoginItem::entryPath() const
{
    return m_dir + QStringLiteral("/ostrel.desktop");
}

bool AutostartLoginItem::isEnabled() const
{
    // Read from disk at each call, so a change made by another program shows. An entry that does
    // not load counts as off.
    const auto entry = DesktopEntry::load(entryPath());
    return entry && !entry->isHidden();
}

// Escapes twice, first for the quoting of the Exec line, then for the string value that holds it.
// For /opt/a$b/run the `$` forces quotes and gets a backslash, "/opt/a\$b/run"; the second round
// doubles that backslash, "/opt/a\\$b/run".
QString AutostartLoginItem::execArgument(const QString &program)
{
    if (program.contains(u'\n') || program.contains(u'\r'))
        return {};
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    QString arg = program;
    arg.replace(u'%', QStringLiteral("%%"));
    const bool quote = std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return reserved.contains(c); });
    if (quote) {
        QString quoted;
        for (QChar c : std::as_const(arg)) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        arg = u'"' + quoted + u'"';
    }
    // The value is a string: its own backslashes are escaped once more.
    arg.replace(u'\\', QStringLiteral("\\\\"));
    return arg;
}

bool AutostartLoginItem::setEnabled(bool enabled, QString *error)
{
    const QString path = entryPath();
    if (!enabled) {
        // exists() follows a link and is false when its target is gone; the second test finds such
        // a link, so that it is removed too.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return true;
        QFile file(path);
        if (file.remove())
            return true;
        const QString why = QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
        qCWarning(lcLoginItem).noquote() << why;
        if (error)
            *error = why;
        return false;
    }

    const QString exec = execArgument(m_program);
    QString why;
    if (exec.isEmpty())
        why = QStringLiteral("the program's path cannot be written in a desktop entry: %1").arg(m_program);
    else if (!QDir().mkpath(m_dir))
        why = QStringLiteral("cannot create %1").arg(m_dir);
    if (why.isEmpty()) {
        // One arg() call fills in both values and does not search the inserted text again, so a
        // path containing %1 stays whole. TryExec is a plain path, not a command line, hence no
        // quotes and no doubled percent signs.
        const QByteArray contents = QStringLiteral("[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Name=Ostrel\n"
                                                   "Comment=Open the apps you use together with one shortcut\n"
                                                   "Exec=%1\n"
                                                   "TryExec=%2\n"
                                                   "Icon=ostrel\n"
                                                   "Terminal=false\n"
                                                   "X-GNOME-Autostart-enabled=true\n"
                                                   "Hidden=false\n")
                                        // Once the program is gone, sessions skip the entry.
                                        .arg(exec, QString(m_program).replace(QLatin1Char('\\'), QLatin1String("\\\\")))
                                        .toUtf8();
        if (AtomicFile::write(path, contents, &why))
            return true;
    }
    qCWarning(lcLoginItem).noquote() << "cannot enable the login item:" << why;
    if (error)
        *error = why;
    return false;
}
