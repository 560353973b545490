/*
 * Turns the windows a compositor backend reports into a list of running apps, and requests about
 * an app into requests about its windows. Reports change m_windows and queue a rebuild, which
 * groups the windows into instances, replaces m_apps, m_instances and m_handles, and announces the
 * differences. Requests such as hide() or place() look up the instance from the last rebuild and
 * pass window ids to the backend through send() or sendPlace(). terminate() also records a pending
 * quit, which followQuits() pursues after each rebuild and by timer until the process ends or the
 * request is dropped.
 */
#include "platform/linux/CompositorWorkspaceService.h"

#include "platform/linux/ProcessExitWatch.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <csignal>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

namespace {

constexpr qint64 kQuitGraceMs = 5000;    // after the last window closed
constexpr qint64 kQuitGiveUpMs = 120000; // windows still open: the user kept the app

} // namespace

CompositorWorkspaceService::CompositorWorkspaceService(EntryLookup lookup, QObject *parent)
    : LinuxWorkspaceService(std::move(lookup), parent)
{
    // The times in m_quits are readings of this clock, so it has to run before the first quit
    // request.
    m_clock.start();
    m_builder.process = [this](qint64 pid) { return processes().lookup(pid); };
    m_builder.idForAppId = [this](const QString &appId) {
        // `this->` is needed: the constructor's parameter of the same name hides the method, and
        // has been moved from. The lookup functions are optional, so each is tested before it is
        // called.
        return this->lookup().idForAppId ? this->lookup().idForAppId(appId).value_or(QString()) : QString();
    };
    m_builder.idForFile = [](const QString &path) { return desktopIdForPath(path); };
    m_builder.idForExecutable = [this](const QString &name) {
        return this->lookup().idForExecutable ? this->lookup().idForExecutable(name).value_or(QString()) : QString();
    };
    // Apps started before Ostrel that have no window yet: once start-up is done.
    QMetaObject::invokeMethod(this, [this] {
        // Run from the event loop and not in the constructor, where virtual calls would not yet
        // reach a derived class.
        adoptRunningLaunches();
        scheduleRebuild();
    }, Qt::QueuedConnection);
}

CompositorWorkspaceService::~CompositorWorkspaceService() = default;

// Takes new and changed windows alike. The facts given replace the stored ones as a whole, so the
// caller must fill in each field, not just what changed.
void CompositorWorkspaceService::putWindow(Window window)
{
    if (window.id.isEmpty())
        return;
    // The app id a Wayland client sets is often its entry's name with ".desktop" (Qt and GTK
    // leave it off, Electron apps put it on).
    if (window.appId.endsWith(QLatin1String(".desktop")))
        window.appId.chop(8);
    // operator[] creates the record on the first report, and serial 0 marks it as new. A window
    // reported again keeps its serial, and with it its place in the order, as well as its
    // lastActive.
    Known &known = m_windows[window.id];
    if (!known.serial)
        known.serial = m_nextSerial++;
    known.facts = std::move(window);
    scheduleRebuild();
}

void CompositorWorkspaceService::removeWindow(const QString &id)
{
    if (!m_windows.remove(id))
        return;
    if (m_activeWindow == id)
        m_activeWindow.clear();
    scheduleRebuild();
}

// An id not in m_windows, the empty one included, means that no known window has the focus. It is
// not remembered, so a window must be reported through putWindow() before it is made active here.
void CompositorWorkspaceService::setActiveWindow(const QString &id)
{
    const auto it = m_windows.find(id);
    if (it == m_windows.end()) {
        if (!m_activeWindow.isEmpty()) {
            m_activeWindow.clear();
            scheduleRebuild();
        }
        return;
    }
    if (m_activeWindow == id)
        return;
    m_activeWindow = id;
    // A counter rather than a time, so no two activations tie; activate() takes the highest as the
    // most recent.
    it->lastActive = ++m_activations;
    scheduleRebuild();
}

void CompositorWorkspaceService::clearWindows()
{
    m_windows.clear();
    m_activeWindow.clear();
    scheduleRebuild();
}

// The pointer leads into m_windows and must not be kept past the next change to it.
const CompositorWorkspaceService::Window *CompositorWorkspaceService::window(const QString &id) const
{
    const auto it = m_windows.constFind(id);
    return it == m_windows.cend() ? nullptr : &it->facts;
}

void CompositorWorkspaceService::noteLaunched(qint64 pid, const QString &desktopId)
{
    LinuxWorkspaceService::noteLaunched(pid, desktopId);
    scheduleRebuild();
}

void CompositorWorkspaceService::entriesChanged()
{
    scheduleRebuild();
}

void CompositorWorkspaceService::processExited(qint64 pid)
{
    qCDebug(lcWorkspace) << "process" << pid << "exited";
    // The rebuild ends in followQuits(), which drops the quit request of a process that is gone.
    scheduleRebuild();
}

void CompositorWorkspaceService::launchesChanged()
{
    scheduleRebuild();
}

// Gathers changes: ten windows reported in one turn of the event loop cost one rebuild, since the
// flag lets only the first call queue it.
void CompositorWorkspaceService::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        if (!m_rebuildQueued)
            return; // built meanwhile
        // Cleared before the rebuild, so that a change arising during it, as followQuits() can
        // cause, queues another one.
        m_rebuildQueued = false;
        rebuild();
    }, Qt::QueuedConnection);
}

void CompositorWorkspaceService::rebuildNow()
{
    // A call still in the queue finds the flag cleared and does nothing.
    m_rebuildQueued = false;
    rebuild();
}

void CompositorWorkspaceService::rebuild()
{
    // In the order the backend first reported them, so that instances keep a stable order.
    QList<const Known *> ordered;
    ordered.reserve(m_windows.size());
    // The hash has no useful order, hence the sort by serial below. The pointers hold only while
    // m_windows is unchanged; their last use comes before announceChanges().
    for (const Known &k : std::as_const(m_windows))
        ordered.append(&k);
    std::sort(ordered.begin(), ordered.end(), [](const Known *a, const Known *b) { return a->serial < b->serial; });

    QHash<quint32, const Known *> bySerial;
    QList<InstanceBuilder::Window> windows;
    windows.reserve(ordered.size());
    for (const Known *k : std::as_const(ordered)) {
        InstanceBuilder::Window bw;
        bw.id = k->serial;
        bw.pid = k->facts.pid;
        bw.propertyId = k->facts.appId;
        if (k->facts.x11) {
            const QString &instance = k->facts.wmInstance, &wmClass = k->facts.wmClass;
            if (!instance.isEmpty() || !wmClass.isEmpty()) {
                if (lookup().idForWMClass)
                    bw.wmClassId = lookup().idForWMClass(instance, wmClass).value_or(QString());
                // The line break keeps pairs apart that would otherwise join to the same text,
                // such as "a" with "bc" and "ab" with "c".
                bw.look = instance + QLatin1Char('\n') + wmClass;
            }
            if (lookup().idForStartupWMClass) {
                // The instance name is tried first; the class counts only when no entry claims the
                // instance name.
                bw.claimedBy = lookup().idForStartupWMClass(instance).value_or(QString());
                if (bw.claimedBy.isEmpty())
                    bw.claimedBy = lookup().idForStartupWMClass(wmClass).value_or(QString());
            }
        } else {
            bw.look = k->facts.appId;
            // GNOME and KDE pair app ids that are no entry's name (Electron apps, web apps) by
            // StartupWMClass, as X11 does WM_CLASS.
            if (lookup().idForWMClass && !k->facts.appId.isEmpty())
                bw.wmClassId = lookup().idForWMClass(k->facts.appId, {}).value_or(QString());
            if (lookup().idForStartupWMClass)
                bw.claimedBy = lookup().idForStartupWMClass(k->facts.appId).value_or(QString());
        }
        // A parent that is not in m_windows is left out. If it is reported later, the rebuild
        // which that causes makes the link.
        if (const auto parent = m_windows.constFind(k->facts.parent); !k->facts.parent.isEmpty() && parent != m_windows.cend())
            bw.transientFor = parent->serial;
        windows.append(bw);
        bySerial.insert(k->serial, k);
    }
    processes().beginScan();
    // Processes Ostrel launched, and those it asked to quit, count while they live.
    QList<InstanceBuilder::Launched> tracked = launches();
    for (const PendingQuit &q : std::as_const(m_quits))
        tracked.append({q.pid, q.startTime, q.desktopId});
    const QList<InstanceBuilder::Instance> built = m_builder.build(windows, tracked);
    processes().endScan();

    QList<RunningApplication> apps;
    QHash<InstanceHandle, Instance> instances;
    QHash<QString, InstanceHandle> handles;
    InstanceHandle activeHandle = 0;
    for (const InstanceBuilder::Instance &inst : built) {
        const QString key = inst.key();
        // An instance with the same key keeps its handle from one rebuild to the next; 0 means the
        // key is new. Keys that are gone fall out when `handles` replaces m_handles, so an app
        // that comes back under an old key gets a new handle.
        InstanceHandle handle = m_handles.value(key);
        if (!handle)
            handle = m_nextHandle++;
        handles.insert(key, handle);

        RunningApplication app;
        app.handle = handle;
        app.bundleIdentifier = inst.desktopId;
        app.processIdentifier = inst.rootPid;
        Instance state{inst, {}};
        // An app is hidden when it has at least one minimizable window and all of those are
        // minimized. One minimized window beside one that cannot be minimized gives true; two
        // minimizable windows with one minimized give false.
        bool anyMinimizable = false, allHidden = true;
        QString caption, className;
        for (quint32 serial : inst.windows) {
            const Window &w = bySerial.value(serial)->facts;
            state.windows.append(w.id);
            app.regular = app.regular || w.taskbar;
            if (w.minimizable) {
                anyMinimizable = true;
                allHidden = allHidden && w.minimized;
            }
            if (caption.isEmpty())
                caption = w.caption;
            if (className.isEmpty())
                className = w.wmClass;
            if (w.id == m_activeWindow)
                activeHandle = handle;
        }
        app.isHidden = anyMinimizable && allHidden;
        app.starting = inst.windows.isEmpty() && isStarting(inst.desktopId);
        const std::optional<DesktopApp> entry =
            !inst.desktopId.isEmpty() && lookup().byId ? lookup().byId(inst.desktopId) : std::nullopt;
        // The name comes from the desktop entry, else from the first window class found, else from
        // the process, and last from a window's caption.
        if (entry) {
            app.localizedName = entry->name;
            app.bundlePath = entry->path;
        } else if (!className.isEmpty()) {
            app.localizedName = className;
        } else if (const ProcessFacts *p = processes().lookup(inst.rootPid)) {
            app.localizedName = p->comm;
        } else {
            app.localizedName = caption;
        }
        apps.append(app);
        instances.insert(handle, state);
    }
    std::sort(apps.begin(), apps.end(), [](const RunningApplication &a, const RunningApplication &b) { return a.handle < b.handle; });

    // The members are replaced before the announcement, so that whatever it calls reads the new
    // state; the old values live on in these copies for the comparison.
    const QList<RunningApplication> old = m_apps;
    const InstanceHandle oldActive = m_activeHandle;
    m_apps = apps;
    m_instances = instances;
    m_handles = handles;
    m_activeHandle = activeHandle;

    announceChanges(old, oldActive, apps, activeHandle);
    // Must come after m_instances is replaced, because it asks there whether an app still has
    // windows.
    followQuits();
    windowsChanged();
}

// With windows, a request waits until 120 s after it was made and is then dropped; without,
// SIGTERM follows after 5 s. If the windows are first seen gone at 4000 ms, the signal is due at
// 9000; should one appear again at 6000, the grace starts afresh when that one goes.
void CompositorWorkspaceService::followQuits()
{
    // An app asked to quit closes its windows; one that lives on without them (in the tray,
    // or a closed window it only hid) gets SIGTERM after a grace, as the polite request left.
    const qint64 now = m_clock.elapsed();
    // The earliest time at which an entry needs attention, -1 for none. Signalled entries do not
    // count: their end is noticed by the process watch.
    qint64 next = -1;
    for (auto it = m_quits.begin(); it != m_quits.end();) {
        // The watch of a process that ended stays until it fires: the exit of one of Ostrel's
        // own children must still be reaped there.
        if (!processes().isAlive(it->pid, it->startTime)) {
            qCDebug(lcWorkspace) << "pid" << it->pid << "ended after the quit request";
            // It counted in this picture as one asked to quit: the next one goes without it.
            if (instance(it->handle))
                scheduleRebuild();
            // The rebuild queued above runs later from the event loop, when this entry is gone, so
            // it does not ask for yet another.
            it = m_quits.erase(it);
            continue;
        }
        if (it->signalled) {
            ++it;
            continue;
        }
        qint64 due;
        if (hasWindows(it->handle)) {
            if (now - it->requestedAt >= kQuitGiveUpMs) {
                qCDebug(lcWorkspace) << "pid" << it->pid << "kept its windows: the quit request is dropped";
                releaseWatch(it->pid);
                it = m_quits.erase(it);
                continue;
            }
            // Forgets a grace already begun: an app that shows a window again is not signalled for
            // the earlier gap.
            it->windowlessAt = -1;
            due = it->requestedAt + kQuitGiveUpMs;
        } else {
            if (it->windowlessAt < 0)
                it->windowlessAt = now;
            due = it->windowlessAt + kQuitGraceMs;
            if (now >= due) {
                signalQuit(*it);
                ++it;
                continue;
            }
        }
        next = next < 0 ? due : qMin(next, due);
        ++it;
    }
    if (next < 0) {
        m_quitTimer.reset(); // nothing to wait for: no timer
        return;
    }
    if (!m_quitTimer) {
        m_quitTimer = std::make_unique<QTimer>();
        m_quitTimer->setSingleShot(true);
        connect(m_quitTimer.get(), &QTimer::timeout, this, &CompositorWorkspaceService::followQuits);
    }
    // A time already past gives 0, which runs the timer at the next turn of the event loop.
    m_quitTimer->start(int(qMax<qint64>(0, next - now)));
}

void CompositorWorkspaceService::signalQuit(PendingQuit &quit)
{
    // Set even when the process has ended, so an entry is signalled at most once. Nothing stronger
    // follows if the process ignores SIGTERM.
    quit.signalled = true;
    // Only the process we asked, and only while its pid still names it.
    if (processes().isAlive(quit.pid, quit.startTime)) {
        qCInfo(lcWorkspace) << "pid" << quit.pid << "stays alive without windows: SIGTERM";
        ::kill(pid_t(quit.pid), SIGTERM);
    }
}

// The pointer is void once a rebuild replaces m_instances; use it at once and do not store it.
const CompositorWorkspaceService::Instance *CompositorWorkspaceService::instance(InstanceHandle app) const
{
    const auto it = m_instances.constFind(app);
    return it == m_instances.cend() ? nullptr : &it.value();
}

bool CompositorWorkspaceService::showsWindows(qint64 pid) const
{
    return pid > 0 && std::any_of(m_windows.cbegin(), m_windows.cend(), [pid](const Known &k) { return k.facts.pid == pid; });
}

bool CompositorWorkspaceService::hasWindows(InstanceHandle app) const
{
    const Instance *inst = instance(app);
    // An unknown handle counts as having no windows, so followQuits() gives the grace, too, to a
    // process whose instance has left the list.
    return inst && !inst->windows.isEmpty();
}

void CompositorWorkspaceService::hide(InstanceHandle app)
{
    const Instance *inst = instance(app);
    if (!inst) {
        qCDebug(lcWorkspace) << "hide: no instance" << app;
        return;
    }
    if (inst->windows.isEmpty()) {
        const auto it = std::find_if(m_apps.cbegin(), m_apps.cend(), [app](const RunningApplication &a) { return a.handle == app; });
        if (it != m_apps.cend() && deferHide(*it))
            qCDebug(lcWorkspace) << "hide" << it->bundleIdentifier << "once its window shows";
        return;
    }
    // Only a request goes out here. isHidden changes in the rebuild after the backend reports the
    // windows as minimized.
    QStringList ids;
    for (const QString &id : inst->windows) {
        const Window &w = m_windows[id].facts;
        if (!w.minimized && w.minimizable)
            ids.append(id);
    }
    if (!ids.isEmpty())
        send(Request::Minimize, ids);
}

void CompositorWorkspaceService::unhide(InstanceHandle app)
{
    const Instance *inst = instance(app);
    if (!inst) {
        qCDebug(lcWorkspace) << "unhide: no instance" << app;
        return;
    }
    QStringList ids;
    for (const QString &id : inst->windows)
        if (m_windows.value(id).facts.minimized)
            ids.append(id);
    if (!ids.isEmpty())
        send(Request::Unminimize, ids);
}

void CompositorWorkspaceService::activate(InstanceHandle app)
{
    const Instance *inst = instance(app);
    if (!inst || inst->windows.isEmpty()) {
        qCDebug(lcWorkspace) << "activate: no instance with windows" << app;
        return;
    }
    // Stays the choice when no window qualifies below, so there is always one to activate.
    QString target = inst->windows.first();
    if (const QStringList stacking = stackingOrder(); !stacking.isEmpty()) {
        // The topmost of its windows (bottom to top); a window the list lacks ranks lowest.
        qsizetype best = -1;
        // With the stacking order B, X, A and the app's windows A and B, the ranks are 2 and 0,
        // and A is chosen. Windows that cannot be minimized are passed over.
        for (const QString &id : inst->windows) {
            const qsizetype rank = stacking.indexOf(id);
            if (rank > best && m_windows.value(id).facts.minimizable) {
                best = rank;
                target = id;
            }
        }
    } else {
        // The window of it the user had last, where the stacking order is not told.
        quint64 best = 0;
        // A window that never had the focus has lastActive 0 and cannot beat the starting value.
        for (const QString &id : inst->windows) {
            const Known &k = m_windows[id];
            if (k.lastActive > best && k.facts.minimizable) {
                best = k.lastActive;
                target = id;
            }
        }
    }
    send(Request::Activate, {target});
}

void CompositorWorkspaceService::terminate(InstanceHandle app)
{
    const Instance *inst = instance(app);
    if (!inst) {
        qCDebug(lcWorkspace) << "terminate: no instance" << app;
        return;
    }
    // A process that shows another app's windows too (a browser and its web apps) is that
    // app's as well: a quit closes this app's windows, and leaves the process alone.
    const bool shared = std::any_of(m_instances.cbegin(), m_instances.cend(), [inst](const Instance &other) {
        // The pid is compared together with the start time, since a pid alone may be used again by
        // a later process.
        return other.key.rootPid == inst->key.rootPid && other.key.rootStartTime == inst->key.rootStartTime
            && other.key.desktopId != inst->key.desktopId && !other.windows.isEmpty();
    });
    if (!inst->windows.isEmpty()) {
        // Closing a main window deals with its dialogs; close dialogs only when they are all.
        const bool onlyTransients = std::all_of(inst->windows.cbegin(), inst->windows.cend(),
                                                [this](const QString &id) { return !m_windows.value(id).facts.parent.isEmpty(); });
        // An app with a main window and a dialog gets a request for the main window alone; one
        // with two dialogs and nothing else gets both.
        QStringList ids;
        for (const QString &id : inst->windows)
            if (onlyTransients || m_windows.value(id).facts.parent.isEmpty())
                ids.append(id);
        send(Request::Close, ids);
    }

    const qint64 pid = inst->key.rootPid;
    if (pid <= 0)
        return; // no process to follow
    if (shared) {
        qCDebug(lcWorkspace) << "terminate: pid" << pid << "shows another app's windows; not followed";
        return;
    }
    // A repeated quit finds the entry of the first and keeps its requestedAt, so asking again does
    // not extend the time limit.
    auto known = std::find_if(m_quits.begin(), m_quits.end(), [app](const PendingQuit &q) { return q.handle == app; });
    if (known == m_quits.end()) {
        m_quits.append({app, pid, inst->key.rootStartTime, inst->key.desktopId, m_clock.elapsed(), -1, false});
        exits()->watch(pid); // its exit ends the follow-up
        // append() may move the list's storage, so the iterator is taken anew.
        known = m_quits.end() - 1;
    }
    // Nothing to close (an app in the tray, or still starting): the signal is the polite request.
    if (inst->windows.isEmpty() && !known->signalled)
        signalQuit(*known);
    // Sets the timer for the new entry without waiting for a rebuild.
    followQuits();
}

void CompositorWorkspaceService::setOutputs(QList<PlaceMapping::Output> outputs, QString inUse)
{
    m_outputs = std::move(outputs);
    m_outputInUse = std::move(inUse);
}

// Leaves out dialogs and windows that cannot be minimized. The order is that of the instance's
// windows, and place() relies on it to pair windows with places.
QStringList CompositorWorkspaceService::placeableWindows(const Instance &inst) const
{
    QStringList ids;
    for (const QString &id : inst.windows) {
        const Window &w = m_windows.value(id).facts;
        if (w.parent.isEmpty() && w.minimizable)
            ids.append(id);
    }
    return ids;
}

WindowPlace CompositorWorkspaceService::readPlace(const QString &windowId) const
{
    return m_windows.value(windowId).facts.place;
}

QList<WindowPlace> CompositorWorkspaceService::windowPlaces(InstanceHandle app) const
{
    const Instance *inst = instance(app);
    if (!inst || !placesWindows())
        return {};
    QList<WindowPlace> places;
    for (const QString &id : placeableWindows(*inst)) {
        const WindowPlace p = readPlace(id);
        if (p.frame.isValid())
            places.append(p);
    }
    return places;
}

// True means that requests were sent or that the placing was put off until a window shows, not
// that a window has moved.
bool CompositorWorkspaceService::place(InstanceHandle app, const QList<WindowPlace> &places)
{
    const Instance *inst = instance(app);
    if (!inst || !placesWindows() || places.isEmpty())
        return false;
    const QStringList ids = placeableWindows(*inst);
    if (ids.isEmpty()) {
        const auto it = std::find_if(m_apps.cbegin(), m_apps.cend(), [app](const RunningApplication &a) { return a.handle == app; });
        const bool deferred = it != m_apps.cend() && deferPlace(*it, places);
        if (deferred)
            qCDebug(lcWorkspace) << "place" << it->bundleIdentifier << "once its window shows";
        return deferred;
    }
    // The output in use: as the backend tells, else the one of the window with the focus.
    QString inUse = m_outputInUse;
    if (inUse.isEmpty() && !m_activeWindow.isEmpty())
        inUse = m_windows.value(m_activeWindow).facts.place.output;
    // The first window gets the first place, and so on. With three windows and two places the
    // third window stays where it is; surplus places go unused.
    for (qsizetype i = 0; i < ids.size() && i < places.size(); ++i) {
        const WindowPlace mapped = PlaceMapping::map(places[i], m_outputs, inUse);
        qCDebug(lcWorkspace) << "place" << ids[i] << "on" << mapped.output << mapped.frame << "desktop" << mapped.desktop;
        sendPlace(ids[i], mapped);
    }
    return true;
}
