#include "app/CommandLine.h"
#include "client/QuickCommand.h"

#include <QTest>

// The quick path must send exactly what the full command line would, or leave the command to it.
class TestQuickCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("quick");
        QTest::newRow("open") << QStringList{"open", "Work"} << true;
        QTest::newRow("a name with blanks, unquoted") << QStringList{"open", "My", "Work"} << true;
        QTest::newRow("a name with blanks, quoted") << QStringList{"hide", "My Work"} << true;
        QTest::newRow("toggle by number") << QStringList{"toggle-hidden", "2"} << true;
        QTest::newRow("quit by id") << QStringList{"quit", "11111111-1111-4111-8111-111111111111"} << true;
        QTest::newRow("accents") << QStringList{"open", "Café & Musique"} << true;
        QTest::newRow("list as JSON") << QStringList{"list", "--json"} << true;
        QTest::newRow("JSON switch first") << QStringList{"--json", "list"} << true;
        QTest::newRow("save a layout") << QStringList{"save-layout", "Desk"} << true;
        QTest::newRow("forget a layout") << QStringList{"forget-layout", "Desk"} << true;
        QTest::newRow("show the panel") << QStringList{"show-panel"} << true;
        QTest::newRow("show the editor") << QStringList{"show-editor"} << true;
        // Everything else is the full program's.
        QTest::newRow("start") << QStringList{} << false;
        QTest::newRow("a start switch") << QStringList{"--open-panel"} << false;
        QTest::newRow("list as text") << QStringList{"list"} << false;
        QTest::newRow("no group") << QStringList{"open"} << false;
        QTest::newRow("a switch after the verb") << QStringList{"open", "--no-start", "Work"} << false;
        QTest::newRow("a switch after the group") << QStringList{"open", "Work", "--help"} << false;
        QTest::newRow("a group behind --") << QStringList{"quit", "--", "-x"} << false;
        QTest::newRow("Qt option first") << QStringList{"-platform", "offscreen", "open", "Work"} << false;
        QTest::newRow("new group") << QStringList{"new-group", "Work"} << false;
        QTest::newRow("shortcuts") << QStringList{"shortcuts"} << false;
        QTest::newRow("show-panel takes nothing") << QStringList{"show-panel", "x"} << false;
        QTest::newRow("misspelt") << QStringList{"opne", "Work"} << false;
        QTest::newRow("version") << QStringList{"--version"} << false;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, quick);
        std::vector<std::string> raw;
        for (const QString &a : args)
            raw.push_back(a.toStdString());
        const std::optional<QuickCommand> command = QuickCommand::parse(raw);
        QCOMPARE(command.has_value(), quick);
        if (!command)
            return;
        const CommandLine full = CommandLine::parse(QStringList{"ostrel"} + args);
        QVERIFY(full.ignored.isEmpty());
        QCOMPARE(QString::fromStdString(command->method), CommandLine::method(full.kind));
        QCOMPARE(command->argument.has_value(), !full.group.isEmpty());
        if (command->argument)
            QCOMPARE(QString::fromStdString(*command->argument), full.argument());
        QCOMPARE(command->printsResult, full.kind == CommandLine::Kind::list && full.json);
    }

    void utf8_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QByteArray("") << true;
        QTest::newRow("ASCII") << QByteArray("Work 2") << true;
        QTest::newRow("two bytes") << QByteArray("Caf\xc3\xa9") << true;
        QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac") << true;
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
        QTest::newRow("Latin-1") << QByteArray("Caf\xe9") << false;
        QTest::newRow("cut short") << QByteArray("Caf\xc3") << false;
        QTest::newRow("cut short inside") << QByteArray("\xe2\x82 ") << false;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("beyond Unicode") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << false;
    }
    void utf8()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(isUtf8(std::string_view(text.constData(), size_t(text.size()))), valid);
        if (!valid) // never sent: libdbus aborts on a malformed string
            QVERIFY(!QuickCommand::parse({"open", text.toStdString()}));
    }
};

QTEST_GUILESS_MAIN(TestQuickCommand)
#include "tst_quickcommand.moc"
