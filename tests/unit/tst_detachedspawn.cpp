/*
 * Starts real processes through DetachedSpawn and checks what reaches the child: its own pid in a
 * variable, no ignored signals, and no signal handled on its behalf. Most tests let a shell write
 * what it sees to a file, wait for the pid that start() returned, and read the file afterwards. A
 * failed start has to return the errno and leave no child behind.
 */
#include "platform/linux/DetachedSpawn.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child writes "<its pid> <the variable>" where the test reads it.
DetachedSpawn::Request reporting(const QString &out)
{
    DetachedSpawn::Request r;
    r.program = "/bin/sh";
    // After the script come $0 ("sh") and $1 (the output file), so the path needs no quoting
    // inside the script. $$ is the shell's pid; the variable is not in the environment below and
    // has to be added by start().
    r.arguments = {"sh", "-c", "echo \"$$ $OSTREL_OWN_PID\" > \"$1\"", "sh", QFile::encodeName(out)};
    r.environment = {"PATH=/usr/bin:/bin"};
    r.workingDirectory = "/";
    r.pidVariable = "OSTREL_OWN_PID";
    return r;
}

// Waits until the child has ended, which also means its file is complete. A signal may interrupt
// the wait, so it is repeated on EINTR. A child killed by a signal gives -1, which no exit code
// can be.
int exitStatus(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Atomic, because the handler may run on whichever thread takes the signal.
std::atomic<int> g_caught{0};
void countSignal(int) { g_caught.fetch_add(1, std::memory_order_relaxed); }

} // namespace

class TestDetachedSpawn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void childSeesItsOwnPid()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("seen");
        const DetachedSpawn::Result r = DetachedSpawn::start(reporting(out));
        QVERIFY2(r.pid > 0, strerror(r.error));
        QCOMPARE(exitStatus(r.pid), 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray expected = QByteArray::number(r.pid);
        // The first number is what the shell knows itself as, the second what it was told; both
        // have to be the pid the parent got.
        QCOMPARE(f.readAll().trimmed(), expected + ' ' + expected);
    }

    void signalsIgnoredAboveOstrelAreNotPassedOn()
    {
        // Whoever started Ostrel may ignore any signal, also the two glibc keeps for itself
        // (its wrappers cannot touch them); the app starts with none ignored.
        struct KernelSigaction
        {
            void (*handler)(int);
            unsigned long flags;
            void (*restorer)();
            // The kernel reads this struct directly. The size of this mask goes along as the last
            // argument of the call.
            unsigned long mask;
        };
        const int reserved = SIGRTMIN - 2; // glibc's lowest reserved signal
        KernelSigaction ignore = {SIG_IGN, 0, nullptr, 0}, saved = {};
        QCOMPARE(::syscall(SYS_rt_sigaction, reserved, &ignore, &saved, sizeof ignore.mask), 0L);
        ::signal(SIGUSR1, SIG_IGN);
        QTemporaryDir dir;
        const QString out = dir.filePath("ignored");
        DetachedSpawn::Request r = reporting(out);
        r.arguments = {"sh", "-c", "grep '^SigIgn' /proc/$$/status > \"$1\"", "sh", QFile::encodeName(out)};
        // The ignored signals are in place only around the start and are put back before any check
        // can leave the function.
        const DetachedSpawn::Result started = DetachedSpawn::start(r);
        ::syscall(SYS_rt_sigaction, reserved, &saved, nullptr, sizeof saved.mask);
        ::signal(SIGUSR1, SIG_DFL);
        QVERIFY2(started.pid > 0, strerror(started.error));
        QCOMPARE(exitStatus(started.pid), 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One bit for each signal, 16 hex digits for 64 of them. A single ignored signal would
        // show up as a digit other than 0.
        QCOMPARE(f.readAll().trimmed(), QByteArray("SigIgn:\t0000000000000000"));
    }

    void failuresComeBackWithTheReason_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QByteArray>("workingDirectory");
        QTest::addColumn<int>("error");
        QTest::newRow("no such program") << QByteArray("/nonexistent/ostrel-no-such-program") << QByteArray("/") << ENOENT;
        QTest::newRow("not a program") << QByteArray("/dev/null") << QByteArray("/") << EACCES;
        QTest::newRow("a folder") << QByteArray("/") << QByteArray("/") << EACCES;
        // The program exists, so ENOENT can only come from the working directory.
        QTest::newRow("no such working directory") << QByteArray("/bin/true") << QByteArray("/nonexistent/dir") << ENOENT;
    }
    void failuresComeBackWithTheReason()
    {
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, workingDirectory);
        DetachedSpawn::Request r;
        r.program = program;
        r.arguments = {program};
        r.workingDirectory = workingDirectory;
        r.pidVariable = "OSTREL_OWN_PID";
        const DetachedSpawn::Result result = DetachedSpawn::start(r);
        QCOMPARE(result.pid, -1);
        QTEST(result.error, "error");
        // The failed child was collected: no child is left to wait for.
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
    }

    // Another thread takes signals all the while: none is handled in a child, and every child
    // gets its own pid, none another's.
    void spawnsWhileAnotherThreadTakesSignals()
    {
        struct sigaction counting = {};
        counting.sa_handler = countSignal;
        // Lets system calls that the signal interrupts be resumed where the system allows it.
        counting.sa_flags = SA_RESTART;
        QCOMPARE(::sigaction(SIGUSR1, &counting, nullptr), 0);
        std::atomic<bool> done{false};
        const pid_t self = ::getpid();
        std::thread sender([&] {
            while (!done.load())
                ::kill(self, SIGUSR1);
        });

        QTemporaryDir dir;
        constexpr int kRounds = 40;
        QList<pid_t> pids;
        for (int i = 0; i < kRounds; ++i) {
            const DetachedSpawn::Result r = DetachedSpawn::start(reporting(dir.filePath(QString::number(i))));
            QVERIFY2(r.pid > 0, strerror(r.error));
            // The children are collected only after the loop. Until then none of their pids can be
            // given out again, so the pids stay distinct.
            pids.append(r.pid);
        }
        done = true;
        // The sender has to be gone before SIGUSR1 gets its default action back, which would end
        // the process.
        sender.join();
        for (int i = 0; i < kRounds; ++i) {
            QCOMPARE(exitStatus(pids.at(i)), 0);
            QFile f(dir.filePath(QString::number(i)));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray expected = QByteArray::number(pids.at(i));
            QCOMPARE(f.readAll().trimmed(), expected + ' ' + expected);
        }
        ::signal(SIGUSR1, SIG_DFL);
        // Shows that signals did arrive, as the checks above would prove nothing without them.
        QVERIFY(g_caught.load() > 0);
    }
};

QTEST_GUILESS_MAIN(TestDetachedSpawn)
#include "tst_detachedspawn.moc"
