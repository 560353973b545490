/*
 * Stores a desktop ID as a UTF-8 property on a window's X11 counterpart, through the connection Qt
 * already holds. Without a window or a working X11 connection it does nothing.
 */
#include "platform/linux/WindowIdentity.h"

#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

void WindowIdentity::setDesktopEntry(QWindow *window, const QString &desktopId)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c) || !window)
        return;
    auto intern = [c](const char *name) {
        auto reply = xcbOwn(xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t property = intern("_KDE_NET_WM_DESKTOP_FILE");
    const xcb_atom_t utf8 = intern("UTF8_STRING");
    // An atom is 0 when its request failed, and a property can't be written without both its name
    // and type.
    if (!property || !utf8)
        return;
    const QByteArray value = desktopId.toUtf8();
    // Format 8 makes the length a byte count; no terminating NUL is sent.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), property, utf8, 8,
                        uint32_t(value.size()), value.constData());
    xcb_flush(c);
}
