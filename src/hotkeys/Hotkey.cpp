/*
 * Turns key events into hotkeys, names them for people and checks whether they may be registered.
 * fromEvent maps the event's modifier flags to the hotkey's own bits and picks a key text from the
 * tables or from the typed characters. display and spelledOut prefer the spoken name of the key
 * code and fall back to that stored text. The tables are keyed by the same key codes throughout,
 * are built on first use and never change afterwards.
 */
#include "hotkeys/Hotkey.h"

#include <QCoreApplication>
#include <QMap>

namespace {

// The codes follow no order (F1 is 122, F2 is 120), so membership in this table is what makes a
// key a function key, both for isFunctionKey and for fromEvent.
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

// These symbols become the stored key text in fromEvent. Each code here also has an entry in
// spokenKeys, which display and spelledOut look up first, so code 123 is stored as "←" but shown
// as "Left".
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

// The names Linux desktops give the keys that the tables above show as symbols, and the
// keypad keys, whose key text alone reads like the main row's.
const QMap<quint32, QString> &spokenKeys()
{
    static const QMap<quint32, QString> table{
        {36, QStringLiteral("Return")},     {48, QStringLiteral("Tab")},        {49, QStringLiteral("Space")},
        {51, QStringLiteral("Backspace")},  {117, QStringLiteral("Delete")},    {123, QStringLiteral("Left")},
        {124, QStringLiteral("Right")},     {125, QStringLiteral("Down")},      {126, QStringLiteral("Up")},
        {115, QStringLiteral("Home")},      {119, QStringLiteral("End")},       {116, QStringLiteral("Page Up")},
        {121, QStringLiteral("Page Down")}, {0x52, QStringLiteral("Keypad 0")}, {0x53, QStringLiteral("Keypad 1")},
        {0x54, QStringLiteral("Keypad 2")}, {0x55, QStringLiteral("Keypad 3")}, {0x56, QStringLiteral("Keypad 4")},
        {0x57, QStringLiteral("Keypad 5")}, {0x58, QStringLiteral("Keypad 6")}, {0x59, QStringLiteral("Keypad 7")},
        {0x5B, QStringLiteral("Keypad 8")}, {0x5C, QStringLiteral("Keypad 9")}, {0x41, QStringLiteral("Keypad .")},
        {0x43, QStringLiteral("Keypad *")}, {0x45, QStringLiteral("Keypad +")}, {0x4B, QStringLiteral("Keypad /")},
        {0x4C, QStringLiteral("Keypad Enter")}, {0x4E, QStringLiteral("Keypad -")}, {0x51, QStringLiteral("Keypad =")},
    };
    return table;
}

} // namespace

bool Hotkey::isFunctionKey(quint32 keyCode)
{
    return functionKeys().contains(keyCode);
}

// The position in the list is the digit minus one. The order matters, because the codes do not
// rise with the digits: 5 is 23 and 6 is 22.
const QList<quint32> &Hotkey::digitKeyCodes()
{
    static const QList<quint32> codes{18, 19, 20, 21, 23, 22, 26, 28, 25};
    return codes;
}

// Returns 1 to 9, or 0 for a key that is not in the list. Code 23 is found at index 4 and gives 5.
int Hotkey::digitOf(quint32 keyCode)
{
    const qsizetype i = digitKeyCodes().indexOf(keyCode);
    return i < 0 ? 0 : int(i) + 1;
}

bool Hotkey::desktopSaysMeta()
{
    // The variable can name several desktops separated by colons, so one match among them is
    // enough. Unset or empty, it yields an empty list and the answer is false.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    return desktops.contains(QLatin1String("KDE"), Qt::CaseInsensitive);
}

QString Hotkey::display(bool meta) const
{
    // The order and the names the desktops show: Super+Alt+1, Meta+Alt+1 on KDE, in the
    // user's language (Strg, Umschalt).
    QStringList parts;
    if (modifiers & Command)
        parts << (meta ? QCoreApplication::translate("Hotkey", "Meta") : QCoreApplication::translate("Hotkey", "Super"));
    if (modifiers & Control)
        parts << QCoreApplication::translate("Hotkey", "Ctrl");
    if (modifiers & Option)
        parts << QCoreApplication::translate("Hotkey", "Alt");
    if (modifiers & Shift)
        parts << QCoreApplication::translate("Hotkey", "Shift");
    // The code's spoken name wins over the stored key text. Function keys and the main row's
    // digits have no entry there, so they show their stored text.
    if (auto it = spokenKeys().constFind(keyCode); it != spokenKeys().cend())
        parts << *it;
    else if (!key.isEmpty())
        parts << key;
    return parts.join(u'+');
}

// Unlike display, this is not translated, always says Super and puts it last: Command and Option
// with the 1 key give "Alt+Super+1" here and "Super+Alt+1" or "Meta+Alt+1" there.
QString Hotkey::spelledOut() const
{
    QString text;
    if (modifiers & Control)
        text += QLatin1String("Ctrl+");
    if (modifiers & Option)
        text += QLatin1String("Alt+");
    if (modifiers & Shift)
        text += QLatin1String("Shift+");
    if (modifiers & Command)
        text += QLatin1String("Super+");
    if (auto it = spokenKeys().constFind(keyCode); it != spokenKeys().cend())
        return text + *it;
    // A dead key has no text of its own; say so rather than end on a bare "+".
    return text + (key.isEmpty() ? QStringLiteral("dead key") : key);
}

// An empty result means that no problem was found. Unknown modifier bits are reported first, and
// the message shows only those bits, in hexadecimal.
QString Hotkey::registrationProblem() const
{
    if (const quint32 unknown = modifiers & ~knownModifiers)
        return QStringLiteral("modifier bits 0x%1 are not Ctrl, Alt, Shift or Super").arg(unknown, 0, 16);
    // Shift does not count as enough: Shift+A is refused, while F5 passes with no modifier at all.
    if (!isFunctionKey(keyCode) && !(modifiers & (Command | Option | Control)))
        return QStringLiteral("a key other than F1-F20 needs Ctrl, Alt or Super");
    return {};
}

Hotkey Hotkey::digit(int n, quint32 modifiers)
{
    // The assertion is gone in release builds, so callers must keep n within 1 to 9 themselves.
    // For 6, index 5 gives code 22 and the key text "6".
    Q_ASSERT(n >= 1 && n <= 9);
    return Hotkey{digitKeyCodes().at(n - 1), modifiers, QString::number(n)};
}

// The order of the checks decides the result: function keys, then the modifier test, then the
// special keys, then the characters. An empty result makes ShortcutRecorder beep and keep
// recording.
std::optional<Hotkey> Hotkey::fromEvent(const KeyEvent &event)
{
    // Only these four flags are carried over; whatever else the event has set is dropped and
    // cannot make two equal combinations differ.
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
    // Looked up before the modifier test, so a function key is accepted alone or with Shift.
    if (auto it = functionKeys().constFind(code); it != functionKeys().cend())
        return Hotkey{code, mask, *it};

    // Shift alone, or no modifier, would steal ordinary typing from every application.
    if ((mask & 0x1dff) == 0)
        return std::nullopt;

    // Comes before the characters are looked at, so an arrow or Return gets its symbol rather than
    // the text the event carries.
    if (auto it = specialKeys().constFind(code); it != specialKeys().cend())
        return Hotkey{code, mask, *it};

    // Absent characters and empty ones differ: absent ones store "?", while an empty string stays
    // empty and is what spelledOut calls a dead key.
    if (!event.characters)
        return Hotkey{code, mask, QStringLiteral("?")};
    // Upper case makes the stored text independent of Shift for letters: "a" and "A" both become
    // "A".
    return Hotkey{code, mask, event.characters->toUpper()};
}
