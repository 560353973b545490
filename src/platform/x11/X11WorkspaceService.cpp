/*
 * Keeps a picture of the windows of an X11 desktop and sends the window manager requests about
 * them. Events mark cached windows as dirty and queue a scan; the scan reads the root's window
 * list, asks the server only for what is dirty or new, and hands the results to the base class.
 * Requests to activate, minimize, restore, close or place a window travel the other way, as client
 * messages to the root window. It shares one connection with Qt, so event masks are merged, and
 * queries are sent in batches before their replies are awaited.
 */
#include "platform/x11/X11WorkspaceService.h"

#include "platform/x11/XcbReply.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSet>

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstring>
#include <tuple>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

namespace {

// These values go into client messages and comparisons as they stand, so they must keep the
// numbers that EWMH and ICCCM define. The source value tells the window manager that the request
// comes from a pager, acting for the user, and not from an ordinary application.
constexpr quint32 kSourcePager = 2;
constexpr quint32 kIconicState = 3;
constexpr quint32 kStateRemove = 0;
constexpr quint32 kStateAdd = 1;
// _NET_WM_DESKTOP holds this in place of an index when a window is on all desktops; readPlace()
// then leaves the desktop of the place unset.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;
// _NET_MOVERESIZE_WINDOW: north-west gravity (x, y are the frame's corner), x, y, width and
// height given, from a pager.
constexpr quint32 kMoveResizeFlags = 1 | (0xF << 8) | (kSourcePager << 12);
// Property changes set the dirty bits of a cached window; structure events bring the DestroyNotify
// that removes it at once, without a scan.
constexpr uint32_t kClientEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// Copies a property into a list that outlives the reply. The size of T must match `format`: with
// format 32, xcb packs values as 4 bytes each, so 12 bytes give 3 values. A missing reply, an
// unset property or another format gives an empty list, so callers need no error path of their
// own.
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

// The length is passed on because the bytes may hold NULs in the middle, as WM_CLASS does; the
// array is a deep copy and does not depend on the reply.
QByteArray propertyBytes(const xcb_get_property_reply_t *reply)
{
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
}

// The shared picture drops a ".desktop" suffix.
QString desktopIdProperty(const xcb_get_property_reply_t *reply)
{
    return QString::fromUtf8(propertyBytes(reply)).trimmed();
}

// Window ids cross into the base class as decimal text. The request and place methods turn them
// back with toUInt(), which reads base 10, so both directions must change together.
QString windowId(quint32 window)
{
    return QString::number(window);
}

} // namespace

// Gives a service that is fully initialised or nullptr, never one in between. The connection
// belongs to Qt and is only borrowed here, so nothing in this class closes it. `lookup` is moved
// into the service.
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
    : CompositorWorkspaceService(std::move(lookup), parent)
    , m_connection(connection)
{
}

X11WorkspaceService::~X11WorkspaceService()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

// The order matters: atoms come before any property request, the root mask is set before the first
// scan so that later list changes are reported, and the event filter is installed before that
// scan. Each failing path returns before the filter is installed.
bool X11WorkspaceService::init()
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || !m_atoms.intern(m_connection))
        return false;
    m_root = screen->root;
    // xcb caches extension data and keeps ownership of it, so unlike the replies wrapped by
    // xcbOwn() these pointers must not be freed.
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(m_connection, &xcb_res_id);
    m_hasXRes = res && res->present;
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(m_connection, &xcb_randr_id);
    m_hasRandr = randr && randr->present;
    if (!m_hasXRes)
        qCInfo(lcWorkspace) << "no X-Resource extension: window owners come from _NET_WM_PID";

    // A client has one event mask per window and setting it replaces the old one. The current mask
    // is therefore read first; writing the property bit alone would end Qt's own selection on the
    // root.
    const auto attrCookie = xcb_get_window_attributes(m_connection, m_root);
    const auto supportedCookie = xcb_get_property(m_connection, 0, m_root, m_atoms[X11Atoms::NetSupported], XCB_ATOM_ATOM, 0, 1024);
    const auto attrs = xcbOwn(xcb_get_window_attributes_reply(m_connection, attrCookie, nullptr));
    const auto supported = xcbOwn(xcb_get_property_reply(m_connection, supportedCookie, nullptr));
    // Read once, at start. send() uses the answer to choose between a state message and a map
    // request when it restores a window.
    m_wmHasHiddenState = propertyValues<xcb_atom_t>(supported.get(), 32).contains(m_atoms[X11Atoms::NetWmStateHidden]);
    // Qt listens on the root window through this same connection: add to its mask.
    const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);

    qGuiApp->installNativeEventFilter(this);
    // The picture is there when the service is.
    rescan();
    rebuildNow();
    return true;
}

// Server time of the last property change the filter saw, used in activate and close requests.
// Window managers compare it with user activity when they decide about focus.
quint32 X11WorkspaceService::timestamp() const
{
    return m_lastTime ? m_lastTime : XCB_CURRENT_TIME;
}

bool X11WorkspaceService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent with SendEvent; clearing it lets those match the same
    // cases as events from the server itself.
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *e = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        m_lastTime = e->time;
        if (e->window == m_root) {
            // Only these two root properties lead to a scan. The stacking list is left out because
            // stackingOrder() reads it from the server on each call.
            if (e->atom == m_atoms[X11Atoms::NetClientList] || e->atom == m_atoms[X11Atoms::NetActiveWindow])
                scheduleRescan();
        } else if (const auto it = m_windows.find(e->window); it != m_windows.end()) {
            // Maps the changed atom to the one bit to read again. Properties outside this list,
            // such as a title that changes often, give 0 and cost no scan. A change to WM_CLASS,
            // for example, makes the next scan request that single property for that single
            // window.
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
        // Dropped from the cache first, and reported only if it was there, so a window that a scan
        // has already removed is not removed twice.
        if (m_windows.remove(e->window))
            removeWindow(windowId(e->window));
        break;
    }
    default:
        break;
    }
    return false; // Qt sees every event too
}

// The flag is cleared before the scan runs, so a call made during or after the scan can queue
// another one and no change is swallowed. The service is the context object of the queued call, so
// the call is discarded if the service is deleted first.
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

// Scans at once and rebuilds straight after, so the caller does not wait for the event loop as it
// would with scheduleRescan().
void X11WorkspaceService::refresh()
{
    rescan();
    rebuildNow();
}

// Works in stages: read the lists, select events on new windows, read dirty properties, drop
// unlisted windows, then publish. Replies are waited for inside the call, but no Qt events are
// dispatched here, so the dirty bits cannot change between a request and its reply.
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
    // A missing or empty property counts as 0, which is later reported as an empty id, meaning
    // that no window is active.
    const quint32 activeWindow = activeList.isEmpty() ? 0 : activeList.first();

    const qint64 tLists = clock.nsecsElapsed();
    // Windows seen for the first time: listen to them before reading them, so that no change
    // falls between the read and the selection (the server handles requests in order). Qt may
    // listen to some (its own windows) on this connection: add to its mask.
    QList<quint32> fresh;
    for (quint32 w : windowIds)
        if (!m_windows.contains(w))
            fresh.append(w);
    // All attribute requests go out before the first reply is awaited, so ten new windows cost one
    // wait and not ten.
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
            // Kept so that the mask can be put back when the window leaves the client list,
            // without disturbing what Qt had selected on it.
            cached.previousMask = attrs->your_event_mask;
            m_windows.insert(fresh.at(i), cached);
        }
    }

    // Then every property that changed since it was last read (all of a new window's), every
    // request first and every reply after: one round trip.
    struct Cookies
    {
        // Slots that were not requested keep a zero cookie and must not be waited on. That is why
        // the reply loop below repeats the same tests on `dirty` and `pidKnown`.
        std::array<xcb_get_property_cookie_t, PropCount> props{};
        xcb_get_property_cookie_t netPid{};
        xcb_res_query_client_ids_cookie_t owner{};
    };
    // The position of an entry is the bit number of its Prop flag, and the replies are read back
    // by the same index, so a new property needs the same place in all of them. The last number is
    // the length limit in units of 4 bytes: 256 allows 1024 bytes.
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
        // Skips windows that vanished before they could be cached and windows with nothing to
        // read. With 20 windows listed and one changed, only that one is requested and published
        // again.
        if (it == m_windows.cend() || (it->dirty == 0 && it->pidKnown))
            continue;
        Cookies c;
        for (int bit = 0; bit < PropCount; ++bit)
            if (it->dirty & (1u << bit))
                c.props[bit] = xcb_get_property(m_connection, 0, w, std::get<0>(propRequests[bit]), std::get<1>(propRequests[bit]), 0,
                                                std::get<2>(propRequests[bit]));
        // Both sources are asked in the same batch, since it is not yet known whether X-Resource
        // will name a local process.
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
        // A window destroyed in the meantime gives null replies. They become empty values below,
        // and its DestroyNotify removes the entry later.
        for (int bit = 0; bit < PropCount; ++bit)
            if (cached.dirty & (1u << bit))
                replies[bit] = xcbOwn(xcb_get_property_reply(m_connection, cit->props[bit], nullptr));
        if (cached.dirty & PropClass) {
            // WM_CLASS is two NUL-terminated strings, instance then class: "term\0Term\0" splits
            // into "term", "Term" and an empty tail. value() gives an empty array where a part is
            // missing.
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
        // Cleared only after all requested replies are in. A change made after the server answered
        // arrives as an event later, sets its bit again and leads to another scan.
        cached.dirty = 0;
        if (!cached.pidKnown) {
            // A window's owner never changes: asked once.
            qint64 pid = 0;
            if (m_hasXRes) {
                const auto owner = xcbOwn(xcb_res_query_client_ids_reply(m_connection, cit->owner, nullptr));
                if (owner) {
                    for (auto it = xcb_res_query_client_ids_ids_iterator(owner.get()); it.rem; xcb_res_client_id_value_next(&it)) {
                        // The answer may hold other kinds of id, so the mask is checked, and the
                        // length must be the 4 bytes of one process id before the value is read.
                        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length == 4) {
                            pid = *xcb_res_client_id_value_value(it.data);
                            break;
                        }
                    }
                }
            }
            // Fetched even when the process id is already known, so that the reply does not stay
            // queued in xcb.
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
        // Restores the mask from before this service listened. Erasing the entry also means that a
        // window listed again later counts as new and is read in full.
        const uint32_t mask = it->previousMask;
        xcb_change_window_attributes(m_connection, it.key(), XCB_CW_EVENT_MASK, &mask);
        removeWindow(windowId(it.key()));
        it = m_windows.erase(it);
    }
    xcb_flush(m_connection);

    // What was read again goes to the picture, in the order of the client list (the order
    // windows mapped), so that a new window is reported after those before it.
    for (quint32 w : windowIds)
        if (const auto it = m_windows.constFind(w); it != m_windows.cend() && cookies.contains(w))
            putWindow(facts(w, *it));
    // Comes after the windows are published, so that a window that is both new and active is
    // already known when it is named here.
    setActiveWindow(activeWindow ? windowId(activeWindow) : QString());
    qCDebug(lcWorkspace) << "rescan:" << windowIds.size() << "windows," << cookies.size() << "read in"
                         << clock.nsecsElapsed() / 1000 << "µs (lists" << tLists / 1000 << ")";
}

// Turns cached values into the base class's form without asking the server, so it must run after
// the dirty properties are read. The GTK id is preferred, and the KDE one is used only when that
// is empty.
CompositorWorkspaceService::Window X11WorkspaceService::facts(quint32 id, const CachedWindow &cached) const
{
    Window w;
    w.id = windowId(id);
    w.pid = cached.pid;
    w.appId = cached.gtkId.isEmpty() ? cached.kdeId : cached.gtkId;
    w.x11 = true;
    w.wmInstance = cached.instanceName;
    w.wmClass = cached.wmClass;
    if (cached.transientFor)
        w.parent = windowId(cached.transientFor);
    // Either sign is enough: the EWMH hidden state or the ICCCM iconic state. A window manager
    // that sets only WM_STATE is therefore covered too.
    w.minimized = cached.netStates.contains(m_atoms[X11Atoms::NetWmStateHidden]) || cached.wmState == kIconicState;
    w.taskbar = m_atoms.isTaskbarWindow(cached.types, cached.netStates);
    // Desktop and dock windows cannot be minimized: they must not keep an app from hiding.
    w.minimizable = m_atoms.isMinimizable(cached.types);
    return w;
}

// Addresses the window manager through the root's substructure masks, as EWMH asks; `window` names
// the target inside the message. It is a request without an answer, and it is not flushed here, so
// callers must flush after their last message.
void X11WorkspaceService::sendToRoot(quint32 window, quint32 type, std::array<quint32, 5> data)
{
    xcb_client_message_event_t event;
    // All 32 bytes of the event are sent, so fields that are not set below must be zero and not
    // stack contents.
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

void X11WorkspaceService::send(Request request, const QStringList &windowIds)
{
    if (xcb_connection_has_error(m_connection)) {
        qCDebug(lcWorkspace) << "X11 connection broken: request dropped";
        return;
    }
    for (const QString &id : windowIds) {
        const quint32 w = id.toUInt();
        switch (request) {
        case Request::Activate:
            // Source first, then time. The close request below has these two the other way round,
            // as EWMH defines each message separately.
            sendToRoot(w, m_atoms[X11Atoms::NetActiveWindow], {kSourcePager, timestamp(), 0, 0, 0});
            break;
        case Request::Minimize:
            // What XIconifyWindow sends; the window manager minimizes the window and its transients.
            sendToRoot(w, m_atoms[X11Atoms::WmChangeState], {kIconicState, 0, 0, 0, 0});
            break;
        case Request::Unminimize:
            if (m_wmHasHiddenState) {
                // Removing _NET_WM_STATE_HIDDEN restores the window in place, unfocused and
                // unraised (openbox, xfwm4). A map request would also restore it, but openbox
                // answers a map request of a minimized window by activating it.
                sendToRoot(w, m_atoms[X11Atoms::NetWmState], {kStateRemove, m_atoms[X11Atoms::NetWmStateHidden], 0, kSourcePager, 0});
            } else {
                xcb_map_window(m_connection, w); // ICCCM: Iconic → Normal
            }
            break;
        case Request::Close:
            sendToRoot(w, m_atoms[X11Atoms::NetCloseWindow], {timestamp(), kSourcePager, 0, 0, 0});
            break;
        }
    }
    // One flush for the whole list. Without it the messages could stay in xcb's buffer until some
    // other call sends them.
    xcb_flush(m_connection);
}

// Asks the server each time and waits. The ids keep the property's order, which EWMH defines as
// bottom to top; a broken connection or a missing property gives an empty list.
QStringList X11WorkspaceService::stackingOrder() const
{
    if (xcb_connection_has_error(m_connection))
        return {};
    const auto cookie = xcb_get_property(m_connection, 0, m_root, m_atoms[X11Atoms::NetClientListStacking], XCB_ATOM_WINDOW, 0, 4096);
    const auto reply = xcbOwn(xcb_get_property_reply(m_connection, cookie, nullptr));
    QStringList ids;
    for (quint32 w : propertyValues<xcb_window_t>(reply.get(), 32))
        ids.append(windowId(w));
    return ids;
}

// The order is left, right, top, bottom. Anything other than four values counts as no decoration,
// so callers can add or subtract the result without a check.
std::array<quint32, 4> X11WorkspaceService::frameExtents(quint32 window) const
{
    const auto cookie = xcb_get_property(m_connection, 0, window, m_atoms[X11Atoms::NetFrameExtents], XCB_ATOM_CARDINAL, 0, 4);
    const auto reply = xcbOwn(xcb_get_property_reply(m_connection, cookie, nullptr));
    const QList<quint32> v = propertyValues<quint32>(reply.get(), 32);
    if (v.size() != 4)
        return {0, 0, 0, 0};
    return {v[0], v[1], v[2], v[3]};
}

// Lists the monitors with the usable part of each. The root's size is read as well, because it
// stands in for a missing work area and for a missing monitor list.
QList<PlaceMapping::Output> X11WorkspaceService::readOutputs() const
{
    const auto geometryCookie = xcb_get_geometry(m_connection, m_root);
    const auto desktopCookie = xcb_get_property(m_connection, 0, m_root, m_atoms[X11Atoms::NetCurrentDesktop], XCB_ATOM_CARDINAL, 0, 1);
    const auto areaCookie = xcb_get_property(m_connection, 0, m_root, m_atoms[X11Atoms::NetWorkarea], XCB_ATOM_CARDINAL, 0, 4 * 64);
    const auto geometry = xcbOwn(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    const auto desktopReply = xcbOwn(xcb_get_property_reply(m_connection, desktopCookie, nullptr));
    const auto areaReply = xcbOwn(xcb_get_property_reply(m_connection, areaCookie, nullptr));
    const QRect screen = geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect();
    const QList<quint32> current = propertyValues<quint32>(desktopReply.get(), 32);
    const QList<quint32> areas = propertyValues<quint32>(areaReply.get(), 32);
    // _NET_WORKAREA holds four numbers per desktop, so desktop 2 starts at index 8 and needs at
    // least 12 values. If the list is shorter, the first desktop's rectangle is used, and with
    // fewer than four values the whole screen.
    const qsizetype at = 4 * qsizetype(current.isEmpty() ? 0 : current.first());
    QRect workArea = screen;
    if (areas.size() >= at + 4)
        workArea = QRect(int(areas[at]), int(areas[at + 1]), int(areas[at + 2]), int(areas[at + 3]));
    else if (areas.size() >= 4)
        workArea = QRect(int(areas[0]), int(areas[1]), int(areas[2]), int(areas[3]));

    // RandR's monitors: what window managers place on, and what `xrandr --setmonitor` makes.
    QList<PlaceMapping::Output> outputs;
    if (m_hasRandr) {
        // The last argument asks for active monitors only. Names come back as atoms, so a second
        // batch resolves them; a name that cannot be resolved leaves the output unnamed but still
        // listed.
        const auto cookie = xcb_randr_get_monitors(m_connection, m_root, 1);
        const auto reply = xcbOwn(xcb_randr_get_monitors_reply(m_connection, cookie, nullptr));
        QList<std::pair<xcb_get_atom_name_cookie_t, QRect>> named;
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it))
                if (it.data->width && it.data->height)
                    named.append({xcb_get_atom_name(m_connection, it.data->name),
                                  QRect(it.data->x, it.data->y, it.data->width, it.data->height)});
        }
        for (const auto &[nameCookie, rect] : std::as_const(named)) {
            const auto name = xcbOwn(xcb_get_atom_name_reply(m_connection, nameCookie, nullptr));
            outputs.append({name ? QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                                 : QString(),
                            rect});
        }
    }
    if (outputs.isEmpty() && screen.isValid())
        outputs.append({QString(), screen});
    // _NET_WORKAREA is one rectangle for all outputs: each output keeps its part of it.
    for (PlaceMapping::Output &o : outputs) {
        // With monitors of 1920x1080 side by side and a work area of 3840x1050 at the origin, each
        // keeps 1920x1050. An output that the work area does not touch keeps its full rectangle.
        const QRect part = o.workArea.intersected(workArea);
        if (part.isValid())
            o.workArea = part;
    }
    return outputs;
}

// Reads where a window is now, in a form sendPlace() can use later: the frame with its decoration,
// relative to the area of its output. A window that no longer exists gives an empty place.
WindowPlace X11WorkspaceService::readPlace(const QString &windowId) const
{
    if (xcb_connection_has_error(m_connection))
        return {};
    const quint32 w = windowId.toUInt();
    const auto geometryCookie = xcb_get_geometry(m_connection, w);
    const auto originCookie = xcb_translate_coordinates(m_connection, w, m_root, 0, 0);
    const auto stateCookie = xcb_get_property(m_connection, 0, w, m_atoms[X11Atoms::NetWmState], XCB_ATOM_ATOM, 0, 64);
    const auto desktopCookie = xcb_get_property(m_connection, 0, w, m_atoms[X11Atoms::NetWmDesktop], XCB_ATOM_CARDINAL, 0, 1);
    const auto geometry = xcbOwn(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    const auto origin = xcbOwn(xcb_translate_coordinates_reply(m_connection, originCookie, nullptr));
    const auto stateReply = xcbOwn(xcb_get_property_reply(m_connection, stateCookie, nullptr));
    const auto desktopReply = xcbOwn(xcb_get_property_reply(m_connection, desktopCookie, nullptr));
    if (!geometry || !origin)
        return {}; // gone
    const std::array<quint32, 4> ext = frameExtents(w);
    const int border = geometry->border_width;
    // The translated origin is the client area inside the border, so border and decoration are
    // added around it. A client of 800x600 at (110, 130) without border and with extents 5, 5, 25,
    // 5 has its frame at (105, 105), sized 810x630.
    const QRect frame(origin->dst_x - border - int(ext[0]), origin->dst_y - border - int(ext[2]),
                      geometry->width + 2 * border + int(ext[0] + ext[1]), geometry->height + 2 * border + int(ext[2] + ext[3]));

    WindowPlace place;
    const QList<xcb_atom_t> states = propertyValues<xcb_atom_t>(stateReply.get(), 32);
    // Both directions are required; a window maximized only vertically or only horizontally is
    // recorded as not maximized, with its frame as it is.
    place.maximized = states.contains(m_atoms[X11Atoms::NetWmStateMaximizedVert])
        && states.contains(m_atoms[X11Atoms::NetWmStateMaximizedHorz]);
    place.fullscreen = states.contains(m_atoms[X11Atoms::NetWmStateFullscreen]);
    const QList<quint32> desktop = propertyValues<quint32>(desktopReply.get(), 32);
    if (!desktop.isEmpty() && desktop.first() != kAllDesktops)
        place.desktop = QString::number(desktop.first());

    // The output that holds the frame's centre, else the one it overlaps most.
    const QList<PlaceMapping::Output> outputs = readOutputs();
    const PlaceMapping::Output *on = nullptr;
    // Starts below zero so that the first output is taken even without any overlap. The comparison
    // is strict, so of two equal overlaps the earlier output wins.
    qint64 most = -1;
    for (const PlaceMapping::Output &o : outputs) {
        QRect full = o.workArea;
        const QRect overlap = frame.intersected(full);
        const qint64 area = overlap.isValid() ? qint64(overlap.width()) * overlap.height() : 0;
        if (full.contains(frame.center())) {
            on = &o;
            break;
        }
        if (area > most) {
            most = area;
            on = &o;
        }
    }
    if (on) {
        place.output = on->name;
        place.outputArea = on->workArea;
    }
    // A frame at (2020, 80) in an area that starts at (1920, 30) is stored as (100, 50). Without
    // an output the area is a null rectangle at the origin, and the frame stays in root
    // coordinates.
    place.frame = frame.translated(-place.outputArea.topLeft());
    return place;
}

// The base class does the placing but needs the current outputs first, so they are read on each
// call and not cached. With a broken connection that step is skipped and the base class works with
// what it already has.
bool X11WorkspaceService::place(InstanceHandle app, const QList<WindowPlace> &places)
{
    if (!xcb_connection_has_error(m_connection)) {
        // A saved output that is gone maps to the one with the pointer.
        const QList<PlaceMapping::Output> outputs = readOutputs();
        const auto pointer = xcbOwn(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        QString inUse;
        for (const PlaceMapping::Output &o : outputs)
            if (pointer && o.workArea.adjusted(-1, -1, 1, 1).contains(pointer->root_x, pointer->root_y))
                inUse = o.name;
        setOutputs(outputs, inUse);
    }
    return CompositorWorkspaceService::place(app, places);
}

// Sends the steps in a fixed order: leave special states, change desktop, move and resize, then
// enter the wanted states. Maximizing before the move would fill the output the window is still
// on.
void X11WorkspaceService::sendPlace(const QString &windowId, const WindowPlace &place)
{
    if (xcb_connection_has_error(m_connection))
        return;
    const quint32 w = windowId.toUInt();
    const auto state = [&](quint32 action, X11Atoms::Name first, quint32 second) {
        // One message carries up to two state atoms, so both maximize directions change together;
        // 0 means there is no second one.
        sendToRoot(w, m_atoms[X11Atoms::NetWmState], {action, m_atoms[first], second, kSourcePager, 0});
    };
    // Out of a maximized or full-screen state first: the window manager keeps the geometry
    // of such a window.
    if (!place.fullscreen)
        state(kStateRemove, X11Atoms::NetWmStateFullscreen, 0);
    if (!place.maximized)
        state(kStateRemove, X11Atoms::NetWmStateMaximizedVert, m_atoms[X11Atoms::NetWmStateMaximizedHorz]);
    bool numbered = false;
    const quint32 desktop = place.desktop.toUInt(&numbered);
    // Only text that parses as a number leads to a request, so a place saved without a desktop
    // leaves the window on its current one.
    if (numbered)
        sendToRoot(w, m_atoms[X11Atoms::NetWmDesktop], {desktop, kSourcePager, 0, 0, 0});
    const QRect frame = PlaceMapping::globalFrame(place);
    if (frame.isValid()) {
        // The size asked is the client's: the frame without the window manager's decoration.
        const std::array<quint32, 4> ext = frameExtents(w);
        // Reverses the sum in readPlace(): a frame 810 wide with extents of 5 and 5 asks for a
        // client 800 wide. The extents are those in force now, not when the place was saved. At
        // least 1 is kept because X windows cannot have a zero size.
        const int width = qMax(1, frame.width() - int(ext[0] + ext[1]));
        const int height = qMax(1, frame.height() - int(ext[2] + ext[3]));
        // The position needs no such correction, as the flags make it the frame's corner. Negative
        // positions, left of or above the origin, are sent as their 32-bit two's complement: -100
        // becomes 0xFFFFFF9C.
        sendToRoot(w, m_atoms[X11Atoms::NetMoveresizeWindow],
                   {kMoveResizeFlags, quint32(frame.x()), quint32(frame.y()), quint32(width), quint32(height)});
    }
    // Maximized on the output it was moved to.
    if (place.maximized)
        state(kStateAdd, X11Atoms::NetWmStateMaximizedVert, m_atoms[X11Atoms::NetWmStateMaximizedHorz]);
    if (place.fullscreen)
        state(kStateAdd, X11Atoms::NetWmStateFullscreen, 0);
    xcb_flush(m_connection);
}
