#include "platform/x11/X11WorkspaceService.h"

#include "platform/linux/ProcessExitWatch.h"
#include "platform/x11/XcbReply.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <tuple>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

namespace {

constexpr int kTerminateGraceMs = 5000;     // after the last window closed
constexpr int kTerminateGiveUpMs = 120000;  // windows still open: the user kept the app
constexpr quint32 kSourcePager = 2;
constexpr quint32 kIconicState = 3;
constexpr quint32 kStateRemove = 0;
constexpr uint32_t kClientEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

template <typename T>
QList<T> propertyValues(const xcb_get_property_reply_t *reply, uint8_t format)
{
    QList<T> out;
    if (!reply || reply->format != format || reply->type == XCB_ATOM_NONE)
        return out;
    const int n = xcb_get_property_value_length(reply) / int(sizeof(T));
    const auto *values = static_cast<const T *>(xcb_get_property_value(reply));
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(values[i]);
    return out;
}

QByteArray propertyBytes(const xcb_get_property_reply_t *reply)
{
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
}

QString desktopIdProperty(const xcb_get_property_reply_t *reply)
{
    QString id = QString::fromUtf8(propertyBytes(reply)).trimmed();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

} // namespace

X11WorkspaceService *X11WorkspaceService::create(EntryLookup lookup, QObject *parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) {
        qCDebug(lcWorkspace) << "no usable X11 connection";
        return nullptr;
    }
    auto *service = new X11WorkspaceService(connection, std::move(lookup), parent);
    if (!service->init()) {
        delete service;
        return nullptr;
    }
    return service;
}

X11WorkspaceService::X11WorkspaceService(xcb_connection_t *connection, EntryLookup lookup, QObject *parent)
    : LinuxWorkspaceService(std::move(lookup), parent)
    , m_connection(connection)
{
    m_builder.process = [this](qint64 pid) { return processes().lookup(pid); };
    m_builder.idForAppId = [this](const QString &appId) {
        return this->lookup().idForAppId ? this->lookup().idForAppId(appId).value_or(QString()) : QString();
    };
    m_builder.idForFile = [](const QString &path) { return desktopIdForPath(path); };
    m_builder.idForExecutable = [this](const QString &name) {
        return this->lookup().idForExecutable ? this->lookup().idForExecutable(name).value_or(QString()) : QString();
    };
    m_clock.start();
}

void X11WorkspaceService::processExited(qint64 pid)
{
    qCDebug(lcWorkspace) << "process" << pid << "exited";
    scheduleRescan();
}

X11WorkspaceService::~X11WorkspaceService()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool X11WorkspaceService::init()
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || !m_atoms.intern(m_connection))
        return false;
    m_root = screen->root;
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(m_connection, &xcb_res_id);
    m_hasXRes = res && res->present;
    if (!m_hasXRes)
        qCInfo(lcWorkspace) << "no X-Resource extension: window owners come from _NET_WM_PID";

    const auto attrCookie = xcb_get_window_attributes(m_connection, m_root);
    const auto supportedCookie = xcb_get_property(m_connection, 0, m_root, m_atoms[X11Atoms::NetSupported], XCB_ATOM_ATOM, 0, 1024);
    const auto attrs = xcbOwn(xcb_get_window_attributes_reply(m_connection, attrCookie, nullptr));
    const auto supported = xcbOwn(xcb_get_property_reply(m_connection, supportedCookie, nullptr));
    m_wmHasHiddenState = propertyValues<xcb_atom_t>(supported.get(), 32).contains(m_atoms[X11Atoms::NetWmStateHidden]);
    // Qt listens on the root window through this same connection: add to its mask.
    const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);

    qGuiApp->installNativeEventFilter(this);
    rescan();
    // Apps started before Ostrel that have no window yet: once start-up is done.
    QTimer::singleShot(0, this, [this] {
        adoptRunningLaunches();
        scheduleRescan();
    });
    return true;
}

quint32 X11WorkspaceService::timestamp() const
{
    return m_lastTime ? m_lastTime : XCB_CURRENT_TIME;
}

bool X11WorkspaceService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *e = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        m_lastTime = e->time;
        if (e->window == m_root) {
            if (e->atom == m_atoms[X11Atoms::NetClientList] || e->atom == m_atoms[X11Atoms::NetActiveWindow])
                scheduleRescan();
        } else if (const auto it = m_windows.find(e->window); it != m_windows.end()) {
            const quint32 bit = e->atom == XCB_ATOM_WM_CLASS                          ? PropClass
                : e->atom == m_atoms[X11Atoms::NetWmState]                           ? PropNetState
                : e->atom == m_atoms[X11Atoms::WmState]                              ? PropWmState
                : e->atom == m_atoms[X11Atoms::NetWmWindowType]                      ? PropType
                : e->atom == XCB_ATOM_WM_TRANSIENT_FOR                               ? PropTransient
                : e->atom == m_atoms[X11Atoms::GtkApplicationId]                     ? PropGtkId
                : e->atom == m_atoms[X11Atoms::KdeNetWmDesktopFile]                  ? PropKdeId
                                                                                     : quint32(0);
            if (bit) {
                it->dirty |= bit;
                scheduleRescan();
            }
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *e = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (m_windows.remove(e->window))
            scheduleRescan();
        break;
    }
    default:
        break;
    }
    return false; // Qt sees every event too
}

void X11WorkspaceService::scheduleRescan()
{
    if (m_rescanQueued)
        return;
    m_rescanQueued = true;
    // Queued, so that a burst of events (a window mapping sets a dozen properties) is one scan.
    QMetaObject::invokeMethod(this, [this] {
        m_rescanQueued = false;
        rescan();
    }, Qt::QueuedConnection);
}

void X11WorkspaceService::refresh()
{
    rescan();
}

void X11WorkspaceService::entriesChanged()
{
    scheduleRescan();
}

void X11WorkspaceService::noteLaunched(qint64 pid, const QString &desktopId)
{
    LinuxWorkspaceService::noteLaunched(pid, desktopId);
    scheduleRescan();
}

void X11WorkspaceService::rescan()
{
    if (xcb_connection_has_error(m_connection)) {
        qCWarning(lcWorkspace) << "X11 connection broken: the picture of running apps stays as it was";
        return;
    }
    QElapsedTimer clock;
    clock.start();

    // Round trip 1: the root's lists.
    const auto listCookie = xcb_get_property(m_connection, 0, m_root, m_atoms[X11Atoms::NetClientList], XCB_ATOM_WINDOW, 0, 4096);
    const auto activeCookie = xcb_get_property(m_connection, 0, m_root, m_atoms[X11Atoms::NetActiveWindow], XCB_ATOM_WINDOW, 0, 1);
    const auto list = xcbOwn(xcb_get_property_reply(m_connection, listCookie, nullptr));
    const auto active = xcbOwn(xcb_get_property_reply(m_connection, activeCookie, nullptr));
    const QList<quint32> windowIds = propertyValues<xcb_window_t>(list.get(), 32);
    const QList<quint32> activeList = propertyValues<xcb_window_t>(active.get(), 32);
    m_activeWindow = activeList.isEmpty() ? 0 : activeList.first();

    const qint64 tLists = clock.nsecsElapsed();
    // Windows seen for the first time: listen to them before reading them, so that no change
    // falls between the read and the selection (the server handles requests in order). Qt may
    // listen to some (its own windows) on this connection: add to its mask.
    QList<quint32> fresh;
    for (quint32 w : windowIds)
        if (!m_windows.contains(w))
            fresh.append(w);
    if (!fresh.isEmpty()) {
        QList<xcb_get_window_attributes_cookie_t> attrCookies;
        attrCookies.reserve(fresh.size());
        for (quint32 w : std::as_const(fresh))
            attrCookies.append(xcb_get_window_attributes(m_connection, w));
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            const auto attrs = xcbOwn(xcb_get_window_attributes_reply(m_connection, attrCookies.at(i), nullptr));
            if (!attrs)
                continue; // destroyed since the list was read
            const uint32_t mask = attrs->your_event_mask | kClientEvents;
            xcb_change_window_attributes(m_connection, fresh.at(i), XCB_CW_EVENT_MASK, &mask);
            CachedWindow cached;
            cached.previousMask = attrs->your_event_mask;
            m_windows.insert(fresh.at(i), cached);
        }
    }

    // Then every property that changed since it was last read (all of a new window's), every
    // request first and every reply after: one round trip.
    struct Cookies
    {
        std::array<xcb_get_property_cookie_t, PropCount> props{};
        xcb_get_property_cookie_t netPid{};
        xcb_res_query_client_ids_cookie_t owner{};
    };
    const std::array<std::tuple<xcb_atom_t, xcb_atom_t, uint32_t>, PropCount> propRequests = {{
        {XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256},
        {m_atoms[X11Atoms::NetWmState], XCB_ATOM_ATOM, 64},
        {m_atoms[X11Atoms::WmState], m_atoms[X11Atoms::WmState], 2},
        {m_atoms[X11Atoms::NetWmWindowType], XCB_ATOM_ATOM, 16},
        {XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1},
        {m_atoms[X11Atoms::GtkApplicationId], XCB_GET_PROPERTY_TYPE_ANY, 256},
        {m_atoms[X11Atoms::KdeNetWmDesktopFile], XCB_GET_PROPERTY_TYPE_ANY, 256},
    }};
    QHash<quint32, Cookies> cookies;
    for (quint32 w : windowIds) {
        const auto it = m_windows.constFind(w);
        if (it == m_windows.cend() || (it->dirty == 0 && it->pidKnown))
            continue;
        Cookies c;
        for (int bit = 0; bit < PropCount; ++bit)
            if (it->dirty & (1u << bit))
                c.props[bit] = xcb_get_property(m_connection, 0, w, std::get<0>(propRequests[bit]), std::get<1>(propRequests[bit]), 0,
                                                std::get<2>(propRequests[bit]));
        if (!it->pidKnown) {
            c.netPid = xcb_get_property(m_connection, 0, w, m_atoms[X11Atoms::NetWmPid], XCB_ATOM_CARDINAL, 0, 1);
            if (m_hasXRes) {
                xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
                c.owner = xcb_res_query_client_ids(m_connection, 1, &spec);
            }
        }
        cookies.insert(w, c);
    }
    for (quint32 w : windowIds) {
        const auto cit = cookies.constFind(w);
        if (cit == cookies.cend())
            continue;
        CachedWindow &cached = m_windows[w];
        std::array<XcbReply<xcb_get_property_reply_t>, PropCount> replies{
            xcbOwn<xcb_get_property_reply_t>(nullptr), xcbOwn<xcb_get_property_reply_t>(nullptr),
            xcbOwn<xcb_get_property_reply_t>(nullptr), xcbOwn<xcb_get_property_reply_t>(nullptr),
            xcbOwn<xcb_get_property_reply_t>(nullptr), xcbOwn<xcb_get_property_reply_t>(nullptr),
            xcbOwn<xcb_get_property_reply_t>(nullptr)};
        for (int bit = 0; bit < PropCount; ++bit)
            if (cached.dirty & (1u << bit))
                replies[bit] = xcbOwn(xcb_get_property_reply(m_connection, cit->props[bit], nullptr));
        if (cached.dirty & PropClass) {
            const QList<QByteArray> parts = propertyBytes(replies[0].get()).split('\0');
            cached.instanceName = QString::fromLocal8Bit(parts.value(0));
            cached.wmClass = QString::fromLocal8Bit(parts.value(1));
        }
        if (cached.dirty & PropNetState)
            cached.netStates = propertyValues<xcb_atom_t>(replies[1].get(), 32);
        if (cached.dirty & PropWmState) {
            const QList<quint32> v = propertyValues<quint32>(replies[2].get(), 32);
            cached.wmState = v.isEmpty() ? 0 : v.first();
        }
        if (cached.dirty & PropType)
            cached.types = propertyValues<xcb_atom_t>(replies[3].get(), 32);
        if (cached.dirty & PropTransient) {
            const QList<xcb_window_t> v = propertyValues<xcb_window_t>(replies[4].get(), 32);
            cached.transientFor = v.isEmpty() ? 0 : v.first();
        }
        if (cached.dirty & PropGtkId)
            cached.gtkId = desktopIdProperty(replies[5].get());
        if (cached.dirty & PropKdeId)
            cached.kdeId = desktopIdProperty(replies[6].get());
        cached.dirty = 0;
        if (!cached.pidKnown) {
            // A window's owner never changes: asked once.
            qint64 pid = 0;
            if (m_hasXRes) {
                const auto owner = xcbOwn(xcb_res_query_client_ids_reply(m_connection, cit->owner, nullptr));
                if (owner) {
                    for (auto it = xcb_res_query_client_ids_ids_iterator(owner.get()); it.rem; xcb_res_client_id_value_next(&it)) {
                        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length == 4) {
                            pid = *xcb_res_client_id_value_value(it.data);
                            break;
                        }
                    }
                }
            }
            const auto netPid = xcbOwn(xcb_get_property_reply(m_connection, cit->netPid, nullptr));
            if (pid == 0) {
                // A remote client, or a server without X-Resource: the client's own claim.
                const QList<quint32> pids = propertyValues<quint32>(netPid.get(), 32);
                pid = pids.isEmpty() ? 0 : pids.first();
            }
            cached.pid = pid;
            cached.pidKnown = true;
        }
    }
    // Stop listening to windows that left the client list (withdrawn but not destroyed).
    const QSet<quint32> listed(windowIds.cbegin(), windowIds.cend());
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        const uint32_t mask = it->previousMask;
        xcb_change_window_attributes(m_connection, it.key(), XCB_CW_EVENT_MASK, &mask);
        it = m_windows.erase(it);
    }
    xcb_flush(m_connection);

    struct Facts
    {
        InstanceBuilder::Window window;
        WindowState state;
        QString wmClass;
        bool taskbar = false;
    };
    QList<Facts> facts;
    facts.reserve(windowIds.size());
    for (quint32 w : windowIds) {
        const auto it = m_windows.constFind(w);
        if (it == m_windows.cend())
            continue;
        const CachedWindow &cached = *it;
        Facts f;
        f.window.id = w;
        f.window.pid = cached.pid;
        f.window.propertyId = cached.gtkId.isEmpty() ? cached.kdeId : cached.gtkId;
        f.wmClass = cached.wmClass;
        if (lookup().idForWMClass && (!cached.instanceName.isEmpty() || !cached.wmClass.isEmpty()))
            f.window.wmClassId = lookup().idForWMClass(cached.instanceName, cached.wmClass).value_or(QString());
        if (!cached.instanceName.isEmpty() || !cached.wmClass.isEmpty())
            f.window.look = cached.instanceName + QLatin1Char('\n') + cached.wmClass;
        if (lookup().idForStartupWMClass) {
            f.window.claimedBy = lookup().idForStartupWMClass(cached.instanceName).value_or(QString());
            if (f.window.claimedBy.isEmpty())
                f.window.claimedBy = lookup().idForStartupWMClass(cached.wmClass).value_or(QString());
        }
        f.window.transientFor = cached.transientFor;
        f.state.id = w;
        f.state.hidden = cached.netStates.contains(m_atoms[X11Atoms::NetWmStateHidden]) || cached.wmState == kIconicState;
        f.state.transient = cached.transientFor != 0;
        f.taskbar = m_atoms.isTaskbarWindow(cached.types, cached.netStates);
        // Desktop and dock windows cannot be minimized: they must not keep an app from hiding.
        f.state.minimizable = m_atoms.isMinimizable(cached.types);
        facts.append(f);
    }

    const qint64 tWindows = clock.nsecsElapsed();
    // /proc, then grouping.
    processes().beginScan();
    QList<InstanceBuilder::Window> windows;
    windows.reserve(facts.size());
    for (const Facts &f : std::as_const(facts))
        windows.append(f.window);
    // Processes Ostrel launched, and those it asked to quit, count while they live.
    QList<InstanceBuilder::Launched> tracked = launches();
    for (const PendingTerminate &p : std::as_const(m_pending))
        tracked.append({p.pid, p.startTime, p.desktopId});
    const QList<InstanceBuilder::Instance> instances = m_builder.build(windows, tracked);
    processes().endScan();

    const qint64 tGroups = clock.nsecsElapsed();
    // New picture, keeping each living instance's handle.
    QHash<quint32, const Facts *> factsById;
    for (const Facts &f : std::as_const(facts))
        factsById.insert(f.window.id, &f);
    QList<RunningApplication> apps;
    QHash<InstanceHandle, InstanceState> states;
    QHash<QString, InstanceHandle> handles;
    InstanceHandle activeHandle = 0;
    for (const InstanceBuilder::Instance &inst : instances) {
        const QString key = inst.key();
        InstanceHandle handle = m_handles.value(key);
        if (!handle)
            handle = m_nextHandle++;
        handles.insert(key, handle);

        RunningApplication app;
        app.handle = handle;
        app.bundleIdentifier = inst.desktopId;
        app.processIdentifier = inst.rootPid;
        InstanceState st{inst, {}};
        bool anyMinimizable = false, allHidden = true;
        QString className;
        for (quint32 w : inst.windows) {
            const Facts *f = factsById.value(w);
            st.windows.append(f->state);
            app.regular = app.regular || f->taskbar;
            if (f->state.minimizable) {
                anyMinimizable = true;
                allHidden = allHidden && f->state.hidden;
            }
            if (className.isEmpty())
                className = f->wmClass;
            if (w == m_activeWindow)
                activeHandle = handle;
        }
        app.isHidden = anyMinimizable && allHidden;
        app.starting = inst.windows.isEmpty() && isStarting(inst.desktopId);
        std::optional<DesktopApp> entry;
        if (!inst.desktopId.isEmpty() && lookup().byId)
            entry = lookup().byId(inst.desktopId);
        if (entry) {
            app.localizedName = entry->name;
            app.bundlePath = entry->path;
        } else if (!className.isEmpty()) {
            app.localizedName = className;
        } else if (const ProcessFacts *p = processes().lookup(inst.rootPid)) {
            app.localizedName = p->comm;
        }
        apps.append(app);
        states.insert(handle, st);
    }
    std::sort(apps.begin(), apps.end(), [](const RunningApplication &a, const RunningApplication &b) { return a.handle < b.handle; });

    // Swap in, then tell what changed.
    const QList<RunningApplication> old = m_apps;
    const InstanceHandle oldActive = m_activeHandle;
    m_apps = apps;
    m_states = states;
    m_handles = handles;
    m_windowIds = windowIds;
    m_activeHandle = activeHandle;
    qCDebug(lcWorkspace) << "rescan:" << windowIds.size() << "windows," << apps.size() << "instances in"
                         << clock.nsecsElapsed() / 1000 << "µs (lists" << tLists / 1000 << ", windows"
                         << (tWindows - tLists) / 1000 << ", processes" << (tGroups - tWindows) / 1000 << ")";

    updatePendingTerminates();

    announceChanges(old, oldActive, m_apps, activeHandle);
    windowsChanged();
}

const X11WorkspaceService::InstanceState *X11WorkspaceService::state(InstanceHandle app) const
{
    const auto it = m_states.constFind(app);
    return it == m_states.cend() ? nullptr : &it.value();
}

bool X11WorkspaceService::showsWindows(qint64 pid) const
{
    return pid > 0 && std::any_of(m_windows.cbegin(), m_windows.cend(), [pid](const CachedWindow &w) { return w.pid == pid; });
}

bool X11WorkspaceService::hasWindows(InstanceHandle app) const
{
    const InstanceState *st = state(app);
    return st && !st->windows.isEmpty();
}

void X11WorkspaceService::sendToRoot(quint32 window, quint32 type, std::array<quint32, 5> data)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i)
        event.data.data32[i] = data[i];
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

void X11WorkspaceService::hide(InstanceHandle app)
{
    const InstanceState *st = state(app);
    if (!st || xcb_connection_has_error(m_connection)) {
        qCDebug(lcWorkspace) << "hide: no instance" << app;
        return;
    }
    if (st->windows.isEmpty()) {
        const auto it = std::find_if(m_apps.cbegin(), m_apps.cend(), [app](const RunningApplication &a) { return a.handle == app; });
        if (it != m_apps.cend() && deferHide(*it))
            qCDebug(lcWorkspace) << "hide" << it->bundleIdentifier << "once its window shows";
        return;
    }
    // What XIconifyWindow sends; the window manager minimizes the window and its transients.
    for (const WindowState &w : st->windows)
        if (!w.hidden && w.minimizable)
            sendToRoot(w.id, m_atoms[X11Atoms::WmChangeState], {kIconicState, 0, 0, 0, 0});
    xcb_flush(m_connection);
}

void X11WorkspaceService::unhide(InstanceHandle app)
{
    const InstanceState *st = state(app);
    if (!st || xcb_connection_has_error(m_connection)) {
        qCDebug(lcWorkspace) << "unhide: no instance" << app;
        return;
    }
    for (const WindowState &w : st->windows) {
        if (!w.hidden)
            continue;
        if (m_wmHasHiddenState) {
            // Removing _NET_WM_STATE_HIDDEN restores the window in place, unfocused and
            // unraised (openbox, xfwm4). A map request would also restore it, but openbox
            // answers a map request of a minimized window by activating it.
            sendToRoot(w.id, m_atoms[X11Atoms::NetWmState],
                       {kStateRemove, m_atoms[X11Atoms::NetWmStateHidden], 0, kSourcePager, 0});
        } else {
            xcb_map_window(m_connection, w.id); // ICCCM: Iconic → Normal
        }
    }
    xcb_flush(m_connection);
}

QList<quint32> X11WorkspaceService::stackingOrder() const
{
    const auto cookie = xcb_get_property(m_connection, 0, m_root, m_atoms[X11Atoms::NetClientListStacking], XCB_ATOM_WINDOW, 0, 4096);
    const auto reply = xcbOwn(xcb_get_property_reply(m_connection, cookie, nullptr));
    return propertyValues<xcb_window_t>(reply.get(), 32);
}

void X11WorkspaceService::activate(InstanceHandle app)
{
    const InstanceState *st = state(app);
    if (!st || st->windows.isEmpty() || xcb_connection_has_error(m_connection)) {
        qCDebug(lcWorkspace) << "activate: no instance with windows" << app;
        return;
    }
    // The topmost of its windows, from the window manager's stacking order (bottom to top);
    // a window the list lacks ranks lowest.
    const QList<quint32> stacking = stackingOrder();
    quint32 target = st->windows.first().id;
    qsizetype best = -1;
    for (const WindowState &w : st->windows) {
        const qsizetype rank = stacking.indexOf(w.id);
        if (w.minimizable && rank > best) {
            best = rank;
            target = w.id;
        }
    }
    sendToRoot(target, m_atoms[X11Atoms::NetActiveWindow], {kSourcePager, timestamp(), 0, 0, 0});
    xcb_flush(m_connection);
}

void X11WorkspaceService::terminate(InstanceHandle app)
{
    const InstanceState *st = state(app);
    if (!st || xcb_connection_has_error(m_connection)) {
        qCDebug(lcWorkspace) << "terminate: no instance" << app;
        return;
    }
    // Closing a main window deals with its dialogs; close dialogs only when they are all.
    const bool onlyTransients = std::all_of(st->windows.cbegin(), st->windows.cend(), [](const WindowState &w) { return w.transient; });
    for (const WindowState &w : st->windows)
        if (onlyTransients || !w.transient)
            sendToRoot(w.id, m_atoms[X11Atoms::NetCloseWindow], {timestamp(), kSourcePager, 0, 0, 0});
    xcb_flush(m_connection);

    if (st->key.rootPid <= 0)
        return; // no process to follow
    // A process that shows another app's windows too (a browser and its web apps) is that
    // app's as well: a quit closes this app's windows, and leaves the process alone.
    const bool shared = std::any_of(m_states.cbegin(), m_states.cend(), [st](const InstanceState &other) {
        return other.key.rootPid == st->key.rootPid && other.key.rootStartTime == st->key.rootStartTime
            && other.key.desktopId != st->key.desktopId && !other.windows.isEmpty();
    });
    if (shared) {
        qCDebug(lcWorkspace) << "terminate: pid" << st->key.rootPid << "shows another app's windows; not followed";
        return;
    }
    auto known = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingTerminate &p) { return p.handle == app; });
    if (known == m_pending.end()) {
        PendingTerminate p;
        p.pid = st->key.rootPid;
        p.startTime = st->key.rootStartTime;
        p.desktopId = st->key.desktopId;
        p.handle = app;
        p.requestedAt = m_clock.elapsed();
        m_pending.append(p);
        exits()->watch(p.pid);
        known = m_pending.end() - 1;
    }
    // Nothing to close (an app that lives in the tray): the signal is the polite request.
    if (st->windows.isEmpty() && !known->signalled)
        sendTerminateSignal(*known);
    updatePendingTerminates();
}

void X11WorkspaceService::sendTerminateSignal(PendingTerminate &pending)
{
    pending.signalled = true;
    // Only the process we asked, and only while its pid still names it.
    if (processes().isAlive(pending.pid, pending.startTime)) {
        qCInfo(lcWorkspace) << "pid" << pending.pid << "stays alive without windows: SIGTERM";
        ::kill(pid_t(pending.pid), SIGTERM);
    }
}

void X11WorkspaceService::updatePendingTerminates()
{
    const qint64 now = m_clock.elapsed();
    QList<PendingTerminate> still;
    qint64 next = -1;
    for (PendingTerminate p : std::as_const(m_pending)) {
        const InstanceState *st = state(p.handle);
        if (!st || !processes().isAlive(p.pid, p.startTime)) {
            qCDebug(lcWorkspace) << "pid" << p.pid << "ended after the close request";
            releaseWatch(p.pid);
            // Seen here before its pidfd fired (it died at once on SIGTERM): without its
            // windows nothing else would tell the picture that it is gone.
            if (st)
                scheduleRescan();
            continue;
        }
        if (p.signalled) {
            still.append(p); // followed until its exit, never signalled twice
            continue;
        }
        qint64 due;
        if (!st->windows.isEmpty()) {
            if (now - p.requestedAt >= kTerminateGiveUpMs) {
                qCDebug(lcWorkspace) << "pid" << p.pid << "kept its windows: the close request is dropped";
                releaseWatch(p.pid);
                continue;
            }
            p.windowlessAt = -1;
            due = p.requestedAt + kTerminateGiveUpMs;
        } else {
            if (p.windowlessAt < 0)
                p.windowlessAt = now;
            due = p.windowlessAt + kTerminateGraceMs;
        }
        next = next < 0 ? due : qMin(next, due);
        still.append(p);
    }
    m_pending = still;
    if (next < 0) {
        m_terminateTimer.reset(); // nothing to wait for: no timer
        return;
    }
    if (!m_terminateTimer) {
        m_terminateTimer = std::make_unique<QTimer>();
        m_terminateTimer->setSingleShot(true);
        connect(m_terminateTimer.get(), &QTimer::timeout, this, &X11WorkspaceService::onTerminateTimer);
    }
    m_terminateTimer->start(int(qMax<qint64>(0, next - now)));
}

void X11WorkspaceService::onTerminateTimer()
{
    const qint64 now = m_clock.elapsed();
    for (PendingTerminate &p : m_pending) {
        const InstanceState *st = state(p.handle);
        if (!p.signalled && st && st->windows.isEmpty() && p.windowlessAt >= 0 && now - p.windowlessAt >= kTerminateGraceMs)
            sendTerminateSignal(p);
    }
    updatePendingTerminates();
}
