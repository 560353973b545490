#pragma once

#include "platform/linux/DesktopEntryIndex.h"
#include "platform/WorkspaceService.h"
#include "platform/linux/InstanceBuilder.h"
#include "platform/linux/ProcessInfo.h"
#include "platform/linux/ProcessTable.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <functional>

class ProcessExitWatch;

/// What a workspace service asks of the installed desktop entries. PlatformServices wires it
/// to the DesktopEntryIndex; tests hand in tables.
struct EntryLookup
{
    std::function<std::optional<DesktopApp>(const QString &id)> byId;
    std::function<std::optional<QString>(const QString &instance, const QString &wmClass)> idForWMClass;
    std::function<std::optional<QString>(const QString &baseName)> idForExecutable;
    std::function<std::optional<QString>(const QString &appId)> idForAppId;
    std::function<std::optional<QString>(const QString &name)> idForStartupWMClass;
};

/// Starts a desktop entry: the entry file, the arguments to put where %U/%u stands, the URLs.
/// The processes it starts are reported through `noteLaunched`.
using EntryLauncher = std::function<void(const QString &entryPath, const QStringList &arguments, const QList<QUrl> &urls)>;

/// The lookup of a DesktopEntryIndex, which must outlive every copy.
EntryLookup entryLookup(const DesktopEntryIndex *index);

/// The workspace service of a session Ostrel cannot observe: nothing is reported running and
/// requests to instances are logged no-ops, but entries are still located and launched.
/// Every backend builds on it: it keeps what Ostrel launched (an app is "starting" from its
/// launch until its first window shows, for at most 10 s), decides whether a plain open
/// launches, and does what was asked of a starting app once its window is there.
class LinuxWorkspaceService : public WorkspaceService
{
    Q_OBJECT
public:
    explicit LinuxWorkspaceService(EntryLookup lookup, QObject *parent = nullptr);

    /** Sets how entries are started; without one, open requests are logged and dropped. */
    void setLauncher(EntryLauncher launcher) { m_launcher = std::move(launcher); }

    /** Records that Ostrel started `pid` for `desktopId`: a backend that tracks processes
     *  counts it as running even without windows, for as long as that process lives, and
     *  after it the processes it left that carry its GIO variables (a launcher script that
     *  starts the program in the background and exits). Connect the launcher's report of
     *  each started process here. */
    virtual void noteLaunched(qint64 pid, const QString &desktopId);

    /** Whether Ostrel launched `desktopId` less than 10 s ago, no window of it has shown
     *  since, and a process of that launch still lives. */
    bool isStarting(const QString &desktopId) const;

    /** The desktop entries changed: identities are matched again. */
    virtual void entriesChanged() {}

    using WorkspaceService::runningApplications;
    QList<RunningApplication> runningApplications() const override { return {}; }
    void hide(InstanceHandle app) override;
    void unhide(InstanceHandle app) override;
    void activate(InstanceHandle app) override;
    void terminate(InstanceHandle app) override;
    void openApplication(const QString &entryPath, const OpenConfiguration &configuration) override;
    void open(const QList<QUrl> &urls, const QString &entryPath, const OpenConfiguration &configuration) override;
    std::optional<QString> urlForApplication(const QString &bundleID) const override;
    QString iconName(const QString &entryPath) const override;

    /// The desktop file ID of an entry file.
    static QString desktopIdForPath(const QString &entryPath);

protected:
    const EntryLookup &lookup() const { return m_lookup; }
    /// Whether `app` has a window that activation could bring forward.
    virtual bool hasWindows(InstanceHandle app) const { return false; }
    /// Whether process `pid` itself owns a window now.
    virtual bool showsWindows(qint64 pid) const { return false; }

    /// The processes of Ostrel's launches that live, with what they left behind and was
    /// adopted, and the launches that exited while such a leftover lives (their children carry
    /// the launch's GIO variables): for the identity of windows and processes. The live ones
    /// are windowless instances. No count bounds it; each record goes with its process.
    QList<InstanceBuilder::Launched> launches() const;
    ProcessTable &processes() { return m_processes; }
    const ProcessTable &processes() const { return m_processes; }
    ProcessExitWatch *exits() const { return m_exits; }
    /// Takes the processes that a launcher started for an installed entry, by their GIO
    /// variables, as launches: they count as running without windows. Once, at start.
    void adoptRunningLaunches();
    /// A watched process exited (reaped when it was Ostrel's child); the picture may change.
    virtual void processExited(qint64 pid) {}
    /// Launch records changed outside an exit (a process found once its exec was done).
    virtual void launchesChanged() {}
    /// Stops watching `pid` for a caller that watched it, unless a launch record still waits
    /// for its exit.
    void releaseWatch(qint64 pid);
    /// Emits what changed from one picture to the next: terminations, launches, hides and
    /// unhides, and the app that became active. Takes copies: a slot may rebuild the picture.
    void announceChanges(QList<RunningApplication> before, InstanceHandle activeBefore, QList<RunningApplication> now,
                         InstanceHandle active);
    /// A backend calls this after its picture changed: apps whose window shows are no longer
    /// starting, and what was asked of them meanwhile is done now.
    void windowsChanged();
    /// Hide `app` once its first window shows, when it is starting; false otherwise.
    bool deferHide(const RunningApplication &app);
    /// Place `app`'s windows once its first window shows, when it is starting; false otherwise.
    bool deferPlace(const RunningApplication &app, const QList<WindowPlace> &places);
    /// Whether an app Ostrel launched to the front is activated once its first window shows:
    /// for compositors that leave a new window without focus when no token came with it.
    virtual bool activatesLaunchedWindows() const { return false; }

private:
    enum class Deferred { None, Activate, Hide };
    struct Starting
    {
        qint64 until = 0; ///< m_clock ms
        Deferred action = Deferred::None;
        QList<WindowPlace> places; ///< where its windows go once they show
        /// Instances of the entry that had windows when it was launched: a new instance
        /// beside them (a browser's second profile) is not shown by their windows.
        QSet<InstanceHandle> shownBefore;
    };

    /// A process that stands for a launch: the launched process itself, or one it left behind
    /// that carries its GIO variables. Kept while the process lives; once it is gone, only
    /// while something it stands for (its origin) still has a live record.
    struct Record
    {
        InstanceBuilder::Launched process;
        qint64 originPid = 0; ///< the launch it carries on: its own pid for a launch
        quint64 originStart = 0;
        bool gone = false;
        bool shown = false; ///< it showed windows: what it leaves (a terminal's programs) is not it
    };

    void launch(const QString &entryPath, const QString &desktopId, const QStringList &arguments, const QList<QUrl> &urls,
                bool activate, const QList<WindowPlace> &places = {});
    void onExited(qint64 pid);
    /// `attempt` counts the looks again after a process was caught in the middle of exec.
    /// Whether this look took a process; the looks again it schedules tell their own.
    bool adoptLeftovers(const Record &ended, int attempt = 0);
    void forgetEnded();
    bool isRecorded(qint64 pid, quint64 startTime) const;
    static bool firstToCarry(const ProcessInfo::GioLaunch &gio, qint64 ppid);
    bool launchLives(const QString &desktopId) const;

    EntryLookup m_lookup;
    EntryLauncher m_launcher;
    ProcessTable m_processes;
    ProcessExitWatch *m_exits = nullptr;
    QList<Record> m_records; ///< oldest first
    QHash<std::pair<qint64, quint64>, int> m_lookingAgain; ///< launches (origins) with looks again due, and how many
    QHash<QString, Starting> m_starting;         ///< by desktop ID
    QSet<QString> m_activateWhenShown;           ///< desktop IDs being launched to the front
    QHash<QString, QList<WindowPlace>> m_placeWhenShown; ///< desktop IDs being launched to a place
    QElapsedTimer m_clock;
};
