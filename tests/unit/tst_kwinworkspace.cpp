// What the KWin backend decides without KWin: which sessions are Wayland whatever platform
// Ostrel's own windows use, and which window ids may be written into a script KWin runs.
#include "platform/PlatformServices.h"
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

QTEST_GUILESS_MAIN(TestKWinWorkspace)
#include "tst_kwinworkspace.moc"
