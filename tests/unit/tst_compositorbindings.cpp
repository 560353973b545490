/*
 * Checks the text that turns group hotkeys into key bindings for Sway, Hyprland and labwc. It
 * starts with one binding from line(), then whole blocks from lines(), where group names and
 * refused hotkeys must end up as harmless comments. Further tests cover how the running compositor
 * is recognised from environment variables and which program name is written into the commands.
 * The expected texts are compared exactly, because a user pastes them into a configuration that
 * the compositor has to parse.
 */
#include "control/CompositorBindings.h"

#include <QTest>

using CompositorBindings::Syntax;

namespace {

// Short names for the modifier bits. In the output kCmd becomes Super (Mod4, SUPER or W) and kAlt
// becomes Alt (Mod1 or A).
constexpr quint32 kCmd = Hotkey::Command, kAlt = Hotkey::Option, kShift = Hotkey::Shift, kCtrl = Hotkey::Control;

} // namespace

class TestCompositorBindings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void line_data()
    {
        QTest::addColumn<int>("syntax");
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const int sway = int(Syntax::sway), hypr = int(Syntax::hyprland);
        QTest::newRow("sway open") << sway << 18u << kCmd << "1" << "bindsym Mod4+1 exec ostrel open G";
        // The command is passed in by line() below, so this row tests only the second modifier,
        // not the verb that hides a group.
        QTest::newRow("sway hide") << sway << 18u << (kCmd | kAlt) << "1" << "bindsym Mod4+Mod1+1 exec ostrel open G";
        // The modifiers are bits and carry no order of their own; the writer puts them out as
        // Mod4, Control, Mod1, Shift, whichever way they were combined.
        QTest::newRow("sway all four, fixed order") << sway << 21u << (kShift | kCtrl | kAlt | kCmd) << "4"
                                                    << "bindsym Mod4+Control+Mod1+Shift+4 exec ostrel open G";
        // The binding follows the letter the key types, not its position, so that it fits the
        // user's layout. The capital "Y" is lowered, since an upper-case keysym stands for the
        // shifted letter.
        QTest::newRow("sway letter is the layout's keysym, lower case") << sway << 6u << kCtrl << "Y"
                                                                         << "bindsym Control+y exec ostrel open G";
        // A comma has to be written by its keysym name, as do the blank and the arrow in the rows
        // below.
        QTest::newRow("sway punctuation by name") << sway << 43u << kCmd << "," << "bindsym Mod4+comma exec ostrel open G";
        // Function keys may stand without a modifier, and then no "+" comes before the key.
        QTest::newRow("sway function key alone") << sway << 96u << 0u << "F5" << "bindsym F5 exec ostrel open G";
        QTest::newRow("sway space from its position") << sway << 49u << kCmd << " " << "bindsym Mod4+space exec ostrel open G";
        QTest::newRow("sway arrow") << sway << 123u << (kCmd | kShift) << "←" << "bindsym Mod4+Shift+Left exec ostrel open G";
        // Both digits carry the text "1", so only the key code can tell them apart. Going by the
        // text alone would bind the main row's key instead of KP_1.
        QTest::newRow("sway keypad digit is not the main row's") << sway << 0x53u << kCmd << "1"
                                                                  << "bindsym Mod4+KP_1 exec ostrel open G";
        QTest::newRow("sway key without a name") << sway << 10u << kCmd << "§" << "";
        QTest::newRow("sway dead key") << sway << 33u << kCmd << "" << "";
        QTest::newRow("hyprland open") << hypr << 18u << kCmd << "1" << "bind = SUPER, 1, exec, ostrel open G";
        QTest::newRow("hyprland quit") << hypr << 20u << (kCmd | kShift) << "3" << "bind = SUPER SHIFT, 3, exec, ostrel open G";
        // Hyprland separates its fields by commas. With no modifier the first field stays blank
        // but its comma remains, or F1 would be read as the modifier.
        QTest::newRow("hyprland function key alone") << hypr << 122u << 0u << "F1" << "bind = , F1, exec, ostrel open G";
        const int labwc = int(Syntax::labwc);
        QTest::newRow("labwc open") << labwc << 18u << kCmd << "1"
                                    << "<keybind key=\"W-1\"><action name=\"Execute\" command=\"ostrel open G\"/></keybind>";
        // labwc writes modifiers as single letters joined by dashes, in the order W, C, A, S, and
        // the command sits in an XML attribute.
        QTest::newRow("labwc all four, its letters") << labwc << 21u << (kShift | kCtrl | kAlt | kCmd) << "4"
                                                     << "<keybind key=\"W-C-A-S-4\"><action name=\"Execute\" command=\"ostrel open G\"/></keybind>";
        QTest::newRow("labwc keysym name") << labwc << 123u << kCmd << "←"
                                           << "<keybind key=\"W-Left\"><action name=\"Execute\" command=\"ostrel open G\"/></keybind>";
        QTest::newRow("no compositor") << int(Syntax::none) << 18u << kCmd << "1" << "";
    }
    void line()
    {
        QFETCH(int, syntax);
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The hotkey is rebuilt from plain columns. Program and arguments are the same for each
        // row, so a difference can only come from the key, the modifiers or the syntax.
        QCOMPARE(CompositorBindings::line(Syntax(syntax), Hotkey{keyCode, modifiers, key}, QStringLiteral("ostrel"),
                                          QStringLiteral("open G")),
                 expected);
    }

    void lines()
    {
        QList<AppGroup> groups(3);
        groups[0].id = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
        groups[0].name = QStringLiteral("Work");
        groups[0].hotkey = Hotkey::digit(1, kCmd);
        // The three hotkeys of a group map to the verbs open, toggle-hidden and quit, in that
        // order in the output.
        groups[0].hideHotkey = Hotkey::digit(1, kCmd | kAlt);
        groups[0].quitHotkey = Hotkey::digit(1, kCmd | kShift);
        groups[1].id = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));
        // A name cannot end the comment line and slip a binding of its own into the config.
        groups[1].name = QStringLiteral("Two\nbindsym Mod4+x exec rm -rf ~");
        groups[1].hotkey = Hotkey{0, 0, QStringLiteral("a")}; // refused: a letter without Ctrl, Alt or Super
        // This group gets an id and nothing else, which exercises the "(no name)" heading and the
        // three lines about missing shortcuts.
        groups[2].id = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));
        const QString text = CompositorBindings::lines(Syntax::sway, groups, QStringLiteral("/opt/ostrel/bin/ostrel"));
        // Blank lines between the blocks are dropped before comparing, so the layout may change
        // without failing the test.
        const QStringList out = text.split(u'\n', Qt::SkipEmptyParts);
        // Groups are numbered from one and addressed by id, so a binding keeps working after a
        // rename. The line break in the second name becomes a blank, which keeps the whole name
        // behind its "#". The refused hotkey gets a comment with its reason in place of a binding.
        const QStringList expected{
            "# Ostrel's group shortcuts for Sway: paste these lines into ~/.config/sway/config and reload Sway (swaymsg reload).",
            "# 1. Work",
            "bindsym Mod4+1 exec /opt/ostrel/bin/ostrel open 11111111-1111-4111-8111-111111111111",
            "bindsym Mod4+Mod1+1 exec /opt/ostrel/bin/ostrel toggle-hidden 11111111-1111-4111-8111-111111111111",
            "bindsym Mod4+Shift+1 exec /opt/ostrel/bin/ostrel quit 11111111-1111-4111-8111-111111111111",
            "# 2. Two bindsym Mod4+x exec rm -rf ~",
            "#   open (a) cannot be bound: a key other than F1-F20 needs Ctrl, Alt or Super",
            "#   no shortcut to hide this group",
            "#   no shortcut to quit this group",
            "# 3. (no name)",
            "#   no shortcut to open this group",
            "#   no shortcut to hide this group",
            "#   no shortcut to quit this group",
        };
        QCOMPARE(out, expected);
        // States the rule apart from the exact text: a line is either a comment or one of the
        // expected Mod4 bindings.
        for (const QString &l : out)
            QVERIFY2(l.startsWith(u'#') || l.startsWith(QLatin1String("bindsym Mod4+")), qPrintable(l));

        // One group's lines, for the editor: no header.
        const QStringList one = CompositorBindings::lines(Syntax::hyprland, groups, QStringLiteral("ostrel"), groups[0].id)
                                    .split(u'\n', Qt::SkipEmptyParts);
        // Four lines: the name and one binding each for open, hide and quit. The other two groups
        // must not appear.
        QCOMPARE(one.size(), 4);
        QCOMPARE(one.at(0), QStringLiteral("# 1. Work"));
        QCOMPARE(one.at(3), QStringLiteral("bind = SUPER SHIFT, 1, exec, ostrel quit 11111111-1111-4111-8111-111111111111"));
        QVERIFY(CompositorBindings::lines(Syntax::hyprland, {}, QStringLiteral("ostrel")).contains(QLatin1String("no groups yet")));
    }

    void labwcLines()
    {
        QList<AppGroup> groups(2);
        groups[0].id = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
        // A name cannot close the XML comment early, nor open an element.
        groups[0].name = QStringLiteral("A -- B --><keybind key=\"W-x\">");
        groups[0].hotkey = Hotkey::digit(1, kCmd);
        groups[1].id = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));
        groups[1].name = QStringLiteral("Two");
        groups[1].quitHotkey = Hotkey::digit(2, kCmd | kShift);
        const QStringList out = CompositorBindings::lines(Syntax::labwc, groups, QStringLiteral("ostrel")).split(u'\n', Qt::SkipEmptyParts);
        // XML forbids "--" inside a comment, so each pair of dashes in the name is split: "A -- B
        // -->" turns into "A - - B - ->". The "<" may stay, as it opens nothing within a comment.
        const QStringList expected{
            "<!-- Ostrel's group shortcuts for labwc: paste these <keybind> elements inside <keyboard> in ~/.config/labwc/rc.xml "
            "and reload labwc (labwc -r). -->",
            "<!-- 1. A - - B - -><keybind key=\"W-x\"> -->",
            "<keybind key=\"W-1\"><action name=\"Execute\" command=\"ostrel open 11111111-1111-4111-8111-111111111111\"/></keybind>",
            "<!--   no shortcut to hide this group -->",
            "<!--   no shortcut to quit this group -->",
            "<!-- 2. Two -->",
            "<!--   no shortcut to open this group -->",
            "<!--   no shortcut to hide this group -->",
            "<keybind key=\"W-S-2\"><action name=\"Execute\" command=\"ostrel quit 22222222-2222-4222-8222-222222222222\"/></keybind>",
        };
        QCOMPARE(out, expected);
        // Every line is well-formed XML on its own: the blocks paste into <keyboard>.
        for (const QString &l : out) {
            // The search begins at 4, just past "<!--", and the first "--" found must belong to
            // the closing "-->", three characters before the end. "<!-- 2. Two -->" has 15
            // characters, so it must be found at 12.
            QVERIFY2(l.startsWith(QLatin1String("<!--")) ? l.indexOf(QLatin1String("--"), 4) == l.size() - 3
                                                         : l.startsWith(QLatin1String("<keybind ")),
                     qPrintable(l));
        }
    }

    void sessionAndReason_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("syntax");
        QTest::newRow("sway") << QByteArray("SWAYSOCK") << QByteArray("/run/user/1000/sway-ipc.sock") << int(Syntax::sway);
        QTest::newRow("hyprland") << QByteArray("HYPRLAND_INSTANCE_SIGNATURE") << QByteArray("abc") << int(Syntax::hyprland);
        QTest::newRow("labwc by its pid") << QByteArray("LABWC_PID") << QByteArray("1234") << int(Syntax::labwc);
        // XDG_CURRENT_DESKTOP is a list separated by colons, so labwc has to be recognised as one
        // entry of it and not as the whole value.
        QTest::newRow("labwc by the desktop name") << QByteArray("XDG_CURRENT_DESKTOP") << QByteArray("labwc:wlroots") << int(Syntax::labwc);
        QTest::newRow("another wlroots compositor") << QByteArray("XDG_CURRENT_DESKTOP") << QByteArray("river") << int(Syntax::none);
    }
    void sessionAndReason()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(int, syntax);
        // The tests may themselves run under one of these compositors, so each variable is cleared
        // before the row sets its own. Otherwise the real session could answer in place of the
        // row.
        for (const char *v : {"SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE", "LABWC_PID", "XDG_CURRENT_DESKTOP"})
            qunsetenv(v);
        qputenv(variable.constData(), value);
        // The rows change the environment within one process, so the answer must be worked out
        // afresh on every call; a value remembered from an earlier row would fail here.
        QCOMPARE(int(CompositorBindings::sessionSyntax()), syntax);
        qunsetenv(variable.constData());
        // The reason a user sees for the missing shortcuts names the command that writes them.
        if (Syntax(syntax) != Syntax::none)
            QVERIFY2(CompositorBindings::unavailableReason(Syntax(syntax))
                         .contains(QStringLiteral("`ostrel shortcuts %1`").arg(CompositorBindings::option(Syntax(syntax)))),
                     qPrintable(CompositorBindings::unavailableReason(Syntax(syntax))));
    }

    void programName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // A full path is kept when a shell reads it as one plain word, so the binding starts this
        // very build and not whichever copy is installed.
        QTest::newRow("a build's binary, by its path") << "/home/me/src/build/ostrel" << "/home/me/src/build/ostrel";
        // The blank would end the command after "/home/me/my". Rather than quoting for three
        // different syntaxes, the bare name is used and left to PATH.
        QTest::newRow("a path a shell would split") << "/home/me/my apps/ostrel" << "ostrel";
        QTest::newRow("a path a shell would expand") << "/tmp/$(x)/ostrel" << "ostrel";
        QTest::newRow("unknown") << "" << "ostrel";
    }
    void programName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(CompositorBindings::programName(path), expected);
    }
};

QTEST_GUILESS_MAIN(TestCompositorBindings)
#include "tst_compositorbindings.moc"
