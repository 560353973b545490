#include "hotkeys/Hotkey.h"

#include <QMap>

namespace {

const QMap<quint32, QString> &functionKeys()
{
    static const QMap<quint32, QString> table{
        {122, QStringLiteral("F1")},  {120, QStringLiteral("F2")},  {99, QStringLiteral("F3")},
        {118, QStringLiteral("F4")},  {96, QStringLiteral("F5")},   {97, QStringLiteral("F6")},
        {98, QStringLiteral("F7")},   {100, QStringLiteral("F8")},  {101, QStringLiteral("F9")},
        {109, QStringLiteral("F10")}, {103, QStringLiteral("F11")}, {111, QStringLiteral("F12")},
        {105, QStringLiteral("F13")}, {107, QStringLiteral("F14")}, {113, QStringLiteral("F15")},
        {106, QStringLiteral("F16")}, {64, QStringLiteral("F17")},  {79, QStringLiteral("F18")},
        {80, QStringLiteral("F19")},  {90, QStringLiteral("F20")},
    };
    return table;
}

const QMap<quint32, QString> &specialKeys()
{
    static const QMap<quint32, QString> table{
        {36, QStringLiteral("↩")},  {48, QStringLiteral("⇥")},  {49, QStringLiteral("Space")},
        {51, QStringLiteral("⌫")},  {117, QStringLiteral("⌦")}, {123, QStringLiteral("←")},
        {124, QStringLiteral("→")}, {125, QStringLiteral("↓")}, {126, QStringLiteral("↑")},
        {115, QStringLiteral("↖")}, {119, QStringLiteral("↘")}, {116, QStringLiteral("⇞")},
        {121, QStringLiteral("⇟")},
    };
    return table;
}

} // namespace

const QList<quint32> &Hotkey::digitKeyCodes()
{
    static const QList<quint32> codes{18, 19, 20, 21, 23, 22, 26, 28, 25};
    return codes;
}

int Hotkey::digitOf(quint32 keyCode)
{
    const qsizetype i = digitKeyCodes().indexOf(keyCode);
    return i < 0 ? 0 : int(i) + 1;
}

QString Hotkey::display() const
{
    QString text;
    if (modifiers & Control)
        text += QStringLiteral("⌃");
    if (modifiers & Option)
        text += QStringLiteral("⌥");
    if (modifiers & Shift)
        text += QStringLiteral("⇧");
    if (modifiers & Command)
        text += QStringLiteral("⌘");
    return text + key;
}

Hotkey Hotkey::digit(int n, quint32 modifiers)
{
    Q_ASSERT(n >= 1 && n <= 9);
    return Hotkey{digitKeyCodes().at(n - 1), modifiers, QString::number(n)};
}

std::optional<Hotkey> Hotkey::fromEvent(const KeyEvent &event)
{
    quint32 mask = 0;
    if (event.modifierFlags & KeyEvent::CommandFlag)
        mask |= Command;
    if (event.modifierFlags & KeyEvent::OptionFlag)
        mask |= Option;
    if (event.modifierFlags & KeyEvent::ControlFlag)
        mask |= Control;
    if (event.modifierFlags & KeyEvent::ShiftFlag)
        mask |= Shift;

    const quint32 code = event.keyCode;
    if (auto it = functionKeys().constFind(code); it != functionKeys().cend())
        return Hotkey{code, mask, *it};

    // Shift alone, or no modifier, would steal ordinary typing from every application.
    if ((mask & 0x1dff) == 0)
        return std::nullopt;

    if (auto it = specialKeys().constFind(code); it != specialKeys().cend())
        return Hotkey{code, mask, *it};

    if (!event.characters)
        return Hotkey{code, mask, QStringLiteral("?")};
    return Hotkey{code, mask, event.characters->toUpper()};
}
