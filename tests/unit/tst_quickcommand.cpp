/*
 * Checks the short way from command-line words to a D-Bus call: parsing the words, writing and
 * reading the bus's messages, finding its sockets, and reading processor time from a process's
 * stat line. CommandLine::parse serves as the reference for QuickCommand::parse, so both must
 * agree on method, argument and output. Most messages for BusWire's reader come from a separate
 * writer in the anonymous namespace, so that a mistake shared by BusWire's own writer and reader
 * would still show. Reading takes two steps: messageSize tells whether a whole message is there,
 * and only then does parse look inside.
 */
#include "app/CommandLine.h"
#include "client/BusWire.h"
#include "client/QuickCommand.h"

#include <QTest>

namespace {

// A message as the bus writes it, in either byte order: header fields given as
// (code, type, value), then a body of one string or one uint32.
struct Wire {
    // Sets the byte order of numbers only; text and single bytes come out the same either way.
    bool little = true;
    std::string out;
    // Pads with NULs to the next multiple of n, counted from the start of this buffer: 31 bytes
    // aligned to 8 become 32. A buffer appended to another must therefore land on a multiple of 8,
    // or its padding no longer fits.
    void align(size_t n) { while (out.size() % n) out.push_back('\0'); }
    // Picks the bytes by shifting, so the result does not depend on the machine that runs the
    // test: 2 becomes 02 00 00 00 in little endian and 00 00 00 02 in big endian.
    void u32(uint32_t v)
    {
        align(4);
        for (int i = 0; i < 4; ++i)
            out.push_back(char(little ? (v >> (8 * i)) & 0xff : (v >> (8 * (3 - i))) & 0xff));
    }
    // The length leaves out the closing NUL: "abc" takes eight bytes, a 3 as uint32, the three
    // letters and the NUL.
    void str(const std::string &v) { u32(uint32_t(v.size())); out += v; out.push_back('\0'); }
};
// Builds the body first, because its length stands in the header in front of it. The length of the
// fields is known only once they are written, so it starts as 0 and is replaced afterwards. An
// invalid QVariant gives a message without a body.
std::string message(bool little, uint8_t type, uint32_t serial, const QList<std::tuple<int, char, QString>> &fields,
                    const QVariant &body)
{
    Wire b{little, {}};
    if (body.typeId() == QMetaType::QString)
        b.str(body.toString().toStdString());
    else if (body.isValid())
        b.u32(body.toUInt());
    Wire m{little, {}};
    // Byte order, message type, flags and protocol version, one byte each. With the three numbers
    // that follow they fill the 16 bytes in front of the fields.
    m.out = {little ? 'l' : 'B', char(type), '\0', '\1'};
    m.u32(uint32_t(b.out.size()));
    m.u32(serial);
    // Keeps the place, at offset 12, for the length of the fields.
    m.u32(0);
    for (const auto &[code, kind, value] : fields) {
        // Every field is a struct, and a struct starts at a multiple of 8 whatever its first
        // member is.
        m.align(8);
        // The field's code, then the type of its value as a signature: length 1, the type letter,
        // NUL.
        m.out += {char(code), '\1', kind, '\0'};
        // A signature has a length of one byte, so unlike a string it needs no alignment.
        if (kind == 'g') {
            m.out.push_back(char(value.size()));
            m.out += value.toStdString();
            m.out.push_back('\0');
        } else if (kind == 'u') {
            m.u32(value.toUInt());
        } else {
            // Any kind other than 'g' and 'u' is written as a string, whatever letter it
            // announces. The row with kind 'v' relies on this to get a field the reader must
            // refuse.
            m.str(value.toStdString());
        }
    }
    Wire length{little, {}};
    // The 16 bytes in front of the fields are not counted. With the two fields of the "abc"
    // message below, the buffer is 31 bytes long here, which gives 15.
    length.u32(uint32_t(m.out.size() - 16));
    m.out.replace(12, 4, length.out);
    // This padding does not belong to the length of the fields, so it comes after the count. It
    // also puts the body at a multiple of 8, which keeps the alignment the body was built with.
    m.align(8);
    return m.out + b.out;
}

} // namespace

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
        // The verb alone does not decide: the same list with --json is quick.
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
        // The quick parser gets the words without the program name; the full one below expects a
        // name in front.
        const std::optional<QuickCommand> command = QuickCommand::parse(raw);
        QCOMPARE(command.has_value(), quick);
        // A refused command has nothing to compare, since the full program handles it from the
        // start.
        if (!command)
            return;
        const CommandLine full = CommandLine::parse(QStringList{"ostrel"} + args);
        // If the full parser had ignored a word, both could agree on the method and still not mean
        // the same command.
        QVERIFY(full.ignored.isEmpty());
        QCOMPARE(QString::fromStdString(command->method), CommandLine::method(full.kind));
        // An absent argument, not an empty one, stands for a command without a group.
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
        // In UTF-8 the byte E9 announces two more bytes, and here the text ends.
        QTest::newRow("Latin-1") << QByteArray("Caf\xe9") << false;
        QTest::newRow("cut short") << QByteArray("Caf\xc3") << false;
        QTest::newRow("cut short inside") << QByteArray("\xe2\x82 ") << false;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        // C0 AF would decode to 2F, a slash, which must be written as the single byte.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
        // Decodes to U+D800, which is reserved for UTF-16 pairs and is no character of its own.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        // Decodes to U+110000, one past the last code point.
        QTest::newRow("beyond Unicode") << QByteArray("\xf4\x90\x80\x80") << false;
        // Valid UTF-8 in itself, but refused, since a D-Bus string may not contain a NUL. The size
        // is passed because the constructor would otherwise stop after "a".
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

    // The bus's own wire format, read back: what Ostrel and the bus answer, in either byte
    // order, and messages that lie about their lengths.
    void wire_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // False means that the bytes so far are the start of a message; messageSize then gives 0
        // rather than nothing.
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("replySerial");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("first");
        // Passes the size along, because the messages are full of NULs.
        const auto bytes = [](const std::string &s) { return QByteArray(s.data(), qsizetype(s.size())); };
        // Code 4 carries the error's name and 5 the serial of the call it answers. The codes are
        // out of order on purpose of coverage: the reader has to go by code, not by position.
        const QList<std::tuple<int, char, QString>> error{{6, 's', ":1.9"}, {4, 's', "org.tavrin.Ostrel.Error.NoSuchGroup"},
                                                          {5, 'u', "2"}, {8, 'g', "s"}, {7, 's', "org.tavrin.Ostrel"}};
        QTest::newRow("Ostrel's error, with its reason")
            << bytes(message(true, 3, 7, error, QString("no group is named \"Nope\""))) << true << 3 << 2u
            << "org.tavrin.Ostrel.Error.NoSuchGroup" << "no group is named \"Nope\"";
        QTest::newRow("the same from a big-endian bus")
            << bytes(message(false, 3, 7, error, QString("no group is named \"Nope\""))) << true << 3 << 2u
            << "org.tavrin.Ostrel.Error.NoSuchGroup" << "no group is named \"Nope\"";
        QTest::newRow("a list")
            << bytes(message(true, 2, 9, {{5, 'u', "2"}, {8, 'g', "s"}}, QString("[{\"id\": 1}]"))) << true << 2 << 2u << ""
            << "[{\"id\": 1}]";
        QTest::newRow("a pid") << bytes(message(true, 2, 4, {{5, 'u', "3"}, {8, 'g', "u"}}, 4242u)) << true << 2 << 3u << ""
                               << "4242";
        QTest::newRow("a return without body") << bytes(message(true, 2, 4, {{5, 'u', "2"}}, {})) << true << 2 << 2u << "" << "";
        // 40 bytes: 32 of header with padding, then the 8 of "abc". The damaged rows below are
        // made from copies of it.
        const std::string good = message(true, 2, 9, {{5, 'u', "2"}, {8, 'g', "s"}}, QString("abc"));
        QTest::newRow("cut short: more to read") << bytes(good.substr(0, good.size() - 1)) << false << 0 << 0u << "" << "";
        std::string noNul = good;
        // The last byte is the string's NUL. The stated lengths still hold, so messageSize accepts
        // the message and parse has to refuse it.
        noNul[noNul.size() - 1] = 'x';
        QTest::newRow("a string without its NUL") << bytes(noNul) << true << -1 << 0u << "" << "";
        std::string longString = good;
        // Offset 32, the low byte of the length in little endian: the string now claims 200 bytes
        // where 4 are left.
        longString[longString.size() - 8] = char(200); // the body's length of "abc"
        QTest::newRow("a string longer than the message") << bytes(longString) << true << -1 << 0u << "" << "";
        QTest::newRow("a field of a type the bus never sends")
            << bytes(message(true, 2, 9, {{5, 'u', "2"}, {9, 'v', "x"}}, {})) << true << -1 << 0u << "" << "";
        std::string huge = good;
        // Offset 4 holds the body's length, here 0x7fffffff. The answer must be a refusal and not
        // 0, or a caller would go on waiting for 2 GB.
        huge.replace(4, 4, std::string("\xff\xff\xff\x7f", 4));
        QTest::newRow("a body of 2 GB") << bytes(huge) << true << -2 << 0u << "" << "";
        QTest::newRow("not a message") << QByteArray("OK 1234\r\n\0\0\0\0\0\0\0\0\0\0", 20) << true << -2 << 0u << "" << "";
    }
    void wire()
    {
        // type -1: the size is right but the content is not; -2: not a message at all.
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(int, type);
        QFETCH(uint, replySerial);
        QFETCH(QString, errorName);
        QFETCH(QString, first);
        const std::string_view data(bytes.constData(), size_t(bytes.size()));
        const std::optional<size_t> size = BusWire::messageSize(data);
        // Here messageSize gives nothing at all, as opposed to the 0 of an unfinished message.
        if (type == -2) {
            QVERIFY(!size);
            return;
        }
        QVERIFY(size);
        QCOMPARE(*size, whole ? data.size() : size_t(0));
        if (!whole)
            return;
        const std::optional<BusWire::Message> m = BusWire::parse(data);
        // A complete message may still be refused for its content, the rows with type -1.
        QCOMPARE(m.has_value(), type >= 0);
        if (!m)
            return;
        QCOMPARE(int(m->type), type);
        QCOMPARE(m->replySerial, replySerial);
        QCOMPARE(QString::fromStdString(m->errorName), errorName);
        // The expected column is text, so a number in the body is compared in its decimal form,
        // 4242 as "4242".
        const QString got = m->firstString ? QString::fromStdString(*m->firstString)
                            : m->firstUint ? QString::number(*m->firstUint) : QString();
        QCOMPARE(got, first);
    }

    // A call as the command sends it reads back as what it asked.
    void call()
    {
        // The 2 is the serial, as the check below shows, and the last argument sets the flag
        // tested in the third byte.
        const std::string bytes = BusWire::methodCall(2, "org.tavrin.Ostrel", "/org/tavrin/Ostrel", "org.tavrin.Ostrel1",
                                                      "Hide", std::string("Café & Musique"), true);
        QCOMPARE(BusWire::messageSize(bytes), std::optional<size_t>(bytes.size()));
        const std::optional<BusWire::Message> m = BusWire::parse(bytes);
        QVERIFY(m);
        QCOMPARE(int(m->type), 1);
        QCOMPARE(m->serial, 2u);
        QCOMPARE(m->signature, std::string("s"));
        QCOMPARE(m->firstString, std::optional<std::string>("Café & Musique"));
        QCOMPARE(bytes[2], '\2'); // no auto-start: the full program starts Ostrel and waits
        const std::string bare = BusWire::methodCall(3, "org.tavrin.Ostrel", "/org/tavrin/Ostrel", "org.tavrin.Ostrel1",
                                                     "ShowPanel", std::nullopt, false);
        const std::optional<BusWire::Message> b = BusWire::parse(bare);
        QVERIFY(b);
        QVERIFY(b->signature.empty());
        // A call without an argument has neither a signature nor a body string, not an empty
        // string.
        QVERIFY(!b->firstString);
    }

    void cpuTicks_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<qlonglong>("ticks"); // -1: not read
        // Counted from the state letter S, the 12th and 13th values are the ticks in user and in
        // kernel mode: 25 + 17 = 42.
        const QByteArray tail = " S 1 100 100 0 -1 4194560 900 0 0 0 25 17 0 0 20 0 4 0 1234 1000 200\n";
        QTest::newRow("plain") << "4242 (ostrel)" + tail << 42LL;
        // The name may itself contain blanks, digits and parentheses, so the values have to be
        // counted from the last closing one.
        QTest::newRow("blanks and parentheses in the name") << "4242 (a) 1 2 (b) c)" + tail << 42LL;
        QTest::newRow("large") << QByteArray("7 (x) R 1 1 1 0 -1 0 0 0 0 0 18446744073709551 5 0 0\n") << 18446744073709556LL;
        // Ends after the 12th value. Half of the sum must not pass for a result.
        QTest::newRow("cut short") << QByteArray("4242 (ostrel) S 1 100 100 0 -1 4194560 900 0 0 0 25") << -1LL;
        QTest::newRow("a word for a number") << QByteArray("4242 (ostrel) S 1 100 100 0 -1 4194560 900 0 0 0 2x 17 0\n") << -1LL;
        QTest::newRow("no name") << QByteArray("4242 ostrel S 1") << -1LL;
        QTest::newRow("empty") << QByteArray() << -1LL;
    }

    // A busy Ostrel is told from a hung one by the processor time it uses.
    void cpuTicks()
    {
        QFETCH(QByteArray, stat);
        QFETCH(qlonglong, ticks);
        const std::optional<unsigned long long> got = statCpuTicks(std::string_view(stat.constData(), size_t(stat.size())));
        QCOMPARE(got ? qlonglong(*got) : -1LL, ticks);
    }

    void sockets_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("sockets");
        QTest::newRow("systemd's") << "unix:path=/run/user/1000/bus" << QStringList{"/run/user/1000/bus"};
        // The @ stands for the leading NUL of an abstract socket's name, and the guid is not part
        // of that name.
        QTest::newRow("with a guid") << "unix:abstract=/tmp/dbus-AbC,guid=0123" << QStringList{"@/tmp/dbus-AbC"};
        // %2c is a comma, which written plainly would end the value.
        QTest::newRow("escaped") << "unix:path=/tmp/my%20bus%2c1" << QStringList{"/tmp/my bus,1"};
        QTest::newRow("several") << "tcp:host=localhost,port=1;unix:path=/a;unix:abstract=b"
                                 << QStringList{"/a", "@b"};
        QTest::newRow("only tcp") << "tcp:host=localhost,port=1" << QStringList{};
        // The escape has one hex digit instead of two; only this address is dropped, and the next
        // one still counts.
        QTest::newRow("a broken escape") << "unix:path=/tmp/x%2;unix:path=/b" << QStringList{"/b"};
        QTest::newRow("a server's folder, not a socket") << "unix:dir=/tmp" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void sockets()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, sockets);
        QStringList got;
        // Puts the @ in place of the NUL, so that both kinds of socket can be written as plain
        // text in the table.
        for (const std::string &s : BusWire::unixSockets(address.toStdString()))
            got << (s[0] == '\0' ? u'@' + QString::fromStdString(s.substr(1)) : QString::fromStdString(s));
        QCOMPARE(got, sockets);
    }
};

// Nothing here needs a display, so a core application is enough.
QTEST_GUILESS_MAIN(TestQuickCommand)
#include "tst_quickcommand.moc"
