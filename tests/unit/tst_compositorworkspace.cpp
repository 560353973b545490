// What every backend shares (the compositors' and X11's): reported windows become instances,
// and hide, show, activate and quit turn into requests for the right windows.
#include "platform/linux/CompositorWorkspaceService.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

using Request = CompositorWorkspaceService::Request;

// Stands in for a compositor: it records what the service asks for and does nothing about it. A
// test puts windows in, lets the rebuild run with settle(), calls the service and reads the
// records. As no request changes a window, a test that needs the compositor's reaction has to play
// it, for instance with removeWindow() after a close.
class FakeCompositor : public CompositorWorkspaceService
{
public:
    explicit FakeCompositor(EntryLookup lookup) : CompositorWorkspaceService(std::move(lookup)) {}

    // One call of send(). Windows asked for together share one entry, so the number of entries is
    // the number of requests and not of windows.
    struct Sent
    {
        Request request;
        QStringList ids;
    };
    // In the order of the calls and never cleared, so the tests compare running totals.
    QList<Sent> sent;
    struct Placed
    {
        QString id;
        WindowPlace place;
        qsizetype sentBefore = 0; ///< how many other requests went before it
    };
    QList<Placed> placed;
    // False plays a backend that cannot place windows.
    bool places = true;

    using CompositorWorkspaceService::putWindow;
    using CompositorWorkspaceService::setOutputs;
    using CompositorWorkspaceService::removeWindow;
    using CompositorWorkspaceService::setActiveWindow;
    using CompositorWorkspaceService::clearWindows;
    using CompositorWorkspaceService::launches;
    using CompositorWorkspaceService::hasWindows;

    QStringList stacking; ///< bottom to top; empty where the backend does not tell

protected:
    void send(Request request, const QStringList &ids) override { sent.append({request, ids}); }
    QStringList stackingOrder() const override { return stacking; }
    // The length of the other list at this moment ties the two records together: 0 means that the
    // place was sent before any other request.
    void sendPlace(const QString &id, const WindowPlace &place) override { placed.append({id, place, sent.size()}); }
    bool placesWindows() const override { return places; }
};

// The frame counts from the corner of its output, not of the whole desktop: a window at 0,0 on an
// output that begins at x = 1920 sits in that output's corner.
WindowPlace placeOn(const QString &output, QRect area, QRect frame)
{
    WindowPlace p;
    p.output = output;
    p.outputArea = area;
    p.frame = frame;
    return p;
}

// A closed world of two apps, Editor and Chat, so that the matching does not depend on what is
// installed. Whatever else is asked for gives nullopt, which stands for an app without an entry.
EntryLookup entries()
{
    EntryLookup lookup;
    lookup.byId = [](const QString &id) -> std::optional<DesktopApp> {
        if (id != QLatin1String("org.example.Editor") && id != QLatin1String("org.example.Chat"))
            return std::nullopt;
        DesktopApp app;
        app.id = id;
        // The part after the last dot: "org.example.Editor" gives "Editor".
        app.name = id.section(QLatin1Char('.'), -1);
        // Has to give the same paths as kEditorEntry and kChatEntry, which the tests open.
        app.path = QLatin1String("/usr/share/applications/") + id + QLatin1String(".desktop");
        return app;
    };
    // Knows the bare ids alone. An app id ending in ".desktop" is not found here, so the service
    // has to take the ending off itself.
    lookup.idForAppId = [](const QString &appId) -> std::optional<QString> {
        if (appId == QLatin1String("org.example.Editor") || appId == QLatin1String("org.example.Chat"))
            return appId;
        return std::nullopt;
    };
    // The chat app is an Electron app whose app id is not its entry's name.
    lookup.idForWMClass = [](const QString &instance, const QString &) -> std::optional<QString> {
        if (instance.compare(QLatin1String("chat-electron"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("org.example.Chat");
        return std::nullopt;
    };
    // Gives each app a second name that idForAppId does not know. Unlike the WM_CLASS lookup
    // above, it compares case as well.
    lookup.idForStartupWMClass = [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("chat-electron"))
            return QStringLiteral("org.example.Chat");
        if (name == QLatin1String("editor-main"))
            return QStringLiteral("org.example.Editor");
        return std::nullopt;
    };
    return lookup;
}

// Fields not set here keep their defaults, so the window has no process and no parent. Tests that
// need those, or a window that cannot be minimized, change the returned copy before they hand it
// to putWindow().
CompositorWorkspaceService::Window window(const QString &id, const QString &appId, bool minimized = false)
{
    CompositorWorkspaceService::Window w;
    w.id = id;
    w.appId = appId;
    w.caption = id;
    w.minimized = minimized;
    return w;
}

// Gives the instance only if there is exactly one. Two are as good as none, so a check that this
// has a value also proves that the app's windows were not split over several instances. Callers
// that use the result without a check count on that one instance.
std::optional<RunningApplication> app(const WorkspaceService &service, const QString &desktopId)
{
    const QList<RunningApplication> apps = service.runningApplications(desktopId);
    return apps.size() == 1 ? std::optional(apps.first()) : std::nullopt;
}

// Window changes are not worked in at once: the service queues a rebuild, and the lists and
// signals follow from it. This handles what is pending and does not wait for timers or processes,
// so tests that depend on those poll with QTRY macros.
void settle()
{
    QCoreApplication::processEvents(); // the queued rebuild
}

const QString kEditorEntry = QStringLiteral("/usr/share/applications/org.example.Editor.desktop");
const QString kChatEntry = QStringLiteral("/usr/share/applications/org.example.Chat.desktop");

// The recorded processes that still run.
QList<qint64> livingLaunches(const QList<InstanceBuilder::Launched> &launches)
{
    // Pid and start time are checked together, because the system gives a pid out again after its
    // process has ended.
    QList<qint64> out;
    const ProcessTable table;
    for (const InstanceBuilder::Launched &l : launches)
        if (table.isAlive(l.pid, l.startTime))
            out.append(l.pid);
    return out;
}

// The app a launch script leaves running, once it is the only recorded process that runs;
// 0 before.
qint64 settledApp(const QList<InstanceBuilder::Launched> &launches)
{
    const QList<qint64> living = livingLaunches(launches);
    // Several living processes mean that the script or a helper still runs. None means that the
    // app has not been found yet, or is gone.
    if (living.size() != 1)
        return 0;
    const QByteArray cmdline = ProcessTable::readFile(QStringLiteral("/proc/%1/cmdline").arg(living.first()));
    // The kernel ends each argument with a zero byte: 5 + 1 + 2 + 1 = 9 bytes. The length is given
    // because the text would otherwise stop at the first zero, and the literal is split because
    // "\030" would be read as one octal character. Until exec is done the file shows another
    // command line, and the result stays 0.
    return cmdline == QByteArray("sleep\0" "30\0", 9) ? living.first() : 0;
}

} // namespace

// Each test makes its own service, so windows and records do not carry over. The environment does:
// XDG_DATA_DIRS, once set by a test, stays set for those that run after it. Several tests start
// real processes such as sh and sleep, and need /proc.
class TestCompositorWorkspace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowsBecomeInstances();
    void appIdMatchesStartupWMClass();
    void appIdClaimsAWindowOfAnotherLaunch_data();
    void appIdClaimsAWindowOfAnotherLaunch();
    void hiddenOnlyWhenEveryHideableWindowIs();
    void hideAndShowAskForTheRightWindows();
    void activateBringsTheLastUsedWindow();
    void x11WindowsAreKnownByWmClass_data();
    void x11WindowsAreKnownByWmClass();
    void activateBringsTheTopmostWindow_data();
    void activateBringsTheTopmostWindow();
    void quitClosesMainWindowsNotDialogs();
    void appAskedToQuitRunsUntilItsProcessEnds();
    void handlesSurviveChanges();
    void launchedToTheFrontIsActivated_data();
    void launchedToTheFrontIsActivated();
    void windowlessAppOutlivesOtherLaunches();
    void placesOfMainWindowsInOrder();
    void launchedAppIsPlacedWhenItsWindowShows();
    void newInstanceBesideARunningOneGetsWhatWasAsked();
    void launchRecordEndsWithItsProcess_data();
    void launchRecordEndsWithItsProcess();
    void whatAnAppWithWindowsLeavesIsNotIt();
};

void TestCompositorWorkspace::windowsBecomeInstances()
{
    FakeCompositor service(entries());
    // The spies have to be there before the rebuild, which sends the signals.
    QSignalSpy launched(&service, &WorkspaceService::didLaunchApplication);
    QSignalSpy terminated(&service, &WorkspaceService::didTerminateApplication);
    // Electron apps put ".desktop" on their app id.
    service.putWindow(window(QStringLiteral("1"), QStringLiteral("org.example.Editor.desktop")));
    service.putWindow(window(QStringLiteral("2"), QStringLiteral("org.example.Editor")));
    service.putWindow(window(QStringLiteral("3"), QStringLiteral("org.example.Chat")));
    settle();

    const auto editor = app(service, QStringLiteral("org.example.Editor"));
    QVERIFY(editor);
    QCOMPARE(editor->localizedName, QStringLiteral("Editor"));
    QCOMPARE(editor->bundlePath, QStringLiteral("/usr/share/applications/org.example.Editor.desktop"));
    QVERIFY(editor->regular);
    QVERIFY(app(service, QStringLiteral("org.example.Chat")));
    // Three windows but two apps: windows 1 and 2 are one Editor instance, and the signal comes
    // once per instance.
    QCOMPARE(launched.size(), 2);

    // The Chat window has no process, so with its last window the instance ends at once. An app
    // with a known process lives on, as appAskedToQuitRunsUntilItsProcessEnds() shows.
    service.removeWindow(QStringLiteral("3"));
    settle();
    QVERIFY(service.runningApplications(QStringLiteral("org.example.Chat")).isEmpty());
    QCOMPARE(terminated.size(), 1);

    // The compositor left: nothing of it runs for Ostrel any more.
    service.clearWindows();
    settle();
    QVERIFY(service.runningApplications().isEmpty());
}

void TestCompositorWorkspace::appIdMatchesStartupWMClass()
{
    FakeCompositor service(entries());
    service.putWindow(window(QStringLiteral("1"), QStringLiteral("chat-electron")));
    service.putWindow(window(QStringLiteral("2"), QStringLiteral("Chat-Electron")));
    // Matches no entry, and must not be counted to either app.
    service.putWindow(window(QStringLiteral("3"), QStringLiteral("unknown-thing")));
    settle();
    const QList<RunningApplication> chats = service.runningApplications(QStringLiteral("org.example.Chat"));
    QCOMPARE(chats.size(), 1);
    QVERIFY(service.runningApplications(QStringLiteral("org.example.Editor")).isEmpty());
}

// In both rows the middle window is the odd one out: its app id names the other entry, while all
// three windows come from the same process.
void TestCompositorWorkspace::appIdClaimsAWindowOfAnotherLaunch_data()
{
    QTest::addColumn<QString>("launchedAs");
    QTest::addColumn<QStringList>("appIds"); // of the launched process's windows, in order
    QTest::addColumn<QString>("other");      // the entry the other-looking window is
    // A browser runs its web apps in its own process, and the other way round; the web app's
    // window has an app id of its own, which its entry names as StartupWMClass.
    QTest::newRow("web app in the browser's process") << "org.example.Editor" << QStringList{"editor-main", "chat-electron", "editor-main"}
                                                      << "org.example.Chat";
    // The same with the roles swapped, so neither entry can win by being the first.
    QTest::newRow("browser in the web app's process") << "org.example.Chat" << QStringList{"chat-electron", "editor-main", "chat-electron"}
                                                      << "org.example.Editor";
}

// Two things speak about the middle window: its process was launched as one app, its app id names
// another. The app id has to win, and hide and quit must then keep to the windows of the instance
// they were asked for.
void TestCompositorWorkspace::appIdClaimsAWindowOfAnotherLaunch()
{
    QFETCH(QString, launchedAs);
    QFETCH(QStringList, appIds);
    QFETCH(QString, other);
    FakeCompositor service(entries());
    QProcess process;
    process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(process.waitForStarted());
    // Runs on every way out, also when a failed check returns from the test early. It is declared
    // after the process, so it runs before the process object is destroyed.
    const auto stop = qScopeGuard([&] {
        process.kill();
        process.waitForFinished();
    });
    // Ties the process to launchedAs before any window shows.
    service.noteLaunched(process.processId(), launchedAs);
    // The windows get the ids "1", "2" and "3". Each is worked in before the next one comes, so
    // the instances have to hold through three rebuilds and not just come out right in one.
    for (qsizetype i = 0; i < appIds.size(); ++i) {
        auto w = window(QString::number(i + 1), appIds.at(i));
        w.pid = process.processId();
        service.putWindow(w);
        settle();
    }
    const auto launch = app(service, launchedAs);
    const auto claimed = app(service, other);
    QVERIFY(launch);
    QVERIFY(claimed);
    service.hide(claimed->handle);
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent[0].ids, QStringList{QStringLiteral("2")});
    // The two windows on either side of the claimed one stay together in the launched instance,
    // and are asked for in one request.
    service.hide(launch->handle);
    QCOMPARE(service.sent.size(), 2);
    QCOMPARE(service.sent[1].ids, (QStringList{QStringLiteral("1"), QStringLiteral("3")}));

    // Its quit closes its window, and leaves the process that shows the other's alone, also
    // once the grace for a process that stays without windows has passed.
    service.terminate(claimed->handle);
    QCOMPARE(service.sent.size(), 3);
    QCOMPARE(service.sent[2].request, Request::Close);
    QCOMPARE(service.sent[2].ids, QStringList{QStringLiteral("2")});
    // Plays the compositor's answer to the close, which the fake leaves out.
    service.removeWindow(QStringLiteral("2"));
    settle();
    QVERIFY(service.runningApplications(other).isEmpty());
    // Longer than the grace, with the event loop running so that its timer can fire. The claimed
    // instance has no windows now, but its process still shows windows 1 and 3, so a signal sent
    // to it would take the other app down.
    QTest::qWait(5500);
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(app(service, launchedAs));
}

// The one window that can be minimized is minimized, so the app counts as hidden although its
// splash is in view. A third window that is not minimized turns that round, and one signal tells
// so.
void TestCompositorWorkspace::hiddenOnlyWhenEveryHideableWindowIs()
{
    FakeCompositor service(entries());
    service.putWindow(window(QStringLiteral("1"), QStringLiteral("org.example.Editor"), true));
    auto splash = window(QStringLiteral("2"), QStringLiteral("org.example.Editor"));
    splash.minimizable = false; // a splash or a dock is never minimized, and does not count
    service.putWindow(splash);
    settle();
    QVERIFY(app(service, QStringLiteral("org.example.Editor"))->isHidden);

    // Made after the first rebuild, so it counts the one change that follows.
    QSignalSpy unhidden(&service, &WorkspaceService::didUnhideApplication);
    service.putWindow(window(QStringLiteral("3"), QStringLiteral("org.example.Editor")));
    settle();
    QVERIFY(!app(service, QStringLiteral("org.example.Editor"))->isHidden);
    QCOMPARE(unhidden.size(), 1);
}

// Each request names just the windows it would change. Of the three, hiding concerns window 1:
// window 2 is minimized already and the dock cannot be. Showing concerns window 2 alone, as the
// fake has left window 1 as it was.
void TestCompositorWorkspace::hideAndShowAskForTheRightWindows()
{
    FakeCompositor service(entries());
    service.putWindow(window(QStringLiteral("1"), QStringLiteral("org.example.Editor")));
    service.putWindow(window(QStringLiteral("2"), QStringLiteral("org.example.Editor"), true));
    auto dock = window(QStringLiteral("3"), QStringLiteral("org.example.Editor"));
    dock.minimizable = false;
    service.putWindow(dock);
    settle();
    const InstanceHandle handle = app(service, QStringLiteral("org.example.Editor"))->handle;

    service.hide(handle);
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent[0].request, Request::Minimize);
    QCOMPARE(service.sent[0].ids, QStringList{QStringLiteral("1")});

    service.unhide(handle);
    QCOMPARE(service.sent.size(), 2);
    QCOMPARE(service.sent[1].request, Request::Unminimize);
    QCOMPARE(service.sent[1].ids, QStringList{QStringLiteral("2")});

    // Nothing to ask of an instance that is gone.
    service.hide(handle + 100);
    QCOMPARE(service.sent.size(), 2);
}

// The order of use is 3, 2, 9. Window 9 belongs to the other app and window 1 was never active, so
// window 2 is the Editor's last used. The order is kept from before the first rebuild, when there
// are no instances yet.
void TestCompositorWorkspace::activateBringsTheLastUsedWindow()
{
    FakeCompositor service(entries());
    for (const char *id : {"1", "2", "3"})
        service.putWindow(window(QString::fromLatin1(id), QStringLiteral("org.example.Editor")));
    service.setActiveWindow(QStringLiteral("3"));
    service.setActiveWindow(QStringLiteral("2"));
    service.putWindow(window(QStringLiteral("9"), QStringLiteral("org.example.Chat")));
    service.setActiveWindow(QStringLiteral("9"));
    settle();

    service.activate(app(service, QStringLiteral("org.example.Editor"))->handle);
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent[0].request, Request::Activate);
    QCOMPARE(service.sent[0].ids, QStringList{QStringLiteral("2")});
}

// Each row gives what an X11 window says of itself and the app it must come out as. An empty
// desktopId means that no entry matches; an empty name leaves the name unchecked.
void TestCompositorWorkspace::x11WindowsAreKnownByWmClass_data()
{
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("wmClass");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("desktopId");
    QTest::addColumn<QString>("name");
    // Found by the instance name; the lookup does not look at the class.
    QTest::newRow("WM_CLASS instance") << "chat-electron" << "Chat" << "" << "org.example.Chat" << "Chat";
    // The lookup knows no "gedit", so the Editor can only come from the app id, once its ending is
    // off.
    QTest::newRow("the GTK app id over WM_CLASS") << "gedit" << "Gedit" << "org.example.Editor.desktop"
                                                  << "org.example.Editor" << "Editor";
    // Under Wayland an app id is matched against StartupWMClass; on X11 only WM_CLASS is.
    QTest::newRow("an app id is no WM_CLASS") << "" << "" << "chat-electron" << "" << "";
    // Of the two names the class is shown, "XTerm" and not "xterm".
    QTest::newRow("no entry: the class names it") << "xterm" << "XTerm" << "" << "" << "XTerm";
}

void TestCompositorWorkspace::x11WindowsAreKnownByWmClass()
{
    QFETCH(QString, instance);
    QFETCH(QString, wmClass);
    QFETCH(QString, appId);
    QFETCH(QString, desktopId);
    QFETCH(QString, name);
    FakeCompositor service(entries());
    auto w = window(QStringLiteral("4194305"), appId);
    // Without this the app id would also be tried as a StartupWMClass, and the row with
    // "chat-electron" as its app id would find the Chat entry.
    w.x11 = true;
    w.caption.clear(); // X11 windows come without one
    w.wmInstance = instance;
    w.wmClass = wmClass;
    w.pid = QCoreApplication::applicationPid(); // an unmatched window needs an owner to count
    service.putWindow(w);
    settle();

    // Asked without an id, since two of the rows have no entry to ask for. The unmatched window
    // still has to count as one running app.
    const QList<RunningApplication> apps = service.runningApplications();
    QCOMPARE(apps.size(), 1);
    QCOMPARE(apps.first().bundleIdentifier, desktopId);
    if (!name.isEmpty())
        QCOMPARE(apps.first().localizedName, name);
}

// The lists run from bottom to top. Window 9 is the other app's and must never be chosen, wherever
// it stands.
void TestCompositorWorkspace::activateBringsTheTopmostWindow_data()
{
    QTest::addColumn<QStringList>("stacking");
    QTest::addColumn<QString>("target");
    // An empty list is a backend that does not tell, so the order of use decides: 2 was the last
    // active Editor window.
    QTest::newRow("no stacking order: the last used") << QStringList{} << "2";
    // The stacking order outranks the order of use: 2 was used last, but 1 lies on top.
    QTest::newRow("the topmost") << QStringList{"9", "2", "3", "1"} << "1";
    QTest::newRow("a dock on top does not count") << QStringList{"9", "2", "1", "dock"} << "1";
    // Windows 1 and 2 are missing from the list, so 3 wins although 2 was used last.
    QTest::newRow("unlisted ranks lowest") << QStringList{"9", "3"} << "3";
}

void TestCompositorWorkspace::activateBringsTheTopmostWindow()
{
    QFETCH(QStringList, stacking);
    QFETCH(QString, target);
    FakeCompositor service(entries());
    // Answers stackingOrder() when the service asks for it on activation.
    service.stacking = stacking;
    for (const char *id : {"1", "2", "3"})
        service.putWindow(window(QString::fromLatin1(id), QStringLiteral("org.example.Editor")));
    auto dock = window(QStringLiteral("dock"), QStringLiteral("org.example.Editor"));
    // Makes it a window that activation passes over, even when it is the topmost.
    dock.minimizable = false;
    service.putWindow(dock);
    service.putWindow(window(QStringLiteral("9"), QStringLiteral("org.example.Chat")));
    service.setActiveWindow(QStringLiteral("2"));
    // The other app is in front, so the Editor's own last used window is not the active one.
    service.setActiveWindow(QStringLiteral("9"));
    settle();

    service.activate(app(service, QStringLiteral("org.example.Editor"))->handle);
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent[0].request, Request::Activate);
    QCOMPARE(service.sent[0].ids, QStringList{target});
}

// Two instances, two requests. The Editor has a window without a parent, so that one alone is
// closed and the dialog is left out. The Chat has nothing but a window with a parent, and closing
// nothing would leave the quit without effect.
void TestCompositorWorkspace::quitClosesMainWindowsNotDialogs()
{
    FakeCompositor service(entries());
    service.putWindow(window(QStringLiteral("main"), QStringLiteral("org.example.Editor")));
    auto dialog = window(QStringLiteral("dialog"), QStringLiteral("org.example.Editor"));
    dialog.parent = QStringLiteral("main");
    service.putWindow(dialog);
    // Only dialogs left (the main window went first): they are what there is to close.
    auto orphan = window(QStringLiteral("orphan"), QStringLiteral("org.example.Chat"));
    // No window has this id, so the parent cannot be looked up.
    orphan.parent = QStringLiteral("gone");
    service.putWindow(orphan);
    settle();

    service.terminate(app(service, QStringLiteral("org.example.Editor"))->handle);
    service.terminate(app(service, QStringLiteral("org.example.Chat"))->handle);
    QCOMPARE(service.sent.size(), 2);
    QCOMPARE(service.sent[0].request, Request::Close);
    QCOMPARE(service.sent[0].ids, QStringList{QStringLiteral("main")});
    QCOMPARE(service.sent[1].ids, QStringList{QStringLiteral("orphan")});
}

// Follows a quit through its stages: the window is asked to close, the app counts as running
// without one, SIGTERM comes after a grace, and the instance ends with the process. The handle
// stays the same throughout.
void TestCompositorWorkspace::appAskedToQuitRunsUntilItsProcessEnds()
{
    FakeCompositor service(entries());
    // An app that closes its window on request and lives on, as a tray app does; it says
    // which signal came.
    QProcess tray;
    // The sleep runs in the background because a shell puts off its trap until the command in
    // front has ended, while wait is interrupted at once. So the signal is answered when it comes
    // and not after 30 seconds.
    tray.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap 'echo TERM; exit 0' TERM; sleep 30 & wait")});
    QVERIFY(tray.waitForStarted());
    const auto cleanup = qScopeGuard([&] {
        tray.kill();
        tray.waitForFinished();
    });
    auto w = window(QStringLiteral("1"), QStringLiteral("org.example.Editor"));
    // Ties the window to the process. Without a pid the instance would end with its last window.
    w.pid = tray.processId();
    service.putWindow(w);
    settle();
    const InstanceHandle handle = app(service, QStringLiteral("org.example.Editor"))->handle;
    QSignalSpy terminated(&service, &WorkspaceService::didTerminateApplication);

    service.terminate(handle);
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent[0].request, Request::Close);
    // The app does as asked and closes its window, but its process goes on.
    service.removeWindow(QStringLiteral("1"));
    settle();
    // Windowless, it still runs: a second open must not start another copy meanwhile.
    QCOMPARE(app(service, QStringLiteral("org.example.Editor"))->handle, handle);
    QVERIFY(terminated.isEmpty());
    // The instance is still listed, so this is how a caller learns that it has nothing to show.
    QVERIFY(!service.hasWindows(handle));

    // After the grace, SIGTERM; the app is gone once its process is.
    QTRY_VERIFY_WITH_TIMEOUT(tray.state() == QProcess::NotRunning, 15000);
    // Printed by the trap, so the signal was SIGTERM: SIGKILL cannot be caught and would leave
    // this empty. The script itself lasts 30 seconds, twice the time waited, so it did not simply
    // run out.
    QCOMPARE(tray.readAllStandardOutput().trimmed(), QByteArray("TERM"));
    // Polled, because the service may notice the end later than QProcess does.
    QTRY_COMPARE(terminated.size(), 1);
    QVERIFY(service.runningApplications(QStringLiteral("org.example.Editor")).isEmpty());
    // Asking again is no error and signals nothing.
    service.terminate(handle);
    // Still just the close from the first quit.
    QCOMPARE(service.sent.size(), 1);
}

// A handle given out earlier has to go on naming the same app while its windows change. Window 1
// is replaced by a minimized one of the same id and window 2 is new.
void TestCompositorWorkspace::handlesSurviveChanges()
{
    FakeCompositor service(entries());
    service.putWindow(window(QStringLiteral("1"), QStringLiteral("org.example.Editor")));
    settle();
    const InstanceHandle before = app(service, QStringLiteral("org.example.Editor"))->handle;

    QSignalSpy hidden(&service, &WorkspaceService::didHideApplication);
    service.putWindow(window(QStringLiteral("1"), QStringLiteral("org.example.Editor"), true));
    service.putWindow(window(QStringLiteral("2"), QStringLiteral("org.example.Editor"), true));
    settle();
    QCOMPARE(app(service, QStringLiteral("org.example.Editor"))->handle, before);
    // Both changes fall into one rebuild, and the app is hidden once: one signal, not one per
    // window.
    QCOMPARE(hidden.size(), 1);
}

void TestCompositorWorkspace::launchedToTheFrontIsActivated_data()
{
    QTest::addColumn<bool>("activates");
    QTest::newRow("open") << true;
    QTest::newRow("open in the background") << false;
}

// What was asked of a launch waits for its window. Opening sends no request, as there is nothing
// to bring forward; the window's first rebuild then sends one activation, or none for an app
// opened in the background.
void TestCompositorWorkspace::launchedToTheFrontIsActivated()
{
    QFETCH(bool, activates);
    // A desktop file's id is its path below an applications folder of these directories, so the
    // Editor's path stands for "org.example.Editor".
    qputenv("XDG_DATA_DIRS", "/usr/share");
    FakeCompositor service(entries());
    QProcess app;
    app.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(app.waitForStarted());
    // Replaces the real start: the running sleep is noted as if it had just been launched. The
    // process is captured by reference and has to outlive the launcher's calls.
    service.setLauncher([&](const QString &, const QStringList &, const QList<QUrl> &) {
        service.noteLaunched(app.processId(), QStringLiteral("org.example.Editor"));
    });
    OpenConfiguration configuration;
    configuration.activates = activates;
    service.openApplication(QStringLiteral("/usr/share/applications/org.example.Editor.desktop"), configuration);
    settle();
    QVERIFY(service.sent.isEmpty());

    auto w = window(QStringLiteral("7"), QStringLiteral("org.example.Editor"));
    // The same pid as the noted launch, which is how the window is known to be the one waited for.
    w.pid = app.processId();
    service.putWindow(w);
    settle();
    const QList<Request> requests = [&] {
        QList<Request> r;
        for (const auto &s : std::as_const(service.sent))
            r.append(s.request);
        return r;
    }();
    // The whole list is compared, so a background launch must send no request of any kind.
    QCOMPARE(requests, activates ? QList<Request>{Request::Activate} : QList<Request>{});
    app.kill();
    app.waitForFinished();
}

// Reading and putting back are counterparts: windowPlaces() lists one place per main window, and
// place() hands the places out again in that order. The dialog takes no part in either.
void TestCompositorWorkspace::placesOfMainWindowsInOrder()
{
    FakeCompositor service(entries());
    service.setOutputs({{QStringLiteral("DP-1"), {0, 0, 1920, 1080}}, {QStringLiteral("HDMI-A-1"), {1920, 0, 1280, 1024}}});
    auto main = window(QStringLiteral("a"), QStringLiteral("org.example.Editor"));
    main.place = placeOn(QStringLiteral("DP-1"), {0, 0, 1920, 1080}, {10, 10, 800, 600});
    auto dialog = window(QStringLiteral("b"), QStringLiteral("org.example.Editor"));
    // The parent is what makes it a dialog here; its own place is left out of the list.
    dialog.parent = QStringLiteral("a");
    dialog.place = placeOn(QStringLiteral("DP-1"), {0, 0, 1920, 1080}, {100, 100, 200, 100});
    auto second = window(QStringLiteral("c"), QStringLiteral("org.example.Editor"));
    second.place = placeOn(QStringLiteral("HDMI-A-1"), {1920, 0, 1280, 1024}, {0, 0, 640, 480});
    service.putWindow(main);
    service.putWindow(dialog);
    service.putWindow(second);
    settle();
    const std::optional<RunningApplication> editor = app(service, QStringLiteral("org.example.Editor"));
    QVERIFY(editor);
    // Dialogs come and go: a layout is about the main windows, in the order they appeared.
    QCOMPARE(service.windowPlaces(editor->handle), (QList<WindowPlace>{main.place, second.place}));

    // Put back: the second output is gone, so its window goes to the first at the same spot.
    service.setOutputs({{QStringLiteral("DP-1"), {0, 0, 1920, 1080}}});
    const WindowPlace moved = placeOn(QStringLiteral("DP-1"), {0, 0, 1920, 1080}, {300, 200, 800, 600});
    // The places go to the windows by position: the first to "a", the second to "c". A surplus
    // place is dropped and is no failure.
    QVERIFY(service.place(editor->handle, {moved, second.place, moved}));
    QCOMPARE(service.placed.size(), 2); // one window each, the third place has none
    QCOMPARE(service.placed[0].id, QStringLiteral("a"));
    QCOMPARE(service.placed[0].place, moved);
    QCOMPARE(service.placed[1].id, QStringLiteral("c"));
    QCOMPARE(service.placed[1].place.output, QStringLiteral("DP-1"));
    // The frame is kept as it was, although the output it lands on is larger: 1920x1080 in place
    // of 1280x1024.
    QCOMPARE(service.placed[1].place.frame, QRect(0, 0, 640, 480));

    // A backend that cannot place gives no places and refuses to set them, so nothing is recorded
    // that could not be put back.
    service.places = false;
    QVERIFY(service.windowPlaces(editor->handle).isEmpty());
    QVERIFY(!service.place(editor->handle, {moved}));
}

// A place given with the launch is kept until the app's first window shows, is fitted to the
// outputs there are, and is then used up.
void TestCompositorWorkspace::launchedAppIsPlacedWhenItsWindowShows()
{
    qputenv("XDG_DATA_DIRS", "/usr/share");
    FakeCompositor service(entries());
    service.setOutputs({{QStringLiteral("eDP-1"), {0, 0, 1280, 800}}});
    QProcess process;
    process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });
    service.setLauncher([&](const QString &, const QStringList &, const QList<QUrl> &) {
        service.noteLaunched(process.processId(), QStringLiteral("org.example.Editor"));
    });
    OpenConfiguration configuration;
    // Saved on an output that is not connected now, twice as wide and as high as the one there is.
    configuration.places = {placeOn(QStringLiteral("DP-2"), {0, 0, 2560, 1600}, {1280, 800, 1280, 800})};
    service.openApplication(kEditorEntry, configuration);
    settle();
    QVERIFY(service.placed.isEmpty()); // nothing to place yet

    auto w = window(QStringLiteral("7"), QStringLiteral("org.example.Editor"));
    w.pid = process.processId();
    service.putWindow(w);
    settle();
    QCOMPARE(service.placed.size(), 1);
    QCOMPARE(service.placed[0].id, QStringLiteral("7"));
    QCOMPARE(service.placed[0].place.output, QStringLiteral("eDP-1"));
    // Fitted to the smaller output: 1280 / 2560 and 800 / 1600 are both one half, so position and
    // size are halved, from 1280,800 to 640,400. Taken over unchanged, the window would begin
    // beyond the edge of the screen.
    QCOMPARE(service.placed[0].place.frame, QRect(640, 400, 640, 400));
    QCOMPARE(service.placed[0].sentBefore, 0); // before the activation
    // The configuration does not say whether to activate, and the default is to do so.
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent[0].request, Request::Activate);

    // Once shown, later changes of the window leave it where the user puts it.
    w.caption = QStringLiteral("changed");
    service.putWindow(w);
    settle();
    QCOMPARE(service.placed.size(), 1);
}

void TestCompositorWorkspace::newInstanceBesideARunningOneGetsWhatWasAsked()
{
    // A second instance (a browser's other profile) is launched while the first shows windows:
    // what was asked of the launch waits for the new instance's window.
    qputenv("XDG_DATA_DIRS", "/usr/share");
    FakeCompositor service(entries());
    service.setOutputs({{QStringLiteral("eDP-1"), {0, 0, 1280, 800}}});
    QProcess first, second;
    for (QProcess *p : {&first, &second}) {
        p->start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(p->waitForStarted());
    }
    const auto stop = qScopeGuard([&] {
        for (QProcess *p : {&first, &second}) {
            p->kill();
            p->waitForFinished();
        }
    });
    // The first instance, with its window and process known before the launch.
    auto old = window(QStringLiteral("1"), QStringLiteral("org.example.Editor"));
    old.pid = first.processId();
    service.putWindow(old);
    settle();
    service.setLauncher([&](const QString &, const QStringList &, const QList<QUrl> &) {
        service.noteLaunched(second.processId(), QStringLiteral("org.example.Editor"));
    });
    OpenConfiguration configuration;
    // Without this the running Editor would be found and no second copy launched.
    configuration.createsNewApplicationInstance = true;
    configuration.places = {placeOn(QStringLiteral("eDP-1"), {0, 0, 1280, 800}, {100, 100, 400, 300})};
    service.openApplication(kEditorEntry, configuration);
    settle();
    // A trap for a service that goes by the app alone: this window is of the right app but of the
    // wrong process, and must not use up the place and the activation.
    service.putWindow(old); // the old window changes meanwhile
    settle();
    QVERIFY(service.placed.isEmpty());
    QVERIFY(service.sent.isEmpty());

    auto w = window(QStringLiteral("2"), QStringLiteral("org.example.Editor"));
    // The pid of the noted launch tells the new window from the old one, as both have the same app
    // id.
    w.pid = second.processId();
    service.putWindow(w);
    settle();
    QCOMPARE(service.placed.size(), 1);
    QCOMPARE(service.placed[0].id, QStringLiteral("2"));
    QCOMPARE(service.sent.size(), 1);
    QCOMPARE(service.sent[0].request, Request::Activate);
    // The new window, not the one that was there before.
    QCOMPARE(service.sent[0].ids, QStringList{QStringLiteral("2")});
}

// The Editor has no window to be seen by, so its launch record is all that shows it is running.
// That record has to last through 300 launches of other apps, while the records of those that have
// ended must go.
void TestCompositorWorkspace::windowlessAppOutlivesOtherLaunches()
{
    qputenv("XDG_DATA_DIRS", "/usr/share");
    FakeCompositor service(entries());
    QProcess tray; // an app that lives in the tray: no window ever
    tray.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(tray.waitForStarted());
    const auto stopTray = qScopeGuard([&tray] {
        tray.kill();
        tray.waitForFinished();
    });
    int started = 0;
    service.setLauncher([&](const QString &entryPath, const QStringList &, const QList<QUrl> &) {
        ++started;
        const QString id = FakeCompositor::desktopIdForPath(entryPath);
        if (id == QLatin1String("org.example.Editor")) {
            service.noteLaunched(tray.processId(), id);
            return;
        }
        // Every other launch is a short-lived app, seen both alive and after its exit.
        QProcess quick;
        // Ends at once. It is noted before waitForFinished() collects it, so the pid still belongs
        // to it at that moment.
        quick.start(QStringLiteral("true"));
        QVERIFY(quick.waitForStarted());
        service.noteLaunched(quick.processId(), id);
        QVERIFY(quick.waitForFinished());
    });
    service.openApplication(kEditorEntry, {});
    QCOMPARE(started, 1);

    // Far more launches than any fixed memory of them would keep.
    for (int i = 0; i < 300; ++i) {
        // Opens the same app again after its process has ended, so each round has to start it
        // anew.
        service.openApplication(kChatEntry, {});
        settle();
    }
    // One Editor and 300 Chats.
    QCOMPARE(started, 301);
    // Polled, since the records of ended processes may go a little later. The one left is the
    // Editor's.
    QTRY_COMPARE(service.launches().size(), 1); // the exited ones are forgotten
    settle();
    QVERIFY(app(service, QStringLiteral("org.example.Editor")));
    service.openApplication(kEditorEntry, {});
    QCOMPARE(started, 301); // still running: no second copy
}

void TestCompositorWorkspace::launchRecordEndsWithItsProcess_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("records"); // while the app runs: its process, and the launch it carries on
    // exec puts sleep in the shell's place under the same pid, so the launched process is the app
    // and one record is enough.
    QTest::newRow("the launched process") << "exec sleep 30" << 1;
    // The shell ends at once and its child runs on under another pid: one record for the child,
    // and one for the launch it carries on.
    QTest::newRow("left behind by a launcher script") << "sleep 30 & exit 0" << 2;
    // The launch's own pid in its variables, as a desktop's launcher sets it; the script's
    // child lives a moment, then leaves the app behind in turn.
    QTest::newRow("left behind twice") << "export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; (sleep 1; sleep 30 &) & exit 0" << 2;
    // The last one is still in exec when the one before ends, its environment not yet there:
    // the launch must outlast the looks again that find it.
    QTest::newRow("left behind in exec")
        << "export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; (sleep 1; env -i sh -c \"sleep 0.1; exec env"
           " GIO_LAUNCHED_DESKTOP_FILE=$GIO_LAUNCHED_DESKTOP_FILE GIO_LAUNCHED_DESKTOP_FILE_PID=$$ sleep 30\" &) & exit 0"
        << 2;
}

// The launched process may be a mere script that ends before the app does. The service has to find
// what it left behind, count that as the running app, and forget the launch when it ends.
void TestCompositorWorkspace::launchRecordEndsWithItsProcess()
{
    QFETCH(QString, script);
    QFETCH(int, records);
    qputenv("XDG_DATA_DIRS", "/usr/share");
    FakeCompositor service(entries());
    // Its start-up look for apps launched before it, done before this launch: run later, it
    // would find the script's leftover on its own.
    settle();
    QProcess launched;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Processes inherit their environment, so whatever the script leaves running carries this
    // variable and can be recognized by it.
    env.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), kEditorEntry);
    launched.setProcessEnvironment(env);
    const auto stop = qScopeGuard([&] {
        // What a script left behind is not a child of this QProcess, so killing that does not
        // reach it.
        for (qint64 pid : livingLaunches(service.launches()))
            ::kill(pid_t(pid), SIGKILL);
        launched.kill();
        launched.waitForFinished();
    });
    int started = 0;
    service.setLauncher([&](const QString &, const QStringList &, const QList<QUrl> &) {
        // Counts every call but starts the script on the first one only.
        if (started++ > 0)
            return; // the count says enough
        launched.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        QVERIFY(launched.waitForStarted());
        service.noteLaunched(launched.processId(), QStringLiteral("org.example.Editor"));
    });
    service.openApplication(kEditorEntry, {});
    QCOMPARE(started, 1);
    qint64 pid = 0;
    // Polls until a plain "sleep 30" is the only recorded process that lives. The assignment
    // inside the macro keeps its pid for the kill further down.
    QTRY_VERIFY_WITH_TIMEOUT((pid = settledApp(service.launches())) > 0, 5000);
    // The script's last process may be gone before its exit has reached the service.
    QTRY_COMPARE_WITH_TIMEOUT(service.launches().size(), records, 5000);
    settle();
    QVERIFY(app(service, QStringLiteral("org.example.Editor")));
    // The app counts as running although the process that was launched may be long gone, so the
    // count stays at 1.
    service.openApplication(kEditorEntry, {});
    QCOMPARE(started, 1);

    // Its end ends every record of the launch, and the next open starts the app again.
    ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY(service.launches().isEmpty());
    settle();
    QVERIFY(service.runningApplications(QStringLiteral("org.example.Editor")).isEmpty());
    service.openApplication(kEditorEntry, {});
    // The second call was counted and started nothing.
    QCOMPARE(started, 2);
}

// The counterpart of the launcher scripts: again a process outlives the one launched and carries
// its variable, but here the launched one has shown a window. It was the app itself, so what it
// leaves behind must not be taken for it.
void TestCompositorWorkspace::whatAnAppWithWindowsLeavesIsNotIt()
{
    // A terminal passes its launch variables on to what its shell starts, which may outlive it.
    qputenv("XDG_DATA_DIRS", "/usr/share");
    FakeCompositor service(entries());
    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), kEditorEntry);
    terminal.setProcessEnvironment(env);
    // echo prints the pid of the background sleep, and read keeps the shell alive until its input
    // is closed.
    terminal.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $!; read line")});
    QVERIFY(terminal.waitForStarted());
    service.noteLaunched(terminal.processId(), QStringLiteral("org.example.Editor"));
    QVERIFY(terminal.waitForReadyRead());
    // Not a child of this test, so its pid has to be told by the shell.
    const qint64 program = terminal.readLine().trimmed().toLongLong();
    QVERIFY(program > 0);
    const auto stop = qScopeGuard([&] {
        ::kill(pid_t(program), SIGKILL);
        terminal.kill();
        terminal.waitForFinished();
    });
    auto w = window(QStringLiteral("1"), QStringLiteral("org.example.Editor"));
    // The window belongs to the launched process itself, which marks that process as the app.
    w.pid = terminal.processId();
    service.putWindow(w);
    settle();
    QVERIFY(app(service, QStringLiteral("org.example.Editor")));

    // The terminal quits: its window goes, then its process; the program stays.
    service.removeWindow(QStringLiteral("1"));
    settle();
    // Ends the input, so read returns and the shell exits by itself, as a terminal does when it is
    // closed.
    terminal.closeWriteChannel();
    QVERIFY(terminal.waitForFinished());
    // The record goes with the terminal and does not pass to the program.
    QTRY_VERIFY(service.launches().isEmpty());
    // Signal 0 is not delivered and just tests that the process exists. The program does still
    // run, so the empty lists cannot come from its having ended too.
    QVERIFY(::kill(pid_t(program), 0) == 0);
    settle();
    QVERIFY(service.runningApplications(QStringLiteral("org.example.Editor")).isEmpty());
}

// Runs with a QCoreApplication and no display. The event loop it provides is what carries the
// queued rebuilds, the timers and the process signals.
QTEST_GUILESS_MAIN(TestCompositorWorkspace)
#include "tst_compositorworkspace.moc"
