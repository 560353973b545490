#pragma once

#include "platform/KeyTranslator.h"

#include <QString>

struct xkb_keymap;

/// Reads the physical key from the X11 key code Qt's xcb platform puts in
/// QKeyEvent::nativeScanCode() (evdev code + 8), and the key's character at shift level 0 of
/// the layout in effect from the server's keymap through xkbcommon.
class X11KeyTranslator : public KeyTranslator
{
public:
    std::optional<KeyEvent> translate(const QKeyEvent &event) const override;

    /// The virtual key code of an X11 key code, if the key table knows the key.
    static std::optional<quint16> virtualKeyFor(quint32 x11KeyCode);

    /// The character the key gives at shift level 0 of the server's current layout; nothing
    /// without an X connection, or for a key that gives no printable character.
    static std::optional<QString> levelZeroCharacter(quint32 x11KeyCode);

    /// The name of a key in `layout` of `keymap`: its character at shift level 0; empty for a
    /// dead key, which gives no character of its own; for a keypad key the character it types
    /// with NumLock on, whatever the lock's state. Nothing for a key without a printable one.
    static std::optional<QString> keyText(xkb_keymap *keymap, quint32 layout, quint32 x11KeyCode);
};
