/*
 * Checks that launching at login is switched on and off by writing and removing a desktop entry in
 * an autostart folder, and that the entry can be read back by the program's own parsers. Each test
 * makes its own login item over a folder inside one temporary home, so no real session is touched.
 */
#include "model/DesktopEntry.h"
#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/ExecCommand.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestLoginItem : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

    QString autostart() const { return home.filePath(QStringLiteral("config/autostart")); }
    void writeEntry(const QByteArray &contents)
    {
        QDir().mkpath(autostart());
        QFile f(autostart() + QStringLiteral("/ostrel.desktop"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }

private Q_SLOTS:
    void init()
    {
        // The temporary home is one for the whole class, so it is emptied and made again before
        // each test. An entry left by an earlier test would make a new item look enabled.
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
    }

    void enableWritesAnEntryTheSessionStarts()
    {
        AutostartLoginItem item(autostart(), QStringLiteral("/usr/bin/ostrel"));
        QVERIFY(!item.isEnabled());
        QString error;
        QVERIFY(item.setEnabled(true, &error));
        QVERIFY(error.isEmpty());
        QVERIFY(item.isEnabled());

        const auto entry = DesktopEntry::load(item.entryPath());
        QVERIFY(entry);
        QVERIFY(entry->isApplication());
        QCOMPARE(entry->rawValue(QStringLiteral("Hidden")), u"false"_s);
        QCOMPARE(entry->rawValue(QStringLiteral("X-GNOME-Autostart-enabled")), u"true"_s);
        QCOMPARE(entry->string(QStringLiteral("Exec")), u"/usr/bin/ostrel"_s);

        QVERIFY(item.setEnabled(false));
        QVERIFY(!QFile::exists(item.entryPath()));
        QVERIFY(!item.isEnabled());
        QVERIFY(item.setEnabled(false)); // nothing to remove is no failure
    }

    void hiddenEntryIsDisabled()
    {
        writeEntry("[Desktop Entry]\nType=Application\nName=Ostrel\nExec=ostrel\nHidden=true\n");
        QVERIFY(!AutostartLoginItem(autostart(), QStringLiteral("/usr/bin/ostrel")).isEnabled());
    }

    void failedWriteReportsFailure()
    {
        // A file where the autostart folder should be: nothing can be written below it.
        QDir().mkpath(home.filePath(QStringLiteral("config")));
        // The open creates an empty file under the folder's own name, so making the folder must
        // fail, and the error text must say something.
        QFile blocker(autostart());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AutostartLoginItem item(autostart(), QStringLiteral("/usr/bin/ostrel"));
        QString error;
        QVERIFY(!item.setEnabled(true, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!item.isEnabled());
    }

    // The Exec line must give back the very path, however odd, when a session splits it.
    void execRoundTrip_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << u"/usr/bin/ostrel"_s;
        QTest::newRow("space") << u"/opt/My Apps/ostrel"_s;
        // In an Exec line a percent sign begins a field code, so it has to be written doubled and
        // come back single.
        QTest::newRow("percent") << u"/opt/100%/ostrel"_s;
        QTest::newRow("shell characters") << u"/home/a$b/`x`/\"q\"/back\\slash/o;k&(1)"_s;
    }
    void execRoundTrip()
    {
        QFETCH(QString, program);
        AutostartLoginItem item(autostart(), program);
        QVERIFY(item.setEnabled(true));
        const auto entry = DesktopEntry::load(item.entryPath());
        QVERIFY(entry);
        QString error;
        const auto exec = ExecCommand::parse(entry->string(QStringLiteral("Exec")), &error);
        QVERIFY2(exec, qPrintable(error));
        // Without files or links to pass, the parsed command must be exactly one argument, the
        // path. A space or quote handled wrongly would split or change it.
        QCOMPARE(exec->withArguments({}, {}), QStringList{program});
        QCOMPARE(entry->string(QStringLiteral("TryExec")), program);
    }

    void lineBreakInPathIsRefused()
    {
        // A desktop entry holds one value per line, so a path with a line break cannot be written;
        // nothing may be left on disk after the refusal.
        AutostartLoginItem item(autostart(), u"/tmp/a\nb"_s);
        QVERIFY(!item.setEnabled(true));
        QVERIFY(!QFile::exists(item.entryPath()));
    }
};

QTEST_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
