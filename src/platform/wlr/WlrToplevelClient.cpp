/*
 * Follows the compositor's windows over a Wayland connection of its own and sends it requests to
 * activate, close or minimize them. Binding the manager makes the compositor announce each window,
 * which gets a Handle with a fresh id; the handle's events gather in its pending facts, and the
 * done event publishes them as one change. Callers refer to windows by id alone, and a request
 * changes no stored facts: its effect shows when the compositor reports it. After connect() has
 * made its round trips, the socket notifier drives dispatch(), which runs the listeners. Losing
 * the connection or the manager ends in drop() and then lost().
 */
#include "platform/wlr/WlrToplevelClient.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

struct WlrToplevelClient::Handle
{
    WlrToplevelClient *client = nullptr;
    zwlr_foreign_toplevel_handle_v1 *proxy = nullptr;
    Toplevel facts;     ///< as of the last done
    Toplevel pending;   ///< what arrived since
    // Set by the first done event. Until then the window is left out of toplevel() and
    // toplevels(), and its closing is not signalled.
    bool announced = false;

    static Handle *of(void *data) { return static_cast<Handle *>(data); }

    static void onTitle(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *title)
    {
        of(data)->pending.title = QString::fromUtf8(title);
    }
    static void onAppId(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *appId)
    {
        of(data)->pending.appId = QString::fromUtf8(appId);
    }
    static void onOutputEnter(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    static void onOutputLeave(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    static void onState(void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *state)
    {
        // The event carries the whole set of states, so both flags are cleared first and a state
        // absent from the array ends up false. An array of 8 bytes holds two values; if they are
        // minimized and maximized, the result is minimized true and activated false.
        Toplevel &t = of(data)->pending;
        t.activated = t.minimized = false;
        const auto *values = static_cast<const uint32_t *>(state->data);
        for (size_t i = 0; i < state->size / sizeof(uint32_t); ++i) {
            if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                t.activated = true;
            else if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED)
                t.minimized = true;
        }
    }
    static void onDone(void *data, zwlr_foreign_toplevel_handle_v1 *)
    {
        Handle *h = of(data);
        // A copy, not a move: later events bring only what changed, so pending must keep the
        // earlier values, the id among them. After a title event alone, the next done still
        // publishes the old app id.
        h->facts = h->pending;
        h->announced = true;
        Q_EMIT h->client->toplevelChanged(h->facts);
    }
    static void onClosed(void *data, zwlr_foreign_toplevel_handle_v1 *)
    {
        Handle *h = of(data);
        // What the signal needs is copied out before the handle is deleted. The handle also leaves
        // the map before the signal, so a slot that asks for this id finds nothing.
        WlrToplevelClient *client = h->client;
        const quint32 id = h->facts.id;
        const bool announced = h->announced;
        client->m_handles.remove(id);
        zwlr_foreign_toplevel_handle_v1_destroy(h->proxy);
        delete h;
        if (announced)
            Q_EMIT client->toplevelClosed(id);
    }
    static void onParent(void *data, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *parent)
    {
        // The id is assigned when a handle is created, so it can be read even if the parent has
        // had no done event yet. No parent gives 0.
        Handle *p = parent ? of(zwlr_foreign_toplevel_handle_v1_get_user_data(parent)) : nullptr;
        of(data)->pending.parent = p ? p->facts.id : 0;
    }
    static const zwlr_foreign_toplevel_handle_v1_listener *listener()
    {
        // The entries are matched by position to the protocol's event order. The table is static
        // because libwayland keeps the pointer for as long as the proxy lives.
        static const zwlr_foreign_toplevel_handle_v1_listener l = {onTitle, onAppId, onOutputEnter, onOutputLeave,
                                                                   onState, onDone,  onClosed,      onParent};
        return &l;
    }
};

namespace {

// Version 3 adds the parent event; older compositors send none.
constexpr uint32_t kManagerVersion = 3;

} // namespace

std::unique_ptr<WlrToplevelClient> WlrToplevelClient::connect(QString *reason, QObject *parent)
{
    // Owned from the start, so each early return below runs the destructor, and drop() releases
    // whatever had been created by then.
    std::unique_ptr<WlrToplevelClient> client(new WlrToplevelClient(parent));
    // WAYLAND_DISPLAY (or wayland-0) of the session, whatever Qt itself runs on.
    client->m_display = wl_display_connect(nullptr);
    if (!client->m_display) {
        *reason = QStringLiteral("cannot connect to the Wayland display: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    static const wl_registry_listener registryListener = {&WlrToplevelClient::onGlobal, &WlrToplevelClient::onGlobalRemove};
    client->m_registry = wl_display_get_registry(client->m_display);
    wl_registry_add_listener(client->m_registry, &registryListener, client.get());
    // This round trip brings the registry's globals, so onGlobal has bound the manager and the
    // seat, where offered, by the time it returns. A missing manager is an error; a missing seat
    // only disables activate().
    if (wl_display_roundtrip(client->m_display) < 0) {
        *reason = QStringLiteral("the Wayland display does not answer");
        return nullptr;
    }
    if (!client->m_manager) {
        *reason = QStringLiteral("the compositor offers no foreign-toplevel management (zwlr_foreign_toplevel_manager_v1)");
        return nullptr;
    }
    // The toplevels that exist now, with their facts, before Ostrel builds its first picture.
    wl_display_roundtrip(client->m_display);
    // Signals emitted during the round trips reach nobody, as the caller does not have the object
    // yet; it reads the first windows from toplevels().
    client->m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(client->m_display), QSocketNotifier::Read);
    QObject::connect(client->m_notifier.get(), &QSocketNotifier::activated, client.get(), &WlrToplevelClient::dispatch);
    return client;
}

WlrToplevelClient::WlrToplevelClient(QObject *parent)
    : QObject(parent)
{
}

WlrToplevelClient::~WlrToplevelClient()
{
    drop();
}

void WlrToplevelClient::drop()
{
    // The notifier goes first, since it watches the descriptor that disconnecting closes, and the
    // proxies go before the display they belong to. Nulling the pointers and clearing the map lets
    // the destructor call this again after a loss. No toplevelClosed is emitted for the windows
    // discarded here.
    m_notifier.reset();
    for (Handle *h : std::as_const(m_handles)) {
        zwlr_foreign_toplevel_handle_v1_destroy(h->proxy);
        delete h;
    }
    m_handles.clear();
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
    m_manager = nullptr;
    m_seat = nullptr;
    m_registry = nullptr;
    m_display = nullptr;
}

void WlrToplevelClient::onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *self = static_cast<WlrToplevelClient *>(data);
    if (!std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) && !self->m_manager) {
        // Binding above the advertised version is a protocol error, hence the minimum: a
        // compositor offering 2 gets 2, one offering 4 gets 3.
        self->m_manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
        static const zwlr_foreign_toplevel_manager_v1_listener listener = {&WlrToplevelClient::onToplevel,
                                                                           &WlrToplevelClient::onFinished};
        zwlr_foreign_toplevel_manager_v1_add_listener(self->m_manager, &listener, self);
    } else if (!std::strcmp(interface, wl_seat_interface.name) && !self->m_seat) {
        // Activation names a seat; the first is the user's.
        self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}

void WlrToplevelClient::onGlobalRemove(void *, wl_registry *, uint32_t) {}

void WlrToplevelClient::onToplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *proxy)
{
    auto *self = static_cast<WlrToplevelClient *>(data);
    auto *h = new Handle;
    h->client = self;
    h->proxy = proxy;
    // Ids grow in the order of announcement. Both copies get the id at once: facts for the map and
    // for lookups by children, pending so that the first done does not overwrite it.
    h->pending.id = self->m_nextId++;
    h->facts.id = h->pending.id;
    self->m_handles.insert(h->facts.id, h);
    // Attached before this callback returns, because libwayland discards events for a proxy that
    // has no listener.
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, Handle::listener(), h);
}

void WlrToplevelClient::onFinished(void *data, zwlr_foreign_toplevel_manager_v1 *)
{
    auto *self = static_cast<WlrToplevelClient *>(data);
    qCWarning(lcWorkspace) << "foreign-toplevel: the compositor stopped telling of windows";
    // Queued: the manager must not be destroyed from inside its own event.
    QMetaObject::invokeMethod(self, [self] {
        self->drop();
        Q_EMIT self->lost();
    }, Qt::QueuedConnection);
}

void WlrToplevelClient::dispatch()
{
    if (!m_display)
        return;
    // Reads what the socket has and runs the listeners; nothing waits here.
    if (wl_display_dispatch(m_display) < 0) {
        qCWarning(lcWorkspace) << "foreign-toplevel: the Wayland connection was lost:" << std::strerror(errno);
        drop();
        Q_EMIT lost();
        return;
    }
    flush();
}

void WlrToplevelClient::flush()
{
    // EAGAIN means the socket is full: what is unsent stays in libwayland's buffer for a later
    // flush. Other errors are only logged here; dispatch() is what reports a lost connection.
    if (m_display && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        qCWarning(lcWorkspace) << "foreign-toplevel: cannot send to the compositor:" << std::strerror(errno);
}

WlrToplevelClient::Handle *WlrToplevelClient::handle(quint32 id) const
{
    return m_handles.value(id);
}

const WlrToplevelClient::Toplevel *WlrToplevelClient::toplevel(quint32 id) const
{
    const Handle *h = handle(id);
    // The pointer leads into the handle: its contents change with each done event, and it dangles
    // once the window closes or drop() runs.
    return h && h->announced ? &h->facts : nullptr;
}

QList<WlrToplevelClient::Toplevel> WlrToplevelClient::toplevels() const
{
    QList<Toplevel> out;
    for (const Handle *h : m_handles)
        if (h->announced)
            out.append(h->facts);
    // Sorting by id restores the order of announcement, whatever order the map yields.
    std::sort(out.begin(), out.end(), [](const Toplevel &a, const Toplevel &b) { return a.id < b.id; });
    return out;
}

void WlrToplevelClient::activate(quint32 id)
{
    // Does nothing for an unknown id or without a seat. The request is only buffered until the
    // flush sends it.
    if (Handle *h = handle(id); h && m_seat) {
        zwlr_foreign_toplevel_handle_v1_activate(h->proxy, m_seat);
        flush();
    }
}

void WlrToplevelClient::close(quint32 id)
{
    // Only asks: the application may keep its window open, so the handle stays until onClosed.
    if (Handle *h = handle(id)) {
        zwlr_foreign_toplevel_handle_v1_close(h->proxy);
        flush();
    }
}

void WlrToplevelClient::setMinimized(quint32 id, bool minimized)
{
    if (Handle *h = handle(id)) {
        if (minimized)
            zwlr_foreign_toplevel_handle_v1_set_minimized(h->proxy);
        else
            zwlr_foreign_toplevel_handle_v1_unset_minimized(h->proxy);
        flush();
    }
}
