#include "platform/x11/X11UserTime.h"

namespace {
quint32 g_latest = 0; // only the GUI thread sees X events
} // namespace

void X11UserTime::note(quint32 time)
{
    // X time is milliseconds that wrap after 49.7 days: newer means ahead by less than half.
    if (time != 0 && (g_latest == 0 || qint32(time - g_latest) > 0))
        g_latest = time;
}

quint32 X11UserTime::latest()
{
    return g_latest;
}
