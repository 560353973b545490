#include "model/GroupsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const char *kChrome = "com.google.Chrome";

QByteArray app(const QByteArray &bundleID, const QByteArray &extra)
{
    return "{\"bundleID\":\"" + bundleID + "\",\"name\":\"N\",\"path\":\"/p\"" + extra + "}";
}

QByteArray file(const QByteArray &apps, const QByteArray &groupExtra = {})
{
    return "[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"Work\",\"apps\":[" + apps + "]"
           + groupExtra + "}]";
}

AppItem onlyApp(const QByteArray &json)
{
    const auto groups = GroupsFile::decode(json);
    if (!groups || groups->size() != 1 || groups->first().apps.size() != 1)
        qFatal("fixture did not decode to one app");
    return groups->first().apps.first();
}

} // namespace

class TestGroupsFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesSortedKeysAndUpperCaseIDs()
    {
        AppGroup g;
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
        g.name = QStringLiteral("Ünïcode / \"quoted\" \\ back\ttab\nline \x01\x1f\x7f 😀");
        g.name += QChar(0xd800); // a lone surrogate, which JSON text can carry
        g.name += QStringLiteral("end");
        g.hotkey = Hotkey{0, 0x1000, QStringLiteral("A")};
        g.hideHotkey = Hotkey{4294967295u, 4294967295u, QString()};
        g.quitHotkey = Hotkey{49, 0x900, QStringLiteral("Space")};
        AppItem browser;
        browser.bundleID = QString::fromLatin1(kChrome);
        browser.urlsOnlyOnLaunch = true;
        ProfileLaunch l1;
        l1.profileDir = QStringLiteral("Default");
        l1.profileName = QString(); // present but empty is not absent
        l1.urlList = {QStringLiteral("a.com, b.com")};
        ProfileLaunch l2;
        browser.profileLaunches = {l1, l2};
        g.apps = {browser, AppItem{}};
        const auto back = GroupsFile::decode(GroupsFile::encode({g, AppGroup{}}));
        QVERIFY(back);
        QCOMPARE(back->size(), 2);
        QCOMPARE(back->first(), g);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        const QByteArray hk = ",\"hotkey\":{\"key\":\"1\",\"keyCode\":%1,\"modifiers\":256}";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << file(app("x", "")).chopped(3);
        QTest::newRow("object at top") << QByteArray("{}");
        QTest::newRow("group not an object") << QByteArray("[1]");
        QTest::newRow("group without id") << QByteArray("[{\"name\":\"W\",\"apps\":[]}]");
        QTest::newRow("group id null") << QByteArray("[{\"id\":null,\"name\":\"W\",\"apps\":[]}]");
        QTest::newRow("apps missing") << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\"}]");
        QTest::newRow("name a number") << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":1,\"apps\":[]}]");
        QTest::newRow("bad uuid") << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430cZ\",\"name\":\"W\",\"apps\":[]}]");
        QTest::newRow("braced uuid") << QByteArray("[{\"id\":\"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}\",\"name\":\"W\",\"apps\":[]}]");
        QTest::newRow("key code 2^32") << file("", QString::fromLatin1(hk).arg(QLatin1String("4294967296")).toUtf8());
        QTest::newRow("key code -1") << file("", QString::fromLatin1(hk).arg(QLatin1String("-1")).toUtf8());
        QTest::newRow("key code 1.5") << file("", QString::fromLatin1(hk).arg(QLatin1String("1.5")).toUtf8());
        QTest::newRow("key code text") << file("", QString::fromLatin1(hk).arg(QLatin1String("\"18\"")).toUtf8());
        QTest::newRow("hotkey without key") << file("", ",\"hotkey\":{\"keyCode\":18,\"modifiers\":256}");
        QTest::newRow("app without path") << file("{\"bundleID\":\"x\",\"name\":\"N\"}");
        QTest::newRow("app uid bad") << file(app("x", ",\"uid\":\"nope\""));
        QTest::newRow("urlsOnlyOnLaunch text") << file(app("x", ",\"urlsOnlyOnLaunch\":\"yes\""));
        QTest::newRow("launch without urlList") << file(app(kChrome, ",\"profileLaunches\":[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"}]"));
        QTest::newRow("launch url not text") << file(app(kChrome, ",\"profileLaunches\":[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"urlList\":[1]}]"));
        QTest::newRow("legacy urlText wrong type") << file(app(kChrome, ",\"urlText\":[]"));
    }

    void unreadableFiles()
    {
        QFETCH(QByteArray, json);
        QString error;
        QVERIFY(!GroupsFile::decode(json, &error));
        QVERIFY(!error.isEmpty());
    }

    void readsOptionalKeysAsAbsent()
    {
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
        QVERIFY(GroupsFile::encode({AppGroup{{}, {}, {a}}}).contains(a.uid.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    }

    void legacyAndNormalisation_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("launches");
        QTest::addColumn<QString>("profileDir");
        QTest::addColumn<QStringList>("urls");

        QTest::newRow("chromium with no launches gets one empty")
            << app(kChrome, ",\"profileLaunches\":[]") << 1 << QString() << QStringList{};
        QTest::newRow("no browser drops legacy keys")
            << app("xterm", ",\"profileDir\":\"P\",\"urlList\":[\"a\"]") << 0 << QString() << QStringList{};
        QTest::newRow("firefox legacy urlText split")
            << app("org.mozilla.firefox", ",\"profileDir\":\"work\",\"urlText\":\"a.com, b.com\\nc.com\"")
            << 1 << QStringLiteral("work") << QStringList{"a.com", "b.com", "c.com"};
        QTest::newRow("urlList beats urlText")
            << app("firefox-esr", ",\"urlList\":[\"x\"],\"urlText\":\"y z\"") << 1 << QString() << QStringList{"x"};
        QTest::newRow("profileLaunches beat legacy keys")
            << app(kChrome, ",\"profileDir\":\"P\",\"urlList\":[\"legacy\"],\"profileLaunches\":[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"urlList\":[\"new\"]}]")
            << 1 << QString() << QStringList{"new"};
        QTest::newRow("profileLaunches null reads legacy keys")
            << app(kChrome, ",\"profileLaunches\":null,\"profileDir\":\"P\"") << 1 << QStringLiteral("P") << QStringList{};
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
            QCOMPARE(a.profileLaunches.first().profileDir.value_or(QString()), profileDir);
            QCOMPARE(a.profileLaunches.first().urlList, urls);
        }
        // Written back, an app carries exactly the current keys: no legacy key survives.
        const QJsonObject written = QJsonDocument::fromJson(GroupsFile::encode(*GroupsFile::decode(file(json))))
                                        .array()[0].toObject()[QLatin1String("apps")].toArray()[0].toObject();
        QCOMPARE(written.keys(), (QStringList{"bundleID", "name", "path", "profileLaunches", "uid", "urlsOnlyOnLaunch"}));
    }

    void duplicateIdsAreReadWhole()
    {
        const QByteArray g = "{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\",\"apps\":[]}";
        const auto groups = GroupsFile::decode("[" + g + "," + g + "]");
        QVERIFY(groups);
        QCOMPARE(groups->size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestGroupsFile)
#include "tst_groupsfile.moc"
