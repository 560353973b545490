/*
 * Maps Qt key names to virtual key codes and unshifted characters through two constant tables, one
 * for the main keys and one for the keypad. Presses go through hash tables built from these rows
 * on first use, with translate() trying the keypad table first when the event carries the keypad
 * modifier. The way back, qtKeyFor(), scans the rows themselves, so their order matters there and
 * not in the hashes.
 */
#include "platform/QtKeyTranslator.h"

#include <QHash>
#include <QKeyEvent>

namespace {

// Several rows may share a key code, but a Qt key should appear once per table: makeTable() would
// keep only its last row.
struct Row
{
    int qtKey;
    quint16 keyCode;
    // Null for a key that types no character; makeTable() turns it into an empty string.
    const char *character;
};

// Qt key → physical key of a US layout. Shifted symbols name the key they are typed on, so
// that Shift+1 (Qt's Key_Exclam) is the "1" key with the character "1".
constexpr Row kRows[] = {
    {Qt::Key_A, 0x00, "a"}, {Qt::Key_S, 0x01, "s"}, {Qt::Key_D, 0x02, "d"}, {Qt::Key_F, 0x03, "f"},
    {Qt::Key_H, 0x04, "h"}, {Qt::Key_G, 0x05, "g"}, {Qt::Key_Z, 0x06, "z"}, {Qt::Key_X, 0x07, "x"},
    {Qt::Key_C, 0x08, "c"}, {Qt::Key_V, 0x09, "v"}, {Qt::Key_B, 0x0B, "b"}, {Qt::Key_Q, 0x0C, "q"},
    {Qt::Key_W, 0x0D, "w"}, {Qt::Key_E, 0x0E, "e"}, {Qt::Key_R, 0x0F, "r"}, {Qt::Key_Y, 0x10, "y"},
    {Qt::Key_T, 0x11, "t"}, {Qt::Key_O, 0x1F, "o"}, {Qt::Key_U, 0x20, "u"}, {Qt::Key_I, 0x22, "i"},
    {Qt::Key_P, 0x23, "p"}, {Qt::Key_L, 0x25, "l"}, {Qt::Key_J, 0x26, "j"}, {Qt::Key_K, 0x28, "k"},
    {Qt::Key_N, 0x2D, "n"}, {Qt::Key_M, 0x2E, "m"},
    {Qt::Key_1, 0x12, "1"}, {Qt::Key_2, 0x13, "2"}, {Qt::Key_3, 0x14, "3"}, {Qt::Key_4, 0x15, "4"},
    {Qt::Key_5, 0x17, "5"}, {Qt::Key_6, 0x16, "6"}, {Qt::Key_7, 0x1A, "7"}, {Qt::Key_8, 0x1C, "8"},
    {Qt::Key_9, 0x19, "9"}, {Qt::Key_0, 0x1D, "0"},
    {Qt::Key_Exclam, 0x12, "1"}, {Qt::Key_At, 0x13, "2"}, {Qt::Key_NumberSign, 0x14, "3"},
    {Qt::Key_Dollar, 0x15, "4"}, {Qt::Key_Percent, 0x17, "5"}, {Qt::Key_AsciiCircum, 0x16, "6"},
    {Qt::Key_Ampersand, 0x1A, "7"}, {Qt::Key_Asterisk, 0x1C, "8"}, {Qt::Key_ParenLeft, 0x19, "9"},
    {Qt::Key_ParenRight, 0x1D, "0"},
    {Qt::Key_Equal, 0x18, "="}, {Qt::Key_Plus, 0x18, "="}, {Qt::Key_Minus, 0x1B, "-"},
    {Qt::Key_Underscore, 0x1B, "-"}, {Qt::Key_BracketRight, 0x1E, "]"}, {Qt::Key_BraceRight, 0x1E, "]"},
    {Qt::Key_BracketLeft, 0x21, "["}, {Qt::Key_BraceLeft, 0x21, "["}, {Qt::Key_Apostrophe, 0x27, "'"},
    {Qt::Key_QuoteDbl, 0x27, "'"}, {Qt::Key_Semicolon, 0x29, ";"}, {Qt::Key_Colon, 0x29, ";"},
    {Qt::Key_Backslash, 0x2A, "\\"}, {Qt::Key_Bar, 0x2A, "\\"}, {Qt::Key_Comma, 0x2B, ","},
    {Qt::Key_Less, 0x2B, ","}, {Qt::Key_Slash, 0x2C, "/"}, {Qt::Key_Question, 0x2C, "/"},
    {Qt::Key_Period, 0x2F, "."}, {Qt::Key_Greater, 0x2F, "."}, {Qt::Key_QuoteLeft, 0x32, "`"},
    {Qt::Key_AsciiTilde, 0x32, "`"},
    {Qt::Key_Return, 0x24, nullptr}, {Qt::Key_Enter, 0x4C, nullptr}, {Qt::Key_Tab, 0x30, nullptr},
    {Qt::Key_Backtab, 0x30, nullptr}, {Qt::Key_Space, 0x31, " "}, {Qt::Key_Backspace, 0x33, nullptr},
    {Qt::Key_Escape, 0x35, nullptr}, {Qt::Key_Delete, 0x75, nullptr}, {Qt::Key_Home, 0x73, nullptr},
    {Qt::Key_End, 0x77, nullptr}, {Qt::Key_PageUp, 0x74, nullptr}, {Qt::Key_PageDown, 0x79, nullptr},
    {Qt::Key_Left, 0x7B, nullptr}, {Qt::Key_Right, 0x7C, nullptr}, {Qt::Key_Down, 0x7D, nullptr},
    {Qt::Key_Up, 0x7E, nullptr}, {Qt::Key_Insert, 0x72, nullptr}, {Qt::Key_Menu, 0x6E, nullptr},
    {Qt::Key_F1, 0x7A, nullptr}, {Qt::Key_F2, 0x78, nullptr}, {Qt::Key_F3, 0x63, nullptr},
    {Qt::Key_F4, 0x76, nullptr}, {Qt::Key_F5, 0x60, nullptr}, {Qt::Key_F6, 0x61, nullptr},
    {Qt::Key_F7, 0x62, nullptr}, {Qt::Key_F8, 0x64, nullptr}, {Qt::Key_F9, 0x65, nullptr},
    {Qt::Key_F10, 0x6D, nullptr}, {Qt::Key_F11, 0x67, nullptr}, {Qt::Key_F12, 0x6F, nullptr},
    {Qt::Key_F13, 0x69, nullptr}, {Qt::Key_F14, 0x6B, nullptr}, {Qt::Key_F15, 0x71, nullptr},
    {Qt::Key_F16, 0x6A, nullptr}, {Qt::Key_F17, 0x40, nullptr}, {Qt::Key_F18, 0x4F, nullptr},
    {Qt::Key_F19, 0x50, nullptr}, {Qt::Key_F20, 0x5A, nullptr},
};

// The same Qt keys typed on the keypad.
constexpr Row kKeypadRows[] = {
    {Qt::Key_0, 0x52, "0"}, {Qt::Key_1, 0x53, "1"}, {Qt::Key_2, 0x54, "2"}, {Qt::Key_3, 0x55, "3"},
    {Qt::Key_4, 0x56, "4"}, {Qt::Key_5, 0x57, "5"}, {Qt::Key_6, 0x58, "6"}, {Qt::Key_7, 0x59, "7"},
    {Qt::Key_8, 0x5B, "8"}, {Qt::Key_9, 0x5C, "9"}, {Qt::Key_Period, 0x41, "."},
    {Qt::Key_Asterisk, 0x43, "*"}, {Qt::Key_Plus, 0x45, "+"}, {Qt::Key_Slash, 0x4B, "/"},
    {Qt::Key_Enter, 0x4C, nullptr}, {Qt::Key_Minus, 0x4E, "-"}, {Qt::Key_Equal, 0x51, "="},
};

using Table = QHash<int, QtKeyTranslator::UsKey>;

// Indexes the rows by Qt key. `end` is one past the last row, as std::end gives it.
Table makeTable(const Row *begin, const Row *end)
{
    Table t;
    for (const Row *r = begin; r != end; ++r)
        t.insert(r->qtKey, {r->keyCode, r->character ? QString::fromUtf8(r->character) : QString()});
    return t;
}

// Built once, on the first call, and never changed afterwards, so iterators into it stay valid.
const Table &mainTable()
{
    static const Table t = makeTable(std::begin(kRows), std::end(kRows));
    return t;
}

const Table &keypadTable()
{
    static const Table t = makeTable(std::begin(kKeypadRows), std::end(kKeypadRows));
    return t;
}

} // namespace

// Looks in the main table only, so Key_1 gives 0x12 here even if it was typed on the keypad;
// translate() handles that case before it calls this.
std::optional<QtKeyTranslator::UsKey> QtKeyTranslator::usKey(int qtKey)
{
    if (auto it = mainTable().constFind(qtKey); it != mainTable().cend())
        return *it;
    return std::nullopt;
}

// Reverse lookup by linear scan, main rows before keypad rows. Code 0x18 gives Key_Equal because
// its row stands before that of Key_Plus; a shifted symbol placed ahead of its plain key would be
// returned instead. Code 0x53 is in no main row and gives Key_1 with `keypad` true.
std::optional<QtKeyTranslator::QtKey> QtKeyTranslator::qtKeyFor(quint32 keyCode)
{
    // The first row of a key is its unshifted one.
    for (const Row &r : kRows)
        if (r.keyCode == keyCode)
            return QtKey{r.qtKey, false};
    for (const Row &r : kKeypadRows)
        if (r.keyCode == keyCode)
            return QtKey{r.qtKey, true};
    return std::nullopt;
}

// Shift+1 arrives as Key_Exclam and becomes code 0x12 with the character "1"; the Shift itself
// survives only in the modifier flags. Key_1 with the keypad modifier becomes 0x53 instead.
std::optional<KeyEvent> QtKeyTranslator::translate(const QKeyEvent &event) const
{
    std::optional<UsKey> key;
    // Qt reports the digit 1 as Key_1 from either block; only this modifier tells them apart.
    if (event.modifiers() & Qt::KeypadModifier) {
        if (auto it = keypadTable().constFind(event.key()); it != keypadTable().cend())
            key = *it;
    }
    // Also reached by keypad presses the keypad table lacks, such as Key_Home, which then get the
    // main key's code 0x73.
    if (!key)
        key = usKey(event.key());
    if (!key)
        return std::nullopt;
    KeyEvent out;
    out.keyCode = key->keyCode;
    out.modifierFlags = flagsFor(event);
    // Keys without a character, such as F5, leave `characters` as KeyEvent initialises it.
    if (!key->character.isEmpty())
        out.characters = key->character;
    return out;
}
