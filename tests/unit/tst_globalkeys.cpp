// The pure parts of the global-key backend: which session gets which service, and how the
// X11 modifier bits are read from a modifier map.
#include "hotkeys/Hotkey.h"
#include "platform/PlatformServices.h"
#include "platform/x11/X11ModifierMap.h"

#include <QTest>

namespace {

constexpr quint32 ShiftL = 0xffe1, CapsLock = 0xffe5, ControlL = 0xffe3, AltL = 0xffe9, MetaL = 0xffe7,
                  NumLock = 0xff7f, ScrollLock = 0xff14, SuperL = 0xffeb, SuperR = 0xffec, HyperL = 0xffed,
                  Level3Shift = 0xfe03;

// Index: Shift, Lock, Control, Mod1 … Mod5.
X11ModifierMap::KeysymsPerModifier xvfbUs()
{
    // The index gives the bit: entry n stands for 1 << n, so NumLock at index 4 is Mod2 (0x10) and
    // Super at index 6 is Mod4 (0x40). Mod3 is free.
    return {{{ShiftL}, {CapsLock}, {ControlL}, {AltL, MetaL}, {NumLock}, {}, {SuperL, SuperR, HyperL}, {Level3Shift}}};
}

} // namespace

class TestGlobalKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void backendChoice_data();
    void backendChoice();
    void modifierMap_data();
    void modifierMap();
    void significantState_data();
    void significantState();
};

void TestGlobalKeys::backendChoice_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<bool>("waylandDisplay");
    QTest::addColumn<QString>("reason"); // empty: X11 grabs

    const QString wayland = QStringLiteral("a Wayland session: the desktop must deliver them");
    const QString none = QStringLiteral("no X11 display");
    QTest::newRow("X11 session") << "xcb" << "x11" << false << QString();
    QTest::newRow("X11, no session type") << "xcb" << "" << false << QString();
    // A session type of x11 outweighs the presence of a Wayland display.
    QTest::newRow("X11 session, nested Wayland display") << "xcb" << "x11" << true << QString();
    QTest::newRow("XWayland") << "xcb" << "wayland" << true << wayland;
    // With no session type given, the Wayland display alone decides, even though the platform is
    // xcb.
    QTest::newRow("XWayland, only WAYLAND_DISPLAY") << "xcb" << "" << true << wayland;
    QTest::newRow("Wayland platform") << "wayland" << "wayland" << true << wayland;
    QTest::newRow("no display") << "offscreen" << "tty" << false << none;
}

void TestGlobalKeys::backendChoice()
{
    QFETCH(QString, platform);
    QFETCH(QString, sessionType);
    QFETCH(bool, waylandDisplay);
    QFETCH(QString, reason);

    const auto choice = PlatformServices::chooseKeyBackend(platform, sessionType, waylandDisplay);
    // X11 grabs and a reason exclude each other, so the one column states both expectations.
    QCOMPARE(choice.x11, reason.isEmpty());
    QCOMPARE(choice.reason, reason);
}

void TestGlobalKeys::modifierMap_data()
{
    QTest::addColumn<X11ModifierMap::KeysymsPerModifier>("keysyms");
    QTest::addColumn<quint32>("hotkeyModifiers");
    QTest::addColumn<quint16>("grabMask");
    QTest::addColumn<QList<quint16>>("lockCombinations");

    // Command stands for Super and Option for Alt on X11, as the expected masks show.
    constexpr quint32 Cmd = Hotkey::Command, Opt = Hotkey::Option, Shift = Hotkey::Shift, Ctrl = Hotkey::Control;
    constexpr quint16 S = XCB_MOD_MASK_SHIFT, L = XCB_MOD_MASK_LOCK, C = XCB_MOD_MASK_CONTROL, M1 = XCB_MOD_MASK_1,
                      M2 = XCB_MOD_MASK_2, M3 = XCB_MOD_MASK_3, M4 = XCB_MOD_MASK_4, M5 = XCB_MOD_MASK_5;

    // An X11 grab matches the exact modifier state, so a hotkey must be grabbed once for each set
    // of active locks. CapsLock and NumLock give 2 × 2 = 4 sets. The lists are compared in order,
    // counting up with CapsLock changing fastest.
    QTest::newRow("Xvfb us: ⌘") << xvfbUs() << Cmd << M4 << QList<quint16>{0, L, M2, L | M2};
    // The cast is needed because | on quint16 values gives an int, and a row's value must have the
    // column's type.
    QTest::newRow("Xvfb us: ⌃⌥⇧⌘") << xvfbUs() << (Cmd | Opt | Shift | Ctrl) << quint16(M4 | M1 | S | C)
                                   << QList<quint16>{0, L, M2, L | M2};

    auto scroll = xvfbUs();
    // Index 5 is Mod3. A third lock doubles the four sets to eight.
    scroll[5] = {ScrollLock};
    QTest::newRow("ScrollLock on Mod3") << scroll << Cmd << M4
                                        << QList<quint16>{0, L, M2, L | M2, M3, L | M3, M2 | M3, L | M2 | M3};

    // Super and NumLock moved, Alt only as Meta's neighbour on Mod5.
    X11ModifierMap::KeysymsPerModifier moved = {{{ShiftL}, {CapsLock}, {ControlL}, {MetaL}, {}, {SuperL}, {NumLock}, {AltL}}};
    // Super at index 5 gives Mod3, Alt at index 7 gives Mod5 and NumLock at index 6 gives Mod4.
    // Meta alone on Mod1 does not count as Option.
    QTest::newRow("moved: ⌥⌘") << moved << (Opt | Cmd) << quint16(M3 | M5) << QList<quint16>{0, L, M4, L | M4};

    // No ModN carries Super or Alt: the usual bits; no NumLock: one lock fewer.
    X11ModifierMap::KeysymsPerModifier bare = {{{ShiftL}, {CapsLock}, {ControlL}, {}, {}, {}, {}, {}}};
    // The fallback is Mod1 for Option and Mod4 for Command. CapsLock alone leaves two sets.
    QTest::newRow("bare: ⌥⌘") << bare << (Opt | Cmd) << quint16(M1 | M4) << QList<quint16>{0, L};

    // A lock on the same bit as Super cannot be told apart from it: not a lock.
    auto shared = xvfbUs();
    shared[4] = {};
    // Mod4 now carries Super and NumLock together, so it stays in the grab mask and CapsLock
    // remains the sole lock.
    shared[6].append(NumLock);
    QTest::newRow("NumLock shares Super's bit") << shared << Cmd << M4 << QList<quint16>{0, L};
}

void TestGlobalKeys::modifierMap()
{
    QFETCH(X11ModifierMap::KeysymsPerModifier, keysyms);
    QFETCH(quint32, hotkeyModifiers);
    QFETCH(quint16, grabMask);
    QFETCH(QList<quint16>, lockCombinations);

    const auto map = X11ModifierMap::fromKeysyms(keysyms);
    QCOMPARE(map.grabMask(hotkeyModifiers), grabMask);
    QCOMPARE(map.lockCombinations(), lockCombinations);
}

void TestGlobalKeys::significantState_data()
{
    QTest::addColumn<quint16>("state");
    QTest::addColumn<quint16>("significant");

    // States are sums of modifier bits in the xvfbUs() layout: 0x01 Shift, 0x02 CapsLock, 0x04
    // Control, 0x08 Alt, 0x10 NumLock, 0x40 Super.
    QTest::newRow("Super") << quint16(0x40) << quint16(0x40);
    QTest::newRow("Super + NumLock") << quint16(0x50) << quint16(0x40);
    QTest::newRow("Super + CapsLock") << quint16(0x42) << quint16(0x40);
    // 0x5a is 0x40 + 0x10 + 0x08 + 0x02. Without NumLock and CapsLock, 0x48 remains.
    QTest::newRow("Alt + Super + both locks") << quint16(0x5a) << quint16(0x48);
    // AltGr sits on Mod5 (0x80), which is no hotkey modifier in this layout, so it is removed
    // although it is not a lock.
    QTest::newRow("Super + AltGr") << quint16(0xc0) << quint16(0x40);
    // X11 reports held pointer buttons above the eight modifier bits; 0x100 is the first button
    // and must not spoil the match.
    QTest::newRow("Shift + Control, pointer button held") << quint16(0x105) << quint16(0x05);
}

void TestGlobalKeys::significantState()
{
    QFETCH(quint16, state);
    QFETCH(quint16, significant);
    QCOMPARE(X11ModifierMap::fromKeysyms(xvfbUs()).significantState(state), significant);
}

// No display is needed, as the keysyms come from the tables rather than from an X server.
QTEST_GUILESS_MAIN(TestGlobalKeys)
#include "tst_globalkeys.moc"
