#pragma once

#include <QString>

class QWindow;

/// Ties a window to Ostrel's desktop entry where the desktop reads it from the window.
namespace WindowIdentity {

/** Names `desktopId` (without ".desktop") as the entry of the mapped or unmapped `window`:
 *  on X11 its _KDE_NET_WM_DESKTOP_FILE, which Qt does not set; Wayland compositors take
 *  the app id from QGuiApplication::desktopFileName instead. Does nothing elsewhere. */
void setDesktopEntry(QWindow *window, const QString &desktopId);

} // namespace WindowIdentity
