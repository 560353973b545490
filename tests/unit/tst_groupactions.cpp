/*
 * Drives GroupActions against a fake workspace that logs each request as a line of text, and
 * compares the log with the expected lines. Delayed launches go to a scheduler that only stores
 * them, so a test first checks what was requested at once and then calls runJobs for the rest,
 * with no real waiting. init installs fresh fakes in the static Workspace before each test and
 * cleanup takes the service and scheduler out again, which is why instance handles restart at 1.
 * Further tests cover finding an app's file, URL splitting, display names and the RunningApps
 * tracker.
 */
#include "FakeWorkspace.h"
#include "control/AppEntry.h"
#include "control/GroupActions.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The id doubles as the name, so reports of missing apps show the id unless a test sets another
// name. Without a path, the app can only be found by its id.
AppItem entry(const QString &id, const QString &path = {})
{
    AppItem a;
    a.bundleID = id;
    a.name = id;
    a.path = path;
    return a;
}

// Places share one output and area and differ only in the frame, which the request log prints as
// "x,y WxH".
WindowPlace placeAt(int x, int y, int w = 400, int h = 300)
{
    WindowPlace p;
    p.output = QStringLiteral("DP-1");
    p.outputArea = QRect(0, 0, 1920, 1080);
    p.frame = QRect(x, y, w, h);
    return p;
}

// An absent dir means no profile at all, while an empty string is a profile name that happens to
// be empty; the launch rows use both.
ProfileLaunch launch(std::optional<QString> dir, QStringList urls)
{
    ProfileLaunch l;
    l.profileDir = std::move(dir);
    l.urlList = std::move(urls);
    return l;
}

} // namespace

class TestGroupActions : public QObject
{
    Q_OBJECT
    FakeWorkspace *ws = nullptr;
    // Counted since init, so tests that open several things compare running totals.
    int beeps = 0;
    // Delay in milliseconds and the work to do, in the order it was scheduled.
    QList<std::pair<int, std::function<void()>>> jobs;

    /// Runs the scheduled jobs in order and returns "delay: request" lines.
    QStringList runJobs()
    {
        QStringList out;
        // The list is emptied before the loop, so a job that schedules another appends to a new
        // list and does not disturb the one being walked. Such a job would wait for the next call.
        for (auto &[ms, job] : std::exchange(jobs, {})) {
            // Whatever the log gained during this job belongs to its delay; a job that requests
            // nothing yields no line.
            const qsizetype before = ws->requests.size();
            job();
            for (qsizetype i = before; i < ws->requests.size(); ++i)
                out << QStringLiteral("%1: %2").arg(ms).arg(ws->requests[i]);
        }
        return out;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no row sees the instances
    // or requests of an earlier one.
    void init()
    {
        ws = new FakeWorkspace;
        // Maps app ids to desktop files. Expected lines starting with "/apps/" therefore show that
        // an entry was found by its id and not by its own path.
        ws->installed = {{"chromium", "/apps/chromium.desktop"}, {"firefox-esr", "/apps/firefox-esr.desktop"},
                         {"xterm", "/apps/xterm.desktop"}, {"epiphany", "/apps/epiphany.desktop"}};
        Workspace::setService(ws);
        beeps = 0;
        Workspace::setBeeper([this] { ++beeps; });
        // Captures this and appends to jobs, so nothing scheduled runs until runJobs is called.
        Workspace::setScheduler([this](int ms, std::function<void()> job) { jobs.append({ms, std::move(job)}); });
    }
    void cleanup()
    {
        Workspace::setScheduler({});
        // The service is unset before it is deleted, so Workspace is not left with a pointer to
        // freed memory.
        Workspace::setService(nullptr);
        delete ws;
        // Jobs a test never ran are dropped here and cannot leak into the next one.
        jobs.clear();
    }

    void browserLaunches_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("urlsOnlyOnLaunch");
        QTest::addColumn<QList<ProfileLaunch>>("launches");
        // "immediate" is the log right after open returns; "scheduled" holds the lines that
        // runJobs adds.
        QTest::addColumn<QStringList>("immediate");
        QTest::addColumn<QStringList>("scheduled");

        const QList<ProfileLaunch> two{launch("Default", {"a.com", "b.com"}), launch("Profile 1", {})};
        QTest::newRow("chromium not running")
            << "chromium" << false << false << two << QStringList{}
            << QStringList{"0: open /apps/chromium.desktop new=1 args=[--profile-directory=Default,https://a.com,https://b.com]",
                           "1500: open /apps/chromium.desktop new=1 args=[--profile-directory=Profile 1]"};
        // With the browser already up, its instance is unhidden first and the second launch
        // follows after 300 ms instead of 1500.
        QTest::newRow("chromium running")
            << "chromium" << true << false << two << QStringList{"unhide 1"}
            << QStringList{"0: open /apps/chromium.desktop new=1 args=[--profile-directory=Default,https://a.com,https://b.com]",
                           "300: open /apps/chromium.desktop new=1 args=[--profile-directory=Profile 1]"};
        QTest::newRow("firefox profile and url")
            << "firefox-esr" << false << false << QList<ProfileLaunch>{launch("work", {"https://x.org/a b"})}
            << QStringList{}
            << QStringList{"0: open /apps/firefox-esr.desktop new=1 args=[-P,work,https://x.org/a,https://b]"};
        QTest::newRow("no profile passes only urls")
            << "chromium" << false << false << QList<ProfileLaunch>{launch({}, {"ftp://f.net"})} << QStringList{}
            << QStringList{"0: open /apps/chromium.desktop new=1 args=[ftp://f.net]"};
        // The flag turns the launches off for a running app: no profiles, no URLs, just a plain
        // open done at once.
        QTest::newRow("urls only on launch, running: plain open")
            << "chromium" << true << true << two
            << QStringList{"unhide 1", "open /apps/chromium.desktop new=0 args=[]"} << QStringList{};
        QTest::newRow("urls only on launch, not running: launches")
            << "firefox-esr" << false << true << QList<ProfileLaunch>{launch("p", {})} << QStringList{}
            << QStringList{"0: open /apps/firefox-esr.desktop new=1 args=[-P,p]"};
        // This browser gets no profile argument, so separate launches would gain nothing: the URLs
        // of both are gathered into one request and "ignored" is not passed on.
        QTest::newRow("other browser joins urls in one request")
            << "epiphany" << false << false << QList<ProfileLaunch>{launch("ignored", {"a.com"}), launch({}, {"b.com c.com"})}
            << QStringList{"urls /apps/epiphany.desktop new=0 [https://a.com,https://b.com,https://c.com]"} << QStringList{};
        // For an app that is not a browser, both the profile and the URLs are disregarded.
        QTest::newRow("no browser opens plainly")
            << "xterm" << false << false << QList<ProfileLaunch>{launch("x", {"a.com"})}
            << QStringList{"open /apps/xterm.desktop new=0 args=[]"} << QStringList{};
        // " , " holds only separators and so no URL; with no profile either, both launches are
        // empty and the app opens as if it had none.
        QTest::newRow("empty launches open plainly")
            << "chromium" << false << false << QList<ProfileLaunch>{launch({}, {" , "}), launch({}, {})}
            << QStringList{"open /apps/chromium.desktop new=0 args=[]"} << QStringList{};
        QTest::newRow("nothing option-like reaches the arguments")
            << "chromium" << false << false << QList<ProfileLaunch>{launch({}, {"--incognito", "-x://y", "a\u0001b", "http://"})}
            << QStringList{} << QStringList{"0: open /apps/chromium.desktop new=1 args=[http://]"};
        // Profile names from the browsers' own files or a hand-edited groups file.
        QTest::newRow("firefox profile named like an option is left out")
            << "firefox-esr" << false << false
            << QList<ProfileLaunch>{launch("--evil-flag", {"a.com"}), launch("-P", {}), launch("ok", {})} << QStringList{}
            << QStringList{"0: open /apps/firefox-esr.desktop new=1 args=[https://a.com]",
                           "1500: open /apps/firefox-esr.desktop new=1 args=[-P,ok]"};
        // A name with a slash, "..", or an empty name could point outside the profile folder or at
        // no folder. Only the first of the four bad launches has a URL, so it survives without a
        // profile and the other three vanish.
        QTest::newRow("chromium profile folder must be a plain name")
            << "chromium" << false << false
            << QList<ProfileLaunch>{launch("../../x", {"a.com"}), launch("Profile/1", {}), launch("..", {}), launch("", {}),
                                    launch("Profile 2", {})}
            << QStringList{}
            << QStringList{"0: open /apps/chromium.desktop new=1 args=[https://a.com]",
                           "1500: open /apps/chromium.desktop new=1 args=[--profile-directory=Profile 2]"};
        // The URL has 14 + 130 * 1024 = 133134 characters, above the 131072 bytes Linux allows for
        // one argument with 4 KiB pages. Passing it would make the whole launch fail, so the
        // neighbours go without it.
        QTest::newRow("an over-long url is dropped alone")
            << "chromium" << false << false
            << QList<ProfileLaunch>{launch("Default", {"a.com", QStringLiteral("https://b.com/") + QString(130 * 1024, u'x'), "c.com"})}
            << QStringList{}
            << QStringList{"0: open /apps/chromium.desktop new=1 args=[--profile-directory=Default,https://a.com,https://c.com]"};
    }
    void browserLaunches()
    {
        QFETCH(QString, id);
        QFETCH(bool, running);
        QFETCH(bool, urlsOnlyOnLaunch);
        QFETCH(QList<ProfileLaunch>, launches);
        QFETCH(QStringList, immediate);
        QFETCH(QStringList, scheduled);
        if (running)
            ws->add(id);
        // The path does not exist on purpose, so the app has to be found by its id among the
        // installed ones.
        AppItem item = entry(id, QStringLiteral("/nonexistent/") + id + QStringLiteral(".desktop"));
        item.profileLaunches = launches;
        item.urlsOnlyOnLaunch = urlsOnlyOnLaunch;
        GroupActions::open(AppGroup{{}, {}, {item}});
        // Has to come before runJobs, which adds the scheduled requests to the same log.
        QCOMPARE(ws->requests, immediate);
        QCOMPARE(runJobs(), scheduled);
        QCOMPARE(beeps, 0);
    }

    void snapshotIsTakenBeforeTheFirstLaunch()
    {
        // The first entry's launch makes the app run; the second entry still counts as not running.
        ws->onOpen = [this](const QString &) { if (ws->apps.isEmpty()) ws->add(QStringLiteral("chromium")); };
        AppItem plain = entry("chromium");
        AppItem withProfile = entry("chromium");
        withProfile.profileLaunches = {launch("Default", {}), launch("Other", {})};
        withProfile.urlsOnlyOnLaunch = true;
        // A launch with neither profile nor URL, so this entry opens plainly and at once, which
        // triggers onOpen and creates instance 1.
        plain.profileLaunches = {launch({}, {})};
        GroupActions::open(AppGroup{{}, {}, {plain, withProfile}});
        // "unhide 1" shows that the second entry does see the new instance when unhiding. Whether
        // it was running is still taken from the snapshot; otherwise urlsOnlyOnLaunch would have
        // reduced it to a plain open.
        QCOMPARE(ws->requests, (QStringList{"open /apps/chromium.desktop new=0 args=[]", "unhide 1"}));
        QCOMPARE(runJobs(), (QStringList{"0: open /apps/chromium.desktop new=1 args=[--profile-directory=Default]",
                                         "1500: open /apps/chromium.desktop new=1 args=[--profile-directory=Other]"}));
    }

    void missingAppBeepsAfterUnhiding()
    {
        // Hidden and running, but neither installed nor present at its path.
        ws->add(QStringLiteral("gone"), true);
        GroupActions::open(entry("gone", QStringLiteral("/nonexistent/gone.desktop")));
        QCOMPARE(ws->requests, QStringList{"unhide 1"});
        QCOMPARE(beeps, 1);
        // Without an id there is no instance to unhide either, so the beep is all that happens.
        GroupActions::open(entry(QString(), QStringLiteral("/nonexistent/x.desktop")));
        QCOMPARE(beeps, 2);
    }

    // Opening a group whose entries were removed names those apps once, and still opens
    // the others and shows what of the removed ones runs.
    void groupNamesTheAppsThatCouldNotStart()
    {
        QList<std::pair<QString, QStringList>> reports;
        // The reporter writes to a local list by reference, so it is removed again at the end of
        // the test.
        Workspace::setMissingReporter([&](const QString &group, const QStringList &apps) { reports.append({group, apps}); });
        ws->add(QStringLiteral("gone"), true);
        AppGroup g;
        g.name = QStringLiteral("Work");
        AppItem gone = entry("gone", QStringLiteral("/nonexistent/gone.desktop"));
        // Differs from the id, to show that reports carry the name the user sees.
        gone.name = QStringLiteral("Gone App");
        g.apps = {gone, entry("xterm"), entry("vanished")};
        GroupActions::open(g);
        // The missing app is first in the group, yet its running instance is unhidden and xterm
        // after it still opens.
        QCOMPARE(ws->requests, (QStringList{"unhide 1", "open /apps/xterm.desktop new=0 args=[]"}));
        // Two apps are missing, but the group as a whole beeps and reports once.
        QCOMPARE(beeps, 1);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().first, u"Work"_s);
        QCOMPARE(reports.first().second, (QStringList{"Gone App", "vanished"}));

        // Opening a single entry reports in the same way, with a list of one.
        GroupActions::open(entry("vanished"));
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.last().second, QStringList{"vanished"});
        Workspace::setMissingReporter({});
    }

    void resolvedURLPrefersAnExistingPath()
    {
        QTemporaryDir dir;
        const QString here = dir.filePath(QStringLiteral("xterm.desktop"));
        // Opening for writing creates an empty file; its existence is all the lookup needs.
        QVERIFY(QFile(here).open(QIODevice::WriteOnly));
        QCOMPARE(AppEntry::resolvedURL(entry("xterm", here)), std::optional(here));
        // The stored path is stale, so the id decides and leads to the installed file.
        QCOMPARE(AppEntry::resolvedURL(entry("xterm", QStringLiteral("/moved/xterm.desktop"))),
                 std::optional(QStringLiteral("/apps/xterm.desktop")));
        // When both the path and the id lead nowhere there is no result, and callers have to
        // handle that.
        QCOMPARE(AppEntry::resolvedURL(entry("unknown", QStringLiteral("/moved/u.desktop"))), std::nullopt);
        QCOMPARE(AppEntry::resolvedURL(entry(QString(), QStringLiteral("/moved/u.desktop"))), std::nullopt);
    }

    void openPutsWindowsInTheirPlaces_data()
    {
        // Each string is the window count of one instance, so {"0", "2"} means two instances, the
        // first still without a window.
        QTest::addColumn<QStringList>("running");   // instances of xterm: "windows" or "starting"
        QTest::addColumn<QStringList>("expected");
        const QString open = QStringLiteral("open /apps/xterm.desktop new=0 args=[]");
        // With nothing running, the places travel with the open request itself.
        QTest::newRow("not running: placed when the launch shows")
            << QStringList{} << QStringList{open + " places=[1,1 400x300; 2,2 400x300; 3,3 400x300]"};
        // The only instance gets all three places although it has two windows, so the surplus
        // place is not lost.
        QTest::newRow("one instance with two windows: the first two places")
            << QStringList{"2"} << QStringList{"unhide 1", "place 1 [1,1 400x300; 2,2 400x300; 3,3 400x300]", open};
        // The first instance has one window and takes one place; the last takes whatever remains,
        // here two.
        QTest::newRow("two instances: each its share, the last the rest")
            << QStringList{"1", "1"}
            << QStringList{"unhide 1", "unhide 2", "place 1 [1,1 400x300]", "place 2 [2,2 400x300; 3,3 400x300]", open};
        // Instance 1 has no window and gets no place request, so instance 2 is the last that can
        // take places and receives all three.
        QTest::newRow("starting, no window yet: the rest waits for it")
            << QStringList{"0", "2"} << QStringList{"unhide 1", "unhide 2", "place 1 [1,1 400x300; 2,2 400x300; 3,3 400x300]", open};
    }

    void openPutsWindowsInTheirPlaces()
    {
        QFETCH(QStringList, running);
        QFETCH(QStringList, expected);
        for (const QString &windows : std::as_const(running)) {
            const InstanceHandle h = ws->add(QStringLiteral("xterm")).handle;
            // Put at 900,900, away from the saved places, so the two cannot be confused in the
            // log.
            for (int i = 0; i < windows.toInt(); ++i)
                ws->windows[h].append(placeAt(900, 900));
        }
        AppItem term = entry("xterm");
        term.places = {placeAt(1, 1), placeAt(2, 2), placeAt(3, 3)};
        GroupActions::open(AppGroup{{}, {}, {term, entry("epiphany")}});
        // Added for each row, since the second entry opens the same way whatever xterm does.
        expected << "open /apps/epiphany.desktop new=0 args=[]"; // no saved place: left alone
        QCOMPARE(ws->requests, expected);
    }

    void browserPlacesGoWithItsFirstLaunch()
    {
        AppItem browser = entry("chromium");
        browser.profileLaunches = {launch("Default", {}), launch("Other", {})};
        browser.places = {placeAt(5, 5)};
        GroupActions::open(browser);
        // Only the first start carries the places; repeating them would send the second profile's
        // window to the same spot.
        QCOMPARE(runJobs(), (QStringList{"0: open /apps/chromium.desktop new=1 args=[--profile-directory=Default] places=[5,5 400x300]",
                                         "1500: open /apps/chromium.desktop new=1 args=[--profile-directory=Other]"}));
    }

    void saveAndForgetLayout()
    {
        ws->add(QStringLiteral("xterm"));
        ws->add(QStringLiteral("xterm"));
        // The keys are the handles of the two instances added above.
        ws->windows[1] = {placeAt(10, 20)};
        ws->windows[2] = {placeAt(30, 40), placeAt(50, 60)};
        const WindowPlace kept = placeAt(7, 7);
        AppItem term = entry("xterm"), stopped = entry("epiphany");
        stopped.places = {kept};
        AppGroup g{{}, QStringLiteral("Desk"), {term, stopped}};

        // An empty string means success; otherwise the result is the message for the user.
        QCOMPARE(GroupActions::saveLayout(g), QString());
        // The group is changed in place, and the windows of both instances form one list, by
        // instance and then by window.
        QCOMPARE(FakeWorkspace::frames(g.apps[0].places), u"10,20 400x300; 30,40 400x300; 50,60 400x300"_s);
        QCOMPARE(g.apps[1].places, QList<WindowPlace>{kept}); // not running: what it had
        QVERIFY(GroupActions::hasLayout(g));

        // Returns whether there was a layout to forget, so the second call below gives false.
        QVERIFY(GroupActions::forgetLayout(g));
        QVERIFY(!GroupActions::hasLayout(g));
        QVERIFY(!GroupActions::forgetLayout(g));

        // Nothing to save says why, and changes nothing.
        AppGroup none{{}, QStringLiteral("Idle"), {stopped}};
        // Nothing in this group runs, so the message names the group and the places it had
        // survive.
        QVERIFY(GroupActions::saveLayout(none).contains(u"Idle"_s));
        QCOMPARE(none.apps[0].places, QList<WindowPlace>{kept});
        // From here on the service cannot tell where windows are. The group g held copies, so term
        // itself still has no places and none may appear.
        ws->placesWindows = false;
        AppGroup blind{{}, QStringLiteral("Desk"), {term}};
        QVERIFY(GroupActions::saveLayout(blind).contains(u"does not tell"_s));
        QVERIFY(!GroupActions::hasLayout(blind));
    }

    void hideAndQuitReachEveryInstance()
    {
        ws->add(QStringLiteral("xterm"));
        // The last argument makes this an accessory instance, without a regular presence; hiding
        // and quitting reach it all the same.
        ws->add(QStringLiteral("tray-app"), false, false);
        ws->add(QStringLiteral("xterm"), true);
        const AppGroup g{{}, {}, {entry("xterm"), entry("tray-app"), entry(QString())}};
        GroupActions::hide(g);
        // Requests follow the entries and, within each, its instances, hence 1, 3, 2. Instance 3
        // is hidden already and is asked again, and the entry without an id matches nothing.
        QCOMPARE(ws->requests, (QStringList{"hide 1", "hide 3", "hide 2"}));
        ws->requests.clear();
        GroupActions::quit(g.apps[1]);
        QCOMPARE(ws->requests, QStringList{"terminate 2"});
    }

    void toggleHidden_data()
    {
        QTest::addColumn<QList<bool>>("hidden");  // per running regular instance
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<int>("beeps");
        // Handles start at 2 because the accessory instance added first holds 1. One visible
        // instance is enough to hide them all.
        QTest::newRow("partly hidden: hide all") << QList<bool>{true, false} << QStringList{"hide 2", "hide 3"} << 0;
        // Everything is unhidden before the first instance is activated, so only one app takes the
        // focus.
        QTest::newRow("all hidden: show all, activate first")
            << QList<bool>{true, true} << QStringList{"unhide 2", "unhide 3", "activate 2"} << 0;
        QTest::newRow("nothing regular runs: beep") << QList<bool>{} << QStringList{} << 1;
    }
    void toggleHidden()
    {
        QFETCH(QList<bool>, hidden);
        QFETCH(QStringList, requests);
        QFETCH(int, beeps);
        ws->add(QStringLiteral("a"), false, false); // an accessory instance is never toggled
        // The first flag belongs to "a" and any further one to "b", so the toggle has to judge the
        // group and not each app.
        for (qsizetype i = 0; i < hidden.size(); ++i)
            ws->add(i == 0 ? QStringLiteral("a") : QStringLiteral("b"), hidden[i]);
        GroupActions::toggleHidden(AppGroup{{}, {}, {entry("a"), entry("b")}});
        QCOMPARE(ws->requests, requests);
        // The fetched value shadows the member of the same name, so the counter needs this.
        QCOMPARE(this->beeps, beeps);
    }

    void urls_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("two hosts in one entry") << QStringList{"a.com, b.org"} << QStringList{"https://a.com", "https://b.org"};
        QTest::newRow("scheme kept") << QStringList{"ftp://f.net/x"} << QStringList{"ftp://f.net/x"};
        // Only "://" counts as a scheme, so "mailto:" is treated like a host and gets the prefix.
        QTest::newRow("scheme without slashes gets https") << QStringList{"mailto:me@x.org"} << QStringList{"https://mailto:me@x.org"};
        QTest::newRow("separators only") << QStringList{" ,\t,\n"} << QStringList{};
        // U+2003 is an em space: splitting goes by Unicode white space and not just ASCII blanks.
        QTest::newRow("unicode space splits") << QStringList{"a.com\u2003b.com"} << QStringList{"https://a.com", "https://b.com"};
        // The unclosed bracket makes the URL invalid. It is left out and the next entry still
        // comes through.
        QTest::newRow("unparsable dropped") << QStringList{"http://[oops", "ok.net"} << QStringList{"https://ok.net"};
    }
    void urls()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, urls);
        QStringList got;
        for (const QUrl &u : launch({}, list).urls())
            got << u.toString();
        QCOMPARE(got, urls);
    }

    void profileNamesAndDisplayName()
    {
        AppItem a = entry("chromium");
        a.name = QStringLiteral("Chromium");
        QCOMPARE(a.displayName(), QStringLiteral("Chromium"));
        ProfileLaunch named = launch("Default", {});
        named.profileName = QStringLiteral("Work");
        a.profileLaunches = {named, launch("Profile 2", {}), launch({}, {"x"})};
        // The readable name is preferred, the folder name fills in for a missing one, and the
        // launch without a profile adds nothing.
        QCOMPARE(a.profileNames(), (QStringList{"Work", "Profile 2"}));
        QCOMPARE(a.displayName(), QStringLiteral("Chromium – Work, Profile 2"));
    }

    void trackerPublishesOnlyChanges()
    {
        ws->add(QStringLiteral("a"), true);
        ws->add(QStringLiteral("a"), false);
        // An instance without an id cannot be matched to an entry, so it is missing from the map
        // below.
        ws->add(QString());
        ws->add(QStringLiteral("b"), true);
        ws->add(QStringLiteral("b"), true);
        RunningApps running(ws);
        // An app counts as hidden only when all its instances are: "a" has one visible instance
        // and is false, both of "b" are hidden.
        QCOMPARE(running.hiddenByBundleID(), (QHash<QString, bool>{{"a", false}, {"b", true}}));
        QCOMPARE(running.state(entry("a")), RunningApps::State::visible);
        QCOMPARE(running.state(entry("b")), RunningApps::State::hidden);
        QCOMPARE(running.state(entry("c")), RunningApps::State::notRunning);
        // Counts entries and not distinct apps, so "a" listed twice gives 2.
        QCOMPARE(running.runningCount(AppGroup{{}, {}, {entry("a"), entry("a"), entry("c")}}), 2);

        QSignalSpy changed(&running, &RunningApps::hiddenByBundleIDChanged);
        // The notice makes the tracker look again, but the map comes out the same and no change is
        // announced.
        Q_EMIT ws->didActivateApplication({});
        QCOMPARE(changed.size(), 0);
        // Removes both instances of "b", the last ones added. The tracker learns of it only
        // through the signal below.
        ws->apps.removeLast();
        ws->apps.removeLast();
        Q_EMIT ws->didTerminateApplication({});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(running.state(entry("b")), RunningApps::State::notRunning);
    }
};

// No widgets are created here, so a core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestGroupActions)
#include "tst_groupactions.moc"
