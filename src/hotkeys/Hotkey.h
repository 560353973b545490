#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <optional>

/// A key press as the recorder sees it, free of any windowing system.
struct KeyEvent
{
    /// Event modifier flags, as the key tables expect them.
    enum Flag : quint32 {
        CapsLockFlag = 0x10000,
        ShiftFlag = 0x20000,
        ControlFlag = 0x40000,
        OptionFlag = 0x80000,
        CommandFlag = 0x100000,
        FunctionFlag = 0x800000,
    };

    quint16 keyCode = 0;               ///< virtual key code of the physical key
    quint32 modifierFlags = 0;         ///< Flag bits
    std::optional<QString> characters; ///< the key's text at shift level 0, if the layout gives one
};

/// One key combination: a physical key, a modifier mask and the text that names the key.
struct Hotkey
{
    enum Modifier : quint32 {
        Command = 0x100,
        Shift = 0x200,
        Option = 0x800,
        Control = 0x1000,
    };
    /// Every modifier bit a stored shortcut may hold.
    static constexpr quint32 knownModifiers = Command | Shift | Option | Control;

    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString key;

    bool operator==(const Hotkey &) const = default;

    /// The shortcut as the desktop shows shortcuts, with translated modifier names: "Super+Alt+1",
    /// or "Meta+Alt+1" where `meta` (KDE's word for the Super key).
    QString display(bool meta = desktopSaysMeta()) const;
    /// Whether this session's desktop calls the Super key Meta (KDE).
    static bool desktopSaysMeta();

    /// The same shortcut in fixed English words, "Ctrl+Alt+Shift+Super+K": what the command
    /// line's JSON and the logs give, whatever the language.
    QString spelledOut() const;

    /// Why this combination must not be registered, empty when it may. A mask with bits
    /// Ostrel does not know, or a key other than F1-F20 without Ctrl, Alt or Super, would
    /// grab keys the user types into every application.
    QString registrationProblem() const;

    /// The main-row digit `n` (1 to 9) with `modifiers` and the key text `n`.
    static Hotkey digit(int n, quint32 modifiers);

    /// The shortcut a recorded key press stands for, or nothing when the press is refused.
    static std::optional<Hotkey> fromEvent(const KeyEvent &event);

    /// Virtual key codes of the main-row digits 1 to 9, in digit order.
    static const QList<quint32> &digitKeyCodes();
    /// The digit (1 to 9) of a main-row digit key code, or 0.
    static int digitOf(quint32 keyCode);
    /// True for the key codes of F1 to F20, which may be shortcuts on their own.
    static bool isFunctionKey(quint32 keyCode);
};

inline size_t qHash(const Hotkey &h, size_t seed = 0)
{
    return qHashMulti(seed, h.keyCode, h.modifiers, h.key);
}
