#pragma once

#include <QList>
#include <QtGlobal>

#include <array>
#include <optional>

#include <xcb/xcb.h>

/// Which X core modifier bits stand for Super, Alt and the lock keys on this server.
/// Only Shift, Lock (Caps) and Control are fixed by the protocol; Super, Alt, NumLock and
/// ScrollLock sit on whichever of Mod1…Mod5 the keymap puts them, so they are read from the
/// live modifier map and read again when it changes.
class X11ModifierMap
{
public:
    /// Keysyms bound to the keys of each of the eight modifiers (Shift, Lock, Control,
    /// Mod1…Mod5), as the server's modifier map and keyboard mapping give them.
    using KeysymsPerModifier = std::array<QList<quint32>, 8>;

    /// The usual map (Alt on Mod1, NumLock on Mod2, Super on Mod4, no ScrollLock modifier),
    /// for a server whose map cannot be read.
    X11ModifierMap() = default;

    /// The map that `keysyms` describes. A modifier that no ModN key carries keeps its
    /// usual bit (Super Mod4, Alt Mod1); a lock key that none carries has no bit.
    static X11ModifierMap fromKeysyms(const KeysymsPerModifier &keysyms);

    /// Asks the server for its modifier map and keyboard mapping. Nothing when the
    /// connection failed or the server did not answer.
    static std::optional<X11ModifierMap> read(xcb_connection_t *connection);

    /// The X modifier mask for an Ostrel modifier mask (Hotkey::Command, Shift, Option, Control).
    quint16 grabMask(quint32 hotkeyModifiers) const;

    /// Every combination of the lock modifiers (CapsLock, NumLock, ScrollLock) that can be on
    /// while a shortcut is pressed, starting with none. A grab is made once for each, because
    /// the server matches the state exactly.
    QList<quint16> lockCombinations() const;

    /// The part of a key event's state that names a shortcut: the lock bits and any other
    /// modifiers (Mod5 for AltGr, say) left out.
    quint16 significantState(quint16 state) const { return state & significantBits(); }

    quint16 superMask() const { return m_super; }
    quint16 altMask() const { return m_alt; }
    quint16 numLockMask() const { return m_numLock; }
    quint16 scrollLockMask() const { return m_scrollLock; }

    bool operator==(const X11ModifierMap &) const = default;

private:
    quint16 significantBits() const { return XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_alt | m_super; }

    quint16 m_super = XCB_MOD_MASK_4;
    quint16 m_alt = XCB_MOD_MASK_1;
    quint16 m_numLock = XCB_MOD_MASK_2;
    quint16 m_scrollLock = 0;
};
