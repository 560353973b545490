#pragma once

#include "platform/KeyTranslator.h"

/// Reads the physical key from Qt's key name, as on a US layout. For platforms whose key
/// events carry no key code Ostrel understands (offscreen, a Wayland backend to come).
class QtKeyTranslator : public KeyTranslator
{
public:
    std::optional<KeyEvent> translate(const QKeyEvent &event) const override;

    /// The virtual key code and the unshifted US character of a Qt key, if the table has it.
    struct UsKey
    {
        quint16 keyCode;
        QString character; ///< empty for keys without one (F5, arrows)
    };
    static std::optional<UsKey> usKey(int qtKey);

    /// The Qt key a US layout gives on a physical key without Shift, and whether it is on the
    /// keypad; nothing for a key the table does not know.
    struct QtKey
    {
        int key;
        bool keypad;
    };
    static std::optional<QtKey> qtKeyFor(quint32 keyCode);
};
