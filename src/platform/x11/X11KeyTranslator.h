#pragma once

#include "platform/KeyTranslator.h"

#include <QString>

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
};
