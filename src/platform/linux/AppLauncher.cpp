#include "platform/linux/AppLauncher.h"

#include "platform/linux/ExecCommand.h"
#include "platform/linux/AppScopes.h"
#include "platform/linux/DetachedSpawn.h"
#include "platform/linux/ProcessExitWatch.h"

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
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

Q_LOGGING_CATEGORY(lcLaunch, "ostrel.launch", QtWarningMsg)

namespace {

// Variables that describe how Ostrel itself was started; a child must not take them as its own.
bool isLaunchOnlyVariable(const QByteArray &entry)
{
    static const QByteArrayList names = {
        "DESKTOP_STARTUP_ID=", "XDG_ACTIVATION_TOKEN=", "DESKTOP_AUTOSTART_ID=",
        "GIO_LAUNCHED_DESKTOP_FILE=", "GIO_LAUNCHED_DESKTOP_FILE_PID=", "BAMF_DESKTOP_FILE_HINT=",
    };
    return std::any_of(names.cbegin(), names.cend(), [&entry](const QByteArray &n) { return entry.startsWith(n); });
}

/// Whether Ostrel runs with a controlling terminal (started from a shell). Asked once: a
/// process that is not a session leader cannot gain one later.
bool hasControllingTerminal()
{
    static const bool has = [] {
        const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }();
    return has;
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

void AppLauncher::reapWhenDone(pid_t pid)
{
    // The app is our child until it exits (or Ostrel does, and init adopts it): collect its
    // exit status so that no zombie stays behind.
    if (!m_children) {
        m_children = new ProcessExitWatch(this);
        connect(m_children, &ProcessExitWatch::exited, this, [](qint64 child) {
            while (::waitpid(pid_t(child), nullptr, WNOHANG) < 0 && errno == EINTR) {
            }
        });
    }
    // Without pidfds, children that have exited are collected at the next launch.
    for (auto it = m_unwatched.begin(); it != m_unwatched.end();) {
        const pid_t done = ::waitpid(*it, nullptr, WNOHANG);
        it = done == 0 || (done < 0 && errno == EINTR) ? std::next(it) : m_unwatched.erase(it);
    }
    if (!m_children->watch(pid))
        m_unwatched.push_back(pid);
}

void AppLauncher::setUserTimeSource(std::function<quint32()> source)
{
    m_userTime = std::move(source);
}

void AppLauncher::setStartupAnnouncer(std::function<void(const StartupAnnouncement &)> announcer)
{
    m_announcer = std::move(announcer);
}

void AppLauncher::announce(const DesktopApp &app, const QString &startupId, const QString &program)
{
    if (!m_announcer || startupId.isEmpty())
        return;
    m_announcer({startupId, app.name, app.icon, QFileInfo(program).fileName(), app.startupWMClass, app.path, m_lastUserTime});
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
    if (!startupId.isEmpty()) {
        platformData.insert(QStringLiteral("desktop-startup-id"), startupId);
        announce(app, startupId, app.id);
    }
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
        Q_EMIT launchFailed(app.id, tr("its Exec line is invalid (%1)").arg(error));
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
    const QString bin = argv.first(); // the app's, also when a terminal runs it
    if (app.terminal) {
        const QStringList terminal = terminalCommand();
        if (terminal.isEmpty()) {
            qCInfo(lcLaunch) << "no terminal found for" << app.path;
            Q_EMIT launchFailed(app.id, tr("it needs a terminal and none is installed"));
            return 0;
        }
        argv = terminal + argv;
    }
    QString program = argv.first();
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty()) {
        qCInfo(lcLaunch) << "program not found:" << argv.first() << "for" << app.path;
        Q_EMIT launchFailed(app.id, tr("the program %1 is not installed").arg(argv.first()));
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
    // With the child's own pid beside it, as GLib's launcher does: what the app starts in turn
    // inherits both and so can be told from the launch.
    DetachedSpawn::Request request;
    if (!app.path.isEmpty()) {
        environment.append("GIO_LAUNCHED_DESKTOP_FILE=" + QFile::encodeName(app.path));
        request.pidVariable = "GIO_LAUNCHED_DESKTOP_FILE_PID";
    }
    request.program = QFile::encodeName(program);
    for (const QString &a : std::as_const(argv))
        request.arguments.append(QFile::encodeName(a));
    request.environment = std::move(environment);
    request.workingDirectory = QFile::encodeName(workingDirectory);
    // A session of its own only when Ostrel has a terminal, so that the app loses it (no hangup,
    // no reads stopped by job control). Otherwise the group is enough: a new session is also a
    // new scheduler group where the kernel groups by session (autogroup), and on a busy machine
    // the app's first slice then waits, about 4 ms with every core busy.
    request.newSession = hasControllingTerminal();
    const DetachedSpawn::Result result = DetachedSpawn::start(request);
    if (result.pid <= 0) {
        const QString reason = QString::fromLocal8Bit(::strerror(result.error));
        qCInfo(lcLaunch) << "could not start" << program << "for" << app.path << ":" << reason;
        Q_EMIT launchFailed(app.id, reason);
        return 0;
    }
    // All that can wait comes after the spawn: the user is waiting for the app.
    reapWhenDone(result.pid);
    announce(app, startupId, bin);
    if (!m_scopes)
        m_scopes = new AppScopes(this);
    m_scopes->place(result.pid, app.id, app.name, app.path);
    qCDebug(lcLaunch) << "started" << app.id << "pid" << result.pid << argv;
    Q_EMIT launched(result.pid, app.id, startupId);
    return result.pid;
}

QString AppLauncher::nextStartupId()
{
    QString id = QStringLiteral("ostrel-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_launchCount);
    m_lastUserTime = m_userTime ? m_userTime() : 0;
    if (m_lastUserTime != 0)
        id += QStringLiteral("_TIME%1").arg(m_lastUserTime);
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
