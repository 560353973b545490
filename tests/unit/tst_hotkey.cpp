/*
 * Checks how a key combination is written for people, which key events are accepted as a shortcut,
 * and how virtual key codes map to Linux evdev codes and back. A function ending in _data fills a
 * table, and Qt Test runs the function of the same name without the suffix once per row. Modifiers
 * are a bit mask throughout: 0x100 is Super, 0x200 Shift, 0x800 Alt and 0x1000 Ctrl, so 0x1b00 is
 * all four. The tests share no members; only the environment variable for the desktop name reaches
 * beyond a single test.
 */
#include "hotkeys/Hotkey.h"
#include "hotkeys/KeyCodes.h"

#include <QSet>
#include <QTest>

using F = KeyEvent::Flag;

class TestHotkey : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void display_data()
    {
        // Column types must match the streamed values exactly, hence the u suffix on the numbers
        // below.
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("meta");
        QTest::addColumn<QString>("shown");
        QTest::newRow("all four in the desktops' order") << 40u << 0x1b00u << "K" << false << "Super+Ctrl+Alt+Shift+K";
        QTest::newRow("KDE says Meta") << 40u << 0x1b00u << "K" << true << "Meta+Ctrl+Alt+Shift+K";
        QTest::newRow("a key by its name") << 49u << 0x1800u << " " << false << "Ctrl+Alt+Space";
        // The key code picks the name here: 117 is written "Delete" although the recorded text is
        // a symbol.
        QTest::newRow("a symbol recorded for a key") << 117u << 0x1000u << "⌦" << false << "Ctrl+Delete";
        QTest::newRow("no modifier") << 96u << 0u << "F5" << false << "F5";
        // With no key text the modifier stands alone, without a trailing plus sign.
        QTest::newRow("empty key text") << 0u << 0x100u << "" << false << "Super";
    }
    void display()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(QString, key);
        QFETCH(bool, meta);
        QFETCH(QString, shown);
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        QCOMPARE((Hotkey{keyCode, modifiers, key}.display(meta)), shown);
    }
    void desktopSaysMeta_data()
    {
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<bool>("meta");
        QTest::newRow("KDE") << "KDE" << true;
        // The variable holds a colon-separated list, so KDE has to be found as one entry among
        // others.
        QTest::newRow("a list with KDE") << "foo:KDE" << true;
        QTest::newRow("GNOME") << "ubuntu:GNOME" << false;
        QTest::newRow("none") << "" << false;
    }
    void desktopSaysMeta()
    {
        QFETCH(QString, desktops);
        QFETCH(bool, meta);
        // The environment belongs to the whole process, so the earlier value is put back after the
        // comparison.
        const QByteArray saved = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CURRENT_DESKTOP", desktops.toUtf8());
        QCOMPARE(Hotkey::desktopSaysMeta(), meta);
        qputenv("XDG_CURRENT_DESKTOP", saved);
    }

    void fromEvent_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QVariant>("characters"); // invalid: the layout gives nothing
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QString>("key");

        // Function keys are accepted bare or with Shift only, while the A rows below show that a
        // letter needs more than Shift or Caps Lock.
        QTest::newRow("F1 alone") << 122 << 0u << QVariant() << true << 0u << "F1";
        QTest::newRow("F20 with shift") << 90 << quint32(F::ShiftFlag) << QVariant() << true << 0x200u << "F20";
        QTest::newRow("shift A refused") << 0 << quint32(F::ShiftFlag) << QVariant("a") << false << 0u << "";
        QTest::newRow("A alone refused") << 0 << 0u << QVariant("a") << false << 0u << "";
        QTest::newRow("caps lock is no modifier") << 0 << quint32(F::CapsLockFlag) << QVariant("a") << false << 0u << "";
        QTest::newRow("command shift A") << 0 << quint32(F::CommandFlag | F::ShiftFlag) << QVariant("a") << true << 0x300u << "A";
        QTest::newRow("command a upper-cased") << 0 << quint32(F::CommandFlag) << QVariant("a") << true << 0x100u << "A";
        QTest::newRow("option E") << 14 << quint32(F::OptionFlag) << QVariant("e") << true << 0x800u << "E";
        // The fn flag leaves no bit in the mask: Control with fn yields plain 0x1000.
        QTest::newRow("control function drops fn") << 18 << quint32(F::ControlFlag | F::FunctionFlag) << QVariant("1") << true << 0x1000u << "1";
        // No character at all and an empty string are different cases: the first is recorded as
        // "?", the second, from a dead key, stays empty.
        QTest::newRow("no character gives ?") << 10 << quint32(F::CommandFlag) << QVariant() << true << 0x100u << "?";
        QTest::newRow("dead key gives empty") << 33 << quint32(F::CommandFlag) << QVariant("") << true << 0x100u << "";
        // For keys such as 117 the fixed symbol wins over whatever character the event carries,
        // here "x".
        QTest::newRow("special key table") << 117 << quint32(F::OptionFlag) << QVariant("x") << true << 0x800u << "⌦";
        QTest::newRow("space by name") << 49 << quint32(F::ControlFlag | F::OptionFlag) << QVariant(" ") << true << 0x1800u << "Space";
        // Upper-casing may lengthen the text, so the key text cannot be assumed to be one
        // character.
        QTest::newRow("full case mapping") << 1 << quint32(F::CommandFlag) << QVariant("ß") << true << 0x100u << "SS";
    }
    void fromEvent()
    {
        QFETCH(int, keyCode);
        QFETCH(quint32, flags);
        QFETCH(QVariant, characters);
        QFETCH(bool, accepted);
        QFETCH(quint32, mask);
        QFETCH(QString, key);
        KeyEvent e{quint16(keyCode), flags, {}};
        // An invalid variant leaves the characters at their default, which is how a row says that
        // the layout gives nothing.
        if (characters.isValid())
            e.characters = characters.toString();
        const auto h = Hotkey::fromEvent(e);
        QCOMPARE(h.has_value(), accepted);
        // A refused event yields no hotkey, so the mask and key columns of those rows are not
        // compared.
        if (h) {
            QCOMPARE(h->keyCode, quint32(keyCode));
            QCOMPARE(h->modifiers, mask);
            QCOMPARE(h->key, key);
        }
    }

    // Tooltips, screen readers and the command line spell shortcuts as Linux desktops do.
    void spelledOut_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("spelled");
        // Super comes last here, whereas display() puts it first for the same mask.
        QTest::newRow("all four in fixed order") << 40u << 0x1b00u << "K" << "Ctrl+Alt+Shift+Super+K";
        QTest::newRow("digit") << 18u << 0x100u << "1" << "Super+1";
        QTest::newRow("F5 alone") << 96u << 0u << "F5" << "F5";
        QTest::newRow("space") << 49u << 0x1800u << "Space" << "Ctrl+Alt+Space";
        QTest::newRow("backspace symbol") << 51u << 0x100u << "⌫" << "Super+Backspace";
        QTest::newRow("page down symbol") << 121u << 0x800u << "⇟" << "Alt+Page Down";
        // The keypad prefix keeps this key apart from the "1" of the digit row, code 18, which has
        // the same text.
        QTest::newRow("keypad digit") << 0x53u << 0x100u << "1" << "Super+Keypad 1";
        QTest::newRow("keypad enter") << 0x4Cu << 0x1000u << "⌤" << "Ctrl+Keypad Enter";
        // Unlike display(), which leaves an empty key text out, this form puts words in its place.
        QTest::newRow("dead key") << 33u << 0x100u << "" << "Super+dead key";
        QTest::newRow("layout text") << 18u << 0x100u << "&" << "Super+&";
    }
    void spelledOut()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(QString, key);
        QFETCH(QString, spelled);
        QCOMPARE((Hotkey{keyCode, modifiers, key}.spelledOut()), spelled);
    }

    void digits()
    {
        const Hotkey h = Hotkey::digit(1, 0x1800);
        QCOMPARE(h, (Hotkey{18, 0x1800, QStringLiteral("1")}));
        QCOMPARE(h.display(false), QStringLiteral("Ctrl+Alt+1"));
        // Digit codes do not simply count up from 18: digit 5 is 23, where counting would give 22.
        QCOMPARE(Hotkey::digit(5, 0x100).keyCode, 23u);
        QCOMPARE(Hotkey::digitOf(25), 9);
        QCOMPARE(Hotkey::digitOf(29), 0); // the 0 key is no default digit
    }

    void keyTextTakesPartInEquality()
    {
        // Only the key text differs. These are unequal as values, though HotkeyManager treats such
        // a pair as one combination when it looks for duplicates.
        const Hotkey one{18, 0x100, QStringLiteral("1")};
        const Hotkey bang{18, 0x100, QStringLiteral("!")};
        QVERIFY(one != bang);
        // The repeated entry collapses and the other stays, so hashing has to agree with equality.
        QCOMPARE((QSet<Hotkey>{one, bang, one}.size()), 2);
    }

    void evdevTableCoversRecordableKeys()
    {
        // Every key the recorder can name, and every letter and digit, has a physical key.
        QList<quint32> codes{36, 48, 49, 51, 117, 123, 124, 125, 126, 115, 119, 116, 121,
                             122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
        for (quint32 c = 0; c <= 0x32; ++c)
            if (c != 0x34)
                codes << c;
        for (quint32 c : codes) {
            // One virtual key may stand for several physical ones, but the way back is
            // single-valued: 105 gives 183 and 99, and both must lead back to 105.
            const QList<quint32> evdev = KeyCodes::evdevForVirtual(c);
            QVERIFY2(!evdev.isEmpty(), qPrintable(QString::number(c)));
            for (quint32 e : evdev)
                QCOMPARE(KeyCodes::virtualForEvdev(e), std::optional<quint32>(c));
        }
        // X keycodes are evdev codes plus 8, so 2 becomes 10 and 30 becomes 38.
        QCOMPARE(KeyCodes::evdevForVirtual(18), QList<quint32>{2});  // "1": X keycode 10
        QCOMPARE(KeyCodes::evdevForVirtual(0), QList<quint32>{30});  // "A": X keycode 38
        // List comparison is ordered, so 183 has to stay ahead of 99.
        QCOMPARE(KeyCodes::evdevForVirtual(105), (QList<quint32>{183, 99})); // F13 and Print Screen
        // An empty optional marks an unknown code, since 0 is itself a valid virtual key, the "A"
        // above.
        QVERIFY(!KeyCodes::virtualForEvdev(0));
    }
};

QTEST_GUILESS_MAIN(TestHotkey)
#include "tst_hotkey.moc"
