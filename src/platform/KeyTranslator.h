#pragma once

#include "hotkeys/Hotkey.h"

#include <memory>
#include <optional>

class QKeyEvent;

/// Turns a toolkit key press into the windowing-system-free KeyEvent that Hotkey::fromEvent
/// reads: the virtual key code of the physical key, the modifiers, and the key's character at
/// shift level 0 of the current layout.
class KeyTranslator
{
public:
    virtual ~KeyTranslator() = default;

    /**
     * The key press `event` stands for; nothing when the physical key is not one Ostrel can
     * name (a shortcut on it could never be registered). Presses of modifier keys alone are
     * translated too; callers ask isModifierKey() first.
     */
    virtual std::optional<KeyEvent> translate(const QKeyEvent &event) const = 0;

    /** True for a press of Shift, Control, Alt, Super, AltGr or a lock key on its own. */
    static bool isModifierKey(const QKeyEvent &event);

    /** KeyEvent flag bits of the event's modifiers: Super is command, Alt is option. */
    static quint32 flagsFor(const QKeyEvent &event);

    /** The translator of the running Qt platform: X11 key codes under xcb, Qt's key names
     *  elsewhere. Made on first use, lives for the process. */
    static const KeyTranslator &forPlatform();
};
