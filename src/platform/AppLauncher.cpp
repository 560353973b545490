#include "platform/AppLauncher.h"

#include "platform/ExecCommand.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>

#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sched.h>
#include <pthread.h>
#include <unistd.h>

extern char **environ;

Q_LOGGING_CATEGORY(lcLaunch, "ostrel.launch", QtWarningMsg)

namespace {

const QByteArray kPidVariable = QByteArrayLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=");

// Variables that describe how Ostrel itself was started; a child must not take them as its own.
bool isLaunchOnlyVariable(const QByteArray &entry)
{
    static const QByteArrayList names = {
        "DESKTOP_STARTUP_ID=", "XDG_ACTIVATION_TOKEN=", "DESKTOP_AUTOSTART_ID=",
        "GIO_LAUNCHED_DESKTOP_FILE=", "GIO_LAUNCHED_DESKTOP_FILE_PID=", "BAMF_DESKTOP_FILE_HINT=",
    };
    return std::any_of(names.cbegin(), names.cend(), [&entry](const QByteArray &n) { return entry.startsWith(n); });
}

// Async-signal-safe: runs in the child.
void writeDecimal(char *out, long value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 23);
    while (n > 0)
        *out++ = digits[--n];
    *out = '\0';
}

struct Spawned
{
    pid_t pid = -1;
    int error = 0;
};

// What the two clones share with the launching thread. They run in its memory while it
// waits, so they only make system calls and write here: no locks, no allocation.
struct SpawnJob
{
    const char *program;
    char *const *argv;
    char *const *envp;
    const char *workingDirectory;
    char *pidDigits; // inside envp: GIO_LAUNCHED_DESKTOP_FILE_PID's value
    char *grandchildStack;
    pid_t grandchild = -1;
    int error = 0;
};

// The kernel's own sigaction layout: glibc's wrapper may be intercepted (sanitizers), and
// only system calls are safe in a child that shares our memory.
struct KernelSigaction
{
    void *handler = nullptr; // SIG_DFL
    unsigned long flags = 0;
    void *restorer = nullptr;
    unsigned long mask = 0;
};

int execInChild(void *data)
{
    auto *job = static_cast<SpawnJob *>(data);
    ::setsid();
    writeDecimal(job->pidDigits, long(::syscall(SYS_getpid)));
    // An ignored or caught signal must not stay so across exec; the mask comes last, after
    // no handler of ours can run any more.
    const KernelSigaction fallback;
    for (int s = 1; s < NSIG; ++s)
        ::syscall(SYS_rt_sigaction, s, &fallback, nullptr, sizeof fallback.mask);
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 65536; ++fd)
            ::syscall(SYS_fcntl, fd, F_SETFD, FD_CLOEXEC);
    }
    if (::syscall(SYS_chdir, job->workingDirectory) == 0)
        ::syscall(SYS_execve, job->program, job->argv, job->envp);
    job->error = errno;
    ::syscall(SYS_exit, 127);
    return 127;
}

int detachInChild(void *data)
{
    // The middle process only starts the real child and exits, so that init (or the
    // session's subreaper) adopts it and no zombie waits for us. It shares memory too, and
    // is held until the child has exec'd or failed to.
    auto *job = static_cast<SpawnJob *>(data);
    job->grandchild = pid_t(::clone(execInChild, job->grandchildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, job));
    if (job->grandchild < 0)
        job->error = errno;
    ::syscall(SYS_exit, 0);
    return 0;
}

/// Starts `program` (a path) detached into its own session, in `workingDirectory`. The
/// children share this process's memory until exec instead of copying it: forking a Qt
/// process twice costs milliseconds in page tables, which a shortcut's user would feel.
/// The call returns once the program runs (or failed to start), with its pid.
Spawned spawnDetached(const QByteArray &program, const QByteArrayList &arguments,
                      const QByteArrayList &environment, const QByteArray &workingDirectory)
{
    std::vector<char *> argv;
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    QByteArray pidEntry = kPidVariable + QByteArray(24, '\0');
    std::vector<char *> envp;
    for (const QByteArray &e : environment)
        envp.push_back(const_cast<char *>(e.constData()));
    envp.push_back(pidEntry.data());
    envp.push_back(nullptr);

    constexpr size_t stackSize = 64 * 1024;
    void *stacks = ::mmap(nullptr, 2 * stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stacks == MAP_FAILED)
        return {-1, errno};
    SpawnJob job{program.constData(), argv.data(), envp.data(), workingDirectory.constData(),
                 pidEntry.data() + kPidVariable.size(), static_cast<char *>(stacks) + 2 * stackSize};

    // No handler of ours may run on the children's stacks while they share our memory.
    sigset_t all, saved;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t middle = pid_t(::clone(detachInChild, static_cast<char *>(stacks) + stackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &job));
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::munmap(stacks, 2 * stackSize);

    if (middle < 0)
        return {-1, cloneError};
    if (job.grandchild < 0 || job.error != 0)
        return {-1, job.error ? job.error : EIO};
    return {job.grandchild, 0};
}

/// The bus name and object path of an entry that is D-Bus activatable; empty for an ID that
/// cannot be a well-known bus name.
std::pair<QString, QString> busAddress(const QString &id)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$"));
    if (id.size() > 255 || !valid.match(id).hasMatch())
        return {};
    QString path = u'/' + id;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return {id, path};
}

} // namespace

AppLauncher::AppLauncher(QObject *parent)
    : QObject(parent)
{
}

AppLauncher::~AppLauncher() = default;

void AppLauncher::setUserTimeSource(std::function<quint32()> source)
{
    m_userTime = std::move(source);
}

QList<qint64> AppLauncher::launch(const DesktopApp &app, const QStringList &arguments)
{
    return start(app, arguments, {}, false);
}

QList<qint64> AppLauncher::open(const DesktopApp &app, const QList<QUrl> &urls)
{
    return start(app, {}, urls, true);
}

QList<qint64> AppLauncher::start(const DesktopApp &app, const QStringList &arguments, const QList<QUrl> &urls, bool withUrls)
{
    // The Application interface has no way to pass arguments; an app given some is run
    // through its Exec line and forwards them to its running instance itself.
    if (app.dbusActivatable && arguments.isEmpty() && activateOverDBus(app, urls))
        return {};
    return runExec(app, arguments, urls, withUrls);
}

bool AppLauncher::activateOverDBus(const DesktopApp &app, const QList<QUrl> &urls)
{
    const auto [service, path] = busAddress(app.id);
    if (service.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcLaunch) << "no session bus; running Exec of" << app.id;
        return false;
    }
    QStringList uris;
    for (const QUrl &url : urls)
        if (url.isValid() && !url.isRelative() && !url.scheme().isEmpty())
            uris.append(url.toString(QUrl::FullyEncoded));
    const QString startupId = app.startupNotify ? nextStartupId() : QString();
    QVariantMap platformData;
    if (!startupId.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), startupId);
    const QString interface = QStringLiteral("org.freedesktop.Application");
    QDBusMessage call = uris.isEmpty()
        ? QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Activate"))
        : QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Open"));
    if (uris.isEmpty())
        call << platformData;
    else
        call << uris << platformData;

    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, app, urls, startupId, bus, service](QDBusPendingCallWatcher *w) mutable {
        w->deleteLater();
        if (w->isError()) {
            const QDBusError::ErrorType type = w->error().type();
            // No answer in time means the app may be starting still; running Exec as well
            // would start it twice.
            if (type == QDBusError::NoReply || type == QDBusError::Timeout) {
                qCInfo(lcLaunch) << "D-Bus activation of" << app.id << "got no answer:" << w->error().message();
                Q_EMIT launchFailed(app.id, w->error().message());
                return;
            }
            qCInfo(lcLaunch) << "D-Bus activation of" << app.id << "failed, running Exec:" << w->error().name();
            runExec(app, {}, urls, true);
            return;
        }
        qCDebug(lcLaunch) << "activated over D-Bus:" << app.id;
        auto *pidWatcher = new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("GetConnectionUnixProcessID"), service), this);
        connect(pidWatcher, &QDBusPendingCallWatcher::finished, this, [this, id = app.id, startupId](QDBusPendingCallWatcher *pw) {
            pw->deleteLater();
            QDBusPendingReply<uint> reply = *pw;
            Q_EMIT launched(reply.isValid() ? qint64(reply.value()) : 0, id, startupId);
        });
    });
    return true;
}

QList<qint64> AppLauncher::runExec(const DesktopApp &app, const QStringList &arguments, const QList<QUrl> &urls, bool withUrls)
{
    QString error;
    const std::optional<ExecCommand> command = ExecCommand::parse(app.exec, &error);
    if (!command) {
        qCInfo(lcLaunch) << "not running" << app.path << "- invalid Exec:" << error << app.exec;
        Q_EMIT launchFailed(app.id, QStringLiteral("invalid Exec: ") + error);
        return {};
    }
    const ExecCommand::Context context{app.icon, app.name, app.path};
    const QList<QStringList> commands = withUrls ? command->withUrls(urls, context)
                                                 : QList<QStringList>{command->withArguments(arguments, context)};
    QList<qint64> pids;
    for (const QStringList &argv : commands)
        if (const qint64 pid = spawn(app, argv); pid > 0)
            pids.append(pid);
    return pids;
}

qint64 AppLauncher::spawn(const DesktopApp &app, QStringList argv)
{
    if (app.terminal) {
        const QStringList terminal = terminalCommand();
        if (terminal.isEmpty()) {
            qCInfo(lcLaunch) << "no terminal found for" << app.path;
            Q_EMIT launchFailed(app.id, QStringLiteral("no terminal emulator found"));
            return 0;
        }
        argv = terminal + argv;
    }
    QString program = argv.first();
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty()) {
        qCInfo(lcLaunch) << "program not found:" << argv.first() << "for" << app.path;
        Q_EMIT launchFailed(app.id, QStringLiteral("program not found: ") + argv.first());
        return 0;
    }

    QString workingDirectory = QDir::homePath();
    if (!app.workingDirectory.isEmpty()) {
        if (QFileInfo(app.workingDirectory).isDir())
            workingDirectory = app.workingDirectory;
        else
            qCInfo(lcLaunch) << "Path" << app.workingDirectory << "missing; starting" << app.id << "in the home folder";
    }

    QByteArrayList environment;
    for (char **e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        if (!isLaunchOnlyVariable(entry))
            environment.append(entry);
    }
    const QString startupId = app.startupNotify ? nextStartupId() : QString();
    if (!startupId.isEmpty())
        environment.append("DESKTOP_STARTUP_ID=" + startupId.toUtf8());
    if (!app.path.isEmpty())
        environment.append("GIO_LAUNCHED_DESKTOP_FILE=" + QFile::encodeName(app.path));

    QByteArrayList arguments;
    for (const QString &a : std::as_const(argv))
        arguments.append(QFile::encodeName(a));
    const Spawned result = spawnDetached(QFile::encodeName(program), arguments, environment, QFile::encodeName(workingDirectory));
    if (result.pid <= 0) {
        const QString reason = QString::fromLocal8Bit(::strerror(result.error));
        qCInfo(lcLaunch) << "could not start" << program << "for" << app.path << ":" << reason;
        Q_EMIT launchFailed(app.id, reason);
        return 0;
    }
    qCDebug(lcLaunch) << "started" << app.id << "pid" << result.pid << argv;
    Q_EMIT launched(result.pid, app.id, startupId);
    return result.pid;
}

QString AppLauncher::nextStartupId()
{
    QString id = QStringLiteral("ostrel-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_launchCount);
    if (m_userTime)
        if (const quint32 time = m_userTime(); time != 0)
            id += QStringLiteral("_TIME%1").arg(time);
    return id;
}

QStringList AppLauncher::terminalCommand()
{
    // The option after which each terminal takes the program and its arguments as separate
    // words; gnome-terminal's -e and xfce4-terminal's -e take one string instead.
    static const std::pair<const char *, const char *> known[] = {
        {"x-terminal-emulator", "-e"}, {"xfce4-terminal", "-x"}, {"mate-terminal", "-x"},
        {"gnome-terminal", "--"}, {"konsole", "-e"}, {"terminator", "-x"}, {"alacritty", "-e"},
        {"kitty", "--"}, {"foot", "--"}, {"urxvt", "-e"}, {"xterm", "-e"},
    };
    auto optionFor = [](const QString &program) -> QString {
        const QString base = QFileInfo(program).fileName();
        for (const auto &[name, option] : known)
            if (base == QLatin1String(name))
                return QString::fromLatin1(option);
        return QStringLiteral("-e"); // what xterm and Debian's x-terminal-emulator accept
    };
    const QString chosen = qEnvironmentVariable("TERMINAL");
    if (!chosen.isEmpty()) {
        const QString found = chosen.contains(QLatin1Char('/')) ? chosen : QStandardPaths::findExecutable(chosen);
        if (!found.isEmpty() && QFileInfo(found).isExecutable())
            return {found, optionFor(found)};
        qCInfo(lcLaunch) << "TERMINAL" << chosen << "not found";
    }
    for (const auto &[name, option] : known)
        if (const QString found = QStandardPaths::findExecutable(QLatin1String(name)); !found.isEmpty())
            return {found, QString::fromLatin1(option)};
    return {};
}
