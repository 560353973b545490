/*
 * Drives AppLauncher with real child processes and a private session bus, then checks what the
 * children, the bus and the launcher's signals report. A recorder script, found through PATH,
 * writes its own process state to a file named after its pid; waitForRecords() polls for those
 * files and parses them into Record values that the tests compare. Two fakes on the same bus play
 * a D-Bus activatable application and systemd's user manager. The output folder, the environment
 * and the bus are shared by the tests, so initTestCase() must set them up first and init() empties
 * the folder before each test or data row.
 */
#include "platform/linux/AppLauncher.h"
#include "platform/linux/AppScopes.h"
#include "platform/linux/ProcessInfo.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Writes what a launched program sees into $OSTREL_TEST_OUT/<pid>.txt, atomically.
const char kRecorder[] = R"sh(#!/bin/sh
out="$OSTREL_TEST_OUT/$$.txt"
{
  echo "pid=$$"
  echo "ppid=$PPID"
  echo "pgid=$(cut -d' ' -f5 /proc/$$/stat)"
  echo "sid=$(cut -d' ' -f6 /proc/$$/stat)"
  echo "cwd=$(pwd)"
  echo "file=$GIO_LAUNCHED_DESKTOP_FILE"
  echo "filepid=$GIO_LAUNCHED_DESKTOP_FILE_PID"
  echo "startup=${DESKTOP_STARTUP_ID-<unset>}"
  echo "sigign=$(awk '/^SigIgn/ { print $2 }' /proc/$$/status)"
  echo "sigblk=$(awk '/^SigBlk/ { print $2 }' /proc/$$/status)"
  echo "fds=$(ls /proc/$$/fd | tr '\n' ' ')"
  for a in "$@"; do echo "arg=$a"; done
} > "$out.tmp" && mv "$out.tmp" "$out"
)sh";

// One parsed recorder file. A key that is absent from the file leaves its field at the default.
struct Record
{
    // Numeric fields start at 0, which no launched process can have as its pid, so a line that
    // went missing shows up in a comparison.
    qint64 pid = 0, ppid = 0, pgid = 0, sid = 0;
    // All kept as text: the signal masks are the hexadecimal strings from /proc, and filePid can
    // be empty. The recorder prints "<unset>" for startup only when the variable does not exist,
    // so an empty value stays distinct from a missing one.
    QString cwd, file, filePid, startup, sigIgnored, sigBlocked;
    QStringList fds;
    // In the order received, one entry per "arg=" line. An argument holding a line break would be
    // cut at it, which is why the tests with such names use argv.sh instead.
    QStringList args;
};

/// An application object served on a bus, as a D-Bus activatable app would.
class FakeApplication : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // Method names in order of arrival. The slots run in this process, so entries appear only
    // while a test lets the event loop run.
    QStringList calls;
    QStringList uris;
    // Data of the latest call only; both slots overwrite it.
    QVariantMap platformData;

public Q_SLOTS:
    void Activate(const QVariantMap &data)
    {
        calls.append("Activate");
        platformData = data;
    }
    void Open(const QStringList &u, const QVariantMap &data)
    {
        calls.append("Open");
        uris = u;
        platformData = data;
    }
};

/// systemd's user manager as far as transient scopes go: records each StartTransientUnit,
/// answers with a unit path or, when `refusal` is set, with that error.
class FakeSystemd : public QDBusVirtualObject
{
public:
    // The decoded arguments of one StartTransientUnit call.
    struct Request
    {
        QString unit, mode;
        // Keyed by property name, so the order on the wire is lost and a repeated name would keep
        // its last value.
        QVariantMap properties;
        int auxUnits = 0;
    };
    // Refused calls are recorded as well, so the size counts what was asked, not what was granted.
    QList<Request> requests;
    QString refusal;

    QString introspect(const QString &) const override { return {}; }
    // Decodes the call by hand, since the nested arrays of structures arrive as raw QDBusArgument
    // values. The arguments must be read in exactly the order of the signature: unit name, mode,
    // properties, auxiliary units.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false tells QtDBus that the call was not handled. Checking the whole signature
        // also means that a launcher sending wrongly typed arguments never gets recorded, and the
        // waiting test fails.
        if (message.member() != "StartTransientUnit" || message.signature() != "ssa(sv)a(sa(sv))")
            return false;
        const QList<QVariant> args = message.arguments();
        Request r{args.at(0).toString(), args.at(1).toString(), {}, 0};
        const QDBusArgument properties = args.at(2).value<QDBusArgument>();
        properties.beginArray();
        while (!properties.atEnd()) {
            QString name;
            QDBusVariant value;
            properties.beginStructure();
            properties >> name >> value;
            properties.endStructure();
            const QVariant v = value.variant();
            // Strings come out of the variant as they are, while an array of unsigned integers
            // such as PIDs is still an undecoded QDBusArgument. It is converted here so that tests
            // can compare it as a QList<uint>.
            r.properties.insert(name, v.canConvert<QDBusArgument>() ? QVariant::fromValue(qdbus_cast<QList<uint>>(v)) : v);
        }
        properties.endArray();
        const QDBusArgument aux = args.at(3).value<QDBusArgument>();
        aux.beginArray();
        while (!aux.atEnd()) {
            // Auxiliary units are only counted; their names are read to move through the array and
            // then thrown away.
            ++r.auxUnits;
            QString skipped;
            aux.beginStructure();
            aux >> skipped;
            aux.endStructure();
        }
        aux.endArray();
        // Stored before the answer goes out, so a test that has seen the answer can rely on the
        // request being in the list.
        requests.append(r);
        connection.send(refusal.isEmpty() ? message.createReply(QVariant::fromValue(QDBusObjectPath("/org/freedesktop/systemd1/unit/x")))
                                          : message.createErrorReply(refusal, "Cannot move process"));
        return true;
    }
};

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name without the suffix.
class TestLauncher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void placesArguments_data();
    void placesArguments();
    void setsUpTheChild();
    void dropsOstrelsLaunchVariables();
    void runsInTerminal();
    void refusesInvalidExec_data();
    void refusesInvalidExec();
    void hostileNamesRunNothing_data();
    void hostileNamesRunNothing();
    void fallsBackToExecWithoutService();
    void activatesOverDBus();
    void placesAppsInScopes();
    void announcesStartup();

private:
    DesktopApp recorderApp(const QString &exec) const;
    // Waits up to ten seconds for at least `count` records and returns them sorted by arguments,
    // or an empty list on timeout.
    QList<Record> waitForRecords(int count) const;

    // Holds everything the tests write, and lasts as long as the test object; scripts made by one
    // test are therefore still there for the next.
    QTemporaryDir m_tmp;
    QString m_out, m_recorder, m_home;
    // The private bus daemon, a child of this process for the whole run.
    QProcess m_bus;
};

// The environment has to be complete before the first use of sessionBus(): Qt opens that
// connection once and keeps it, so an address set later would have no effect.
void TestLauncher::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_out = m_tmp.filePath("out");
    m_home = m_tmp.filePath("home");
    QVERIFY(QDir().mkpath(m_out) && QDir().mkpath(m_home) && QDir().mkpath(m_tmp.filePath("bin")));
    m_recorder = m_tmp.filePath("bin/rec.sh");
    QFile rec(m_recorder);
    QVERIFY(rec.open(QIODevice::WriteOnly));
    rec.write(kRecorder);
    // The script must be closed before anything runs it: the data has to be flushed, and Linux
    // refuses to execute a file that is still open for writing.
    rec.close();
    QVERIFY(rec.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("OSTREL_TEST_OUT", QFile::encodeName(m_out));
    qputenv("HOME", QFile::encodeName(m_home));
    // With the test's bin folder in front, Exec lines can name rec.sh and argv.sh without a path,
    // while sh, env and the tools the recorder calls are still found behind it.
    qputenv("PATH", QByteArray(QFile::encodeName(m_tmp.filePath("bin")) + ':' + qgetenv("PATH")));

    // A private session bus, so that no test reaches the user's.
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY(m_bus.waitForStarted(10000));
    // The daemon prints its address once it is ready to listen, so a complete line on its output
    // serves as the start signal.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestLauncher::cleanupTestCase()
{
    m_bus.terminate();
    m_bus.waitForFinished(5000);
}

// Also called by hand in the middle of tests that launch twice, since waitForRecords() would
// otherwise be satisfied by the earlier launch's file.
void TestLauncher::init()
{
    QDir out(m_out);
    for (const QString &f : out.entryList(QDir::Files))
        out.remove(f);
}

// Builds the entry in memory; nothing is written at `path`. The defaults leave out terminal, D-Bus
// activation and startup notification unless a test sets them.
DesktopApp TestLauncher::recorderApp(const QString &exec) const
{
    DesktopApp app;
    app.id = "recorder";
    app.name = "Recorder";
    // Tests see this path again as the scope's SourcePath and as the entry path of a startup
    // announcement.
    app.path = m_tmp.filePath("recorder.desktop");
    app.exec = exec;
    return app;
}

QList<Record> TestLauncher::waitForRecords(int count) const
{
    QDir out(m_out);
    // The recorder writes to <pid>.txt.tmp and renames it when finished. The pattern does not
    // match the temporary name, so a counted file is always complete.
    auto done = [&] { return out.entryList({"*.txt"}, QDir::Files).size() >= count; };
    if (!QTest::qWaitFor(done, 10000))
        return {};
    QList<Record> records;
    for (const QString &name : out.entryList({"*.txt"}, QDir::Files)) {
        QFile f(out.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        Record r;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            // The value is everything after the first '=', so "arg=--url=x" gives the key "arg"
            // and the value "--url=x".
            const QString key = line.section('=', 0, 0), value = line.section('=', 1);
            if (key == "pid") r.pid = value.toLongLong();
            else if (key == "ppid") r.ppid = value.toLongLong();
            else if (key == "pgid") r.pgid = value.toLongLong();
            else if (key == "sid") r.sid = value.toLongLong();
            else if (key == "cwd") r.cwd = value;
            else if (key == "file") r.file = value;
            else if (key == "filepid") r.filePid = value;
            else if (key == "startup") r.startup = value;
            else if (key == "arg") r.args.append(value);
            else if (key == "sigign") r.sigIgnored = value;
            else if (key == "sigblk") r.sigBlocked = value;
            else if (key == "fds") r.fds = value.split(' ', Qt::SkipEmptyParts);
        }
        records.append(r);
    }
    // Processes started together finish in no fixed order, and directory order follows their pids.
    // Sorting by arguments gives the tests a stable order to compare against.
    std::sort(records.begin(), records.end(), [](const Record &a, const Record &b) { return a.args < b.args; });
    return records;
}

// Each row expects one process per inner list of `argvs`. With several processes the lists must be
// in sorted order, as waitForRecords() returns them.
void TestLauncher::placesArguments_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QUrl>>("urls"); // used instead of arguments when not empty
    QTest::addColumn<QList<QStringList>>("argvs");

    const QStringList profile{"-P", "work", "https://a.example/"};
    const QList<QUrl> two{QUrl("https://a.example/"), QUrl("https://b.example/")};
    QTest::newRow("arguments at %U") << "rec.sh --first %U --last" << profile << QList<QUrl>{}
                                     << QList<QStringList>{{"--first", "-P", "work", "https://a.example/", "--last"}};
    // Plain arguments belong to a single command line, so all three replace %u in one process.
    // Compare the row with two URLs at %u, which starts two processes.
    QTest::newRow("arguments at %u, one process") << "rec.sh %u" << profile << QList<QUrl>{}
                                                  << QList<QStringList>{profile};
    QTest::newRow("arguments appended") << "rec.sh --new-window" << profile << QList<QUrl>{}
                                        << QList<QStringList>{{"--new-window", "-P", "work", "https://a.example/"}};
    // The inner braces stand for one empty argument list: one process is expected, and %U must
    // vanish instead of leaving an empty argument.
    QTest::newRow("no arguments") << "rec.sh %U" << QStringList{} << QList<QUrl>{} << QList<QStringList>{{}};
    QTest::newRow("URLs at %U, one process") << "rec.sh %U" << QStringList{} << two
                                             << QList<QStringList>{{"https://a.example/", "https://b.example/"}};
    QTest::newRow("URLs at %u, one process each") << "rec.sh %u" << QStringList{} << two
                                                  << QList<QStringList>{{"https://a.example/"}, {"https://b.example/"}};
    QTest::newRow("URLs appended") << "rec.sh" << QStringList{} << two
                                   << QList<QStringList>{{"https://a.example/", "https://b.example/"}};
    // Covers unquoting and the escaped percent sign: "a b" stays one argument and %% becomes a
    // single %.
    QTest::newRow("quoted program path") << "\"" + m_recorder + "\" \"a b\" %%" << QStringList{} << QList<QUrl>{}
                                         << QList<QStringList>{{"a b", "%"}};
}

void TestLauncher::placesArguments()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, arguments);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QList<QStringList>, argvs);

    AppLauncher launcher;
    QSignalSpy launched(&launcher, &AppLauncher::launched);
    const DesktopApp app = recorderApp(exec);
    const QList<qint64> pids = urls.isEmpty() ? launcher.launch(app, arguments) : launcher.open(app, urls);
    QCOMPARE(pids.size(), argvs.size());
    // Compared without waiting: launched must have been emitted, once per process, by the time
    // launch() or open() returns.
    QCOMPARE(launched.size(), argvs.size());

    const QList<Record> records = waitForRecords(argvs.size());
    QCOMPARE(records.size(), argvs.size());
    for (int i = 0; i < records.size(); ++i) {
        QCOMPARE(records[i].args, argvs[i]);
        // Records are sorted by arguments and pids are not, so only membership is checked, not
        // position.
        QVERIFY(pids.contains(records[i].pid));
    }
}

// Uses a real desktop file, so that Path and StartupNotify go through the parser, and then
// compares the child's process state with the launcher's.
void TestLauncher::setsUpTheChild()
{
    const QString work = m_tmp.filePath("work dir");
    QVERIFY(QDir().mkpath(work));
    const QString entry = m_tmp.filePath("rec.desktop");
    QFile f(entry);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=Rec\nExec=rec.sh %u\nStartupNotify=true\nPath=" + work.toUtf8() + "\n");
    f.close();
    std::optional<DesktopApp> app = DesktopEntryIndex::appFromFile(entry);
    QVERIFY(app);

    // What Ostrel holds must not reach the app: an open fd, an ignored and a blocked signal.
    const int inherited = ::dup2(STDERR_FILENO, 99); // above what the recording shell opens
    QCOMPARE(inherited, 99);
    ::signal(SIGUSR1, SIG_IGN);
    // Ignored signals and the blocked mask both survive exec, so without a reset in the child they
    // would show up in the recorder's SigIgn and SigBlk lines. The old mask is saved for putting
    // back after the launch.
    sigset_t blocked, saved;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &saved);

    AppLauncher launcher;
    // A fixed time makes the end of the startup ID predictable: 4242 must appear as "_TIME4242".
    launcher.setUserTimeSource([] { return quint32(4242); });
    QSignalSpy launched(&launcher, &AppLauncher::launched);
    const QList<qint64> pids = launcher.launch(*app);
    // The signal state and the descriptor are put back before the first check, because a failing
    // QCOMPARE returns from the function at once.
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::signal(SIGUSR1, SIG_DFL);
    ::close(inherited);
    QCOMPARE(pids.size(), 1);
    QList<Record> records = waitForRecords(1);
    QCOMPARE(records.size(), 1);
    const Record r = records.first();
    QCOMPARE(r.pid, pids.first());
    // Its own process group: a Ctrl+C or hangup for Ostrel's does not reach it. A session of
    // its own only to leave Ostrel's terminal behind; without one it stays in Ostrel's.
    QCOMPARE(r.pgid, r.pid);
    // Opening /dev/tty works only for a process with a controlling terminal, which tells which of
    // the two session rules applies to this run. O_NOCTTY keeps the probe from acquiring one.
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0)
        ::close(tty);
    // With a terminal the child must lead a new session, so its session ID equals its pid; without
    // one it shares the session of this test.
    QCOMPARE(r.sid, tty >= 0 ? r.pid : qint64(::getsid(0)));
    QCOMPARE(r.ppid, QCoreApplication::applicationPid());
    QCOMPARE(r.cwd, work);
    QCOMPARE(r.file, entry);
    QCOMPARE(r.filePid, QString::number(r.pid)); // its own, not Ostrel's
    // The mask has 16 hexadecimal digits, one bit per signal; all zeros means that nothing at all
    // is ignored, not just that SIGUSR1 was reset.
    QCOMPARE(r.sigIgnored, QStringLiteral("0000000000000000"));
    QCOMPARE(r.sigBlocked, QStringLiteral("0000000000000000"));
    QVERIFY2(!r.fds.contains(QString::number(inherited)), qPrintable(r.fds.join(' ')));
    // Once it exits, it is collected: no zombie stays behind.
    QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(r.pid)));
    QVERIFY2(r.startup.startsWith("ostrel-") && r.startup.endsWith("_TIME4242"), qPrintable(r.startup));
    // The third argument of launched carries the same startup ID that the child found in its
    // environment.
    QCOMPARE(launched.first().at(2).toString(), r.startup);

    // A missing Path falls back to the home folder; no StartupNotify, no startup id.
    init();
    // The folder does not exist, so the child can only start if the launcher picks another one.
    app->workingDirectory = m_tmp.filePath("no such dir");
    app->startupNotify = false;
    QCOMPARE(launcher.launch(*app).size(), 1);
    records = waitForRecords(1);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().cwd, m_home);
    QCOMPARE(records.first().startup, QStringLiteral("<unset>"));
}

void TestLauncher::dropsOstrelsLaunchVariables()
{
    // Plays the case where Ostrel was itself started by a launcher and carries that launcher's
    // variables.
    qputenv("DESKTOP_STARTUP_ID", "ostrels-own");
    qputenv("GIO_LAUNCHED_DESKTOP_FILE", "/usr/share/applications/ostrel.desktop");
    qputenv("GIO_LAUNCHED_DESKTOP_FILE_PID", "1");
    AppLauncher launcher;
    DesktopApp app = recorderApp("rec.sh");
    // Without an entry path the launcher has no value of its own to set, so anything the child
    // sees in these variables would be inherited.
    app.path.clear();
    const QList<qint64> pids = launcher.launch(app);
    // Removed before any check can end the test early, since later tests share this environment.
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("GIO_LAUNCHED_DESKTOP_FILE");
    qunsetenv("GIO_LAUNCHED_DESKTOP_FILE_PID");
    QCOMPARE(pids.size(), 1);
    const QList<Record> records = waitForRecords(1);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().startup, QStringLiteral("<unset>"));
    QCOMPARE(records.first().file, QString());
    QCOMPARE(records.first().filePid, QString());
}

void TestLauncher::runsInTerminal()
{
    // The recorder stands in for the terminal: it records what the terminal was asked to run.
    qputenv("TERMINAL", QFile::encodeName(m_recorder));
    AppLauncher launcher;
    DesktopApp app = recorderApp("htop --tree %U");
    app.terminal = true;
    const QList<qint64> pids = launcher.launch(app, {"x"});
    qunsetenv("TERMINAL");
    QCOMPARE(pids.size(), 1);
    const QList<Record> records = waitForRecords(1);
    QCOMPARE(records.size(), 1);
    // The terminal gets "-e" and then the program and its arguments as separate words, with %U
    // already replaced by "x". Nothing runs htop here, as the recorder only writes the words down.
    QCOMPARE(records.first().args, (QStringList{"-e", "htop", "--tree", "x"}));
}

// Rows range from lines that cannot be parsed to a program that is found but cannot be executed;
// all must end in the same outcome.
void TestLauncher::refusesInvalidExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::newRow("shell syntax") << "rec.sh one; rec.sh two";
    QTest::newRow("unknown field code") << "rec.sh %x";
    QTest::newRow("unterminated quote") << "rec.sh \"open";
    QTest::newRow("empty") << "";
    QTest::newRow("program not found") << "ostrel-no-such-program %U";
    QTest::newRow("exec refused") << "/dev/null %U"; // found, but not a program
}

void TestLauncher::refusesInvalidExec()
{
    QFETCH(QString, exec);
    AppLauncher launcher;
    QSignalSpy launched(&launcher, &AppLauncher::launched);
    QSignalSpy failed(&launcher, &AppLauncher::launchFailed);
    QVERIFY(launcher.launch(recorderApp(exec), {"a"}).isEmpty());
    // Read straight after launch() without running the event loop, so even a failed exec has to be
    // reported before launch() returns.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("recorder"));
    QVERIFY(launched.isEmpty());
    QVERIFY(QDir(m_out).entryList(QDir::Files).isEmpty());
}

// A URL or file name is never read by a shell: lines that would paste one into a shell's
// command are refused, and those that pass it as a positional parameter hand it over whole.
void TestLauncher::hostileNamesRunNothing_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("passed"); // the one argument argv.sh gets; empty: the line is refused
    QTest::addColumn<QString>("entry");  // where the entry lies, for %k; empty: the usual place

    // This file comes into being only if a shell executes text taken from a name. The URLs write
    // $IFS where a command needs a space, and the slash that begins the path ends the variable's
    // name.
    const QString marker = m_tmp.filePath("pwned");
    const QString dir = m_tmp.filePath("files");
    const QList<std::pair<const char *, QString>> urls{
        {"semicolons", "https://y.example/;touch$IFS" + marker + ";"},
        {"command substitution", "https://y.example/$(touch$IFS" + marker + ")"},
        {"ampersands", "https://y.example/?a=1&touch$IFS" + marker + "&b=2"},
        {"single quotes", "https://y.example/'$(touch$IFS" + marker + ")'"},
    };
    const QList<std::pair<const char *, QString>> files{
        {"semicolons", dir + "/a;touch " + marker + ";.txt"},
        {"command substitution", dir + "/$(touch " + marker + ").txt"},
        {"double quotes", dir + "/x\"; touch " + marker + "; \".txt"},
        {"backquotes", dir + "/`touch " + marker + "`"},
        {"line breaks", dir + "/a\ntouch " + marker + "\n.txt"},
    };
    // What the line runs, with %u, %U, %f or %F; refused lines never start argv.sh.
    const QList<std::tuple<const char *, QString, bool>> urlLines{
        {"issue line", R"(sh -c "echo %u")", false},
        {"glued in the command", "sh -c argv.sh%u", false},
        {"the command itself", "bash -c %U", false},
        {"through env", "env FOO=1 sh -c %u", false},
        {"through env -S", R"(env "-Sbash -c" %u)", false},
        {"sh positional", R"(sh -c 'exec argv.sh "$@"' sh %U)", true},
        {"bash positional", R"(bash -c 'exec argv.sh "$1"' bash %u)", true},
        {"glued, no shell", "argv.sh --url=%u", true},
    };
    // The same idea for local files, whose names may also hold spaces, quotes and line breaks.
    // Rows marked true keep the name out of the shell's command text and expect the path unchanged
    // in argv.sh.
    const QList<std::tuple<const char *, QString, bool>> fileLines{
        {"quoted in bash", "bash -c 'cat %f'", false},
        {"glued after env", "env FOO=1 bash -lc cat%f", false},
        {"the command through env -S", "env -S 'sh -c' %F", false},
        {"env and sh positional", R"(env FOO=1 sh -c 'exec argv.sh "$@"' sh %F)", true},
        {"env -S and sh positional", R"(env -S "sh -c 'exec argv.sh \"\$1\"'" sh %f)", true},
    };
    // Pairs every line with every URL: 8 lines and 4 URLs make 32 rows. The expected argument is
    // the fully encoded URL, with "--url=" in front where the line glues it on; refused lines
    // expect an empty string.
    for (const auto &[lineName, line, runs] : urlLines) {
        for (const auto &[name, text] : urls) {
            const QUrl url(text);
            QTest::addRow("%s, URL with %s", lineName, name)
                << line << url << (runs ? (line.contains("--url=") ? "--url=" : "") + url.toString(QUrl::FullyEncoded) : QString())
                << QString();
        }
    }
    for (const auto &[lineName, line, runs] : fileLines) {
        for (const auto &[name, path] : files)
            QTest::addRow("%s, file with %s", lineName, name) << line << QUrl::fromLocalFile(path) << (runs ? path : QString())
                                                              << QString();
    }
    // The entry's own file name, for %k.
    const QList<std::tuple<const char *, QString, bool>> entryLines{
        {"%k quoted", R"(sh -c "cat %k")", false},
        {"%k glued in the command", "bash -c cat%k", false},
        {"%k positional", R"(sh -c 'exec argv.sh "$1"' sh %k)", true},
    };
    // These lines take no URL, so an empty one is passed and the name under test is the entry's
    // own path. The positional line forwards only "$1", so argv.sh sees the entry path alone.
    for (const auto &[lineName, line, runs] : entryLines) {
        for (const auto &[name, path] : files) {
            const QString entry = path + ".desktop";
            QTest::addRow("%s, entry with %s", lineName, name) << line << QUrl() << (runs ? entry : QString()) << entry;
        }
    }
}

// Launches one row, waits until its processes have ended, checks that the marker is absent, and
// only then looks at whether the line was refused or passed its argument.
void TestLauncher::hostileNamesRunNothing()
{
    QFETCH(QString, exec);
    QFETCH(QUrl, url);
    QFETCH(QString, passed);
    QFETCH(QString, entry);
    // Writes its arguments, NUL-separated, so that a line break in one shows as it is.
    const QString argvScript = m_tmp.filePath("bin/argv.sh");
    // Written for the first row and reused by the rest, as init() empties only the output folder.
    if (!QFile::exists(argvScript)) {
        QFile script(argvScript);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$OSTREL_TEST_OUT/$$.tmp\" && mv \"$OSTREL_TEST_OUT/$$.tmp\" \"$OSTREL_TEST_OUT/$$.args\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString marker = m_tmp.filePath("pwned");
    // The marker lies outside the folder that init() empties, so one left by an earlier row would
    // otherwise fail this one too.
    QFile::remove(marker);

    AppLauncher launcher;
    QSignalSpy failed(&launcher, &AppLauncher::launchFailed);
    DesktopApp app = recorderApp(exec);
    if (!entry.isEmpty())
        app.path = entry;
    const QList<qint64> pids = launcher.open(app, {url});
    // Whatever started has ended before the marker is looked for.
    const auto ended = [](qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // No stat file means that the process has ended and has already been collected.
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // The program name stands in parentheses and may itself contain one, so the last ')' is
        // the reliable mark. In "812 (sh) Z" it is at index 7, and the state letter follows two
        // places on, at 9. A zombie counts as ended.
        const qsizetype paren = text.lastIndexOf(')');
        return paren < 0 || text.mid(paren + 2, 1) == "Z";
    };
    for (const qint64 pid : pids)
        QVERIFY(QTest::qWaitFor([&] { return ended(pid); }, 10000));
    QVERIFY2(!QFile::exists(marker), "a shell ran a command from the name");
    if (passed.isEmpty()) {
        QVERIFY(pids.isEmpty());
        QCOMPARE(failed.size(), 1);
        // The wording is checked so that a line rejected for its form is not confused with a
        // program that could not be found or started.
        QVERIFY2(failed.first().at(1).toString().startsWith("its Exec line is invalid ("), qPrintable(failed.first().at(1).toString()));
        return;
    }
    QCOMPARE(pids.size(), 1);
    QDir out(m_out);
    const QStringList written = out.entryList({"*.args"}, QDir::Files);
    // No polling is needed: the script renames its output before it exits, and its process has
    // already been seen to end.
    QCOMPARE(written.size(), 1);
    QFile args(out.filePath(written.first()));
    QVERIFY(args.open(QIODevice::ReadOnly));
    // One argument and one NUL must be the whole file, so a name split in two or an extra argument
    // would fail here.
    QCOMPARE(QFile::decodeName(args.readAll()), passed + QChar(0));
}

void TestLauncher::fallsBackToExecWithoutService()
{
    AppLauncher launcher;
    QSignalSpy launched(&launcher, &AppLauncher::launched);
    DesktopApp app = recorderApp("rec.sh %U");
    app.id = "org.ostrel.NotOnTheBus";
    app.dbusActivatable = true;
    QVERIFY(launcher.open(app, {QUrl("https://a.example/")}).isEmpty()); // asked the bus first
    QVERIFY(launched.wait(10000));
    const QList<Record> records = waitForRecords(1);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().args, QStringList{"https://a.example/"});
    // For a process started through Exec, the first argument of launched is its pid, even when the
    // start comes later than the return of open().
    QCOMPARE(launched.first().first().toLongLong(), records.first().pid);
}

void TestLauncher::activatesOverDBus()
{
    // The service gets a connection of its own, so calls reach it through the bus daemon as they
    // would from another program.
    QDBusConnection service = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "service");
    QVERIFY(service.isConnected());
    FakeApplication fake;
    // The object path follows from the application ID: dots become slashes, and the dash becomes
    // an underscore because object paths do not allow it. So org.ostrel.Test-App is served at
    // /org/ostrel/Test_App.
    QVERIFY(service.registerObject("/org/ostrel/Test_App", &fake, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService("org.ostrel.Test-App"));

    AppLauncher launcher;
    QSignalSpy launched(&launcher, &AppLauncher::launched);
    DesktopApp app = recorderApp("rec.sh %U");
    app.id = "org.ostrel.Test-App";
    app.dbusActivatable = true;
    app.startupNotify = true;

    // The second URL begins with a dash and must be left out of the call; the first still goes
    // through.
    QVERIFY(launcher.open(app, {QUrl("https://a.example/"), QUrl("-bad")}).isEmpty());
    QVERIFY(launched.wait(10000));
    QCOMPARE(fake.calls, QStringList{"Open"});
    QCOMPARE(fake.uris, QStringList{"https://a.example/"});
    QVERIFY(fake.platformData.value("desktop-startup-id").toString().startsWith("ostrel-"));
    // The fake is served from this test process, so the reported pid is this process's own.
    QCOMPARE(launched.first().at(0).toLongLong(), qint64(QCoreApplication::applicationPid()));

    // With neither URLs nor arguments, the launcher must choose Activate over Open.
    launcher.launch(app);
    QVERIFY(launched.wait(10000));
    QCOMPARE(fake.calls, (QStringList{"Open", "Activate"}));

    // Arguments cannot travel over the Application interface: Exec runs instead.
    QCOMPARE(launcher.launch(app, {"--new-window"}).size(), 1);
    QCOMPARE(waitForRecords(1).value(0).args, QStringList{"--new-window"});
    // Still the two earlier calls: the launch with arguments did not touch the bus service.
    QCOMPARE(fake.calls.size(), 2);

    service.unregisterService("org.ostrel.Test-App");
    QDBusConnection::disconnectFromBus("service");
}

void TestLauncher::placesAppsInScopes()
{
    // The manager also has its own connection, which lets the test take it off the bus later
    // without closing the launcher's.
    QDBusConnection manager = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "systemd");
    FakeSystemd systemd;
    QVERIFY(manager.registerVirtualObject("/org/freedesktop/systemd1", &systemd));
    QVERIFY(manager.registerService("org.freedesktop.systemd1"));

    AppLauncher launcher;
    auto *scopes = launcher.findChild<AppScopes *>(); // made with the first launch
    QVERIFY(!scopes);
    DesktopApp app = recorderApp("rec.sh");
    app.id = "my-rec.app";
    QList<qint64> pids = launcher.launch(app);
    QCOMPARE(pids.size(), 1);
    scopes = launcher.findChild<AppScopes *>();
    QVERIFY(scopes);
    QSignalSpy answered(scopes, &AppScopes::answered);
    // The request travels over the bus and is handled in this process, so the event loop has to
    // run before it appears.
    QTRY_COMPARE(systemd.requests.size(), 1);
    const FakeSystemd::Request r = systemd.requests.first();
    // The dash inside the ID is escaped: the last dashes part launcher, ID and pid.
    QCOMPARE(r.unit, QStringLiteral("app-ostrel-my\\x2drec.app-%1.scope").arg(pids.first()));
    QCOMPARE(r.mode, QStringLiteral("fail"));
    // The scope must take in the launched process and no other.
    QCOMPARE(r.properties.value("PIDs").value<QList<uint>>(), QList<uint>{uint(pids.first())});
    QCOMPARE(r.properties.value("SourcePath").toString(), app.path);
    QCOMPARE(r.properties.value("Description").toString(), app.name);
    QCOMPARE(r.properties.value("CollectMode").toString(), QStringLiteral("inactive-or-failed"));
    QCOMPARE(r.auxUnits, 0);
    // Round trip: the unit name, placed in a cgroup path as the kernel reports it, must give back
    // the ID. The escape \x2d turns into the dash of my-rec.app again.
    QCOMPARE(ProcessInfo::unitAppId("0::/user.slice/user-1000.slice/user@1000.service/app.slice/" + r.unit.toUtf8() + "\n"), app.id);

    // The first answer and the first app's record are in before the refusal below is asked
    // for and the records are cleared.
    QTRY_COMPARE(answered.size(), 1);
    // Cleared so that first() below refers to the answer for the next launch.
    answered.clear();
    QCOMPARE(waitForRecords(1).size(), 1);

    // A refusal (Ostrel in a login session's scope) leaves the app running; later launches ask again.
    systemd.refusal = "org.freedesktop.systemd1.UnitExists";
    init();
    QCOMPARE(launcher.launch(app).size(), 1);
    QVERIFY(answered.wait(10000));
    // The second argument of answered is the D-Bus error name.
    QCOMPARE(answered.first().at(1).toString(), systemd.refusal);
    QCOMPARE(waitForRecords(1).size(), 1);

    // With no manager on the bus, the first answer says so and no more are asked.
    manager.unregisterService("org.freedesktop.systemd1");
    QDBusConnection::disconnectFromBus("systemd");
    answered.clear();
    launcher.launch(app);
    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.first().at(1).toString(), QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"));
    launcher.launch(app);
    // wait() returns false when 300 ms pass without a signal, which is the result wanted here: the
    // launcher has stopped asking.
    QVERIFY(!answered.wait(300));
    // The granted and the refused request; the two launches without a manager added none.
    QCOMPARE(systemd.requests.size(), 2);
}

// Launches once without and once with startup notification. The announcer must have been called by
// the time launch() returns, as `announced` is read without running the event loop.
void TestLauncher::announcesStartup()
{
    AppLauncher launcher;
    launcher.setUserTimeSource([] { return quint32(777); });
    QList<AppLauncher::StartupAnnouncement> announced;
    launcher.setStartupAnnouncer([&announced](const AppLauncher::StartupAnnouncement &a) { announced.append(a); });
    DesktopApp app = recorderApp("rec.sh");
    app.icon = "utilities-terminal";
    app.startupWMClass = "Rec";
    QCOMPARE(launcher.launch(app).size(), 1);
    QVERIFY(announced.isEmpty()); // no StartupNotify, no feedback

    app.startupNotify = true;
    // The second launch goes through a terminal, so the announcement has two programs to choose
    // from.
    app.terminal = true;
    qputenv("TERMINAL", QFile::encodeName(m_recorder));
    const QList<qint64> pids = launcher.launch(app);
    qunsetenv("TERMINAL");
    QCOMPARE(pids.size(), 1);
    QCOMPARE(announced.size(), 1);
    const AppLauncher::StartupAnnouncement a = announced.first();
    QVERIFY2(a.startupId.startsWith("ostrel-") && a.startupId.endsWith("_TIME777"), qPrintable(a.startupId));
    QCOMPARE(a.bin, QStringLiteral("rec.sh")); // the app's program, not the terminal's
    QCOMPARE(a.name, app.name);
    QCOMPARE(a.icon, app.icon);
    QCOMPARE(a.wmClass, app.startupWMClass);
    QCOMPARE(a.entryPath, app.path);
    // The same value as in the startup ID's suffix; both come from the time source set above.
    QCOMPARE(a.time, 777u);
    QCOMPARE(waitForRecords(2).size(), 2);
}

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included after the
// classes because those with Q_OBJECT are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
