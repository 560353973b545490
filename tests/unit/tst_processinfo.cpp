/*
 * Checks how a Linux process is traced to its application, its display session and its figures in
 * /proc. Tables of sample bytes go straight to the ProcessInfo functions, so those tests depend on
 * no running process; where an ID or a file is expected, an empty QString means that none can be
 * told. One test goes through ProcessTable instead, with a temporary folder in place of /proc,
 * because it is about what is kept from one scan to the next.
 */
#include "platform/linux/ProcessInfo.h"
#include "platform/linux/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QTest>

// Has no fields: each test builds what it needs, so their order doesn't matter.
class TestProcessInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unitAppId_data()
    {
        QTest::addColumn<QByteArray>("cgroup");
        QTest::addColumn<QString>("id");
        // Four things come off the unit name: "app-", the launcher "gnome-", the number "-4242"
        // and ".scope".
        QTest::newRow("gnome scope") << QByteArray("0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Calculator-4242.scope\n")
                                     << "org.gnome.Calculator";
        // A dash inside an ID is written \x2d, so plain dashes only separate the parts. The name
        // has to be split before it is unescaped, or "google" and "chrome" would look like two
        // parts.
        QTest::newRow("escaped dash") << QByteArray("0::/user.slice/user@1000.service/app.slice/app-gnome-google\\x2dchrome-99.scope\n")
                                      << "google-chrome";
        // A service carries its random part after an @ rather than a number after a dash, and the
        // launcher may be absent.
        QTest::newRow("kde service with random part") << QByteArray("0::/user.slice/user@1000.service/app.slice/app-org.kde.konsole@0a1b2c.service\n")
                                                      << "org.kde.konsole";
        // With its dash escaped this is a single part, so "firefox" isn't taken for a launcher.
        QTest::newRow("service without launcher or random part") << QByteArray("0::/app.slice/app-firefox\\x2desr.service\n")
                                                                 << "firefox-esr";
        QTest::newRow("flatpak scope") << QByteArray("0::/user.slice/user@1000.service/app.slice/app-flatpak-org.gimp.GIMP-1234.scope\n")
                                       << "org.gimp.GIMP";
        // The app unit isn't always the last folder of the path; tab-3.scope lies below it.
        QTest::newRow("sub-group below the app unit") << QByteArray("0::/app.slice/app-gnome-firefox-7.scope/tab-3.scope\n")
                                                      << "firefox";
        // One line per hierarchy: the first names no app unit, and the search has to go on to the
        // next.
        QTest::newRow("cgroup v1 lines") << QByteArray("12:pids:/user.slice\n1:name=systemd:/user.slice/user@1000.service/app.slice/app-xterm-5.scope\n")
                                         << "xterm";
        QTest::newRow("no app unit") << QByteArray("0::/user.slice/user-1000.slice/session-2.scope\n") << QString();
        // The name starts with "app" but not with "app-", and a slice only groups units.
        QTest::newRow("app slice is no app") << QByteArray("0::/user.slice/user@1000.service/app.slice\n") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void unitAppId()
    {
        QFETCH(QByteArray, cgroup);
        QFETCH(QString, id);
        QCOMPARE(ProcessInfo::unitAppId(cgroup), id);
    }

    void unescape_data()
    {
        QTest::addColumn<QByteArray>("escaped");
        QTest::addColumn<QString>("plain");
        // The backslash is doubled for the compiler too: a single one would make it read \x2db as
        // one character code.
        QTest::newRow("dash") << QByteArray("a\\x2db") << "a-b";
        // Two escapes form one character, so the bytes have to be collected before they are
        // decoded as UTF-8.
        QTest::newRow("utf-8 bytes") << QByteArray("caf\\xc3\\xa9") << QString::fromUtf8("café");
        // zz is no hexadecimal number, and in the next row one digit is missing; both texts come
        // back unchanged.
        QTest::newRow("broken escape kept") << QByteArray("a\\xzz") << "a\\xzz";
        QTest::newRow("escape at the end kept") << QByteArray("a\\x2") << "a\\x2";
    }
    void unescape()
    {
        QFETCH(QByteArray, escaped);
        QFETCH(QString, plain);
        QCOMPARE(ProcessInfo::unescapeUnitName(escaped), plain);
    }

    void escape_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "org.gnome.Terminal" << "org.gnome.Terminal";
        QTest::newRow("dash") << "kde4-kate" << "kde4\\x2dkate";
        // Only a dot at the start is escaped. Those within a name stay, as in org.gnome.Terminal.
        QTest::newRow("leading dot") << ".hidden.app" << "\\x2ehidden.app";
        // Escaping works on UTF-8 bytes, not characters, so é becomes two escapes.
        QTest::newRow("space, slash, utf-8") << QString::fromUtf8("a b/é") << "a\\x20b\\x2f\\xc3\\xa9";
    }
    // Checks the escaped text, then puts it into a whole scope name with "ostrel" as the launcher
    // and reads it back. For kde4-kate the unit is app-ostrel-kde4\x2dkate-4242.scope, and the
    // escaped dash is what keeps the ID in one piece.
    void escape()
    {
        QFETCH(QString, id);
        QFETCH(QString, escaped);
        QCOMPARE(ProcessInfo::escapeUnitName(id), escaped);
        // What Ostrel names a scope, it reads back as the same ID.
        QCOMPARE(ProcessInfo::unitAppId("0::/app.slice/app-ostrel-" + escaped.toUtf8() + "-4242.scope\n"), id);
    }

    void snap_data()
    {
        QTest::addColumn<QByteArray>("attr");
        QTest::addColumn<QString>("id");
        // The snap's name and the app's are joined by an underscore. The mode in brackets and the
        // newline are dropped; the next row has no newline and works alike.
        QTest::newRow("app") << QByteArray("snap.firefox.firefox (enforce)\n") << "firefox_firefox";
        QTest::newRow("complain mode") << QByteArray("snap.code.code (complain)") << "code_code";
        // A hook is part of a snap but no app of it, so it has no desktop ID.
        QTest::newRow("hook") << QByteArray("snap.firefox.hook.configure (enforce)") << QString();
        QTest::newRow("unconfined") << QByteArray("unconfined\n") << QString();
        QTest::newRow("other profile") << QByteArray("/usr/bin/evince (enforce)") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void snap()
    {
        QFETCH(QByteArray, attr);
        QFETCH(QString, id);
        QCOMPARE(ProcessInfo::snapDesktopId(attr), id);
    }

    void flatpak_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("id");
        QTest::newRow("app") << QByteArray("[Application]\nname=org.mozilla.firefox\nruntime=runtime/org.freedesktop.Platform/x86_64/23.08\n\n[Instance]\ninstance-id=123\n")
                             << "org.mozilla.firefox";
        // Only `name` under [Application] counts; the runtime has a name as well.
        QTest::newRow("name in another group ignored") << QByteArray("[Runtime]\nname=org.freedesktop.Platform\n") << QString();
        QTest::newRow("spaces around") << QByteArray("[Application]\n name = com.spotify.Client \n") << "com.spotify.Client";
        QTest::newRow("not flatpak") << QByteArray() << QString();
    }
    void flatpak()
    {
        QFETCH(QByteArray, info);
        QFETCH(QString, id);
        QCOMPARE(ProcessInfo::flatpakAppId(info), id);
    }

    void gio_data()
    {
        QTest::addColumn<QByteArray>("environ");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("file");
        // join() puts a NUL between the entries and the last one is added by hand, as each entry
        // in /proc/<pid>/environ ends with one.
        auto block = [](const QList<QByteArray> &vars) -> QByteArray { return vars.join('\0') + '\0'; };
        const QByteArray env = block({"HOME=/home/u", "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.gnome.gedit.desktop",
                                      "GIO_LAUNCHED_DESKTOP_FILE_PID=4321", "PATH=/usr/bin"});
        QTest::newRow("own pid") << env << qint64(4321) << "/usr/share/applications/org.gnome.gedit.desktop";
        // Children inherit the variables of the process that was launched. The PID variable says
        // 4321 and this process is 4400, so the file isn't its own.
        QTest::newRow("inherited by a child") << env << qint64(4400) << QString();
        // Without the PID variable nothing tells a launched process from its child, so no file is
        // given.
        QTest::newRow("no pid variable") << block({"GIO_LAUNCHED_DESKTOP_FILE=/x.desktop"}) << qint64(1) << QString();
        QTest::newRow("none") << block({"HOME=/h"}) << qint64(1) << QString();
    }
    void gio()
    {
        QFETCH(QByteArray, environ);
        QFETCH(qint64, pid);
        QFETCH(QString, file);
        QCOMPARE(ProcessInfo::gioLaunchedDesktopFile(environ, pid), file);
    }

    // A process read in the middle of exec shows the new program's name but no environment
    // yet: its launch variables are read again at the next scan, not lost for its lifetime.
    void processReadDuringExecIsReadAgain()
    {
        // The table takes its root folder as an argument, so a folder with one process, 4242, can
        // stand for /proc.
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        QVERIFY(QDir(proc.path()).mkpath("4242"));
        const auto write = [&](const char *name, const QByteArray &contents) {
            QFile f(proc.filePath(QStringLiteral("4242/") + QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(contents);
        };
        // Written once and left alone: the PID and the start time, 5000, are the same in both
        // scans. The second result therefore comes from reading the environment again, not from
        // taking 4242 for a new process.
        write("stat", "4242 (sleep) S 1 4242 4242 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 5000 1000 10 0\n");
        write("environ", "");
        ProcessTable table(proc.path());
        table.beginScan();
        QVERIFY(table.lookup(4242));
        QCOMPARE(table.lookup(4242)->gioFile, QString());
        table.endScan();
        // The length is given because the text contains NULs, at the first of which QByteArray
        // would stop. 10 characters and a NUL make 11, then 63 and a NUL make 64: 75 in all. A
        // changed text needs a new count.
        write("environ", QByteArray("HOME=/root\0GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/xterm.desktop\0", 75));
        table.beginScan();
        QCOMPARE(table.lookup(4242)->gioFile, QStringLiteral("/usr/share/applications/xterm.desktop"));
        table.endScan();
    }

    void sessions_data()
    {
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<bool>("otherSession");
        // An environment block: NUL after each entry.
        const auto block = [](std::initializer_list<const char *> entries) {
            QByteArray out;
            for (const char *e : entries)
                out += QByteArray(e) + '\0';
            return out;
        };
        const QByteArray here = block({"XDG_RUNTIME_DIR=/run/user/1000", "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"});
        QTest::newRow("the same displays") << here << here << false;
        // A relative WAYLAND_DISPLAY is looked up in XDG_RUNTIME_DIR, so wayland-0 and the full
        // path are one socket. DISPLAY :0.0 is screen 0 of display :0, hence the same server.
        QTest::newRow("the same socket, named by path")
            << here << block({"WAYLAND_DISPLAY=/run/user/1000/wayland-0", "DISPLAY=:0.0"}) << false;
        // DISPLAY is the same here, yet the differing Wayland sockets decide.
        QTest::newRow("another compositor")
            << here << block({"XDG_RUNTIME_DIR=/run/user/1000", "WAYLAND_DISPLAY=wayland-1", "DISPLAY=:0"}) << true;
        // The names match but the sockets are /run/user/1000/wayland-0 and /tmp/other/wayland-0.
        QTest::newRow("the same name in another runtime folder")
            << here << block({"XDG_RUNTIME_DIR=/tmp/other", "WAYLAND_DISPLAY=wayland-0"}) << true;
        QTest::newRow("another X display") << block({"DISPLAY=:0"}) << block({"DISPLAY=:1.0"}) << true;
        // Only what both sides name can be compared: the other has no Wayland display, and its X
        // display matches.
        QTest::newRow("an X client of a Wayland session") << here << block({"DISPLAY=:0"}) << false;
        // With no display to compare, a process isn't taken to belong to another session.
        QTest::newRow("no display at all") << here << block({"HOME=/root"}) << false;
    }
    void sessions()
    {
        QFETCH(QByteArray, own);
        QFETCH(QByteArray, other);
        QFETCH(bool, otherSession);
        QCOMPARE(ProcessInfo::otherSession(ProcessInfo::displays(own), ProcessInfo::displays(other)), otherSession);
    }

    void stat_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("ppid");
        QTest::addColumn<quint64>("start");
        QTest::addColumn<QString>("comm");
        QTest::addColumn<char>("state");
        QTest::addColumn<quint64>("cpu");
        // minflt cminflt majflt cmajflt utime stime cutime cstime …: children's time is not its own.
        const QByteArray tail(" 0 0 0 0 250 17 900 900 20 0 1 0 987654 1000 10 18446744073709551615\n");
        // The CPU time is utime plus stime, 250 + 17 = 267; the two 900s belong to children. The
        // tail's last number is the largest an unsigned 64-bit integer holds and mustn't make the
        // line invalid.
        QTest::newRow("plain") << QByteArray("123 (xterm) S 77 123 123 0 -1 4194304") + tail << true << qint64(77) << quint64(987654) << "xterm" << 'S' << quint64(267);
        // A program may have brackets and spaces in its name, so it runs from the first "(" to the
        // last ")". Splitting at the first ")" would shift every field after it.
        QTest::newRow("name with ') ' inside") << QByteArray("9 (a) b (c) Z 1 9 9 0 -1 4194304") + tail << true << qint64(1) << quint64(987654) << "a) b (c" << 'Z' << quint64(267);
        // Ends before the start time, so there is no result. The values after `false` only fill
        // the columns; stat() returns before it compares them.
        QTest::newRow("truncated") << QByteArray("9 (a) S 1 2 3") << false << qint64(0) << quint64(0) << QString() << '?' << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << qint64(0) << quint64(0) << QString() << '?' << quint64(0);
    }
    void stat()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, valid);
        const std::optional<ProcessInfo::Stat> s = ProcessInfo::parseStat(contents);
        QCOMPARE(s.has_value(), valid);
        // The rows without a result end here, as there is nothing to dereference.
        if (!s)
            return;
        // QTEST fetches the expected value from the named column itself, so its type has to be
        // exactly the column's.
        QTEST(s->ppid, "ppid");
        QTEST(s->startTime, "start");
        QTEST(s->comm, "comm");
        QTEST(s->state, "state");
        QTEST(s->cpuTicks, "cpu");
    }
};

QTEST_GUILESS_MAIN(TestProcessInfo)
#include "tst_processinfo.moc"
