// What the KWin backend decides without KWin: which sessions are Wayland whatever platform
// Ostrel's own windows use, which window ids may be written into a script KWin runs, and how
// requests wait for the bridge's standing question or go as scripts.
#include "platform/PlatformServices.h"
#include "platform/kwin/KWinRequestQueue.h"
#include "platform/kwin/KWinWorkspaceService.h"

#include <QTest>

class TestKWinWorkspace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waylandSession_data();
    void waylandSession();
    void windowId_data();
    void windowId();
    void requests_data();
    void requests();
};

void TestKWinWorkspace::waylandSession_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<bool>("waylandDisplay");
    QTest::addColumn<bool>("wayland");

    // Ostrel's windows on XWayland in a Plasma session: the desktop is still Wayland's.
    QTest::newRow("xcb in a wayland session") << "xcb" << "wayland" << true << true;
    QTest::newRow("native wayland") << "wayland" << "wayland" << true << true;
    QTest::newRow("type unset, WAYLAND_DISPLAY set") << "xcb" << "" << true << true;
    QTest::newRow("type in capitals") << "xcb" << "Wayland" << false << true;
    QTest::newRow("x11 session") << "xcb" << "x11" << false << false;
    // An X11 session with a nested compositor's socket around is still an X11 session.
    QTest::newRow("x11 session, stray WAYLAND_DISPLAY") << "xcb" << "x11" << true << false;
    QTest::newRow("headless") << "offscreen" << "" << false << false;
}

void TestKWinWorkspace::waylandSession()
{
    QFETCH(QString, platform);
    QFETCH(QString, sessionType);
    QFETCH(bool, waylandDisplay);
    QFETCH(bool, wayland);
    QCOMPARE(PlatformServices::isWaylandSession(platform, sessionType, waylandDisplay), wayland);
}

void TestKWinWorkspace::windowId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("KWin's form") << "{6e83eed9-5c43-4f7e-bfbf-24f4520621c5}" << true;
    QTest::newRow("without braces") << "6e83eed9-5c43-4f7e-bfbf-24f4520621c5" << true;
    QTest::newRow("upper case") << "{6E83EED9-5C43-4F7E-BFBF-24F4520621C5}" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a quote to break out of the string") << "{6e83eed9-5c43-4f7e-bfbf-24f4520621c5}\"" << false;
    QTest::newRow("script after a valid id") << "6e83eed9-5c43-4f7e-bfbf-24f4520621c5\"];workspace.activeClient=null;//" << false;
    QTest::newRow("new line") << "6e83eed9-5c43-4f7e-bfbf-24f4520621c5\n" << false;
    QTest::newRow("too short") << "{6e83eed9-5c43-4f7e-bfbf-24f4520621c}" << false;
    QTest::newRow("not hex") << "{6e83eed9-5c43-4f7e-bfbf-24f4520621cg}" << false;
}

void TestKWinWorkspace::windowId()
{
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    QCOMPARE(KWinWorkspaceService::isWindowId(id), accepted);
}

void TestKWinWorkspace::requests_data()
{
    // Each step is one pass of the event loop. Steps: "ask" (the bridge asks), "push X" (a
    // request for window X; "push X+Y": two in the same pass), "quiet" (the bridge
    // stays silent past the missed interval), "idle" (nothing happens past the renewal), "reset"
    // (KWin left), "activity" (the bridge told of a window). What the queue does: "answer X,Y"
    // to the question ("answer -": nothing, "answer sleep": the bridge is sent to sleep),
    // "script X" (the fallback). The desktop counts as quiet 400 ms after the last request or
    // window news.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("done");

    QTest::newRow("before the bridge asks: scripts")
        << QStringList{"push a", "push b"} << QStringList{"script a", "script b"};
    QTest::newRow("a waiting bridge gets each request at once")
        << QStringList{"ask", "push a", "ask", "push b"} << QStringList{"answer a", "answer b"};
    QTest::newRow("the requests of one pass go in one answer")
        << QStringList{"ask", "push a+b", "push c", "ask", "ask", "push d+e"}
        << QStringList{"answer a,b", "answer c", "answer d,e"};
    QTest::newRow("requests between an answer and the next question wait for it, in order")
        << QStringList{"ask", "push a", "push b", "push c", "ask"} << QStringList{"answer a", "answer b,c"};
    QTest::newRow("a question no request comes for is answered before KWin's timeout")
        << QStringList{"ask", "idle", "ask", "push a"} << QStringList{"answer -", "answer a"};
    QTest::newRow("a bridge that does not ask again: its requests go as scripts")
        << QStringList{"ask", "push a", "push b", "quiet", "push c"}
        << QStringList{"answer a", "script b", "script c"};
    QTest::newRow("and it is taken back when it asks again")
        << QStringList{"ask", "push a", "push b", "quiet", "ask", "push c"}
        << QStringList{"answer a", "script b", "answer c"};
    QTest::newRow("KWin gone: no answer, nothing queued, scripts again")
        << QStringList{"ask", "push a", "push b", "reset", "quiet", "idle", "push c"}
        << QStringList{"answer a", "script c"};
    QTest::newRow("no renewal while no question stands")
        << QStringList{"ask", "push a", "idle", "idle"} << QStringList{"answer a"};
    QTest::newRow("a quiet desktop: the bridge sleeps, a request goes as a script, and it is back when it asks")
        << QStringList{"ask", "idle", "ask", "idle", "push a", "ask", "push b"}
        << QStringList{"answer -", "answer sleep", "script a", "answer b"};
    QTest::newRow("window news keeps it awake")
        << QStringList{"ask", "idle", "activity", "ask", "idle", "activity", "ask", "idle"}
        << QStringList{"answer -", "answer -", "answer -"};
}

void TestKWinWorkspace::requests()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, done);
    constexpr int renewMs = 150, missedMs = 60, quietMs = 400;
    QStringList seen;
    const auto window = [](const QJsonObject &r) { return r.value(u"ids").toArray().first().toString(); };
    KWinRequestQueue queue(
        [&](const QJsonArray &requests) {
            QStringList ids;
            for (const QJsonValue &r : requests)
                ids << (r.toObject() == KWinRequestQueue::sleepRequest() ? QStringLiteral("sleep") : window(r.toObject()));
            seen << QStringLiteral("answer ") + (ids.isEmpty() ? QStringLiteral("-") : ids.join(u','));
        },
        [&](const QJsonObject &r) { seen << QStringLiteral("script ") + window(r); }, nullptr, renewMs, missedMs, quietMs);
    for (const QString &step : std::as_const(steps)) {
        if (step == u"ask")
            queue.asked();
        else if (step.startsWith(u"push "))
            for (const QString &id : step.mid(5).split(u'+'))
                queue.push(QJsonObject{{"verb", "activate"}, {"ids", QJsonArray{id}}});
        else if (step == u"quiet")
            QTest::qWait(missedMs * 3);
        else if (step == u"idle")
            QTest::qWait(renewMs * 2);
        else if (step == u"reset")
            queue.reset();
        else if (step == u"activity")
            queue.activity();
        QCoreApplication::processEvents();
    }
    QCOMPARE(seen, done);
}

QTEST_GUILESS_MAIN(TestKWinWorkspace)
#include "tst_kwinworkspace.moc"
