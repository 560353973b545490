#pragma once

#include <xcb/xcb.h>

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
        NetWmPid,
        WmState,
        WmChangeState,
        WmProtocols,
        WmDeleteWindow,
        GtkApplicationId,
        KdeNetWmDesktopFile,
        Utf8String,
        Count
    };

    /// Interns every atom; false when the connection failed on the way.
    bool intern(xcb_connection_t *connection);

    xcb_atom_t operator[](Name name) const { return m_atoms[name]; }

private:
    std::array<xcb_atom_t, Count> m_atoms{};
};
