/*
 * Checks the reader and writer of the groups file byte by byte: which text is accepted, which
 * values come out of it, and which text is refused with a reason. Small builders wrap a fragment
 * in an otherwise valid file, so that a row can differ from good input in one place. The rows go
 * through GroupsFile::decode, and several tests hold the outcome against QJsonDocument on the same
 * bytes, or against GroupsFile::read on a device. Other tests encode groups built in memory and
 * decode them again. The test class has no fields, so no test depends on what another left behind.
 */
#include "Trickle.h"
#include "model/GroupsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

const char *kChrome = "com.google.Chrome";

// The extra text is pasted in after the path, so it is either empty or starts with a comma. It may
// repeat a key already written here, which is how a row gets a duplicate name.
QByteArray app(const QByteArray &bundleID, const QByteArray &extra)
{
    return "{\"bundleID\":\"" + bundleID + "\",\"name\":\"N\",\"path\":\"/p\"" + extra + "}";
}

// groupExtra lands behind the closing bracket of the app list but still inside the group object,
// so it brings its own leading comma. An empty apps gives an empty list, which keeps the hotkey
// rows free of app data.
QByteArray file(const QByteArray &apps, const QByteArray &groupExtra = {})
{
    return "[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"Work\",\"apps\":[" + apps + "]"
           + groupExtra + "}]";
}

// A group named by `members`, which follow its id and empty app list.
QByteArray group(const QByteArray &members)
{
    // The members stand last so that a row can damage the end of the object: a trailing comma or
    // an unclosed string there runs straight into the closing brace and bracket.
    return "[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"apps\":[]," + members + "}]";
}

// Arrays one inside the other, the innermost empty: nested(2) is [[]]. All of them open before the
// first one closes, so a reader has the full depth to keep track of at once.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}


// Expects a file with one group that holds one app. QVERIFY and QCOMPARE return without a value
// when they fail, which a function returning AppItem cannot do, so a bad fixture ends the whole
// program through qFatal.
AppItem onlyApp(const QByteArray &json)
{
    const auto groups = GroupsFile::decode(json);
    // The order of the tests matters: the optional must hold a list before its size is read, and
    // the list must have an element before first() may be called.
    if (!groups || groups->size() != 1 || groups->first().apps.size() != 1)
        qFatal("fixture did not decode to one app");
    return groups->first().apps.first();
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot whose name ends in _data fills a
// table, and the slot of the same name without the ending then runs once per row. QFETCH reads a
// column by its name and type, so both must match the addColumn call.
class TestGroupsFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesSortedKeysAndUpperCaseIDs()
    {
        AppGroup g;
        // Given in lower case, so that finding it in upper case below proves the writer converts
        // it. QUuid compares by value, so the group read back is still equal.
        g.id = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
        g.name = QStringLiteral("Work");
        g.hotkey = Hotkey{18, 0x100, QStringLiteral("1")};
        AppItem a;
        a.bundleID = QStringLiteral("xterm");
        a.name = QStringLiteral("XTerm");
        a.path = QStringLiteral("/usr/share/applications/xterm.desktop");
        g.apps = {a};
        const QByteArray text = GroupsFile::encode({g});

        // Keys in sorted order (the group's own keys are the last of their name), optional
        // ones left out, no null anywhere.
        const auto pos = [&](const char *key) { return text.lastIndexOf(QByteArray(QByteArray("\"") + key + "\":")); };
        QVERIFY(pos("apps") < pos("hotkey"));
        QVERIFY(pos("hotkey") < pos("id"));
        QVERIFY(pos("id") < pos("name"));
        QCOMPARE(pos("hideHotkey"), -1);
        QCOMPARE(pos("quitHotkey"), -1);
        QVERIFY(!text.contains("null"));
        QVERIFY(text.contains("\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\""));
        QVERIFY(text.contains("\"keyCode\": 18"));
        QVERIFY(text.contains("\"modifiers\": 256"));
        QVERIFY(text.contains("\n    {\n")); // pretty-printed
        // From here on the app's keys come first, so indexOf finds the app's name and not the
        // group's, which stands further back.
        const QByteArray appText = text.mid(pos("bundleID"));
        QVERIFY(appText.indexOf("\"bundleID\"") < appText.indexOf("\"name\""));
        QVERIFY(appText.indexOf("\"path\"") < appText.indexOf("\"profileLaunches\""));
        QVERIFY(appText.indexOf("\"uid\"") < appText.indexOf("\"urlsOnlyOnLaunch\""));

        const auto back = GroupsFile::decode(text);
        QVERIFY(back);
        QCOMPARE(*back, QList<AppGroup>{g});
    }

    void roundTripsEveryField()
    {
        AppGroup g;
        // Covers characters JSON must escape, U+007F, which it may leave raw, two-byte letters,
        // and an emoji that QString holds as two UTF-16 units.
        g.name = QStringLiteral("Ünïcode / \"quoted\" \\ back\ttab\nline \x01\x1f\x7f 😀");
        g.name += QChar(0xd800); // a lone surrogate, which JSON text can carry
        g.name += QStringLiteral("end");
        // Key code 0 is a real key, so it must come back as a shortcut and not as none.
        g.hotkey = Hotkey{0, 0x1000, QStringLiteral("A")};
        // Both numbers are the largest a quint32 holds; a detour through a signed 32-bit type
        // would change them.
        g.hideHotkey = Hotkey{4294967295u, 4294967295u, QString()};
        g.quitHotkey = Hotkey{49, 0x900, QStringLiteral("Space")};
        AppItem browser;
        browser.bundleID = QString::fromLatin1(kChrome);
        browser.urlsOnlyOnLaunch = true;
        browser.name = QChar(0xfeff) + QStringLiteral("Chrome"); // text, not a byte order mark
        ProfileLaunch l1;
        l1.profileDir = QStringLiteral("Default");
        l1.profileName = QString(); // present but empty is not absent
        // One entry that contains a comma. A urlList is taken entry by entry as it stands, whereas
        // the legacy urlText would be split at that place.
        l1.urlList = {QStringLiteral("a.com, b.com")};
        // Left as constructed, so its profile name is absent, next to the present but empty one of
        // l1.
        ProfileLaunch l2;
        // Two launches survive for this identifier. For com.apple.Safari decoding would join them
        // into one, as legacyAndNormalisation shows, and the comparison below would fail.
        browser.profileLaunches = {l1, l2};
        g.apps = {browser, AppItem{}};
        // The second group has nothing but initial values. It must still decode, since one
        // unreadable group makes the whole file unreadable; the test then compares only the count
        // and the first group.
        const auto back = GroupsFile::decode(GroupsFile::encode({g, AppGroup{}}));
        QVERIFY(back);
        QCOMPARE(back->size(), 2);
        QCOMPARE(back->first(), g);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The raw number text takes the place of %1. Everything else in the hotkey is valid, so
        // the key code alone decides each of the rows that use it.
        const QByteArray hk = ",\"hotkey\":{\"key\":\"1\",\"keyCode\":%1,\"modifiers\":256}";
        QTest::newRow("empty") << QByteArray();
        // Drops the three closing marks of the app list, the group and the file; every value
        // before them is complete.
        QTest::newRow("truncated") << file(app("x", "")).chopped(3);
        QTest::newRow("object at top") << QByteArray("{}");
        QTest::newRow("group not an object") << QByteArray("[1]");
        QTest::newRow("group without id") << QByteArray("[{\"name\":\"W\",\"apps\":[]}]");
        QTest::newRow("group id null") << QByteArray("[{\"id\":null,\"name\":\"W\",\"apps\":[]}]");
        QTest::newRow("apps missing") << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\"}]");
        QTest::newRow("name a number") << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":1,\"apps\":[]}]");
        QTest::newRow("bad uuid") << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430cZ\",\"name\":\"W\",\"apps\":[]}]");
        // QUuid::fromString takes an id with braces as well, so the reader needs a check of its
        // own to hold to the bare form.
        QTest::newRow("braced uuid") << QByteArray("[{\"id\":\"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}\",\"name\":\"W\",\"apps\":[]}]");
        // One more than a quint32 can hold. A plain cast would wrap it to 0, which is itself a
        // valid key code.
        QTest::newRow("key code 2^32") << file("", QString::fromLatin1(hk).arg(QLatin1String("4294967296")).toUtf8());
        QTest::newRow("key code -1") << file("", QString::fromLatin1(hk).arg(QLatin1String("-1")).toUtf8());
        QTest::newRow("key code 1.5") << file("", QString::fromLatin1(hk).arg(QLatin1String("1.5")).toUtf8());
        QTest::newRow("key code text") << file("", QString::fromLatin1(hk).arg(QLatin1String("\"18\"")).toUtf8());
        QTest::newRow("hotkey without key") << file("", ",\"hotkey\":{\"keyCode\":18,\"modifiers\":256}");
        QTest::newRow("app without path") << file("{\"bundleID\":\"x\",\"name\":\"N\"}");
        QTest::newRow("app uid bad") << file(app("x", ",\"uid\":\"nope\""));
        QTest::newRow("urlsOnlyOnLaunch text") << file(app("x", ",\"urlsOnlyOnLaunch\":\"yes\""));
        // The launch has a good id, and a launch may lack its profile directory, so the missing
        // urlList is the only cause of the refusal.
        QTest::newRow("launch without urlList") << file(app(kChrome, ",\"profileLaunches\":[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"}]"));
        QTest::newRow("launch url not text") << file(app(kChrome, ",\"profileLaunches\":[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"urlList\":[1]}]"));
        // A key that is read for old files still has to have the right type; it is not passed over
        // as an unknown key would be.
        QTest::newRow("legacy urlText wrong type") << file(app(kChrome, ",\"urlText\":[]"));
        // The app already has the name N from the helper. The later one counts, and it is a
        // number.
        QTest::newRow("last duplicate wrong") << file(app("x", ",\"name\":1"));
        // The key is U+FEFF followed by id, which is a different key, so the group has no id. If
        // the mark were dropped from keys, this file would be accepted.
        QTest::newRow("id behind a byte order mark")
            << QByteArray("[{\"\xef\xbb\xbfid\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\",\"apps\":[]}]");
        // Puts a number in as a second element after a good group: decode gives all groups or
        // none.
        QTest::newRow("second group a number") << file(app("x", "")).chopped(1) + ",1]";
    }

    void unreadableFiles()
    {
        QFETCH(QByteArray, json);
        QString error;
        QVERIFY(!GroupsFile::decode(json, &error));
        QVERIFY(!error.isEmpty());
    }

    // What any JSON text may hold reads as QJsonDocument reads it; what it refuses is refused.
    void readsTextAsJsonDoes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        // The text is a whole JSON value with its own quotes, so a row can leave the closing quote
        // out. Being a C string it ends at the first NUL, so a raw NUL cannot be passed through
        // here.
        const auto named = [](const char *text) { return group(QByteArray("\"name\":") + text); };
        const QString W = QStringLiteral("W");

        // The escape stands for the letter a, so keys have to be compared after their escapes are
        // read, not as raw bytes.
        QTest::newRow("escaped key") << group("\"n\\u0061me\":\"W\"") << true << W;
        // A wrong type does no harm in a value that a later one replaces. The row "last duplicate
        // wrong" in unreadableFiles_data has the two the other way round and is refused.
        QTest::newRow("last duplicate wins") << group("\"name\":1,\"name\":\"W\"") << true << W;
        QTest::newRow("null, then a value") << group("\"name\":null,\"name\":\"W\"") << true << W;
        QTest::newRow("lone high surrogate") << named("\"\\ud800x\"") << true << QString(QChar(0xd800)) + u'x';
        QTest::newRow("lone low surrogate") << named("\"\\uDC00\"") << true << QString(QChar(0xdc00));
        QTest::newRow("escaped pair") << named("\"\\ud83d\\ude00\"") << true << QStringLiteral("😀");
        // The expected text has a NUL as its second character, so its length is given: a, NUL, b,
        // U+0001, line feed, tab and U+001F make 7. Without it the text would end after the a.
        QTest::newRow("escaped control characters") << named("\"a\\u0000b\\u0001\\n\\t\\u001f\"") << true
                                                    << QString::fromLatin1("a\0b\x01\n\t\x1f", 7);
        // A backslash before a character that has no meaning as an escape is dropped and the
        // character stays. The escaped slash is in the JSON standard; the other two are taken
        // because Qt's reader takes them.
        QTest::newRow("unknown escape is the byte") << named("\"\\q\\'\\/\"") << true << QStringLiteral("q'/");
        QTest::newRow("noncharacter") << named("\"\xef\xbf\xbf\"") << true << QString(QChar(0xffff));
        QTest::newRow("four-byte UTF-8") << named("\"\xf0\x9f\x98\x80\"") << true << QStringLiteral("😀");
        // Kept: QJsonValue::toString() dropped it, so such a name changed on every load.
        QTest::newRow("byte order mark in a string") << named("\"\xef\xbb\xbfW\"") << true << QChar(0xfeff) + W;
        // Before the file the mark is skipped; inside a string, as in the row above, it is part of
        // the text.
        QTest::newRow("byte order mark") << "\xef\xbb\xbf" + group("\"name\":\"W\"") << true << W;
        QTest::newRow("JSON white space") << " \r\n\t" + group("\"name\" :\t\"W\"\r\n") + "\n" << true << W;
        QTest::newRow("deep unknown value")
            << group("\"name\":\"W\",\"x\":" + nested(1022)) << true << W; // 1024 levels with the file's own two

        // From here on the rows are refused, so their name is not compared. The first five are
        // malformed UTF-8, each in its own way: a byte that never occurs, a slash spread over two
        // bytes, U+D800 written in three bytes, a three-byte sequence without its last byte, and
        // U+110000.
        QTest::newRow("invalid byte") << named("\"\xff\"") << false << QString();
        QTest::newRow("overlong form") << named("\"\xc0\xaf\"") << false << QString();
        QTest::newRow("encoded surrogate") << named("\"\xed\xa0\x80\"") << false << QString();
        QTest::newRow("cut sequence") << named("\"\xe2\x82\"") << false << QString();
        QTest::newRow("past U+10FFFF") << named("\"\xf4\x90\x80\x80\"") << false << QString();
        // The closing quote stands where the third hex digit is due.
        QTest::newRow("short escape") << named("\"\\u12\"") << false << QString();
        QTest::newRow("escape with a non-hex digit") << named("\"\\u12G4\"") << false << QString();
        // The string swallows the closing marks, those of the helper too, and the input ends
        // inside it.
        QTest::newRow("unterminated string") << named("\"W}]") << false << QString();
        QTest::newRow("too deep by one") << group("\"name\":\"W\",\"x\":" + nested(1023)) << false << QString();
        // At this depth a reader that called itself for every level without a limit could run out
        // of stack instead of giving an error.
        QTest::newRow("far too deep") << group("\"name\":\"W\",\"x\":" + nested(100000)) << false << QString();
        QTest::newRow("comma before the end") << group("\"name\":\"W\",") << false << QString();
        QTest::newRow("comma in a list") << group("\"name\":\"W\",\"x\":[1,]") << false << QString();
        QTest::newRow("missing colon") << group("\"name\" \"W\"") << false << QString();
        QTest::newRow("single quotes") << group("'name':\"W\"") << false << QString();
        QTest::newRow("garbage after the file") << group("\"name\":\"W\"") + "x" << false << QString();
        QTest::newRow("NUL after the file") << group("\"name\":\"W\"") + QByteArray(1, '\0') << false << QString();
        // JSON counts only space, tab, line feed and carriage return as white space.
        QTest::newRow("form feed is no space") << group("\"name\":\"W\"\f") << false << QString();
        QTest::newRow("bad literal") << group("\"name\":\"W\",\"x\":nul") << false << QString();
        QTest::newRow("two files") << group("\"name\":\"W\"") + group("\"name\":\"W\"") << false << QString();
    }

    void readsTextAsJsonDoes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        QString error;
        const auto groups = GroupsFile::decode(json, &error);
        QCOMPARE(groups.has_value(), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        // The accepted column is held against Qt as well. fromJson gives a null document for text
        // it cannot parse, so a row with a wrong expectation fails here even if decode happens to
        // agree with it.
        QCOMPARE(QJsonDocument::fromJson(json).isNull(), !accepted); // as Qt's own reader has it
        if (accepted)
            QCOMPARE(groups->first().name, name);
    }

    // Qt's reader takes raw control characters (NUL too) inside strings; JSON does not, and
    // Ostrel never writes them so. Such a file is refused like any other broken one.
    void refusesRawControlCharacters_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Takes bytes and adds the quotes itself, so a NUL in the text gets through.
        const auto named = [](const QByteArray &text) { return group("\"name\":\"" + text + "\""); };
        const QByteArray nul(1, '\0');
        const QByteArray run(40, 'x'); // past the 16-byte blocks of the fast scan
        QTest::newRow("NUL in a name") << named("a" + nul + "b");
        QTest::newRow("NUL at a name's start") << named(nul);
        QTest::newRow("U+0001") << named("a\x01");
        QTest::newRow("raw line feed") << named("a\nb");
        QTest::newRow("raw tab") << named("\t");
        QTest::newRow("U+001F after a long run") << named(run + "\x1f");
        QTest::newRow("NUL after non-ASCII text") << named("\xc3\xa9" + nul);
        // The control character stands where an escape letter is due, and the expected reason is
        // still the raw control character, not a bad escape.
        QTest::newRow("control character after a backslash") << named("a\\\x01");
        QTest::newRow("NUL in a key") << group("\"na" + nul + "me\":\"W\"");
        QTest::newRow("NUL in a URL of an app") << file(app(kChrome, ",\"urlList\":[\"https://a.example/" + nul + "\"]"));
    }

    void refusesRawControlCharacters()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!QJsonDocument::fromJson(json).isNull()); // what Qt's reader would have taken
        // Each row has exactly one byte below 0x20, so the first one found is the one the message
        // must name. For "NUL at a name's start" that is byte 64, counted from 0. The cast is
        // needed because bytes from 0x80 up are negative where char is signed and would pass as
        // control characters.
        const auto control = std::find_if(json.cbegin(), json.cend(), [](char c) { return uchar(c) < 0x20; });
        QString error;
        QVERIFY(!GroupsFile::decode(json, &error));
        QCOMPARE(error, QStringLiteral("not JSON at byte %1: a raw control character (U+0000 to U+001F) in a string; "
                                       "JSON allows them only escaped").arg(control - json.cbegin()));
        // The position in the message counts from the start of the file, whatever step the device
        // is given, so the text of the error must not differ.
        for (qint64 step : {1, 5, 1 << 20}) {
            Trickle device(json, step);
            QString streamed;
            QVERIFY(!GroupsFile::read(&device, &streamed));
            QCOMPARE(streamed, error);
        }
    }

    // Qt's reader refuses these too. The test therefore asks for some reason, but not for a
    // particular wording.
    void refusesControlCharactersOutsideStrings_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("NUL before a value") << group("\"name\":" + QByteArray(1, '\0') + "\"W\"");
        QTest::newRow("NUL before the file") << QByteArray(1, '\0') + group("\"name\":\"W\"");
        QTest::newRow("U+0001 between members") << group("\"name\":\"W\"\x01");
    }

    void refusesControlCharactersOutsideStrings()
    {
        QFETCH(QByteArray, json);
        QString error;
        QVERIFY(!GroupsFile::decode(json, &error));
        QVERIFY2(!error.isEmpty(), "refused with a reason");
        QVERIFY(QJsonDocument::fromJson(json).isNull());
    }

    void readsNumbersAsJsonDoes_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<qint64>("keyCode"); // -1: refused
        // The rows down to "trailing point" all spell 18. What counts is whether the value is
        // whole, not how it is written.
        QTest::newRow("fraction of zeros") << QByteArray("18.000") << qint64(18);
        QTest::newRow("exponent") << QByteArray("1.8E+1") << qint64(18);
        QTest::newRow("negative exponent") << QByteArray("180e-1") << qint64(18);
        // The JSON standard demands a digit on both sides of the point; the reader is expected to
        // take this row and the next all the same.
        QTest::newRow("leading point") << QByteArray(".18e2") << qint64(18);
        QTest::newRow("trailing point") << QByteArray("18.") << qint64(18);
        QTest::newRow("minus zero") << QByteArray("-0") << qint64(0);
        QTest::newRow("largest") << QByteArray("4294967295") << qint64(4294967295);
        // Doubles just below 2^32 lie about 0.00000048 apart. The excess of 0.0000001 is less than
        // half of that, so the text rounds to exactly 4294967295.
        QTest::newRow("rounds to the largest") << QByteArray("4294967295.0000001") << qint64(4294967295);
        QTest::newRow("zero with a huge exponent") << QByteArray("0e999999") << qint64(0);
        QTest::newRow("beyond a double") << QByteArray("1e400") << qint64(-1);
        // As a double this would become 0, a valid key code, although the number written is not
        // zero. The row with 0e999999 is zero however large the exponent, and is accepted.
        QTest::newRow("rounds to zero") << QByteArray("1e-400") << qint64(-1);
        QTest::newRow("many digits") << QByteArray(400, '9') << qint64(-1);
        QTest::newRow("plus sign") << QByteArray("+1") << qint64(-1);
        QTest::newRow("leading zero") << QByteArray("018") << qint64(-1);
        QTest::newRow("minus alone") << QByteArray("-") << qint64(-1);
        QTest::newRow("point alone") << QByteArray(".") << qint64(-1);
        QTest::newRow("exponent without digits") << QByteArray("1e") << qint64(-1);
        QTest::newRow("hexadecimal") << QByteArray("0x12") << qint64(-1);
        QTest::newRow("infinity") << QByteArray("Infinity") << qint64(-1);
    }

    void readsNumbersAsJsonDoes()
    {
        QFETCH(QByteArray, number);
        QFETCH(qint64, keyCode);
        const QByteArray json = group("\"name\":\"W\",\"hotkey\":{\"key\":\"1\",\"keyCode\":" + number + ",\"modifiers\":0}");
        QString error;
        const auto groups = GroupsFile::decode(json, &error);
        // No key code is negative, which leaves -1 free to mark a refused row. The column is a
        // qint64 because 4294967295 does not fit an int.
        QCOMPARE(groups.has_value(), keyCode >= 0);
        if (groups)
            QCOMPARE(qint64(groups->first().hotkey->keyCode), keyCode);
        else
            QVERIFY(!error.isEmpty());
    }

    // A file cut off at some byte must not pass for a shorter list of groups. The name mixes
    // two-byte and four-byte characters with escapes, so that cuts also fall inside a character
    // and inside an escape.
    void everyCutIsRefused()
    {
        AppGroup g;
        g.name = QStringLiteral("Ünï \"q\" \\ 😀");
        g.hotkey = Hotkey{18, 256, QStringLiteral("1")};
        AppItem a;
        a.bundleID = QString::fromLatin1(kChrome);
        a.profileLaunches = {ProfileLaunch{}};
        a.profileLaunches.first().urlList = {QStringLiteral("a.com")};
        g.apps = {a};
        const QByteArray text = GroupsFile::encode({g});
        for (qsizetype n = 0; n < text.size() - 1; ++n) { // all but the line end after ']'
            QString error;
            // The left side of || is evaluated first, so error is looked at after decode had its
            // chance to set it. It is a new string in every round, so an earlier message cannot
            // count for this one.
            if (GroupsFile::decode(text.left(n), &error) || error.isEmpty())
                QFAIL(qPrintable(QStringLiteral("the first %1 bytes were taken").arg(n)));
        }
    }

    // Read from a file in pieces, the groups are those read from the same bytes at once, and
    // so is the reason for refusing them.
    void readsFromADeviceAsFromBytes_data()
    {
        QTest::addColumn<QByteArray>("json");
        AppGroup g;
        g.name = QStringLiteral("Ünï \"q\" \\ 😀") + QChar(0xd800);
        g.hotkey = Hotkey{4294967295u, 256, QStringLiteral("1")};
        AppItem browser;
        browser.bundleID = QString::fromLatin1(kChrome);
        ProfileLaunch l;
        l.profileDir = QStringLiteral("Default");
        // The second address is longer than most of the steps the device is given below, and the
        // tab in the first has to be escaped in the file.
        l.urlList = {QStringLiteral("a.com\tb.com"), QString(300, u'x')};
        browser.profileLaunches = {l};
        g.apps = {browser, AppItem{}};
        const QByteArray text = GroupsFile::encode({g, g});
        QTest::newRow("saved file") << text;
        QTest::newRow("bytes after the end") << text + "x";
        // Takes off the closing bracket and the line end and puts a number in as a third element,
        // so two good groups come before the fault.
        QTest::newRow("wrong value late") << text.chopped(2) + ",1]\n";
        // The escape has two of its four hex digits; the closing marks added by the helper follow
        // where the others are due.
        QTest::newRow("cut in an escape") << group("\"name\":\"\\ud8");
    }

    void readsFromADeviceAsFromBytes()
    {
        QFETCH(QByteArray, json);
        QString expectedError;
        const auto expected = GroupsFile::decode(json, &expectedError);
        // Steps such as 3 and 7 move the borders of the pieces against the text, so characters,
        // escapes and numbers are divided in different places. The last step is larger than any of
        // the rows.
        for (qint64 step : {1, 2, 3, 7, 64, 1 << 20}) {
            Trickle device(json, step);
            QString error;
            const auto groups = GroupsFile::read(&device, &error);
            QCOMPARE(error, expectedError);
            QCOMPARE(groups.has_value(), expected.has_value());
            if (groups)
                QCOMPARE(*groups, *expected);
        }
    }

    void writesInPiecesAsAtOnce()
    {
        AppGroup g;
        // The letter takes two bytes in UTF-8, so the name alone comes to 200000 bytes.
        g.name = QString(100000, u'é'); // larger than one piece
        g.apps = {AppItem{}, AppItem{}};
        const QList<AppGroup> groups{g, AppGroup{}};
        QByteArray joined;
        int pieces = 0;
        // The callback returns true to go on. It copies each piece, since a QByteArrayView does
        // not own the bytes it shows.
        QVERIFY(GroupsFile::encode(groups, [&](QByteArrayView piece) {
            joined += piece;
            ++pieces;
            return true;
        }));
        QCOMPARE(joined, GroupsFile::encode(groups));
        QVERIFY(pieces > 1);
        // When the callback returns false, encode reports failure, so a write that broke off
        // cannot be mistaken for a complete one.
        QVERIFY(!GroupsFile::encode(groups, [](QByteArrayView) { return false; }));
    }

    void readsOptionalKeysAsAbsent()
    {
        // A null hotkey reads like a missing one, and the unknown key is passed over with all that
        // is nested in it. In the second group 18.0 is the whole number 18, and the mask is the
        // largest a quint32 holds.
        const auto groups = GroupsFile::decode(
            "[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"A\",\"apps\":[],\"hotkey\":null,"
            "\"unknown\":{\"anything\":[1,2]}},"
            "{\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C9\",\"name\":\"B\",\"apps\":[],"
            "\"hotkey\":{\"key\":\"1\",\"keyCode\":18.0,\"modifiers\":4294967295}}]");
        QVERIFY(groups);
        QCOMPARE(groups->size(), 2);
        QVERIFY(!groups->at(0).hotkey);
        QCOMPARE(groups->at(1).hotkey, (Hotkey{18, 4294967295u, QStringLiteral("1")}));
        QVERIFY(!GroupsFile::encode(*groups).contains("null"));
    }

    void appWithoutUidGetsFreshOne()
    {
        const AppItem a = onlyApp(file(app("x", "")));
        QVERIFY(!a.uid.isNull());
        QVERIFY(!a.urlsOnlyOnLaunch);
        // The uid made up while reading is the one written out, so the app keeps it from the next
        // load on.
        QVERIFY(GroupsFile::encode({AppGroup{{}, {}, {a}}}).contains(a.uid.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    }

    void legacyAndNormalisation_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("launches");
        QTest::addColumn<QString>("profileDir");
        QTest::addColumn<QStringList>("urls");

        // This browser gets one blank launch in place of none.
        QTest::newRow("chromium with no launches gets one empty")
            << app(kChrome, ",\"profileLaunches\":[]") << 1 << QString() << QStringList{};
        // The app is not taken for a browser, so its profile and addresses are dropped rather than
        // turned into a launch.
        QTest::newRow("no browser drops legacy keys")
            << app("xterm", ",\"profileDir\":\"P\",\"urlList\":[\"a\"]") << 0 << QString() << QStringList{};
        // The old text is split at commas, spaces and line breaks. The comma and the space after
        // it make one cut, so no empty entry appears between a.com and b.com.
        QTest::newRow("firefox legacy urlText split")
            << app("org.mozilla.firefox", ",\"profileDir\":\"work\",\"urlText\":\"a.com, b.com\\nc.com\"")
            << 1 << QStringLiteral("work") << QStringList{"a.com", "b.com", "c.com"};
        QTest::newRow("urlList beats urlText")
            << app("firefox-esr", ",\"urlList\":[\"x\"],\"urlText\":\"y z\"") << 1 << QString() << QStringList{"x"};
        // Once profileLaunches is there, none of the legacy keys counts: P does not fill in the
        // missing profile directory of the launch.
        QTest::newRow("profileLaunches beat legacy keys")
            << app(kChrome, ",\"profileDir\":\"P\",\"urlList\":[\"legacy\"],\"profileLaunches\":[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"urlList\":[\"new\"]}]")
            << 1 << QString() << QStringList{"new"};
        QTest::newRow("profileLaunches null reads legacy keys")
            << app(kChrome, ",\"profileLaunches\":null,\"profileDir\":\"P\"") << 1 << QStringLiteral("P") << QStringList{};
        // The addresses are joined in the order of the launches, while the profile directory A of
        // the first is given up. A single launch keeps its directory, as the next row shows.
        QTest::newRow("other browser joins three launches")
            << app("com.apple.Safari", ",\"profileLaunches\":["
                   "{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c1\",\"profileDir\":\"A\",\"urlList\":[\"1\"]},"
                   "{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c2\",\"urlList\":[\"2\",\"3\"]},"
                   "{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c3\",\"urlList\":[\"4\"]}]")
            << 1 << QString() << QStringList{"1", "2", "3", "4"};
        QTest::newRow("other browser keeps its single launch")
            << app("epiphany", ",\"profileLaunches\":[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c1\",\"profileDir\":\"A\",\"urlList\":[]}]")
            << 1 << QStringLiteral("A") << QStringList{};
        QTest::newRow("identifier case matters")
            << app("com.google.chrome", ",\"profileLaunches\":[]") << 0 << QString() << QStringList{};
    }

    void legacyAndNormalisation()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, launches);
        QFETCH(QString, profileDir);
        QFETCH(QStringList, urls);
        const AppItem a = onlyApp(file(json));
        QCOMPARE(a.profileLaunches.size(), launches);
        if (launches) {
            // An absent and an empty directory look the same through value_or, so the rows write
            // QString() for either.
            QCOMPARE(a.profileLaunches.first().profileDir.value_or(QString()), profileDir);
            QCOMPARE(a.profileLaunches.first().urlList, urls);
        }
        // Written back, an app carries exactly the current keys: no legacy key survives.
        const QJsonObject written = QJsonDocument::fromJson(GroupsFile::encode(*GroupsFile::decode(file(json))))
                                        .array()[0].toObject()[QLatin1String("apps")].toArray()[0].toObject();
        // QJsonObject::keys() returns the names sorted, so the expected list has to be in that
        // order too.
        QCOMPARE(written.keys(), (QStringList{"bundleID", "name", "path", "profileLaunches", "uid", "urlsOnlyOnLaunch"}));
    }

    // decode lets repeated ids through. Giving the later groups new ones is left to GroupStore, as
    // duplicateIDsGetFreshOnes in tst_groupstore.cpp checks.
    void duplicateIdsAreReadWhole()
    {
        const QByteArray g = "{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\",\"apps\":[]}";
        const auto groups = GroupsFile::decode("[" + g + "," + g + "]");
        QVERIFY(groups);
        QCOMPARE(groups->size(), 2);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(TestGroupsFile)
#include "tst_groupsfile.moc"
