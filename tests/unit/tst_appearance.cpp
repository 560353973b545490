// The desktop's scheme and accent colour as Ostrel reads them: the settings portal (a fake
// one on a bus of the test's own), and on Plasma the colour scheme in kdeglobals.
#include "FakePortal.h"
#include "platform/linux/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Checks DesktopAppearance in surroundings made once for all cases: a temporary home and a private
// D-Bus daemon, both set up by initTestCase before anything looks up a path or the session bus.
// The parsers for kdeglobals and font names are called directly with table rows. The portal cases
// set XDG_CURRENT_DESKTOP, start a FakePortal, and only then build a DesktopAppearance. Its
// answers come over the bus, so these cases poll with QTRY macros that keep the event loop
// running. The environment and the kdeglobals file in the test home are shared between cases.
class TestAppearance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode puts config under $HOME/.qttest: a home of the test's own.
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        // A bus that starts no services: the machine's own portal must not answer for the fake.
        QFile config(m_home.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The policy lets any client own any name, which the fake needs to take the portal's.
        config.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>");
        // Closing writes the buffered text out before the daemon reads it.
        config.close();
        // With --nofork the daemon stays the process that QProcess started, so terminate() reaches
        // it. The address goes to descriptor 1, its stdout.
        m_bus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForStarted(10000));
        // The address line is the sign that the bus is ready; a started process alone is not.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        // Must precede the first sessionBus() call, which connects once and keeps that connection.
        // trimmed() drops the newline after the address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }
    void cleanupTestCase()
    {
        // Waiting after the request to end keeps m_bus from being destroyed with its process still
        // running.
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    // An invalid QColor() stands for "no accent" in the expected column.
    void kdeglobals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QColor>("accent");
        QTest::newRow("accent colour") << QByteArray("[General]\nAccentColor=61,174,233\n") << QColor(61, 174, 233);
        QTest::newRow("scheme's selection")
            << QByteArray("[General]\nColorScheme=BreezeDark\n\n[Colors:Selection]\nBackgroundNormal=233,100,61\n")
            << QColor(233, 100, 61);
        // The selection comes first in the text here, so AccentColor has to win by rank and not by
        // position.
        QTest::newRow("accent before selection")
            << QByteArray("[Colors:Selection]\nBackgroundNormal=1,2,3\n\n[General]\nAccentColor=200,40,90\n") << QColor(200, 40, 90);
        QTest::newRow("neither") << QByteArray("[General]\nColorScheme=Breeze\n") << QColor();
        // 300 is above a channel's limit of 255; the colour is refused whole, not clamped.
        QTest::newRow("out of range") << QByteArray("[General]\nAccentColor=300,0,0\n") << QColor();
        QTest::newRow("not numbers") << QByteArray("[General]\nAccentColor=red\n") << QColor();
    }
    void kdeglobals()
    {
        QFETCH(QByteArray, text);
        QFETCH(QColor, accent);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("kdeglobals")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QCOMPARE(DesktopAppearance::kdeAccent(file.fileName()), accent);
        QCOMPARE(DesktopAppearance::kdeAccent(dir.filePath(QStringLiteral("missing"))), QColor());
    }

    // The portal's answer at start, then its changes; an accent out of range is none.
    void portalAccent_data()
    {
        QTest::addColumn<bool>("onPlasma");
        QTest::newRow("GNOME") << false;
        QTest::newRow("Plasma, kdeglobals behind the portal") << true;
    }
    void portalAccent()
    {
        QFETCH(bool, onPlasma);
        qputenv("XDG_CURRENT_DESKTOP", onPlasma ? "KDE" : "GNOME");
        // The same numbers as in the kdeglobals text below; change both together.
        const QColor fromFile(10, 120, 200);
        if (onPlasma) {
            QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals"));
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed, and so written out, when this block ends, before
            // DesktopAppearance is built.
            file.write("[General]\nAccentColor=10,120,200\n");
        } else {
            // Makes sure the empty accent expected on GNOME is not down to a leftover file being
            // absent by luck of row order.
            QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals"));
        }
        // Declared before appearance, so it is on the bus first and is destroyed after it.
        auto portal = std::make_unique<FakePortal>(false);
        portal->setColorScheme(1);
        portal->setAccent(0.2, 0.5, 0.9);

        DesktopAppearance appearance;
        // No event loop has run since the constructor, so the portal's reply cannot have been
        // handled yet.
        QCOMPARE(appearance.accent(), onPlasma ? fromFile : QColor()); // before the portal answers
        QSignalSpy accents(&appearance, &DesktopAppearance::accentChanged);
        QSignalSpy schemes(&appearance, &DesktopAppearance::changed);
        // QColor compares 16 bits a channel. Going through rgb() brings the expected colour to 8
        // bits, where 0.2 is 51 and 0.9 is 230; without it the rounding would make equal colours
        // differ.
        QTRY_COMPARE(appearance.accent(), QColor::fromRgbF(0.2f, 0.5f, 0.9f).rgb());
        QTRY_VERIFY(appearance.prefersDark());

        portal->setAccent(0.9, 0.3, 0.1);
        QTRY_COMPARE(appearance.accent(), QColor(QColor::fromRgbF(0.9f, 0.3f, 0.1f).rgb()));
        // The user turned the accent off: the colour scheme's, or none.
        portal->setAccent(-1, -1, -1);
        QTRY_COMPARE(appearance.accent(), onPlasma ? fromFile : QColor());
        // In the portal's colour scheme setting 1 prefers dark and 2 light.
        portal->setColorScheme(2);
        QTRY_VERIFY(!appearance.prefersDark());
        // Only that signals came is checked, not how many.
        QVERIFY(!accents.isEmpty());
        QVERIFY(!schemes.isEmpty());
        // Skipped when a check above fails, as those macros return at once; gnomeTextSize and
        // noPortal therefore set the variable anew.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // 0 points means that the name gives no usable size.
    void fontNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("points");
        QTest::newRow("GNOME's default") << QStringLiteral("Cantarell 11") << 11.0;
        QTest::newRow("styles and a fraction") << QStringLiteral("Noto Sans Bold Italic 10.5") << 10.5;
        QTest::newRow("no size") << QStringLiteral("Cantarell") << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        // A trailing number alone is not enough: a size this large counts as none.
        QTest::newRow("absurd") << QStringLiteral("Sans 4000") << 0.0;
    }
    void fontNames()
    {
        QFETCH(QString, name);
        QFETCH(double, points);
        QCOMPARE(DesktopAppearance::pointsOfFontName(name), points);
    }

    // GNOME's font and its Large Text factor reach Ostrel through the portal, on GNOME only.
    void gnomeTextSize_data()
    {
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<double>("points");
        // 11 points times the factor 1.25 is 13.75.
        QTest::newRow("GNOME") << QByteArray("GNOME") << 11.0 * 1.25;
        // The variable can list several desktops, separated by colons; GNOME need not come first.
        QTest::newRow("Ubuntu's GNOME") << QByteArray("ubuntu:GNOME") << 11.0 * 1.25;
        QTest::newRow("Xfce with GNOME's portal") << QByteArray("XFCE") << 0.0;
    }
    void gnomeTextSize()
    {
        QFETCH(QByteArray, desktop);
        QFETCH(double, points);
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        auto portal = std::make_unique<FakePortal>(false);
        portal->setSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"), QStringLiteral("Cantarell 11"));
        portal->setSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("text-scaling-factor"), 1.25);
        DesktopAppearance appearance;
        QSignalSpy sizes(&appearance, &DesktopAppearance::textSizeChanged);
        if (points == 0) {
            // 0 is also the value before any answer, so a QTRY would pass at once. The wait gives
            // a wrong size time to arrive.
            QTest::qWait(200);
            QCOMPARE(appearance.gnomeTextPoints(), 0.0);
        } else {
            QTRY_COMPARE(appearance.gnomeTextPoints(), points);
            // Large Text turned off.
            portal->setSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("text-scaling-factor"), 1.0);
            QTRY_COMPARE(appearance.gnomeTextPoints(), 11.0);
            QVERIFY(!sizes.isEmpty());
        }
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // Without a portal the palette decides the scheme and Plasma's file the accent.
    void noPortal()
    {
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        DesktopAppearance appearance;
        // Leaves time for a late answer before checking that there is no accent.
        QTest::qWait(100);
        // After a full run portalAccent's Plasma row has left its kdeglobals in the test home, so
        // this also shows that the file does not count on Xfce.
        QCOMPARE(appearance.accent(), QColor());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

private:
    // Holds the bus configuration and the test's config folder, and is deleted with the test
    // object.
    QTemporaryDir m_home;
    QProcess m_bus;
};

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
