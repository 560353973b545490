#pragma once

#include <optional>

class QWindow;

/// What the drop-down panel asks of the window manager beyond Qt's window flags.
namespace PanelWindowHints {

/** Marks the unmapped `window` to be shown on every workspace and kept off the taskbar and
 *  pager (EWMH sticky, skip-taskbar, skip-pager, desktop 0xFFFFFFFF). Call it before each
 *  show: window managers drop these states when a window is withdrawn. On Sway, which
 *  ignores them, the window is made sticky and moved to the pointer through Sway's IPC once
 *  it shows. Does nothing elsewhere outside X11. */
void prepareForShow(QWindow *window);

/** True when a compositing manager runs on the window's screen (it owns _NET_WM_CM_Sn), so
 *  that translucent windows with rounded corners and shadows are drawn as such. */
bool compositorRunning();

/** Whether `window` holds the keyboard focus as the X server sees it, or nothing where this
 *  cannot be asked (outside X11). Qt's own answer lags: it reports a focus loss 400 ms after
 *  the fact, and a grab ending looks like one. */
std::optional<bool> hasInputFocus(const QWindow *window);

} // namespace PanelWindowHints
