/*
 * Finds out which modifier bits the server uses for Super, Alt, NumLock and ScrollLock, and turns
 * shortcut modifiers into X masks. read() gathers the keysyms on each modifier's keys and hands
 * them to fromKeysyms(), which chooses the bits without a connection. grabMask() and
 * lockCombinations() then work on the stored bits alone. Their results never share a bit, so a
 * caller can combine them with a plain or.
 */
#include "platform/x11/X11ModifierMap.h"

#include "hotkeys/Hotkey.h"

#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

// From X11/keysymdef.h; spelled out to keep Xlib's headers out.
constexpr quint32 kScrollLock = 0xff14;
constexpr quint32 kNumLock = 0xff7f;
constexpr quint32 kAltL = 0xffe9;
constexpr quint32 kAltR = 0xffea;
constexpr quint32 kSuperL = 0xffeb;
constexpr quint32 kSuperR = 0xffec;

constexpr int kFirstModN = 3; // Shift, Lock and Control come first

// The bit of the first of Mod1…Mod5 that carries one of `wanted`, or 0.
quint16 modNCarrying(const X11ModifierMap::KeysymsPerModifier &keysyms, std::initializer_list<quint32> wanted)
{
    // The index is also the bit number: i = 6 is Mod4, and 1 << 6 gives 0x40. The lowest modifier
    // that matches wins.
    for (int i = kFirstModN; i < 8; ++i)
        for (quint32 sym : wanted)
            if (keysyms[i].contains(sym))
                return quint16(1u << i);
    return 0;
}

} // namespace

X11ModifierMap X11ModifierMap::fromKeysyms(const KeysymsPerModifier &keysyms)
{
    X11ModifierMap map;
    if (quint16 bit = modNCarrying(keysyms, {kSuperL, kSuperR}))
        map.m_super = bit;
    if (quint16 bit = modNCarrying(keysyms, {kAltL, kAltR}))
        map.m_alt = bit;
    // Unlike Super and Alt, the lock bits take a 0 from the search, which also replaces NumLock's
    // default of Mod2.
    map.m_numLock = modNCarrying(keysyms, {kNumLock});
    map.m_scrollLock = modNCarrying(keysyms, {kScrollLock});
    return map;
}

std::optional<X11ModifierMap> X11ModifierMap::read(xcb_connection_t *connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return std::nullopt;
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&free)> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &free);
    if (!reply)
        return std::nullopt;
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection),
                                                                                  &xcb_key_symbols_free);
    if (!symbols)
        return std::nullopt;

    // The keycodes come as eight rows of equal length, with unused places set to 0. With 4 per
    // modifier, the second key of Mod1 (row 3) is at index 13.
    const int perModifier = reply->keycodes_per_modifier;
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    KeysymsPerModifier keysyms;
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t keycode = keycodes[mod * perModifier + k];
            if (keycode == 0)
                continue;
            // Levels beyond the fourth never name a modifier key in practice.
            for (int level = 0; level < 4; ++level)
                if (const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols.get(), keycode, level))
                    keysyms[mod].append(sym);
        }
    }
    // The symbol table fetches its data at the first lookup. Had the connection failed there, the
    // empty lists would pass for a keymap without modifier keys.
    if (xcb_connection_has_error(connection))
        return std::nullopt;
    return fromKeysyms(keysyms);
}

quint16 X11ModifierMap::grabMask(quint32 hotkeyModifiers) const
{
    quint16 mask = 0;
    if (hotkeyModifiers & Hotkey::Command)
        mask |= m_super;
    if (hotkeyModifiers & Hotkey::Shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (hotkeyModifiers & Hotkey::Option)
        mask |= m_alt;
    if (hotkeyModifiers & Hotkey::Control)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

QList<quint16> X11ModifierMap::lockCombinations() const
{
    // A lock key that shares its bit with a real modifier cannot be told apart from it;
    // grabbing with that bit would claim a different shortcut.
    QList<quint16> locks;
    // Two locks on one bit count once; otherwise the same masks would be listed twice.
    for (quint16 bit : {quint16(XCB_MOD_MASK_LOCK), m_numLock, m_scrollLock})
        if (bit && !(bit & significantBits()) && !locks.contains(bit))
            locks.append(bit);

    QList<quint16> combinations;
    // Each number picks locks by its bits. With CapsLock 0x02 and NumLock 0x10 the masks are 0,
    // 0x02, 0x10 and 0x12; without any lock the list still holds the 0.
    for (quint32 subset = 0; subset < (1u << locks.size()); ++subset) {
        quint16 mask = 0;
        for (int i = 0; i < locks.size(); ++i)
            if (subset & (1u << i))
                mask |= locks[i];
        combinations.append(mask);
    }
    return combinations;
}
