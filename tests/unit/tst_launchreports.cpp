/*
 * Follows a failed launch from a fake desktop service through LaunchReports to those who show it:
 * the notice callback, the group's expanded card and the control server's replies. The fake's
 * onOpen hook plays the launcher, emitting launchRequested and then launchStarted or launchFailed,
 * either within the same call or after a delay. The service, the reports and the callbacks are
 * installed through static setters of Workspace, so they are set up afresh before each test and
 * the pointers are taken out again before their objects are deleted.
 */
#include "Fakes.h"
#include "FakeWorkspace.h"
#include "app/ControlServer.h"
#include "control/GroupActions.h"
#include "control/LaunchReports.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "panel/ExpandedGroupCard.h"
#include "style/TextLabel.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The ID must be one that the fake lists as installed; the other fields keep their defaults.
AppItem entry(const QString &id, const QString &name)
{
    AppItem a;
    a.bundleID = id;
    a.name = name;
    return a;
}

// Builds a new card on each call, so the lines show the state at that moment and not an update of
// an existing card. The labels are found by their object name, and their texts are copied out
// before the card destroys them.
QStringList cardLines(const AppGroup &group)
{
    ExpandedGroupCard card(group, nullptr, [] {}, [] {});
    QStringList lines;
    for (const TextLabel *label : card.findChildren<TextLabel *>(u"launchFailure"_s))
        lines << label->text();
    return lines;
}

} // namespace

/// A launch that fails reaches the group that asked for it: a notice naming the app and
/// why, a line on the group's card until it is opened again, and `ostrel open`'s answer.
class TestLaunchReports : public QObject
{
    Q_OBJECT
    FakeWorkspace *ws = nullptr;
    LaunchReports *reports = nullptr;
    // One "group | app | reason" string per notice, in order of arrival.
    QStringList notices;
    QStringList failing;     ///< desktop file IDs whose launch fails
    int failAfterMs = -1;    ///< -1: the failure is known at once
    AppGroup group;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        ws = new FakeWorkspace;
        ws->installed = {{u"xterm"_s, u"/apps/xterm.desktop"_s}, {u"ghost"_s, u"/apps/ghost.desktop"_s}};
        Workspace::setService(ws);
        Workspace::setBeeper([] {});
        reports = new LaunchReports(ws);
        Workspace::setLaunchReports(reports);
        // The test object lives through all tests, so these fields are reset by hand.
        notices.clear();
        failing = {u"ghost"_s};
        failAfterMs = -1;
        Workspace::setLaunchFailureReporter([this](const QString &g, const QString &app, const QString &reason) {
            notices << u"%1 | %2 | %3"_s.arg(g, app, reason);
        });
        // As the desktop's launcher does: the request, then its outcome, perhaps later.
        ws->onOpen = [this](const QString &path) {
            // Recovers the ID from the path: "/apps/ghost.desktop" gives "ghost", the same text
            // that failing and the groups use.
            const QString id = QFileInfo(path).completeBaseName();
            Q_EMIT ws->launchRequested(id);
            // Takes the ID by value, as it may run after onOpen has returned. failing is read when
            // the outcome is due, not when the launch is requested.
            const auto outcome = [this, id] {
                if (failing.contains(id))
                    Q_EMIT ws->launchFailed(id, u"the program %1-bin is not installed"_s.arg(id));
                else
                    Q_EMIT ws->launchStarted(id);
            };
            // A negative delay reports the outcome before the opening call returns. Otherwise the
            // timer has ws as its context, so an outcome still pending at cleanup is dropped along
            // with it.
            if (failAfterMs < 0)
                outcome();
            else
                QTimer::singleShot(failAfterMs, ws, outcome);
        };
        group = AppGroup{};
        group.name = u"Work"_s;
        // Ghost has to stay second: the tests below reach it as at(1), in the group as well as in
        // the JSON list.
        group.apps = {entry(u"xterm"_s, u"XTerm"_s), entry(u"ghost"_s, u"Ghost"_s)};
    }

    void cleanup()
    {
        Workspace::setLaunchFailureReporter({});
        Workspace::setLaunchReports(nullptr);
        Workspace::setService(nullptr);
        // Deleted before ws, which it was constructed with.
        delete reports;
        delete ws;
    }

    void failureReachesGroup_data()
    {
        QTest::addColumn<int>("failAfterMs");
        QTest::newRow("known at once") << -1;
        QTest::newRow("told later, as a D-Bus activation") << 300;
    }
    void failureReachesGroup()
    {
        QFETCH(int, failAfterMs);
        // The fetched local hides the member of the same name, and the member is what onOpen
        // reads.
        this->failAfterMs = failAfterMs;
        QSignalSpy changed(reports, &LaunchReports::changed);
        GroupActions::open(group);
        bool settled = false;
        // The limit of 5000 ms lies beyond the 3000 ms the test waits, so settled can turn true in
        // time through the outcomes alone and not through the limit.
        reports->whenSettled(5000, [&] { settled = true; });
        QTRY_VERIFY_WITH_TIMEOUT(settled, 3000);

        const QString reason = u"the program ghost-bin is not installed"_s;
        // A single notice for two launches: XTerm's success produces none.
        QCOMPARE(notices, QStringList{u"Work | Ghost | "_s + reason});
        QCOMPARE(reports->failures(group.id), (QList<LaunchFailure>{{u"ghost"_s, u"Ghost"_s, reason}}));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(cardLines(group), QStringList{ExpandedGroupCard::failureText({u"ghost"_s, u"Ghost"_s, reason})});
        // The check above compares failureText() with itself, so this one pins down the wording.
        QVERIFY(cardLines(group).first().startsWith(u"Ghost could not start: "_s));
    }

    // The line stays until the group is opened again, and goes when that open succeeds.
    void lineClearedAtNextOpen()
    {
        // failAfterMs is -1 here, so the outcome is known when open() returns and nothing has to
        // be waited for.
        GroupActions::open(group);
        QCOMPARE(reports->failures(group.id).size(), 1);
        failing.clear();
        QSignalSpy changed(reports, &LaunchReports::changed);
        GroupActions::open(group);
        QVERIFY(reports->failures(group.id).isEmpty());
        // Two apps were opened, yet the list changed once, when the old failure was removed.
        QCOMPARE(changed.size(), 1);
        QVERIFY(cardLines(group).isEmpty());
        QCOMPARE(notices.size(), 1);
    }

    // An app opened alone is named in the notice and kept on no group's card.
    void appOpenedAlone()
    {
        GroupActions::open(group.apps.at(1));
        // With no group behind the launch, the group name is empty and the string starts with the
        // separator.
        QCOMPARE(notices, QStringList{u" | Ghost | the program ghost-bin is not installed"_s});
        QVERIFY(reports->failures(group.id).isEmpty());
    }

    // A launch whose outcome never comes is waited for no longer than asked.
    void waitIsBounded()
    {
        Q_EMIT ws->launchRequested(u"slow"_s);
        QVERIFY(!reports->settled());
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        reports->whenSettled(200, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 3000);
        // Qt's coarse timers may fire up to 5% early, which is 10 ms of 200.
        QVERIFY(clock.elapsed() >= 190);
    }

    // `ostrel open` is answered with the failure, and `ostrel list --json` names it per app.
    void controlAnswers_data()
    {
        QTest::addColumn<QStringList>("failingIds");
        QTest::addColumn<QString>("error");
        QTest::newRow("one fails") << QStringList{u"ghost"_s}
                                   << u"could not start Ghost: the program ghost-bin is not installed"_s;
        QTest::newRow("all start") << QStringList{} << QString();
    }
    void controlAnswers()
    {
        QFETCH(QStringList, failingIds);
        QFETCH(QString, error);
        failing = failingIds;
        // With a delay the failure is not yet known when the request is dispatched, so the reply
        // has to wait for it.
        failAfterMs = 100;
        QTemporaryDir dir;
        FakeGlobalKeyService keys;
        // Hotkeys go to a fake, so the test registers none with the desktop.
        HotkeyManager::shared().setService(&keys);
        GroupStore store(dir.filePath(u"groups.json"_s), &HotkeyManager::shared());
        store.setGroups({group});
        RunningApps running(ws);
        ControlServer server;
        server.attach(&store, &running);

        std::optional<ControlServer::Reply> reply;
        server.dispatchAsync(u"Open"_s, u"Work"_s, [&](const ControlServer::Reply &r) { reply = r; });
        // Allows a second more than the server's own limit, so a reply sent when that limit runs
        // out would still be seen and compared.
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), ControlServer::kOpenSettleMs + 1000);
        QCOMPARE(reply->ok, error.isEmpty());
        QCOMPARE(reply->error, error);

        const QJsonArray apps = QJsonDocument::fromJson(server.dispatch(u"List"_s, {}).result.toUtf8())
                                    .array().first().toObject().value(u"apps"_s).toArray();
        QCOMPARE(apps.size(), 2);
        // An app that started has no "failed" key at all, rather than an empty one.
        QVERIFY(!apps.at(0).toObject().contains(u"failed"_s));
        // A missing key reads as an empty string, which is what the row where all start expects.
        QCOMPARE(apps.at(1).toObject().value(u"failed"_s).toString(),
                 failing.isEmpty() ? QString() : u"the program ghost-bin is not installed"_s);
        QCOMPARE(apps.at(1).toObject().value(u"name"_s).toString(), u"Ghost"_s);
        // The shared manager outlives this function, whereas keys is a local variable.
        HotkeyManager::shared().setService(nullptr);
    }
};

QTEST_MAIN(TestLaunchReports)
#include "tst_launchreports.moc"
