// How Ostrel names its shortcuts to the desktop's GlobalShortcuts portal and to kglobalaccel,
// and how it deals with xdg-desktop-portal 1.22 (a fake one on a bus of the test's own).
#include "FakeKGlobalAccel.h"
#include "FakePortal.h"
#include "app/CommandOutput.h"
#include "app/ControlServer.h"
#include "hotkeys/Hotkey.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "model/GroupsFile.h"
#include "platform/portal/PortalGlobalKeyService.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyCombination>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs PortalGlobalKeyService, alone and beneath HotkeyManager, GroupStore and ControlServer,
// against fake portal and kglobalaccel services on a private session bus. initTestCase starts that
// bus and exports its address before the first sessionBus() call, because Qt keeps the connection
// which that call opens. The D-Bus tests then create their fakes before makeService(), so that the
// service finds them, and learn from signals and FakePortal::log() what reached each side. The
// trigger test needs no fake: it only compares translated key codes.
class TestPortalKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void trigger_data();
    void trigger();
    void registersTheAppIdFirst_data();
    void registersTheAppIdFirst();
    void waitsForTheUsersAnswer_data();
    void waitsForTheUsersAnswer();
    void actsOnceOnEachPress_data();
    void actsOnceOnEachPress();

private:
    // May return null; callers check it with QVERIFY before they use it.
    std::unique_ptr<PortalGlobalKeyService> makeService();
    // Runs from initTestCase to cleanupTestCase, since the session connection of every D-Bus test
    // leads to it.
    QProcess m_bus;
    QTemporaryDir m_dir;
};

void TestPortalKeys::initTestCase()
{
    // Sends QStandardPaths to test locations, so it has to come before any code asks for a path:
    // the user's own settings stay out of reach.
    QStandardPaths::setTestModeEnabled(true);
    // A private session bus, so that no test reaches the user's.
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // A started process may not be listening yet. The printed address is the sign that it is, so
    // the next line waits for a whole line of output.
    QVERIFY(m_bus.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    // Trimmed because the newline that ends the printed line would otherwise become part of the
    // address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    // Opens the shared connection here, so that a dead bus fails initTestCase and Qt Test skips
    // the test functions instead of failing them one by one.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestPortalKeys::cleanupTestCase()
{
    // Asks the daemon to exit and waits for it; a QProcess destroyed while its program still runs
    // warns and kills it.
    m_bus.terminate();
    m_bus.waitForFinished(5000);
}

std::unique_ptr<PortalGlobalKeyService> TestPortalKeys::makeService()
{
    QString reason;
    std::unique_ptr<PortalGlobalKeyService> service(PortalGlobalKeyService::create(nullptr, &reason));
    if (!service)
        qWarning() << "no portal:" << reason;
    return service;
}

void TestPortalKeys::registersTheAppIdFirst_data()
{
    QTest::addColumn<bool>("qtRegisteredFirst");
    QTest::newRow("Ostrel registers") << false;
    // Qt 6.9 and later register QGuiApplication::desktopFileName() themselves; when theirs
    // came first, Ostrel's is refused and the portal keeps Qt's, which is the same id.
    QTest::newRow("Qt registered first") << true;
}

// Registers one key and then compares the portal's log as a whole, so that the order of the calls
// counts as well as their presence.
void TestPortalKeys::registersTheAppIdFirst()
{
    QFETCH(bool, qtRegisteredFirst);
    FakePortal portal(false);
    // Plays Qt's part with a bare Register call. It blocks until the portal has accepted the ID,
    // so that Ostrel's own Register is sure to come second.
    if (qtRegisteredFirst) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.host.portal.Registry", "Register");
        call << PortalGlobalKeyService::appId() << QVariantMap();
        QCOMPARE(QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    }
    std::unique_ptr<PortalGlobalKeyService> service = makeService();
    QVERIFY(service);
    // Both spies exist before registerKey(), so no early signal is missed.
    QSignalSpy granted(service.get(), &GlobalKeyService::registrationGranted);
    QSignalSpy failed(service.get(), &GlobalKeyService::registrationFailed);
    const Hotkey key = Hotkey::digit(1, Hotkey::Control | Hotkey::Command);
    // Pending matters for the wait below: QSignalSpy::wait() counts only signals that arrive after
    // it has begun, so a grant sent from inside registerKey() would time out.
    QCOMPARE(service->registerKey(7, key.keyCode, key.modifiers).status, GlobalKeyService::Status::Pending);
    QVERIFY(granted.wait(5000));
    QCOMPARE(granted.first().value(0).toUInt(), 7u);
    QCOMPARE(failed.size(), 0);
    const FakePortal::Log log = portal.log();
    // One ID in both rows: the second Register is logged as a call but adds no registration.
    QCOMPARE(log.registeredIds, QStringList{"org.tavrin.Ostrel"});
    // The list is written for the longer case. mid(0) keeps both Register calls; mid(1) drops one
    // and leaves Register, CreateSession, BindShortcuts 1.
    QCOMPARE(log.calls, (QStringList{"Register org.tavrin.Ostrel", "Register org.tavrin.Ostrel", "CreateSession", "BindShortcuts 1"})
                            .mid(qtRegisteredFirst ? 0 : 1));
}

void TestPortalKeys::waitsForTheUsersAnswer_data()
{
    QTest::addColumn<bool>("approve");
    QTest::newRow("approved") << true;
    QTest::newRow("declined") << false;
}

// Follows a group's two shortcuts from its file through GroupStore and HotkeyManager to the
// portal, holds the portal's answer back, and checks what the store and the `List` reply say
// before and after it.
void TestPortalKeys::waitsForTheUsersAnswer()
{
    QFETCH(bool, approve);
    // KDE's portal asks in a dialog before BindShortcuts answers.
    FakePortal portal(true);
    std::unique_ptr<PortalGlobalKeyService> service = makeService();
    QVERIFY(service);
    HotkeyManager::shared().setService(service.get());
    // Each row gets a file of its own, so that the second store doesn't load what the first one
    // left.
    const QString path = m_dir.filePath(QStringLiteral("groups-%1.json").arg(approve));
    AppGroup work;
    work.name = QStringLiteral("Work");
    work.hotkey = Hotkey::digit(1, Hotkey::Control | Hotkey::Command);
    work.hideHotkey = Hotkey::digit(1, Hotkey::Control | Hotkey::Option | Hotkey::Command);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(GroupsFile::encode({work}));
    // Closed before the store opens the path, since buffered bytes may reach the disk only now.
    file.close();
    // Loading the file is enough to send the shortcuts: nothing here calls applyHotkeys() before a
    // bind is pending.
    GroupStore store(path, &HotkeyManager::shared());
    // Targets pair a group's ID with an action. The ID is taken from the store, so that it is the
    // one the group has after loading.
    const HotkeyTarget open{store.groups().first().id, GroupHotkeyAction::open};
    const HotkeyTarget hide{store.groups().first().id, GroupHotkeyAction::hide};
    // One pending bind for two waiting shortcuts: open and hide travel in the same request, so one
    // answer settles both.
    QTRY_COMPARE_WITH_TIMEOUT(portal.log().pendingBinds, 1, 5000);
    // Not registered, not failed: waiting, as the panel, the editor and `ostrel list` say.
    QVERIFY(store.isWaiting(open) && store.isWaiting(hide));
    QVERIFY(store.failedHotkeys().isEmpty());
    ControlServer control;
    control.attach(&store, nullptr);
    // Asks anew on each call, so every use below sees the state of that moment. It gives the JSON
    // object of the first group's open shortcut and the text made from the same reply.
    const auto listed = [&control] {
        const QString json = control.dispatch(QStringLiteral("List"), {}).result;
        return std::pair{QJsonDocument::fromJson(json.toUtf8()).array().first()[QLatin1String("shortcuts")][QLatin1String("open")].toObject(),
                         CommandOutput::listText(json)};
    };
    QCOMPARE(listed().first.value(QLatin1String("registered")).toBool(), false);
    QCOMPARE(listed().first.value(QLatin1String("waiting")).toBool(), true);
    // The spaces before "waiting" may be any number, as the column's padding depends on the
    // listing.
    QVERIFY2(listed().second.contains(QRegularExpression(QStringLiteral("Ctrl\\+Super\\+1 +waiting for your approval in the desktop's dialog\n"))),
             qPrintable(listed().second));
    QVERIFY(!listed().second.contains(QLatin1String("failed")));
    // Created before the answer is given, so that the change it causes is counted.
    QSignalSpy changed(&store, &GroupStore::failedHotkeysChanged);
    approve ? portal.approve() : portal.decline();
    QTRY_VERIFY_WITH_TIMEOUT(!store.isWaiting(open) && !store.isWaiting(hide), 5000);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(listed().first.value(QLatin1String("registered")).toBool(), approve);
    // Once answered, the key has to be gone from the object, not merely false.
    QVERIFY(!listed().first.contains(QLatin1String("waiting")));
    if (approve) {
        QVERIFY(store.failedHotkeys().isEmpty());
    } else {
        // One refusal fails both targets, as they shared the request.
        QCOMPARE(store.failedHotkeys(), (QSet<HotkeyTarget>{open, hide}));
        QVERIFY2(store.failureReason(open).contains(QLatin1String("declined")), qPrintable(store.failureReason(open)));
    }
    // The same shortcuts again (a save, a reorder): the answer stands, the user is not asked again.
    const int binds = int(portal.log().calls.count(QStringLiteral("BindShortcuts 2")));
    store.applyHotkeys();
    QVERIFY(store.isWaiting(open)); // until the service restates its answer on the main loop
    QTRY_VERIFY_WITH_TIMEOUT(!store.isWaiting(open), 5000);
    QCOMPARE(store.failedHotkeys().contains(open), !approve);
    QCOMPARE(int(portal.log().calls.count(QStringLiteral("BindShortcuts 2"))), binds);
    QCOMPARE(portal.log().pendingBinds, 0);
    // The shared manager is used again by the next row, while this service is destroyed on return,
    // so it is detached first.
    HotkeyManager::shared().setService(nullptr);
}

void TestPortalKeys::actsOnceOnEachPress_data()
{
    // Each event: the route ("K" kglobalaccel's signal, "P" the portal's, "S" kglobalaccel's
    // signal sent by a stranger, "C" one of another component) and the press's timestamp.
    QTest::addColumn<bool>("kglobalaccel");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("presses");
    QTest::newRow("kglobalaccel's first") << true << QStringList{"K 100", "P 100"} << 1;
    QTest::newRow("the portal's first") << true << QStringList{"P 100", "K 100"} << 1;
    // Timestamps one apart are two presses. Both routes report both, so acting on every signal
    // would give 4.
    QTest::newRow("two quick presses") << true << QStringList{"K 100", "K 101", "P 100", "P 101"} << 2;
    // The portal says nothing of press 100. P 200 has to be matched with K 200, not counted as a
    // third press.
    QTest::newRow("the portal lost one") << true << QStringList{"K 100", "K 200", "P 200"} << 2;
    // The routes need not share a clock: P 7 repeats K 100 and P 9 repeats K 200, so equal
    // timestamps can't be the only sign of the same press.
    QTest::newRow("timestamps that differ") << true << QStringList{"K 100", "P 7", "K 200", "P 9"} << 2;
    QTest::newRow("no kglobalaccel") << false << QStringList{"P 100", "P 101"} << 2;
    QTest::newRow("a stranger's signal") << true << QStringList{"S 100"} << 0;
    QTest::newRow("another component") << true << QStringList{"C 100"} << 0;
}

// Plays a row's events one at a time and counts the service's pressed signals.
void TestPortalKeys::actsOnceOnEachPress()
{
    QFETCH(bool, kglobalaccel);
    QFETCH(QStringList, events);
    QFETCH(int, presses);
    FakePortal portal(false);
    // Stays null in the row without kglobalaccel. The K and C routes below use it unchecked, so
    // such a row may hold neither.
    std::unique_ptr<FakeKGlobalAccel> accel;
    if (kglobalaccel)
        accel = std::make_unique<FakeKGlobalAccel>();
    const QString component = PortalGlobalKeyService::appId();
    // Builds the ID in the form the service uses, with both numbers in decimal: key code 0x12
    // becomes "ostrel-18-" and the mask. It also makes the fake hold the key, which has to happen
    // before the service asks who holds it.
    const auto shortcutOf = [&](const Hotkey &key) {
        const QString id = QStringLiteral("ostrel-%1-%2").arg(key.keyCode).arg(key.modifiers);
        if (accel)
            accel->hold(PortalGlobalKeyService::qtKeyCode(key.keyCode, key.modifiers), component, id);
        return id;
    };
    const Hotkey open = Hotkey::digit(1, Hotkey::Control | Hotkey::Command);
    const Hotkey other = Hotkey::digit(2, Hotkey::Control | Hotkey::Command);
    const QString openId = shortcutOf(open), otherId = shortcutOf(other);
    std::unique_ptr<PortalGlobalKeyService> service = makeService();
    QVERIFY(service);
    QSignalSpy granted(service.get(), &GlobalKeyService::registrationGranted);
    QSignalSpy pressed(service.get(), &GlobalKeyService::pressed);
    service->registerKey(7, open.keyCode, open.modifiers);
    service->registerKey(8, other.keyCode, other.modifiers);
    QTRY_COMPARE_WITH_TIMEOUT(granted.size(), 2, 5000);
    // The condition is evaluated again at every poll, so the other key is pressed until one press
    // gets through.
    if (accel) {
        // Listening to kglobalaccel starts once it has said who holds the keys.
        QTRY_VERIFY_WITH_TIMEOUT((accel->press(component, otherId, 1), !pressed.isEmpty()), 5000);
        // Several of those trial presses may still be on their way; they are let in and dropped
        // before the counting starts.
        QTest::qWait(100);
        pressed.clear();
    }
    // A second connection has a unique bus name of its own, so what it sends doesn't come from the
    // fake kglobalaccel.
    QDBusConnection stranger = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("stranger"));
    for (const QString &event : std::as_const(events)) {
        const QString route = event.section(u' ', 0, 0);
        const qint64 timestamp = event.section(u' ', 1).toLongLong();
        if (route == QLatin1String("K")) {
            accel->press(component, openId, timestamp);
        } else if (route == QLatin1String("C")) {
            accel->press(QStringLiteral("org.example.Other"), openId, timestamp);
        } else if (route == QLatin1String("P")) {
            portal.activate(openId, quint64(timestamp));
        } else {
            // Route S: path, interface, component and ID are all as expected, which leaves the
            // sender as the only ground for ignoring the signal.
            QDBusMessage signal = QDBusMessage::createSignal(FakeKGlobalAccel::componentPath(component),
                                                             QStringLiteral("org.kde.kglobalaccel.Component"),
                                                             QStringLiteral("globalShortcutPressed"));
            signal << component << openId << timestamp;
            stranger.send(signal);
        }
        QTest::qWait(50); // each arrives before the next is sent
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(pressed.size()), presses, 5000);
    // The check above ends as soon as the count is reached, at once when 0 is expected. The extra
    // wait gives a surplus press time to show.
    QTest::qWait(200);
    QCOMPARE(int(pressed.size()), presses);
    for (const QList<QVariant> &p : std::as_const(pressed))
        QCOMPARE(p.value(0).toUInt(), 7u);
    // Qt keeps a named connection until it is closed by name; the next row would otherwise be
    // handed this one.
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

void TestPortalKeys::trigger_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("qtKey");

    const quint32 super = Hotkey::Command, alt = Hotkey::Option, shift = Hotkey::Shift, ctrl = Hotkey::Control;
    QTest::newRow("Super+1") << 0x12u << super << "LOGO+1" << QKeyCombination(Qt::MetaModifier, Qt::Key_1).toCombined();
    // Modifiers in one fixed order, whatever the mask.
    QTest::newRow("all four") << 0x00u << (super | alt | shift | ctrl) << "CTRL+ALT+SHIFT+LOGO+a"
                              << QKeyCombination(Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier,
                                                 Qt::Key_A).toCombined();
    // Punctuation by its keysym name, not its character.
    QTest::newRow("comma") << 0x2Bu << ctrl << "CTRL+comma" << QKeyCombination(Qt::ControlModifier, Qt::Key_Comma).toCombined();
    QTest::newRow("bracket") << 0x21u << alt << "ALT+bracketleft" << QKeyCombination(Qt::AltModifier, Qt::Key_BracketLeft).toCombined();
    // Without modifiers there is no leading plus sign, and the Qt code is the bare key.
    QTest::newRow("F5 alone") << 0x60u << 0u << "F5" << int(Qt::Key_F5);
    QTest::newRow("page up") << 0x74u << super << "LOGO+Page_Up" << QKeyCombination(Qt::MetaModifier, Qt::Key_PageUp).toCombined();
    // KeypadModifier keeps this key apart from the 3 of the top row, which has the same Qt::Key_3.
    QTest::newRow("keypad 3") << 0x55u << super << "LOGO+KP_3"
                              << QKeyCombination(Qt::MetaModifier | Qt::KeypadModifier, Qt::Key_3).toCombined();
    // A key without a translation gives no trigger at all, and 0 as its Qt code.
    QTest::newRow("unknown key") << 0xFFu << super << "" << 0;
}

void TestPortalKeys::trigger()
{
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);
    QFETCH(QString, trigger);
    QFETCH(int, qtKey);
    // value_or() turns a missing trigger into the empty string that the unknown key's row expects.
    QCOMPARE(PortalGlobalKeyService::trigger(keyCode, modifiers).value_or(QString()), trigger);
    QCOMPARE(PortalGlobalKeyService::qtKeyCode(keyCode, modifiers), qtKey);
}

// The event loop that D-Bus signals and the QTRY macros need comes from a QCoreApplication, so no
// display is required.
QTEST_GUILESS_MAIN(TestPortalKeys)
#include "tst_portalkeys.moc"
