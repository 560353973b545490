#pragma once

#include <QHashFunctions>
#include <QRect>
#include <QString>

/// Where one window is: on which output, at which frame, in which state, on which desktop.
/// Saved with a group's app and handed back to the desktop to put the window there again.
struct WindowPlace
{
    QString output;   ///< connector or name, "" unknown
    QRect outputArea; ///< that output's work area in global coordinates when read
    QRect frame;      ///< frame geometry relative to outputArea's top-left
    bool maximized = false;
    bool fullscreen = false;
    /// Virtual desktop / workspace: X11 desktop number, KWin desktop id, GNOME workspace
    /// index, Sway workspace name; "" = leave it where it is.
    QString desktop;

    bool operator==(const WindowPlace &) const = default;
};

inline size_t qHash(const WindowPlace &p, size_t seed = 0)
{
    return qHashMulti(seed, p.output, p.outputArea, p.frame, p.maximized, p.fullscreen, p.desktop);
}
