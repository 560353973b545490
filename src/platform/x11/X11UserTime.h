#pragma once

#include <QtGlobal>

/// The X server time of the user's latest key or button event seen by Ostrel: what a
/// launched app's startup id carries as _TIME, so that the window manager lets the window
/// it opens for that action take the focus.
class X11UserTime
{
public:
    /** Notes an input event's time; an older one (a late event) is ignored. */
    static void note(quint32 time);
    /** The latest time noted; 0 before any. */
    static quint32 latest();
};
