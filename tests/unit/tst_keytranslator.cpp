/*
 * Checks how key events are turned into virtual key codes, modifier flags and an optional text, by
 * two translators. QtKeyTranslator is fed Qt key names, while X11KeyTranslator is fed native key
 * codes and must ignore the name. The key texts are read from keymaps compiled with xkbcommon, so
 * that test needs the machine's xkb data but no X server. The remaining tests cover keys without a
 * translation, the recognition of modifier keys and the choice of translator for the platform.
 */
#include "platform/KeyTranslator.h"
#include "platform/QtKeyTranslator.h"
#include "platform/x11/X11KeyTranslator.h"

#include <QKeyEvent>
#include <QTest>

#include <xkbcommon/xkbcommon.h>

#include <memory>

using namespace Qt::StringLiterals;

// An absent value and an empty string mean different things in these tests: no text at all, or a
// key such as a dead accent whose text is empty.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestKeyTranslator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt's key names, as offscreen and future backends deliver them, name US key positions.
    void qtKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<std::optional<QString>>("characters");

        // Meta is expected to come out as the Command flag and Alt as the Option flag.
        const int superAlt = int(Qt::MetaModifier | Qt::AltModifier);
        QTest::newRow("Super+Alt+K") << int(Qt::Key_K) << superAlt << 40
                                     << quint32(KeyEvent::CommandFlag | KeyEvent::OptionFlag) << std::optional<QString>(u"k"_s);
        // With Shift held, Qt reports the shifted symbol. The translator has to go back to the key
        // that carries it on a US keyboard, so "!" gives key code 18 and the text "1".
        QTest::newRow("Ctrl+Shift+1 arrives as !") << int(Qt::Key_Exclam) << int(Qt::ControlModifier | Qt::ShiftModifier) << 18
                                                   << quint32(KeyEvent::ControlFlag | KeyEvent::ShiftFlag)
                                                   << std::optional<QString>(u"1"_s);
        QTest::newRow("F5 alone") << int(Qt::Key_F5) << 0 << 96 << quint32(0) << std::optional<QString>();
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << 51 << quint32(KeyEvent::ControlFlag)
                                   << std::optional<QString>();
        QTest::newRow("Delete is forward delete") << int(Qt::Key_Delete) << 0 << 117 << quint32(0) << std::optional<QString>();
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << 53 << quint32(0) << std::optional<QString>();
        // The keypad modifier selects another key, 0x53 instead of the main row's 18, and does not
        // show up in the flags.
        QTest::newRow("keypad 1") << int(Qt::Key_1) << int(Qt::KeypadModifier | Qt::MetaModifier) << 0x53
                                  << quint32(KeyEvent::CommandFlag) << std::optional<QString>(u"1"_s);
    }
    void qtKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, keyCode);
        QFETCH(quint32, flags);
        QFETCH(std::optional<QString>, characters);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        const auto out = QtKeyTranslator().translate(event);
        // translate() returns an optional, so this check has to come before the fields are read.
        QVERIFY(out);
        QCOMPARE(out->keyCode, keyCode);
        QCOMPARE(out->modifierFlags, flags);
        QCOMPARE(out->characters, characters);
    }

    void unknownKeysAreNotTranslated()
    {
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_LaunchMail, Qt::ControlModifier);
        QVERIFY(!QtKeyTranslator().translate(event));
        // The scan code 263 is above 255, the highest key code of the core X11 protocol, so no
        // real key can match it.
        const QKeyEvent x11(QEvent::KeyPress, Qt::Key_unknown, Qt::ControlModifier, 255 + 8, 0, 0);
        QVERIFY(!X11KeyTranslator().translate(x11));
    }

    void modifierKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("modifier");
        QTest::newRow("Super") << int(Qt::Key_Super_L) << true;
        QTest::newRow("Meta") << int(Qt::Key_Meta) << true;
        QTest::newRow("Alt") << int(Qt::Key_Alt) << true;
        QTest::newRow("AltGr") << int(Qt::Key_AltGr) << true;
        QTest::newRow("Shift") << int(Qt::Key_Shift) << true;
        // Caps Lock counts as a modifier key here, although no flag in these tests stands for it.
        QTest::newRow("CapsLock") << int(Qt::Key_CapsLock) << true;
        QTest::newRow("K") << int(Qt::Key_K) << false;
        QTest::newRow("F5") << int(Qt::Key_F5) << false;
    }
    void modifierKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, modifier);
        QCOMPARE(KeyTranslator::isModifierKey(QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier)), modifier);
    }

    // Under X11 the physical key comes from the key code, whatever the layout calls it: the
    // "K" position (evdev 37) stays virtual 40 when a Dvorak or Cyrillic layout is active.
    void x11KeyCodes_data()
    {
        QTest::addColumn<quint32>("x11KeyCode");
        QTest::addColumn<int>("keyCode");
        // X11 key codes are the evdev codes plus 8, so the K position arrives as 45 and has to
        // come out as 40. The rows keep the sum visible to make the evdev number easy to find.
        QTest::newRow("K position") << quint32(37 + 8) << 40;
        QTest::newRow("1 of the main row") << quint32(2 + 8) << 18;
        QTest::newRow("F5") << quint32(63 + 8) << 96;
        QTest::newRow("BackSpace") << quint32(14 + 8) << 51;
        QTest::newRow("Delete") << quint32(111 + 8) << 117;
        QTest::newRow("Escape") << quint32(1 + 8) << 53;
    }
    void x11KeyCodes()
    {
        QFETCH(quint32, x11KeyCode);
        QFETCH(int, keyCode);
        // The Qt key name says something else on purpose: only the key code counts.
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_Q, Qt::MetaModifier | Qt::ShiftModifier, x11KeyCode, 0, 0);
        const auto out = X11KeyTranslator().translate(event);
        QVERIFY(out);
        QCOMPARE(out->keyCode, keyCode);
        QCOMPARE(out->modifierFlags, quint32(KeyEvent::CommandFlag | KeyEvent::ShiftFlag));
        // No X connection on the offscreen platform: no character, and Hotkey names it "?".
        QVERIFY(!out->characters);
    }

    // Key texts read from a real layout's keymap, as the recorder reads the server's.
    void keyTexts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<quint32>("evdev");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("us 1") << u"us"_s << 2u << std::optional<QString>(u"1"_s);
        QTest::newRow("fr 1 key is &") << u"fr"_s << 2u << std::optional<QString>(u"&"_s);
        // A dead key types nothing until the next key, so its text is expected to be empty but
        // present.
        QTest::newRow("fr dead circumflex is empty") << u"fr"_s << 26u << std::optional<QString>(u""_s);
        QTest::newRow("de dead acute is empty") << u"de"_s << 13u << std::optional<QString>(u""_s);
        // In the xkb data the keypad digits sit on the second level, behind Num Lock. keyText() is
        // given no modifier state and must still find the digit, not the navigation key on the
        // first level.
        QTest::newRow("keypad 1") << u"us"_s << 79u << std::optional<QString>(u"1"_s);
        QTest::newRow("keypad 0") << u"us"_s << 82u << std::optional<QString>(u"0"_s);
        QTest::newRow("keypad decimal") << u"us"_s << 83u << std::optional<QString>(u"."_s);
        QTest::newRow("keypad divide") << u"us"_s << 98u << std::optional<QString>(u"/"_s);
        QTest::newRow("keypad Enter") << u"us"_s << 96u << std::optional<QString>(u"⌤"_s);
        // Compare with the keypad's Enter above, which does have a text; the two keys must not be
        // treated alike.
        QTest::newRow("Return has no text") << u"us"_s << 28u << std::optional<QString>();
    }
    void keyTexts()
    {
        QFETCH(QString, layout);
        QFETCH(quint32, evdev);
        QFETCH(std::optional<QString>, text);
        // The unref functions serve as deleters, so the xkb objects are released even when a check
        // below leaves the function early. The keymap is declared later and therefore goes first.
        std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                          &xkb_context_unref);
        QVERIFY(context);
        // names below only points into this buffer, so it has to live until the keymap is
        // compiled.
        const QByteArray name = layout.toLatin1();
        const xkb_rule_names names{"evdev", "pc105", name.constData(), "", ""};
        std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
            xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
        QVERIFY2(keymap, "the xkb data of this machine has no such layout");
        // The 0 selects the first layout of the keymap, the only one requested, and the 8 turns
        // the evdev code into an xkb key code.
        QCOMPARE(X11KeyTranslator::keyText(keymap.get(), 0, evdev + 8), text);
    }

    void offscreenUsesQtNames()
    {
        // The event carries no native key code, so 40 can only be derived from the Qt key name.
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(KeyTranslator::forPlatform().translate(event)->keyCode, 40);
    }
};

// Unlike the guiless variant, this main sets up a GUI application, and with it a platform for
// forPlatform() to go by.
QTEST_MAIN(TestKeyTranslator)
#include "tst_keytranslator.moc"
