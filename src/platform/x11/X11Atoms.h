#pragma once

#include <xcb/xcb.h>

#include <QList>

#include <array>

/// The atoms the workspace service reads and sends, interned in one round trip.
class X11Atoms
{
public:
    enum Name {
        NetSupported,
        NetClientList,
        NetClientListStacking,
        NetActiveWindow,
        NetCloseWindow,
        NetWmState,
        NetWmStateHidden,
        NetWmStateSkipTaskbar,
        NetWmWindowType,
        NetWmWindowTypeNormal,
        NetWmWindowTypeDialog,
        NetWmWindowTypeUtility,
        NetWmWindowTypeDesktop,
        NetWmWindowTypeDock,
        NetWmWindowTypeToolbar,
        NetWmWindowTypeMenu,
        NetWmWindowTypeSplash,
        NetWmWindowTypeDropdownMenu,
        NetWmWindowTypePopupMenu,
        NetWmWindowTypeTooltip,
        NetWmWindowTypeNotification,
        NetWmWindowTypeCombo,
        NetWmWindowTypeDnd,
        NetWmPid,
        WmState,
        WmChangeState,
        WmProtocols,
        WmDeleteWindow,
        GtkApplicationId,
        KdeNetWmDesktopFile,
        Utf8String,
        NetWmStateMaximizedVert,
        NetWmStateMaximizedHorz,
        NetWmStateFullscreen,
        NetWmDesktop,
        NetFrameExtents,
        NetWorkarea,
        NetCurrentDesktop,
        NetMoveresizeWindow,
        Count
    };

    X11Atoms() = default;
    /// A table of given values, for tests.
    explicit X11Atoms(const std::array<xcb_atom_t, Count> &atoms) : m_atoms(atoms) {}

    /// Interns every atom; false when the connection failed on the way.
    bool intern(xcb_connection_t *connection);

    /// The window's type: the first in its _NET_WM_WINDOW_TYPE list that EWMH defines, so that
    /// vendor types listed first (_KDE_NET_WM_WINDOW_TYPE_OVERRIDE) are skipped; normal when
    /// none is known.
    xcb_atom_t windowType(const QList<xcb_atom_t> &types) const;
    /// Whether a taskbar would list the window: normal, dialog or utility, not skip-taskbar.
    bool isTaskbarWindow(const QList<xcb_atom_t> &types, const QList<xcb_atom_t> &states) const;
    /// Desktop and dock windows cannot be minimized.
    bool isMinimizable(const QList<xcb_atom_t> &types) const;

    xcb_atom_t operator[](Name name) const { return m_atoms[name]; }

private:
    std::array<xcb_atom_t, Count> m_atoms{};
};
