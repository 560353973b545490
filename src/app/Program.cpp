#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/CommandOutput.h"
#include "app/ConnectionLoss.h"
#include "app/ControlClient.h"
#include "app/ControlServer.h"
#include "app/Snapshot.h"
#include "app/Translations.h"
#include "control/CompositorBindings.h"
#include "model/AppPaths.h"
#include "model/GroupStore.h"
#include "model/GroupsFile.h"
#include "style/OstrelIcon.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalFds[2] = {-1, -1};

// SIGTERM, SIGINT and SIGHUP (the session or the terminal going away) end the event loop
// normally, so that what could not be saved is rescued on the way out.
void installQuitOnSignals(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(gSignalFds[1], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = [](int) {
        char c = 1;
        [[maybe_unused]] auto n = ::write(gSignalFds[0], &c, 1);
    };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

QStringList rawArguments(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// `waitMs`: how long a starting instance (one that holds the lock) may take to answer.
int runClient(const CommandLine &command, int waitMs = 0)
{
    QString result, error;
    // A command starts Ostrel through the bus when it is not running (the desktop's own
    // shortcuts bound to `ostrel open Work`), unless --no-start says not to.
    const bool mayStart = waitMs == 0 && !command.noStart;
    const auto status = ControlClient::call(CommandLine::method(command.kind), command.argument(), &result, &error, waitMs, mayStart);
    QTextStream err(stderr);
    if (status == ControlClient::Status::notRunning && waitMs > 0) {
        err << "ostrel: another Ostrel is running or starting but does not answer; try again in a moment\n";
        return 1;
    }
    if (status == ControlClient::Status::notRunning) {
        err << "ostrel: Ostrel is not running; start it with \"ostrel\" first\n";
        return 1;
    }
    if (status != ControlClient::Status::ok) {
        err << "ostrel: " << error << "\n";
        return 1;
    }
    if (command.kind == CommandLine::Kind::newGroup)
        QTextStream(stdout) << (command.json ? result : CommandOutput::listText(result));
    if (command.kind == CommandLine::Kind::list) {
        QTextStream out(stdout);
        out << (command.json ? result : CommandOutput::listText(result));
        // The JSON stays the list of groups that scripts read; people also see what tells
        // Ostrel which apps run.
        QString workspace;
        if (!command.json && ControlClient::call(QStringLiteral("Workspace"), {}, &workspace, &error) == ControlClient::Status::ok)
            out << "Running apps: " << workspace << "\n";
    }
    return 0;
}

// Read from the groups file, which Ostrel rewrites after every change: works whether Ostrel
// runs or not, as when a compositor's config is written before the session starts.
int printBindings(const CommandLine &command)
{
    using CompositorBindings::Syntax;
    QTextStream err(stderr);
    const Syntax syntax = command.bindings != Syntax::none ? command.bindings : CompositorBindings::sessionSyntax();
    if (syntax == Syntax::none) {
        err << "ostrel: this session is neither Sway, Hyprland nor labwc; say which: ostrel shortcuts --sway (or --hyprland, --labwc)\n";
        return 2;
    }
    QList<AppGroup> groups;
    QFile file(AppPaths::groupsFile());
    if (file.exists()) {
        QString error;
        std::optional<QList<AppGroup>> read;
        if (file.open(QIODevice::ReadOnly))
            read = GroupsFile::read(&file, &error);
        else
            error = file.errorString();
        if (!read) {
            err << "ostrel: cannot read the groups in " << file.fileName() << ": " << error << "\n";
            return 1;
        }
        groups = *read;
    }
    QTextStream(stdout) << CompositorBindings::lines(
        syntax, groups, CompositorBindings::programName(QCoreApplication::applicationFilePath()));
    return 0;
}

} // namespace

// Called by the `ostrel` binary for everything that needs Qt.
extern "C" __attribute__((visibility("default"))) int ostrel_main(int argc, char *argv[])
{
    const CommandLine command = CommandLine::parse(rawArguments(argc, argv));
    if (!command.ignored.isEmpty())
        QTextStream(stderr) << "ostrel: " << command.ignoredWarning() << "\n";
    switch (command.kind) {
    case CommandLine::Kind::help:
        QTextStream(stdout) << CommandLine::helpText(QStringLiteral("ostrel"));
        return 0;
    case CommandLine::Kind::version:
        QTextStream(stdout) << "ostrel " << OSTREL_VERSION << "\n";
        return 0;
    case CommandLine::Kind::error:
        QTextStream(stderr) << "ostrel: " << command.error << "\n\n" << CommandLine::helpText(QStringLiteral("ostrel"));
        return 2;
    case CommandLine::Kind::start:
        break;
    case CommandLine::Kind::shortcuts: {
        QCoreApplication app(argc, argv);
        return printBindings(command);
    }
    default: {
        // The command line's callers see Ostrel's own messages only, not Qt's internals.
        static QtMessageHandler qtHandler = nullptr;
        qtHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (qtHandler && context.category && qstrncmp(context.category, "ostrel.", 7) == 0)
                qtHandler(type, context, text);
        });
        QCoreApplication app(argc, argv);
        return runClient(command);
    }
    }

    // With no display at all, run headless rather than abort: the groups still load and
    // shortcuts report that this session has none.
    const bool platformChosenByUser = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformChosenByUser && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Under Wayland, Ostrel's own windows go through XWayland, where Qt can place the panel
    // under the tray icon; what needs the compositor asks it through the workspace backend.
    if (!platformChosenByUser && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // A write to a display or a peer that has just gone away must fail, not end Ostrel before
    // it has saved: libxcb writes with plain writev, and the server may close our socket
    // between two of our requests. Launched apps get the default back (DetachedSpawn, QProcess).
    ::signal(SIGPIPE, SIG_IGN);

    QApplication app(argc, argv);
    // Qt has read it: apps Ostrel launches inherit its environment and must get the
    // platform the session gives them (a native Wayland Qt app must not land on XWayland).
    if (!platformChosenByUser)
        qunsetenv("QT_QPA_PLATFORM");
    Translations::install();
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION));
    // Taskbars, alt-tab and Wayland app ids name our windows after org.tavrin.Ostrel.desktop.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(OstrelIcon::kName));
    QApplication::setWindowIcon(OstrelIcon::application());
    QApplication::setQuitOnLastWindowClosed(false);
    installQuitOnSignals(app);

    // One Ostrel per session: a second start shows the running one instead.
    ControlServer control;
    QString claimError;
    // Snapshot mode renders in its own process: it neither hands over to a running Ostrel nor
    // takes the command line away from it.
    const bool snapshot = Snapshot::isRequested(QApplication::arguments());
    switch (snapshot ? ControlServer::Claim::owned : control.claim(&claimError)) {
    case ControlServer::Claim::alreadyRunning: {
        const bool editor = QApplication::arguments().contains(QLatin1String("--show-editor"));
        CommandLine show;
        show.kind = editor ? CommandLine::Kind::showEditor : CommandLine::Kind::showPanel;
        return runClient(show, 20000);
    }
    case ControlServer::Claim::failed:
        QTextStream(stderr) << "ostrel: " << claimError << "\n";
        return 1;
    case ControlServer::Claim::owned:
        break;
    }

    AppDelegate delegate(QApplication::arguments());
    ConnectionLoss::install([&delegate] {
        // Nothing may reach the windows: the display is gone.
        const QSignalBlocker quiet(delegate.store());
        delegate.store()->saveAtQuit();
    });
    control.attach(delegate.store(), delegate.running());
    delegate.attachControl(&control);
    if (const auto status = delegate.applicationDidFinishLaunching())
        return *status;
    return app.exec();
}
