#pragma once

#include "hotkeys/Hotkey.h"

#include <QList>
#include <QSet>

#include <optional>

/// Asks the desktop which key combinations it (or another app) binds already, so that a new
/// group's default shortcuts can avoid them.
class DesktopShortcutService
{
public:
    virtual ~DesktopShortcutService() = default;

    /** Of `candidates`, those that are bound elsewhere now and would not reach Ostrel. Nothing
     *  when this desktop cannot be asked. Blocks for at most about a second; none of the
     *  candidates may be one Ostrel holds itself (a trial grab would release it). */
    virtual std::optional<QSet<Hotkey>> held(const QList<Hotkey> &candidates) = 0;
};
