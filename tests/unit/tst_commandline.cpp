/*
 * Runs argument lists through CommandLine::parse and compares the outcome with expected rows, then
 * checks the compositor switch, the new-group request and the group lookup. The tables are filled
 * by the functions ending in _data, which Qt Test pairs by name with the test that fetches their
 * columns, once per row. The request test goes both ways: parsed arguments are packed into one
 * string, and that string is unpacked into the same name and apps. No state passes between the
 * tests.
 */
#include "app/CommandLine.h"
#include "control/GroupLookup.h"

#include <QTest>

using K = CommandLine::Kind;

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The values of a row are streamed in the order of the columns, and parse() fetches them by
    // column name and exact type. A renamed, retyped or moved column has to change in both
    // functions.
    void parse_data()
    {
        // Without the program name, which parse() puts in front.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QStringList>("ignored");
        const QStringList none;
        QTest::newRow("start") << QStringList{} << int(K::start) << "" << false << none;
        // Known switches leave the ignored list empty, so they cause no warning.
        QTest::newRow("start switches") << QStringList{"--dark", "--open-panel", "--keep-open"} << int(K::start) << "" << false << none;
        QTest::newRow("unknown switch is ignored") << QStringList{"--dark", "--unknown"} << int(K::start) << "" << false
                                                   << QStringList{"--unknown"};
        // Switches are compared whole: "--darker" must not pass for "--dark".
        QTest::newRow("switch that merely begins with one") << QStringList{"--darker", "-X"} << int(K::start) << "" << false
                                                            << QStringList{"--darker", "-X"};
        QTest::newRow("session restore") << QStringList{"-session", "1017abc"} << int(K::start) << "" << false << none;
        // The word after -session is its value. Read as a command, "open" would lack a group and
        // give an error.
        QTest::newRow("session value that reads like a command") << QStringList{"-session", "open"} << int(K::start) << ""
                                                                 << false << none;
        QTest::newRow("platform and style") << QStringList{"-platform", "offscreen", "-style", "fusion", "--dark"}
                                            << int(K::start) << "" << false << none;
        // Qt's options come with one dash or two, and a value may follow as the next word or after
        // "=". -reverse takes none.
        QTest::newRow("two dashes and attached values") << QStringList{"--platform", "xcb", "-style=fusion", "-reverse"}
                                                        << int(K::start) << "" << false << none;
        // The option and its value are skipped, so "list" is the first word left and becomes the
        // command.
        QTest::newRow("Qt option before a command") << QStringList{"-platform", "offscreen", "list"} << int(K::list) << ""
                                                    << false << none;
        QTest::newRow("snapshot folder is not a command") << QStringList{"--snapshot", "open"} << int(K::start) << "" << false << none;
        // The words after the verb are joined with a blank, so a name needs no quotes in the
        // shell.
        QTest::newRow("open by name with blanks") << QStringList{"open", "My", "Work"} << int(K::open) << "My Work" << false << none;
        QTest::newRow("toggle") << QStringList{"toggle-hidden", "2"} << int(K::toggleHidden) << "2" << false << none;
        // After "--" nothing is read as a switch, so "-x" can be a group.
        QTest::newRow("group that looks like an option") << QStringList{"quit", "--", "-x"} << int(K::quit) << "-x" << false << none;
        QTest::newRow("save a layout") << QStringList{"save-layout", "Desk", "Two"} << int(K::saveLayout) << "Desk Two" << false << none;
        QTest::newRow("forget a layout") << QStringList{"forget-layout", "3"} << int(K::forgetLayout) << "3" << false << none;
        QTest::newRow("save-layout without group") << QStringList{"save-layout"} << int(K::error) << "" << false << none;
        QTest::newRow("list json") << QStringList{"list", "--json"} << int(K::list) << "" << true << none;
        // Help overrides a command that is complete by itself, and the group stays empty although
        // "x" was given.
        QTest::newRow("help wins") << QStringList{"open", "x", "--help"} << int(K::help) << "" << false << none;
        QTest::newRow("version") << QStringList{"-v"} << int(K::version) << "" << false << none;
        QTest::newRow("unknown verb") << QStringList{"opne", "x"} << int(K::error) << "" << false << none;
        // Whether an unknown switch takes a value cannot be told, so "bar" is read as a verb and
        // fails. The switch is still listed as ignored.
        QTest::newRow("value of an unknown switch is a word") << QStringList{"--foo", "bar"} << int(K::error) << "" << false
                                                              << QStringList{"--foo"};
        QTest::newRow("open without group") << QStringList{"open"} << int(K::error) << "" << false << none;
        QTest::newRow("list with group") << QStringList{"list", "x"} << int(K::error) << "" << false << none;
        QTest::newRow("json without list") << QStringList{"open", "x", "--json"} << int(K::error) << "" << false << none;
        QTest::newRow("shortcuts") << QStringList{"shortcuts"} << int(K::shortcuts) << "" << false << none;
        QTest::newRow("shortcuts for sway") << QStringList{"shortcuts", "--sway"} << int(K::shortcuts) << "" << false << none;
        QTest::newRow("shortcuts for hyprland, switch first") << QStringList{"--hyprland", "shortcuts"} << int(K::shortcuts) << ""
                                                              << false << none;
        // Unlike "--dark", this switch does not go with a plain start: it needs the shortcuts
        // command.
        QTest::newRow("sway without shortcuts") << QStringList{"--sway"} << int(K::error) << "" << false << none;
        QTest::newRow("sway with open") << QStringList{"open", "1", "--sway"} << int(K::error) << "" << false << none;
        QTest::newRow("sway and hyprland") << QStringList{"shortcuts", "--sway", "--hyprland"} << int(K::error) << "" << false
                                           << none;
        QTest::newRow("shortcuts take no group") << QStringList{"shortcuts", "Work"} << int(K::error) << "" << false << none;
        QTest::newRow("shortcuts for labwc") << QStringList{"shortcuts", "--labwc"} << int(K::shortcuts) << "" << false << none;
        QTest::newRow("labwc and sway") << QStringList{"shortcuts", "--labwc", "--sway"} << int(K::error) << "" << false << none;
        // Here the first word alone is the name and the rest are apps, so a blank in the name has
        // to come inside one argument.
        QTest::newRow("new group") << QStringList{"new-group", "My Work", "firefox-esr.desktop"} << int(K::newGroup) << "My Work"
                                   << false << none;
        QTest::newRow("new group, json") << QStringList{"new-group", "W", "--json"} << int(K::newGroup) << "W" << true << none;
        QTest::newRow("new group without a name") << QStringList{"new-group"} << int(K::error) << "" << false << none;
        QTest::newRow("new group with a blank name") << QStringList{"new-group", " "} << int(K::error) << "" << false << none;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, kind);
        QFETCH(QString, group);
        QFETCH(bool, json);
        QFETCH(QStringList, ignored);
        const CommandLine c = CommandLine::parse(QStringList{"ostrel"} + args);
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.group, group);
        QCOMPARE(c.json, json);
        // An error text is there exactly when the kind is error.
        QCOMPARE(c.error.isEmpty(), kind != int(K::error));
        QCOMPARE(c.ignored, ignored);
        // The warning exists exactly when something was ignored, and it stays on one line whatever
        // the switches were.
        QCOMPARE(c.ignoredWarning().isEmpty(), ignored.isEmpty());
        QVERIFY(!c.ignoredWarning().contains(QLatin1Char('\n')));
    }

    // The switch may stand before or after the command.
    void bindingsSwitch()
    {
        QCOMPARE(CommandLine::parse({"ostrel", "shortcuts", "--labwc"}).bindings, CompositorBindings::Syntax::labwc);
        QCOMPARE(CommandLine::parse({"ostrel", "--sway", "shortcuts"}).bindings, CompositorBindings::Syntax::sway);
    }

    void newGroupArgument()
    {
        // The name and the apps travel as one argument and come back whole.
        const CommandLine c = CommandLine::parse({"ostrel", "new-group", "A \"b\", c", "x.desktop", "org.kde.y.desktop"});
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(c.apps, (QStringList{"x.desktop", "org.kde.y.desktop"}));
        QCOMPARE(CommandLine::method(c.kind), QStringLiteral("NewGroup"));
        const auto request = CommandLine::newGroupRequest(c.argument());
        QVERIFY(request);
        QCOMPARE(request->first, QStringLiteral("A \"b\", c"));
        QCOMPARE(request->second, c.apps);
        // Text that is no packed request gives an empty optional, be it a plain name or brackets
        // around a number.
        QVERIFY(!CommandLine::newGroupRequest(QStringLiteral("Work")));
        QVERIFY(!CommandLine::newGroupRequest(QStringLiteral("[1]")));
        // Other commands send the group as it is.
        QCOMPARE(CommandLine::parse({"ostrel", "open", "My", "Work"}).argument(), QStringLiteral("My Work"));
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("index"); // -1: not found
        QTest::addColumn<QString>("error");
        QTest::newRow("exact beats case-insensitive") << "Dev" << 1 << "";
        // No name matches exactly and two match without case. Numbers count from 1, so the indexes
        // 1 and 2 are reported as 2 and 3.
        QTest::newRow("case-insensitive ambiguous") << "DEV" << -1 << "\"DEV\" names 2 groups (numbers 2, 3)";
        QTest::newRow("case-insensitive unique") << "work" << 0 << "";
        QTest::newRow("a name that is a number wins") << "4" << 3 << "";
        // No group has this name, so it is read as a number: 1 is index 0.
        QTest::newRow("number") << "1" << 0 << "";
        QTest::newRow("id in any case") << "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa" << 2 << "";
        QTest::newRow("number out of range") << "9" << -1 << "there is no group 9";
        // Numbers start at 1, so zero is refused and not turned into an index.
        QTest::newRow("zero") << "0" << -1 << "there is no group 0";
        QTest::newRow("unknown") << "x" << -1 << "no group is named \"x\"";
    }
    void lookup()
    {
        QFETCH(QString, query);
        QFETCH(int, index);
        QFETCH(QString, error);
        QList<AppGroup> groups(4);
        groups[0].name = QStringLiteral("Work");
        groups[1].name = QStringLiteral("Dev");
        groups[2].name = QStringLiteral("dev");
        // Written in capitals while the query is in small letters, so the match cannot rest on the
        // spelling.
        groups[2].id = QUuid::fromString(QStringLiteral("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA"));
        groups[3].name = QStringLiteral("4");
        const auto r = GroupLookup::find(groups, query);
        QCOMPARE(r.index ? int(*r.index) : -1, index);
        // An expected error is compared by its beginning only, so more text may follow. Where none
        // is expected, the error must be empty.
        QVERIFY2(error.isEmpty() ? r.error.isEmpty() : r.error.startsWith(error), qPrintable(r.error));
    }

    // The modifiers come out in a fixed order, followed by the key's text and not its number.
    void accelerator()
    {
        QCOMPARE(GroupLookup::accelerator(Hotkey{40, 0x1b00, QStringLiteral("K")}), QStringLiteral("Ctrl+Alt+Shift+Super+K"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
