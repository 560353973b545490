#pragma once

#include "platform/linux/AppLauncher.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QList>

/// Launch feedback on X11 (the startup-notification protocol): a "new:" message on the root
/// window for each launch with a startup id, so that the window manager or panel shows the
/// app starting until the app's first window ends it with its own "remove:".
class X11StartupNotify
{
public:
    explicit X11StartupNotify(xcb_connection_t *connection);

    void announce(const AppLauncher::StartupAnnouncement &launch);

    /** The message text, without the terminating NUL. */
    static QByteArray newMessage(const AppLauncher::StartupAnnouncement &launch);
    /** The message as client messages carry it: 20 bytes each, the NUL included, the last
     *  one padded with NULs. */
    static QList<QByteArray> pieces(const QByteArray &message);

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_sender = XCB_NONE;
    xcb_intern_atom_cookie_t m_beginCookie{}, m_moreCookie{};
    xcb_atom_t m_begin = XCB_NONE, m_more = XCB_NONE;
};
