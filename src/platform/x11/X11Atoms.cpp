/*
 * Interns a fixed table of atom names on an X connection, then classifies windows by comparing
 * their type and state lists with the stored values. Both window tests reduce the type list to one
 * atom through windowType(), so they agree on what a window is. They read m_atoms, so intern() or
 * the table constructor has to fill it first.
 */
#include "platform/x11/X11Atoms.h"

#include "platform/x11/XcbReply.h"

#include <cstring>

namespace {
// Entry i must name enumerator i of X11Atoms::Name, as intern() stores replies by position; a
// missing entry would leave a null pointer for strlen.
constexpr std::array<const char *, X11Atoms::Count> kNames = {
    "_NET_SUPPORTED",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_CLOSE_WINDOW",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_PID",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_GTK_APPLICATION_ID",
    "_KDE_NET_WM_DESKTOP_FILE",
    "UTF8_STRING",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_DESKTOP",
    "_NET_FRAME_EXTENTS",
    "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP",
    "_NET_MOVERESIZE_WINDOW",
};
} // namespace

bool X11Atoms::intern(xcb_connection_t *connection)
{
    if (xcb_connection_has_error(connection))
        return false;
    std::array<xcb_intern_atom_cookie_t, Count> cookies;
    // All requests go out before the first reply is awaited; the 0 has the server create names it
    // lacks.
    for (int i = 0; i < Count; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(kNames[i])), kNames[i]);
    bool ok = true;
    for (int i = 0; i < Count; ++i) {
        const auto reply = xcbOwn(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        // A failed entry becomes XCB_ATOM_NONE, and the loop goes on to collect the remaining
        // replies.
        m_atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        ok = ok && reply;
    }
    return ok;
}

xcb_atom_t X11Atoms::windowType(const QList<xcb_atom_t> &types) const
{
    // The window's order decides: an unknown type followed by dock gives dock. The inner range
    // relies on the type enumerators staying contiguous.
    for (xcb_atom_t t : types)
        for (int name = NetWmWindowTypeNormal; name <= NetWmWindowTypeDnd; ++name)
            if (t != XCB_ATOM_NONE && t == m_atoms[name])
                return t;
    return m_atoms[NetWmWindowTypeNormal];
}

bool X11Atoms::isTaskbarWindow(const QList<xcb_atom_t> &types, const QList<xcb_atom_t> &states) const
{
    const xcb_atom_t t = windowType(types);
    const bool listed = t == m_atoms[NetWmWindowTypeNormal] || t == m_atoms[NetWmWindowTypeDialog] || t == m_atoms[NetWmWindowTypeUtility];
    return listed && !states.contains(m_atoms[NetWmStateSkipTaskbar]);
}

bool X11Atoms::isMinimizable(const QList<xcb_atom_t> &types) const
{
    // An empty type list resolves to normal, hence minimizable.
    const xcb_atom_t t = windowType(types);
    return t != m_atoms[NetWmWindowTypeDesktop] && t != m_atoms[NetWmWindowTypeDock];
}
