/*
 * Follows a group's saved window places through the program: control server commands take them
 * from a fake workspace into the group store, the store writes them as JSON, and they are read
 * back, fitted to the outputs present and merged when two sides changed the same group. Places
 * come from one helper and are compared as whole values. The command test lends stack objects to
 * the shared hotkey manager and workspace and must take them back at its end.
 */
#include "FakeWorkspace.h"
#include "Fakes.h"
#include "app/ControlServer.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupMerge.h"
#include "model/GroupStore.h"
#include "model/GroupsFile.h"
#include "platform/linux/PlaceMapping.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Output = PlaceMapping::Output;

// The frame counts from the top left corner of the area, not of the whole desktop: {5, 6} on an
// area that starts at x 1920 is x 1925 on screen. Without a desktop argument the string stays
// empty, and the file then has no such key.
WindowPlace at(const QString &output, QRect area, QRect frame, QString desktop = {})
{
    WindowPlace p;
    p.output = output;
    p.outputArea = area;
    p.frame = frame;
    p.desktop = std::move(desktop);
    return p;
}

// Gives one group with two apps, the first with two places and the second with none, so a test
// sees both what is written and what is left out. The second app's uid is new on each call: groups
// from two calls need their ids aligned before they can be compared.
AppGroup groupWithPlaces()
{
    AppGroup g;
    g.name = QStringLiteral("Desk");
    AppItem term;
    term.bundleID = QStringLiteral("xterm");
    term.name = QStringLiteral("XTerm");
    term.path = QStringLiteral("/usr/share/applications/xterm.desktop");
    WindowPlace left = at(QStringLiteral("DP-1"), {0, 32, 1920, 1048}, {-20, 10, 800, 600}, QStringLiteral("2"));
    WindowPlace full = at(QStringLiteral("HDMI-A-1"), {1920, 0, 1280, 1024}, {0, 0, 1280, 1024});
    full.maximized = true;
    full.fullscreen = true;
    term.places = {left, full};
    AppItem plain = term;
    // The copy took the first app's uid along; without a new one two apps of the group would share
    // it.
    plain.uid = QUuid::createUuid();
    plain.places.clear();
    g.apps = {term, plain};
    return g;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a WindowPlace inside a QVariant. It stands outside the
// anonymous namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(WindowPlace)

class TestLayouts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The command line's save-layout and forget-layout, and what list --json shows.
    void commandsSaveForgetAndList()
    {
        QTemporaryDir dir;
        FakeGlobalKeyService keys;
        HotkeyManager::shared().setService(&keys);
        FakeWorkspace ws;
        ws.installed = {{QStringLiteral("xterm"), QStringLiteral("/usr/share/applications/xterm.desktop")}};
        Workspace::setService(&ws);
        GroupStore store(dir.filePath(QStringLiteral("groups.json")), &HotkeyManager::shared());
        AppGroup desk = groupWithPlaces();
        // Starts without places, so the ones found later can have come only from SaveLayout.
        for (AppItem &a : desk.apps)
            a.places.clear();
        store.setGroups({desk});
        RunningApps running(&ws);
        ControlServer server;
        server.attach(&store, &running);

        ControlServer::Reply reply = server.dispatch(QStringLiteral("SaveLayout"), QStringLiteral("Desk"));
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, QStringLiteral("None of the apps of Desk is running."));
        QVERIFY(!server.dispatch(QStringLiteral("SaveLayout"), QStringLiteral("Nowhere")).ok);

        const InstanceHandle h = ws.add(QStringLiteral("xterm")).handle;
        const WindowPlace place = at(QStringLiteral("DP-1"), {0, 32, 1920, 1048}, {-20, 10, 800, 600}, QStringLiteral("2"));
        // The fake keeps windows by app instance, so the place is filed under the handle just
        // made. Its x of -20 must be saved as it is, not clamped.
        ws.windows[h] = {place};
        reply = server.dispatch(QStringLiteral("SaveLayout"), QStringLiteral("1"));
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(store.groups().first().apps.first().places, QList<WindowPlace>{place});
        // And the store writes them: read back from the file, they are there.
        const auto onDisk = [&] {
            // A file that cannot be opened or decoded yet counts as having no places, so the
            // polling below may begin before the store has written.
            QFile f(dir.filePath(QStringLiteral("groups.json")));
            const auto groups = f.open(QIODevice::ReadOnly) ? GroupsFile::decode(f.readAll()) : std::nullopt;
            return groups && !groups->isEmpty() ? groups->first().apps.first().places : QList<WindowPlace>();
        };
        QTRY_COMPARE(onDisk(), QList<WindowPlace>{place});

        const QJsonObject listed = QJsonDocument::fromJson(server.dispatch(QStringLiteral("List"), {}).result.toUtf8())
                                       .array().first().toObject().value(u"apps").toArray().first().toObject();
        const QJsonObject shown = listed.value(u"places").toArray().first().toObject();
        QCOMPARE(shown.value(u"output").toString(), QStringLiteral("DP-1"));
        QCOMPARE(shown.value(u"desktop").toString(), QStringLiteral("2"));
        QCOMPARE(shown.value(u"frame").toObject().value(u"x").toInt(), -20);
        QCOMPARE(shown.value(u"outputArea").toObject().value(u"height").toInt(), 1048);
        // The default of true matters: a reply without the key would read as true and fail, so the
        // key has to be there and be false.
        QCOMPARE(shown.value(u"maximized").toBool(true), false);

        QVERIFY(server.dispatch(QStringLiteral("ForgetLayout"), QStringLiteral("Desk")).ok);
        QVERIFY(store.groups().first().apps.first().places.isEmpty());
        QTRY_VERIFY(onDisk().isEmpty());
        QVERIFY(!server.dispatch(QStringLiteral("List"), {}).result.contains(QStringLiteral("places")));
        QVERIFY(server.dispatch(QStringLiteral("ForgetLayout"), QStringLiteral("Desk")).ok); // nothing left: still fine
        // Both services live on this function's stack while the objects pointing to them outlive
        // it; left set, they would dangle in later tests.
        Workspace::setService(nullptr);
        HotkeyManager::shared().setService(nullptr);
    }

    void mapsSavedPlacesToTheOutputsThereAre_data()
    {
        QTest::addColumn<WindowPlace>("saved");
        QTest::addColumn<QString>("inUse");
        QTest::addColumn<WindowPlace>("expected");

        QTest::newRow("own output, same area") << at("DP-1", {0, 30, 1920, 1050}, {100, 50, 800, 600}) << QString()
                                               << at("DP-1", {0, 30, 1920, 1050}, {100, 50, 800, 600});
        // The output is found by name, then the frame is pulled in: 1500 + 600 would pass 1920, so
        // x becomes 1920 - 600 = 1320, and y becomes 1050 - 400 = 650.
        QTest::newRow("own output whose work area shrank: frame kept relative, pulled in")
            << at("DP-1", {0, 0, 1920, 1080}, {1500, 700, 600, 400}) << QString()
            << at("DP-1", {0, 30, 1920, 1050}, {1320, 650, 600, 400});
        QTest::newRow("own output, frame larger than the area") << at("eDP-1", {1920, 0, 1280, 800}, {-50, -10, 2000, 900})
                                                                << QString() << at("eDP-1", {1920, 0, 1280, 800}, {0, 0, 1280, 800});
        // The new area is half the old one in both directions, so everything is halved: x 1280 to
        // 640, y 400 to 200, 1280 by 800 to 640 by 400. The desktop is carried over.
        QTest::newRow("gone, to the pointer's smaller output: same spot, scaled down")
            << at("HDMI-A-1", {0, 0, 2560, 1600}, {1280, 400, 1280, 800}, "3") << QStringLiteral("eDP-1")
            << at("eDP-1", {1920, 0, 1280, 800}, {640, 200, 640, 400}, "3");
        // Twice the area moves x from 480 to 960, the middle in both, but the size stays: windows
        // shrink to fit a smaller output and do not grow for a larger one.
        QTest::newRow("gone, to a larger output: same spot, size kept")
            << at("HDMI-A-1", {0, 0, 960, 525}, {480, 0, 400, 300}) << QStringLiteral("DP-1")
            << at("DP-1", {0, 30, 1920, 1050}, {960, 0, 400, 300});
        QTest::newRow("gone, no output in use: the first") << at("VGA-1", {0, 0, 1920, 1050}, {10, 20, 300, 200}) << QString()
                                                          << at("DP-1", {0, 30, 1920, 1050}, {10, 20, 300, 200});
        QTest::newRow("gone, in use unknown: the first") << at("VGA-1", {0, 0, 1920, 1050}, {10, 20, 300, 200})
                                                        << QStringLiteral("nope") << at("DP-1", {0, 30, 1920, 1050}, {10, 20, 300, 200});
        QTest::newRow("gone, off the edge of its old output: never off-screen")
            << at("VGA-1", {0, 0, 1280, 800}, {1200, 780, 400, 300}) << QStringLiteral("eDP-1")
            << at("eDP-1", {1920, 0, 1280, 800}, {880, 500, 400, 300});
        // With no output in use the fallback would be the first, DP-1; getting eDP-1 shows that an
        // equal area is looked for before that.
        QTest::newRow("unnamed output matched by its area") << at("", {1920, 0, 1280, 800}, {5, 6, 100, 100}) << QString()
                                                           << at("eDP-1", {1920, 0, 1280, 800}, {5, 6, 100, 100});
        // An empty saved area gives no ratio to scale by, so the frame is only clamped: 1280 - 500
        // = 780 and 800 - 500 = 300.
        QTest::newRow("gone, saved area unknown: the frame as it was, clamped")
            << at("VGA-1", {}, {1500, 900, 500, 500}) << QStringLiteral("eDP-1") << at("eDP-1", {1920, 0, 1280, 800}, {780, 300, 500, 500});
    }

    void mapsSavedPlacesToTheOutputsThereAre()
    {
        QFETCH(WindowPlace, saved);
        QFETCH(QString, inUse);
        QFETCH(WindowPlace, expected);
        const QList<Output> outputs{{QStringLiteral("DP-1"), {0, 30, 1920, 1050}}, {QStringLiteral("eDP-1"), {1920, 0, 1280, 800}}};
        saved.maximized = expected.maximized = true; // states go along untouched
        const WindowPlace got = PlaceMapping::map(saved, outputs, inUse);
        QCOMPARE(got.output, expected.output);
        QCOMPARE(got.outputArea, expected.outputArea);
        QCOMPARE(got.frame, expected.frame);
        QCOMPARE(got, expected);
        // The frame is relative, so the area is moved to 0, 0 before asking whether it holds the
        // frame. Each row must pass this, whatever was saved.
        QVERIFY(QRect(QPoint(), got.outputArea.size()).contains(got.frame));
    }

    void mapsNothingWithoutOutputs()
    {
        const WindowPlace saved = at("DP-1", {0, 0, 800, 600}, {-100, 0, 50, 50});
        // With nothing to map to, the place comes back as it was, even its x of -100, which an
        // output would have clamped.
        QCOMPARE(PlaceMapping::map(saved, {}), saved);
    }

    void storesPlacesAsOptionalEntries()
    {
        const AppGroup g = groupWithPlaces();
        const QByteArray text = GroupsFile::encode({g});
        const auto back = GroupsFile::decode(text);
        QVERIFY(back);
        QCOMPARE(back->first(), g);

        // Written only for an app that has them, between "path" and "profileLaunches", each
        // object's keys sorted and a desktop left out when there is none.
        QCOMPARE(text.count("\"places\""), 1);
        const qsizetype places = text.indexOf("\"places\"");
        // Both searches run backwards from the places key, so they find the path and the name of
        // the same app, and path must be the nearer one.
        QVERIFY(text.lastIndexOf("\"path\"", places) > text.lastIndexOf("\"name\"", places));
        QVERIFY(places < text.indexOf("\"profileLaunches\""));
        // Cuts out the first place alone, up to the brace that closes its outputArea, the key that
        // sorts last. Without the cut the second place could supply a key the first one lacks.
        const QByteArray first = text.mid(places, text.indexOf("}\n", text.indexOf("\"outputArea\"", places)) - places);
        for (const char *k : {"desktop", "frame", "fullscreen", "maximized", "output", "outputArea"})
            QVERIFY2(first.contains(QByteArray("\"" + QByteArray(k) + "\":")), k);
        QVERIFY(first.indexOf("\"desktop\"") < first.indexOf("\"frame\""));
        QVERIFY(first.indexOf("\"maximized\"") < first.indexOf("\"output\""));
        QVERIFY(first.contains("\"x\": -20"));
        QCOMPARE(text.count("\"desktop\""), 1);
        QVERIFY(!text.contains("null"));
    }

    void olderFilesReadWithoutPlaces_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const char *name : {"groups-0.json", "groups-2.json", "groups-3.json", "groups-5.json", "groups-12.json"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void olderFilesReadWithoutPlaces()
    {
        QFETCH(QString, fixture);
        // OSTREL_FIXTURES must name the folder with the fixture files; unset, the path begins at
        // the root folder and opening fails.
        QFile f(qEnvironmentVariable("OSTREL_FIXTURES") + u'/' + fixture);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        const auto groups = GroupsFile::decode(text);
        QVERIFY(groups);
        for (const AppGroup &g : *groups)
            for (const AppItem &a : g.apps)
                QVERIFY(a.places.isEmpty());
        // And what is written back for them has no places either.
        QVERIFY(!GroupsFile::encode(*groups).contains("\"places\""));
    }

    void placesThatDoNotReadAreLeftOut_data()
    {
        QTest::addColumn<QByteArray>("places");
        QTest::addColumn<int>("count");
        // A frame and an output are enough for a place; the row with unknown keys shows that even
        // the output may be absent.
        const QByteArray good = R"({"frame":{"x":1,"y":2,"width":3,"height":4},"output":"DP-1"})";
        QTest::newRow("good") << "[" + good + "]" << 1;
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("an object, not a list") << good << 0;
        QTest::newRow("a later version's keys") << QByteArray(R"([{"frame":{"x":1,"y":2,"width":3,"height":4,"scale":2},"tiles":[1]}])") << 1;
        QTest::newRow("no frame") << QByteArray(R"([{"output":"DP-1"}])") << 0;
        QTest::newRow("a frame without height") << QByteArray(R"([{"frame":{"x":1,"y":2,"width":3}}])") << 0;
        QTest::newRow("a fractional coordinate") << QByteArray(R"([{"frame":{"x":1.5,"y":2,"width":3,"height":4}}])") << 0;
        QTest::newRow("a negative width") << QByteArray(R"([{"frame":{"x":1,"y":2,"width":-3,"height":4}}])") << 0;
        QTest::newRow("a number for the output") << QByteArray(R"([{"frame":{"x":1,"y":2,"width":3,"height":4},"output":7}])") << 0;
        // One entry that does not read drops the whole list: the good place beside it goes too, so
        // the count is 0 and not 1.
        QTest::newRow("one bad of two") << "[" + good + ",5]" << 0;
    }

    void placesThatDoNotReadAreLeftOut()
    {
        QFETCH(QByteArray, places);
        QFETCH(int, count);
        const QByteArray text = R"([{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","name":"W","apps":[{"bundleID":"b","name":"N","path":"/p","places":)"
                                + places + R"(,"urlsOnlyOnLaunch":true}]}])";
        const auto groups = GroupsFile::decode(text);
        QVERIFY(groups); // a layout never makes the file unreadable
        const AppItem &app = groups->first().apps.first();
        QCOMPARE(app.places.size(), count);
        QVERIFY(app.urlsOnlyOnLaunch); // what follows is still read
        // Takes away the last three characters, ]}], which leaves the list of apps, the group and
        // the outer list open.
        QVERIFY(!GroupsFile::decode(text.chopped(3))); // while bad JSON still is bad
    }

    void readerThatKnowsNoPlacesReadsTheRest()
    {
        // A version without layouts reads "places" as a key it does not know: over it, and on.
        QByteArray text = GroupsFile::encode({groupWithPlaces()});
        text.replace("\"places\"", "\"someFutureKey\"");
        const auto groups = GroupsFile::decode(text);
        QVERIFY(groups);
        AppGroup expected = groupWithPlaces();
        expected.id = groups->first().id;
        expected.apps[0].uid = groups->first().apps[0].uid;
        expected.apps[1].uid = groups->first().apps[1].uid;
        QCOMPARE(groups->first().apps[0].places.size(), 0);
        QCOMPARE(groups->first().apps[1], expected.apps[1]);
    }

    void mergeKeepsASavedLayout_data()
    {
        QTest::addColumn<bool>("theirsRenamed");
        QTest::addColumn<bool>("theirsForgot");
        QTest::newRow("they renamed the group") << true << false;
        QTest::newRow("they changed nothing") << false << false;
        QTest::newRow("they forgot the layout as well as renaming") << true << true;
    }

    void mergeKeepsASavedLayout()
    {
        QFETCH(bool, theirsRenamed);
        QFETCH(bool, theirsForgot);
        AppGroup base = groupWithPlaces();
        // The base has one place and ours has two, so our side did change the layout. Theirs
        // starts as a copy of the base and differs by what the row asks for.
        base.apps[0].places.resize(1);
        const AppGroup other{.name = QStringLiteral("Other")};
        AppGroup ours = groupWithPlaces(); // we saved a new layout
        ours.id = base.id;
        ours.apps[0].uid = base.apps[0].uid;
        ours.apps[1].uid = base.apps[1].uid;
        AppGroup theirs = base;
        if (theirsRenamed)
            theirs.name = QStringLiteral("Desk 2");
        if (theirsForgot)
            theirs.apps[0].places.clear();

        const QList<AppGroup> merged = GroupMerge::merge({base, other}, {ours, other}, {theirs, other});
        QCOMPARE(merged.size(), 2);
        // Changes to different parts of one group are both kept: their name and our two places.
        // When both sides changed the places, their clearing wins and our change counts as
        // overruled.
        QCOMPARE(merged[0].name, theirs.name);
        QCOMPARE(merged[0].apps[0].places, theirsForgot ? QList<WindowPlace>{} : ours.apps[0].places);
        // Our layout is reported lost only when their change to it won.
        QCOMPARE(GroupMerge::overruled({base, other}, {ours, other}, {theirs, other}).size(), theirsForgot ? 1 : 0);
    }
};

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
