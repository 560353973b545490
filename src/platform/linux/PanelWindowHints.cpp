/*
 * Writes window-manager hints onto an X11 window and asks the X server who owns the compositor
 * selection and which window has focus. The public functions fetch Qt's own xcb connection on
 * every call, so no state is kept between them, and without a usable connection they return early.
 * Requests that need an answer block for one round trip, with the reply held in a freeing smart
 * pointer.
 */
#include "platform/linux/PanelWindowHints.h"

#include "platform/wlr/SwayPanelPlacer.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcPanelHints, "ostrel.panel", QtWarningMsg)

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Null before the application object exists, on a Qt platform other than X11, and once the
// connection has failed. Qt owns the connection, so callers must not close it.
xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const auto cookie = xcb_intern_atom(c, false, uint16_t(strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void PanelWindowHints::prepareForShow(QWindow *window)
{
    // Sway ignores where an X11 window asks to be and what it asks to be: it hears Ostrel
    // through its IPC instead.
    if (SwayPanelPlacer *sway = window ? SwayPanelPlacer::instance() : nullptr)
        sway->placeNext(window);
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    // winId() creates the native window if there is none yet, which gives the properties something
    // to sit on before the first map.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    // Qt keeps the states it does not manage itself when it maps the window.
    std::vector<xcb_atom_t> states;
    for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                             "_NET_WM_STATE_ABOVE"}) {
        if (const xcb_atom_t a = atom(c, name))
            states.push_back(a);
    }
    // Replacing the property directly suits only an unmapped window; EWMH has changes to a mapped
    // one sent as client messages to the root window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.data());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // xcb queues requests, so without the flush the hints could still be unsent when the window is
    // mapped.
    xcb_flush(c);
    qCDebug(lcPanelHints) << "panel window" << Qt::hex << id << "marked sticky and off the taskbar";
}

bool PanelWindowHints::compositorRunning()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const int screen = 0; // Qt's xcb platform drives the default screen of the display
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_atom_t selection = atom(c, name.constData());
    if (!selection)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    return reply && reply->owner != XCB_NONE;
}

std::optional<bool> PanelWindowHints::hasInputFocus(const QWindow *window)
{
    xcb_connection_t *c = connection();
    // Testing handle() first keeps winId() below from creating a native window merely to answer a
    // question.
    if (!c || !window || !window->handle())
        return std::nullopt;
    Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    if (!reply)
        return std::nullopt;
    return reply->focus == xcb_window_t(window->winId());
}
