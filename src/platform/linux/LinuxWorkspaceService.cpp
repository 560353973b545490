#include "platform/linux/LinuxWorkspaceService.h"

#include "model/DesktopEntry.h"
#include "platform/linux/ProcessExitWatch.h"
#include "platform/linux/ProcessInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWorkspace, "ostrel.workspace", QtWarningMsg)

namespace {
constexpr int kStartingMs = 10000; // a launched app without a window counts as starting
constexpr int kExecRetries = 5;
constexpr int kExecRetryMs = 40;
} // namespace

LinuxWorkspaceService::LinuxWorkspaceService(EntryLookup lookup, QObject *parent)
    : WorkspaceService(parent)
    , m_lookup(std::move(lookup))
    , m_exits(new ProcessExitWatch(this))
{
    m_clock.start();
    connect(m_exits, &ProcessExitWatch::exited, this, &LinuxWorkspaceService::onExited);
}

void LinuxWorkspaceService::noteLaunched(qint64 pid, const QString &desktopId)
{
    qCDebug(lcWorkspace) << "launched" << desktopId << "as pid" << pid;
    const std::optional<ProcessInfo::Stat> stat =
        ProcessInfo::parseStat(ProcessTable::readFile(QStringLiteral("/proc/%1/stat").arg(pid)));
    const bool alive = stat && stat->state != 'Z' && stat->state != 'X';
    // A program that forks and exits at once may be gone already: what it left started
    // within the last moment.
    const quint64 startTime = alive ? stat->startTime : ProcessInfo::bootTicks() - ProcessInfo::ticksPerSecond();
    // Where the compositor does not focus a new app's window by itself, Ostrel asks it once the
    // window shows, as for an open asked while the app starts.
    const bool activate = m_activateWhenShown.remove(desktopId) && activatesLaunchedWindows();
    QSet<InstanceHandle> shownBefore;
    for (const RunningApplication &app : runningApplications(desktopId))
        if (hasWindows(app.handle))
            shownBefore.insert(app.handle);
    m_starting[desktopId] = {m_clock.elapsed() + kStartingMs, activate ? Deferred::Activate : Deferred::None,
                             m_placeWhenShown.take(desktopId), shownBefore};
    if (!alive || !isRecorded(pid, startTime)) {
        const Record record{{pid, startTime, desktopId}, pid, startTime, !alive};
        m_records.append(record);
        if (!alive || !m_exits->watch(pid))
            adoptLeftovers(record);
    }
    forgetEnded();
}

void LinuxWorkspaceService::onExited(qint64 pid)
{
    QList<Record> ended;
    for (Record &r : m_records) {
        // A record made for a later process with the same pid is not this exit's.
        if (r.process.pid != pid || r.gone || processes().isAlive(pid, r.process.startTime))
            continue;
        r.gone = true;
        ended.append(r);
    }
    for (const Record &r : std::as_const(ended))
        if (!r.shown)
            adoptLeftovers(r);
    forgetEnded();
    processExited(pid);
}

bool LinuxWorkspaceService::adoptLeftovers(const Record &ended, int attempt)
{
    // A launch that exits may have left its program behind (`setsid prog &`, a program that
    // forks into the background): the processes it started, carrying its GIO variables,
    // stand for it now. What such a process leaves in turn carries the same launch's.
    bool inExec = false, adopted = false;
    for (qint64 other : m_processes.allPids()) {
        if (other == ended.process.pid)
            continue;
        const QString dir = QStringLiteral("/proc/%1/").arg(other);
        const std::optional<ProcessInfo::Stat> stat = ProcessInfo::parseStat(ProcessTable::readFile(dir + QLatin1String("stat")));
        if (!stat || stat->startTime < ended.process.startTime || stat->state == 'Z' || isRecorded(other, stat->startTime))
            continue;
        const QByteArray environment = ProcessTable::readFile(dir + QLatin1String("environ"), 1024 * 1024);
        // A process in the middle of exec shows no environment until the new program's is
        // set up: exactly the moment a script's `prog & exit` ends the script.
        if (environment.isEmpty()) {
            inExec = inExec || ::access(QFile::encodeName(dir + QLatin1String("environ")).constData(), R_OK) == 0;
            continue;
        }
        const ProcessInfo::GioLaunch gio = ProcessInfo::gioLaunch(environment);
        const bool carriesLaunch = gio.pid == ended.originPid || (gio.pid == 0 && firstToCarry(gio, stat->ppid));
        if (!carriesLaunch || desktopIdForPath(gio.file) != ended.process.desktopId)
            continue;
        qCDebug(lcWorkspace) << "pid" << other << "carries on launch" << ended.originPid << "of" << ended.process.desktopId;
        m_records.append({{other, stat->startTime, ended.process.desktopId}, ended.originPid, ended.originStart, false});
        m_exits->watch(other);
        adopted = true;
    }
    // Looked at again a moment later, the launch kept until then though nothing alive may
    // carry it yet; a process whose environment stays empty (`env -i`) carries no launch anyway.
    if (inExec && attempt < kExecRetries) {
        ++m_lookingAgain[{ended.originPid, ended.originStart}];
        QTimer::singleShot(kExecRetryMs, this, [this, ended, attempt] {
            const std::pair<qint64, quint64> origin{ended.originPid, ended.originStart};
            if (--m_lookingAgain[origin] == 0)
                m_lookingAgain.remove(origin);
            const bool found = adoptLeftovers(ended, attempt + 1);
            forgetEnded();
            if (found)
                launchesChanged();
        });
    }
    return adopted;
}

void LinuxWorkspaceService::forgetEnded()
{
    // Processes that ended unseen: no pidfd on this kernel, or their watch failed.
    QList<Record> ended;
    for (Record &r : m_records) {
        if (!r.gone && !m_exits->isWatched(r.process.pid) && !m_processes.isAlive(r.process.pid, r.process.startTime)) {
            r.gone = true;
            ended.append(r);
        }
    }
    for (const Record &r : std::as_const(ended))
        if (!r.shown)
            adoptLeftovers(r);
    // A record whose process is gone stays while a leftover of its launch lives: that
    // leftover's children still name the launch. Nothing else holds a record.
    QSet<std::pair<qint64, quint64>> carried;
    for (auto it = m_lookingAgain.cbegin(); it != m_lookingAgain.cend(); ++it)
        carried.insert(it.key());
    for (const Record &r : std::as_const(m_records))
        if (!r.gone)
            carried.insert({r.originPid, r.originStart});
    m_records.removeIf([&carried](const Record &r) {
        return r.gone && !carried.contains({r.process.pid, r.process.startTime});
    });
}

bool LinuxWorkspaceService::isRecorded(qint64 pid, quint64 startTime) const
{
    return std::any_of(m_records.cbegin(), m_records.cend(), [&](const Record &r) {
        return !r.gone && r.process.pid == pid && r.process.startTime == startTime;
    });
}

QList<InstanceBuilder::Launched> LinuxWorkspaceService::launches() const
{
    QList<InstanceBuilder::Launched> out;
    out.reserve(m_records.size());
    for (const Record &r : m_records)
        out.append(r.process);
    return out;
}

void LinuxWorkspaceService::releaseWatch(qint64 pid)
{
    if (std::none_of(m_records.cbegin(), m_records.cend(), [pid](const Record &r) { return !r.gone && r.process.pid == pid; }))
        m_exits->unwatch(pid);
}

void LinuxWorkspaceService::adoptRunningLaunches()
{
    // What a desktop launcher (or an earlier Ostrel) started says so in its environment, which
    // outlives the launcher: such an app counts as running even without a window.
    // Not what was started for another session of the same user (a second login, a remote
    // desktop): its apps are not this session's.
    const qint64 self = QCoreApplication::applicationPid();
    QByteArray ownEnvironment;
    for (const char *name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DISPLAY"})
        ownEnvironment += QByteArray(name) + '=' + qgetenv(name) + '\0';
    const ProcessInfo::Displays own = ProcessInfo::displays(ownEnvironment);
    for (qint64 pid : m_processes.allPids()) {
        if (pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/%1/").arg(pid);
        const QByteArray environ = ProcessTable::readFile(dir + QLatin1String("environ"), 1024 * 1024);
        const ProcessInfo::GioLaunch gio = ProcessInfo::gioLaunch(environ);
        if (gio.file.isEmpty() || (gio.pid != pid && gio.pid != 0))
            continue;
        if (ProcessInfo::otherSession(own, ProcessInfo::displays(environ))) {
            qCDebug(lcWorkspace) << "pid" << pid << "was launched for another session";
            continue;
        }
        const QString id = desktopIdForPath(gio.file);
        if (!m_lookup.byId || !m_lookup.byId(id))
            continue;
        const std::optional<ProcessInfo::Stat> stat = ProcessInfo::parseStat(ProcessTable::readFile(dir + QLatin1String("stat")));
        if (!stat || stat->state == 'Z' || isRecorded(pid, stat->startTime) || (gio.pid == 0 && !firstToCarry(gio, stat->ppid))
            || !m_exits->watch(pid))
            continue;
        qCDebug(lcWorkspace) << "pid" << pid << "was launched for" << id;
        m_records.append({{pid, stat->startTime, id}, pid, stat->startTime, false});
    }
}

bool LinuxWorkspaceService::firstToCarry(const ProcessInfo::GioLaunch &gio, qint64 ppid)
{
    // Some launchers set the file without a pid: the one started for the entry is the first
    // in its line to carry it.
    if (ppid <= 1)
        return true;
    const QByteArray environ = ProcessTable::readFile(QStringLiteral("/proc/%1/environ").arg(ppid), 1024 * 1024);
    return ProcessInfo::gioLaunch(environ).file != gio.file;
}

bool LinuxWorkspaceService::launchLives(const QString &desktopId) const
{
    for (const Record &r : m_records)
        if (!r.gone && r.process.desktopId == desktopId && m_exits->isWatched(r.process.pid))
            return true;
    return false;
}

bool LinuxWorkspaceService::isStarting(const QString &desktopId) const
{
    const auto it = m_starting.constFind(desktopId);
    return it != m_starting.cend() && m_clock.elapsed() < it->until && launchLives(desktopId);
}

void LinuxWorkspaceService::windowsChanged()
{
    // A launched process that showed windows was the app itself, not a launcher script: a
    // process it leaves behind was started from the app (a program from a terminal's shell).
    for (Record &r : m_records)
        r.shown = r.shown || (!r.gone && showsWindows(r.process.pid));
    if (m_starting.isEmpty())
        return;
    const qint64 now = m_clock.elapsed();
    QList<std::pair<Deferred, InstanceHandle>> due;
    QList<std::pair<InstanceHandle, QList<WindowPlace>>> placesDue;
    for (auto it = m_starting.begin(); it != m_starting.end();) {
        const QList<RunningApplication> apps = runningApplications(it.key());
        const auto shown = std::find_if(apps.cbegin(), apps.cend(), [this, &it](const RunningApplication &a) {
            return hasWindows(a.handle) && !it->shownBefore.contains(a.handle);
        });
        if (shown != apps.cend()) {
            if (!it->places.isEmpty())
                placesDue.append({shown->handle, it->places});
            if (it->action != Deferred::None)
                due.append({it->action, shown->handle});
            it = m_starting.erase(it);
        } else if (now >= it->until || !launchLives(it.key())) {
            it = m_starting.erase(it);
        } else {
            ++it;
        }
    }
    // Asked while the app started: done now that there is a window to do it to. The place
    // first, so that an activation finds the window where it belongs.
    for (const auto &[handle, places] : std::as_const(placesDue))
        place(handle, places);
    for (const auto &[action, handle] : std::as_const(due)) {
        if (action == Deferred::Activate)
            activate(handle);
        else
            hide(handle);
    }
}

void LinuxWorkspaceService::announceChanges(QList<RunningApplication> before, InstanceHandle activeBefore,
                                            QList<RunningApplication> now, InstanceHandle active)
{
    QHash<InstanceHandle, RunningApplication> was;
    for (const RunningApplication &a : std::as_const(before))
        was.insert(a.handle, a);
    QHash<InstanceHandle, RunningApplication> is;
    for (const RunningApplication &a : std::as_const(now))
        is.insert(a.handle, a);
    for (const RunningApplication &a : std::as_const(before))
        if (!is.contains(a.handle))
            Q_EMIT didTerminateApplication(a);
    for (const RunningApplication &a : std::as_const(now)) {
        const auto it = was.constFind(a.handle);
        if (it == was.cend()) {
            Q_EMIT didLaunchApplication(a);
            if (a.isHidden)
                Q_EMIT didHideApplication(a);
        } else if (it->isHidden != a.isHidden) {
            if (a.isHidden)
                Q_EMIT didHideApplication(a);
            else
                Q_EMIT didUnhideApplication(a);
        }
    }
    if (active && active != activeBefore)
        Q_EMIT didActivateApplication(is.value(active));
}

bool LinuxWorkspaceService::deferPlace(const RunningApplication &app, const QList<WindowPlace> &places)
{
    if (hasWindows(app.handle) || !isStarting(app.bundleIdentifier))
        return false;
    m_starting[app.bundleIdentifier].places = places;
    return true;
}

bool LinuxWorkspaceService::deferHide(const RunningApplication &app)
{
    if (hasWindows(app.handle) || !isStarting(app.bundleIdentifier))
        return false;
    m_starting[app.bundleIdentifier].action = Deferred::Hide;
    return true;
}

void LinuxWorkspaceService::hide(InstanceHandle app)
{
    qCDebug(lcWorkspace) << "hide" << app << ": not available in this session";
}

void LinuxWorkspaceService::unhide(InstanceHandle app)
{
    qCDebug(lcWorkspace) << "unhide" << app << ": not available in this session";
}

void LinuxWorkspaceService::activate(InstanceHandle app)
{
    qCDebug(lcWorkspace) << "activate" << app << ": not available in this session";
}

void LinuxWorkspaceService::terminate(InstanceHandle app)
{
    qCDebug(lcWorkspace) << "terminate" << app << ": not available in this session";
}

QString LinuxWorkspaceService::desktopIdForPath(const QString &entryPath)
{
    return DesktopEntry::fileId(entryPath, DesktopEntry::dataDirs());
}

void LinuxWorkspaceService::openApplication(const QString &entryPath, const OpenConfiguration &configuration)
{
    const QString id = desktopIdForPath(entryPath);
    if (!configuration.createsNewApplicationInstance) {
        // A running instance with a window is brought forward instead of starting another.
        const QList<RunningApplication> apps = runningApplications(id);
        for (const RunningApplication &app : apps) {
            if (hasWindows(app.handle)) {
                if (configuration.activates)
                    activate(app.handle);
                return;
            }
        }
        // One that is starting, or runs without a window (in the tray), is not started again:
        // repeated presses while a slow app starts would each add a copy.
        if (!apps.isEmpty() || isStarting(id)) {
            if (const auto it = m_starting.find(id); it != m_starting.end() && configuration.activates)
                it->action = Deferred::Activate;
            const std::optional<DesktopApp> app = m_lookup.byId ? m_lookup.byId(id) : std::nullopt;
            if (app && app->dbusActivatable)
                launch(entryPath, id, configuration.arguments, {}, false, configuration.places); // Activate over D-Bus
            else
                qCDebug(lcWorkspace) << id << "is starting or runs without a window: nothing launched";
            return;
        }
    }
    launch(entryPath, id, configuration.arguments, {}, configuration.activates, configuration.places);
}

void LinuxWorkspaceService::open(const QList<QUrl> &urls, const QString &entryPath, const OpenConfiguration &configuration)
{
    // Running the entry again with the URLs is how desktop apps take URLs: a single-instance
    // app forwards them to its running instance.
    launch(entryPath, desktopIdForPath(entryPath), configuration.arguments, urls, configuration.activates,
           configuration.places);
}

void LinuxWorkspaceService::launch(const QString &entryPath, const QString &desktopId, const QStringList &arguments,
                                   const QList<QUrl> &urls, bool activate, const QList<WindowPlace> &places)
{
    if (!m_launcher) {
        qCWarning(lcWorkspace) << "no launcher: cannot start" << entryPath;
        return;
    }
    if (activate)
        m_activateWhenShown.insert(desktopId);
    else
        m_activateWhenShown.remove(desktopId);
    if (!places.isEmpty())
        m_placeWhenShown.insert(desktopId, places);
    else
        m_placeWhenShown.remove(desktopId);
    Q_EMIT launchRequested(desktopId);
    m_launcher(entryPath, arguments, urls);
}

EntryLookup entryLookup(const DesktopEntryIndex *index)
{
    EntryLookup lookup;
    lookup.byId = [index](const QString &id) { return index->byId(id); };
    lookup.idForWMClass = [index](const QString &instance, const QString &wmClass) { return index->idForWMClass(instance, wmClass); };
    lookup.idForExecutable = [index](const QString &name) { return index->idForExecutable(name); };
    lookup.idForAppId = [index](const QString &appId) { return index->idForAppId(appId); };
    lookup.idForStartupWMClass = [index](const QString &name) { return index->idForStartupWMClass(name); };
    return lookup;
}

std::optional<QString> LinuxWorkspaceService::urlForApplication(const QString &bundleID) const
{
    if (!m_lookup.byId)
        return std::nullopt;
    const std::optional<DesktopApp> app = m_lookup.byId(bundleID);
    if (!app)
        return std::nullopt;
    return app->path;
}

QString LinuxWorkspaceService::iconName(const QString &entryPath) const
{
    const std::optional<DesktopEntry> entry = DesktopEntry::load(entryPath);
    return entry ? entry->string(QStringLiteral("Icon")) : QString();
}
