#pragma once

#include "platform/linux/DesktopEntryIndex.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

#include <sys/types.h>

class AppScopes;
class ProcessExitWatch;

/// Starts desktop entries the way a desktop's launcher does: the Exec line split and run as
/// an argument vector (never a shell), in its own process group (and session, when Ostrel has
/// a terminal) so that Ostrel's Ctrl+C or hangup does not reach it, in the entry's Path (else
/// the home folder), with GIO_LAUNCHED_DESKTOP_FILE and its own pid in
/// GIO_LAUNCHED_DESKTOP_FILE_PID and, for StartupNotify=true, a DESKTOP_STARTUP_ID. Terminal=true runs in the user's terminal; DBusActivatable=true asks
/// org.freedesktop.Application on the session bus first.
///
/// Whether an already running instance should be activated instead is the caller's business.
class AppLauncher : public QObject
{
    Q_OBJECT
public:
    explicit AppLauncher(QObject *parent = nullptr);
    ~AppLauncher() override;

    /** Starts `app` with `arguments` where %U/%u/%F/%f stands (all in one process), appended
     *  when the line has no such code. Returns the pids started; empty when nothing could be
     *  started, or when the app was asked over D-Bus (then `launched` follows, with its pid
     *  when the bus tells it). */
    QList<qint64> launch(const DesktopApp &app, const QStringList &arguments = {});

    /** Hands `urls` to `app`: %U once with all, %u one process per URL, appended without a
     *  code. Only absolute URLs with a scheme are passed. Returns the pids as `launch` does. */
    QList<qint64> open(const DesktopApp &app, const QList<QUrl> &urls);

    /** Where the X server time of the user's action comes from, for the _TIME part of startup
     *  ids. Without one, ids carry no _TIME and the window manager decides on focus itself. */
    void setUserTimeSource(std::function<quint32()> source);

    /// What a launch that asks for startup feedback tells the desktop (X11's "new:" message).
    struct StartupAnnouncement
    {
        QString startupId;
        QString name;
        QString icon;
        QString bin;       ///< the program's file name
        QString wmClass;   ///< StartupWMClass, when the entry has one
        QString entryPath; ///< the desktop entry, as APPLICATION_ID
        quint32 time = 0;  ///< the user's action, 0 when unknown
    };
    /** Called for each launch with a startup id, right after the spawn (before the D-Bus call
     *  for an activatable app). */
    void setStartupAnnouncer(std::function<void(const StartupAnnouncement &)> announcer);

    /** The terminal command that Terminal=true entries are run with, the program's argument
     *  vector following: $TERMINAL, else x-terminal-emulator, else a known terminal on PATH,
     *  each with its "run this" option. Empty when none is found. */
    static QStringList terminalCommand();

Q_SIGNALS:
    /** A process was started for `desktopId` (or the D-Bus service answered; its pid, 0 when
     *  the bus does not tell). `startupId` is the DESKTOP_STARTUP_ID it got, or empty. */
    void launched(qint64 pid, const QString &desktopId, const QString &startupId);
    /** Nothing could be started for `desktopId`; `reason` says why. Also logged. */
    void launchFailed(const QString &desktopId, const QString &reason);

private:
    QList<qint64> start(const DesktopApp &app, const QStringList &arguments, const QList<QUrl> &urls, bool withUrls);
    bool activateOverDBus(const DesktopApp &app, const QList<QUrl> &urls);
    QList<qint64> runExec(const DesktopApp &app, const QStringList &arguments, const QList<QUrl> &urls, bool withUrls);
    qint64 spawn(const DesktopApp &app, QStringList argv);
    QString nextStartupId();
    void reapWhenDone(pid_t pid);

    void announce(const DesktopApp &app, const QString &startupId, const QString &program);

    std::function<quint32()> m_userTime;
    std::function<void(const StartupAnnouncement &)> m_announcer;
    quint32 m_lastUserTime = 0;
    AppScopes *m_scopes = nullptr;
    int m_launchCount = 0;
    ProcessExitWatch *m_children = nullptr;
    std::vector<pid_t> m_unwatched;
};
