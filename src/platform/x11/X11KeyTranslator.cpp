/*
 * Turns a Qt key event on X11 into a KeyEvent: a virtual key code, modifier flags and the text
 * that names the key. translate() first looks the native scan code up in the key table and gives
 * nothing if the key is not there; just after that does it ask for the text. levelZeroCharacter()
 * loads keymap and state from the server over Qt's own connection, finds the layout in effect for
 * the key and passes both to keyText(), which works on a keymap alone and needs no connection. A
 * missing text still leaves a valid event with an empty optional.
 */
#include "platform/x11/X11KeyTranslator.h"

#include "hotkeys/KeyCodes.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

Q_LOGGING_CATEGORY(lcX11KeyText, "ostrel.x11keys", QtWarningMsg)

namespace {

using ContextPtr = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>;
using KeymapPtr = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>;
using StatePtr = std::unique_ptr<xkb_state, decltype(&xkb_state_unref)>;

// Borrowed from Qt, so it must not be closed here. A broken connection is given as null, which
// leaves callers one case to test.
xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

} // namespace

std::optional<quint16> X11KeyTranslator::virtualKeyFor(quint32 x11KeyCode)
{
    // The subtraction below is unsigned: a smaller code would wrap to a huge number instead of
    // being refused. With the offset of 8, X11 code 38 becomes evdev code 30.
    if (x11KeyCode < KeyCodes::x11KeycodeOffset)
        return std::nullopt;
    if (auto v = KeyCodes::virtualForEvdev(x11KeyCode - KeyCodes::x11KeycodeOffset))
        return quint16(*v);
    return std::nullopt;
}

std::optional<QString> X11KeyTranslator::levelZeroCharacter(quint32 x11KeyCode)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    // The keymap is read afresh for each recorded press: a press is rare, and so no keymap
    // change has to be followed in between.
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        qCDebug(lcX11KeyText) << "the X server has no usable XKB";
        return std::nullopt;
    }
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
    if (device < 0 || !context)
        return std::nullopt;
    KeymapPtr keymap(xkb_x11_keymap_new_from_device(context.get(), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS),
                     &xkb_keymap_unref);
    if (!keymap)
        return std::nullopt;
    StatePtr state(xkb_x11_state_new_from_device(keymap.get(), c, device), &xkb_state_unref);
    if (!state)
        return std::nullopt;

    // Asked for each key, since keys can have different numbers of layouts; the result is invalid
    // for a key code the keymap does not have.
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), x11KeyCode);
    if (layout == XKB_LAYOUT_INVALID)
        return std::nullopt;
    return keyText(keymap.get(), layout, x11KeyCode);
}

std::optional<QString> X11KeyTranslator::keyText(xkb_keymap *keymap, quint32 layout, quint32 x11KeyCode)
{
    const auto printable = [](xkb_keysym_t sym) -> std::optional<QString> {
        // A keysym without a character converts to 0, which the test for control characters
        // catches as well.
        const char32_t ucs = xkb_keysym_to_utf32(sym);
        // Return, Tab, Escape and the like give control characters: not a name for the key.
        if (ucs < 0x20 || ucs == 0x7f)
            return std::nullopt;
        return QString::fromUcs4(&ucs, 1);
    };
    const xkb_keysym_t *syms = nullptr;
    // Read from the keymap and not from the state, so that a held Shift or CapsLock does not
    // change the name of the key.
    if (xkb_keymap_key_get_syms_by_level(keymap, x11KeyCode, layout, 0, &syms) < 1 || !syms)
        return std::nullopt;
    if (syms[0] >= XKB_KEY_dead_grave && syms[0] <= XKB_KEY_dead_longsolidusoverlay)
        return QString();
    if (auto text = printable(syms[0]))
        return text;
    // Keypad keys give KP_End, KP_Down … at level 0 when NumLock is off; the digit or sign
    // printed on the key sits on another level.
    if (syms[0] == XKB_KEY_KP_Enter)
        return QStringLiteral("⌤");
    // Level 0 has been tried, so the search starts at 1. A key with KP_End at level 0 and KP_1 at
    // level 1 gives "1". The same range is tested on the other levels, so that a symbol from
    // outside the keypad cannot become the name.
    if (syms[0] >= XKB_KEY_KP_Space && syms[0] <= XKB_KEY_KP_Equal) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, x11KeyCode, layout);
        for (xkb_level_index_t level = 1; level < levels; ++level) {
            const xkb_keysym_t *other = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, x11KeyCode, layout, level, &other) < 1 || !other)
                continue;
            if (other[0] >= XKB_KEY_KP_Space && other[0] <= XKB_KEY_KP_Equal)
                if (auto text = printable(other[0]))
                    return text;
        }
    }
    return std::nullopt;
}

std::optional<KeyEvent> X11KeyTranslator::translate(const QKeyEvent &event) const
{
    const std::optional<quint16> code = virtualKeyFor(event.nativeScanCode());
    if (!code)
        return std::nullopt;
    KeyEvent out;
    out.keyCode = *code;
    out.modifierFlags = flagsFor(event);
    out.characters = levelZeroCharacter(event.nativeScanCode());
    return out;
}
