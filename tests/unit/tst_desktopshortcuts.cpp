/*
 * Checks how LinuxDesktopShortcuts turns a desktop's own shortcut settings into pairs of modifier
 * bits and a key name. The parsing tests hand it text: single GNOME accelerators, gsettings
 * listings, then sway configuration, in one string and spread over included files. The last test
 * runs the gsettings source end to end against a script on PATH and asks which candidate hotkeys
 * are held. Results are compared as sets, so the order of the input does not matter.
 */
#include "platform/linux/LinuxDesktopShortcuts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Combo = LinuxDesktopShortcuts::Combo;
using Combos = QSet<Combo>;

namespace {
// One bit each, so they combine with |: ctrl | super is 0x1100. Hotkey::digit() below takes the
// same bits, which lets parsed shortcuts be matched with hotkeys.
constexpr quint32 super = 0x100, shift = 0x200, alt = 0x800, ctrl = 0x1000;

// What `gsettings list-recursively` prints on GNOME 48 (abridged): the shell's new-window
// shortcuts, the dash's, a magnifier in media-keys, a custom keybinding, empty entries.
const char kGnome48Shell[] = "org.gnome.shell.keybindings open-new-window-application-1 ['<Ctrl><Super>1']\n"
                             "org.gnome.shell.keybindings switch-to-application-1 ['<Super>1']\n"
                             "org.gnome.shell.keybindings toggle-message-tray ['<Super>v', '<Super>m']\n"
                             "org.gnome.shell.keybindings screenshot ['<Shift>Print']\n";
// The values come in several shapes: a list, a list with an empty string beside a real shortcut, a
// bare quoted string, and `@as []`, an empty list with its type. The custom-keybindings entry
// lists settings paths, which must not be taken for shortcuts.
const char kGnome48MediaKeys[] = "org.gnome.settings-daemon.plugins.media-keys magnifier ['<Alt><Super>8']\n"
                                 "org.gnome.settings-daemon.plugins.media-keys help ['', '<Super>F1']\n"
                                 "org.gnome.settings-daemon.plugins.media-keys screensaver '<Primary><Alt>l'\n"
                                 "org.gnome.settings-daemon.plugins.media-keys custom-keybindings "
                                 "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']\n"
                                 "org.gnome.settings-daemon.plugins.media-keys calculator @as []\n";
} // namespace

class TestDesktopShortcuts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void gnomeAccelerator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("modifiers"); // 0xffffffff: not read
        QTest::addColumn<QString>("key");
        QTest::newRow("ctrl super digit") << "<Ctrl><Super>1" << (ctrl | super) << "1";
        QTest::newRow("primary is ctrl") << "<Primary><Alt>T" << (ctrl | alt) << "t";
        QTest::newRow("control and shift") << "<Control><Shift><Super>3" << (ctrl | shift | super) << "3";
        QTest::newRow("mod4 and mod1") << "<Mod4><Mod1>8" << (super | alt) << "8";
        QTest::newRow("no modifier") << "Print" << 0u << "print";
        // An unknown modifier rejects the whole text. Dropping only the modifier would report a
        // plain "1" as taken.
        QTest::newRow("hyper is not ours") << "<Hyper>1" << 0xffffffffu << "";
        QTest::newRow("empty") << "" << 0xffffffffu << "";
        QTest::newRow("modifiers only") << "<Super>" << 0xffffffffu << "";
    }
    void gnomeAccelerator()
    {
        QFETCH(QString, text);
        QFETCH(quint32, modifiers);
        QFETCH(QString, key);
        const std::optional<Combo> c = LinuxDesktopShortcuts::gnomeAccelerator(text);
        // Rejected rows end here: their key column is a filler and is not compared.
        QCOMPARE(c.has_value(), modifiers != 0xffffffffu);
        if (c)
            QCOMPARE(*c, Combo(modifiers, key));
    }

    void gsettingsOutput()
    {
        const Combos shell = LinuxDesktopShortcuts::gsettingsBindings(QString::fromLatin1(kGnome48Shell));
        QCOMPARE(shell, (Combos{{ctrl | super, "1"}, {super, "1"}, {super, "v"}, {super, "m"}, {shift, "print"}}));
        const QString media = QString::fromLatin1(kGnome48MediaKeys);
        QCOMPARE(LinuxDesktopShortcuts::gsettingsBindings(media),
                 (Combos{{alt | super, "8"}, {super, "f1"}, {ctrl | alt, "l"}}));
        QCOMPARE(LinuxDesktopShortcuts::customKeybindingPaths(media),
                 QStringList{"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"});
        // A value on its own, with no schema and key name before it, must be read too: the script
        // below answers for the custom keybinding in this form.
        QCOMPARE(LinuxDesktopShortcuts::gsettingsBindings("'<Super><Alt>2'\n"), (Combos{{super | alt, "2"}}));
    }

    void swayConfig()
    {
        // `$mod_alt` starts with `$mod`, so the longer name has to win: replacing `$mod` first
        // would leave `Mod4_alt` and lose the Alt shortcut.
        const QString config = QStringLiteral(
            "# Read `man 5 sway`\n"
            "set $mod Mod4\n"
            "set $mod_alt Mod1\n"
            "bindsym $mod+Return exec foot\n"
            "bindsym --to-code $mod+1 workspace number 1\n"
            "bindsym $mod+Shift+1 move container to workspace number 1\n"
            "bindsym $mod_alt+Ctrl+2 exec two\n"
            "bindsym {\n"
            "    $mod+3 workspace number 3\n"
            "    --no-repeat $mod+Control+4 exec four\n"
            "}\n"
            "mode \"resize\" {\n"
            "    bindsym $mod+5 resize shrink width 10px\n"
            "    bindsym Escape mode \"default\"\n"
            "}\n"
            "bindsym Mod3+6 exec ignored\n"
            "bindcode 133+7 exec bycode\n");
        // Bindings inside the `resize` mode, the one with Mod3 and the one made of bare codes add
        // nothing, while both lines of the `bindsym {` block count.
        QCOMPARE(LinuxDesktopShortcuts::swayBindings(config),
                 (Combos{{super, "return"}, {super, "1"}, {super | shift, "1"}, {alt | ctrl, "2"}, {super, "3"}, {super | ctrl, "4"}}));
    }

    void swayConfigIncludesAndKeyCodes()
    {
        // Debian's config ends with `include /etc/sway/config.d/*`; users split theirs the same way.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("config.d"));
        const auto write = [&](const QString &name, const QByteArray &text) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write("config.d/50-keys.conf", "bindsym $mod+2 exec two\ninclude ../loop.conf\n");
        write("config.d/60-codes.conf", "bindcode $mod+Shift+12 exec three\n");
        write("loop.conf", "bindsym $mod+9 exec nine\ninclude config.d/*\n");
        // `$mod` is set only here and must still be known in the included files. The include that
        // matches no file is passed over.
        const QString config = QStringLiteral("set $mod Mod4\n"
                                              "bindsym $mod+1 workspace number 1\n"
                                              "include config.d/*\n"
                                              "include %1/missing.conf\n")
                                   .arg(dir.path());
        const QHash<Combo, QString> lines = LinuxDesktopShortcuts::swayBindingLines(config, dir.path());
        QCOMPARE(QSet<Combo>(lines.keyBegin(), lines.keyEnd()),
                 (Combos{{super, "1"}, {super, "2"}, {super | shift, "code:12"}, {super, "9"}}));
        // The stored line is the text as written, with `$mod` not replaced.
        QCOMPARE(lines.value({super, "2"}), "bindsym $mod+2 exec two");
    }

    void gsettingsSourceAnswersForTheCandidates()
    {
        // A stand-in `gsettings` on PATH prints GNOME 48's keybindings whatever it is asked.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        QFile script(bin.filePath("gsettings"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The second argument is the schema, followed by a colon and a path for the custom
        // keybinding. The listings hold no `$`, backquote or double quote, so the shell prints
        // them unchanged from inside double quotes.
        script.write("#!/bin/sh\ncase \"$2\" in\n"
                     "  org.gnome.shell.keybindings) printf '%s' \"" + QByteArray(kGnome48Shell) + "\" ;;\n"
                     "  org.gnome.settings-daemon.plugins.media-keys) printf '%s' \"" + QByteArray(kGnome48MediaKeys) + "\" ;;\n"
                     "  *:/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/) echo \"'<Super><Alt>2'\" ;;\n"
                     "  *) exit 1 ;;\nesac\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray(QFile::encodeName(bin.path()) + ':' + path));
        LinuxDesktopShortcuts desktop(LinuxDesktopShortcuts::Source::gsettings, nullptr);
        const QList<Hotkey> candidates{Hotkey::digit(1, ctrl | super), Hotkey::digit(1, alt | super), Hotkey::digit(2, alt | super),
                                       Hotkey::digit(8, alt | super)};
        const std::optional<QSet<Hotkey>> held = desktop.held(candidates);
        // Put back before the first check, because a failing QVERIFY returns at once and would
        // leave the changed PATH to whatever runs next.
        qputenv("PATH", path);
        QVERIFY(held);
        // Each hotkey found comes from another place: Ctrl+Super+1 from the shell's list,
        // Super+Alt+8 from media-keys, Super+Alt+2 from the custom path. Super+Alt+1 is in none of
        // them and stays free.
        QCOMPARE(*held, (QSet<Hotkey>{Hotkey::digit(1, ctrl | super), Hotkey::digit(2, alt | super), Hotkey::digit(8, alt | super)}));
    }
};

QTEST_GUILESS_MAIN(TestDesktopShortcuts)
#include "tst_desktopshortcuts.moc"
