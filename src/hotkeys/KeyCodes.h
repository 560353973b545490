#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

/// Stored shortcuts name physical keys by virtual key code (18 is the "1" key of the main row,
/// 0 the "A" key) so that a shortcut keeps its key on every layout. Linux names the same
/// positions by evdev code; an X11 key code is the evdev code + 8.
namespace KeyCodes {

/// Evdev codes of the physical keys a virtual key code stands for, the usual one first.
/// Some positions have two names on a PC keyboard (F13 is also Print Screen).
QList<quint32> evdevForVirtual(quint32 virtualKeyCode);

/// The virtual key code of a physical key, or nothing for a key the table does not know.
std::optional<quint32> virtualForEvdev(quint32 evdevCode);

constexpr quint32 x11KeycodeOffset = 8;

} // namespace KeyCodes
