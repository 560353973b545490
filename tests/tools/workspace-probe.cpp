// Drives the X11 workspace service for the integration tests: prints the running instances as
// one JSON line after every change, and runs requests read from stdin, one per line:
//   hide|unhide|activate|terminate <desktop-id>   to every instance with that ID
//   launched <pid> <desktop-id>                     noteLaunched
//   save|restore <desktop-id>                       keep the places of its windows / put them back
//   open <desktop-id> <command…>                    open a new instance to the saved places, the
//                                                   entry's launch running the command instead
//   bench <n>                                       time n full rescans
// Entries come from the real DesktopEntryIndex of $XDG_DATA_HOME and $XDG_DATA_DIRS.
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/x11/X11WorkspaceService.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Becomes one element of the "apps" array. The handle printed here is the same value that hide,
// activate, windowPlaces and place take.
QJsonObject toJson(const RunningApplication &a)
{
    return {{QStringLiteral("handle"), qint64(a.handle)},
            {QStringLiteral("id"), a.bundleIdentifier},
            {QStringLiteral("name"), a.localizedName},
            {QStringLiteral("pid"), a.processIdentifier},
            {QStringLiteral("hidden"), a.isHidden},
            {QStringLiteral("regular"), a.regular}};
}

// Prints the place in screen coordinates, though p.frame itself is relative to its output's area.
QJsonObject toJson(const WindowPlace &p)
{
    // With an output area starting at 1920,0 and a frame at 100,50 the line shows x 2020 and y 50;
    // the size stays as it is. Only the printed copy is moved: the places kept for restore stay
    // relative.
    const QRect f = p.frame.translated(p.outputArea.topLeft());
    return {{QStringLiteral("output"), p.output},
            {QStringLiteral("x"), f.x()},
            {QStringLiteral("y"), f.y()},
            {QStringLiteral("width"), f.width()},
            {QStringLiteral("height"), f.height()},
            {QStringLiteral("maximized"), p.maximized},
            {QStringLiteral("fullscreen"), p.fullscreen},
            {QStringLiteral("desktop"), p.desktop}};
}

// Compact JSON has no line breaks of its own, so one object is exactly one line for the reader.
void printLine(const QJsonObject &o)
{
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Stdout into a pipe is fully buffered; without the flush a test waiting for this line would
    // hang.
    std::fflush(stdout);
}

} // namespace

// Sets up the service, then lets the event loop drive two paths. Signals from the service collect
// in events and lead to one queued state line; stdin wakes the notifier, whose handler runs each
// request and answers with a "done" line. The lambdas capture main's locals by reference, which
// works because main stays in app.exec() while they run.
int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed; it also
    // overrides a value from the caller's environment.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    DesktopEntryIndex index;
    X11WorkspaceService *service = X11WorkspaceService::create(entryLookup(&index), &app);
    if (!service) {
        std::fprintf(stderr, "workspace-probe: no X11 workspace service\n");
        return 2;
    }

    // Places by desktop ID, written by save and read by restore and open.
    QHash<QString, QList<WindowPlace>> saved;
    // Hands the command from the open request to the launcher below, so it has to be set before
    // openApplication.
    QString launchCommand;
    service->setLauncher([&](const QString &entryPath, const QStringList &, const QList<QUrl> &) {
        qint64 pid = 0;
        // The exec makes the shell replace itself with the command, so for a simple command pid is
        // the program's own and not that of a shell above it. The launch is noted only if the
        // start succeeded.
        if (QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + launchCommand}, {}, &pid))
            service->noteLaunched(pid, LinuxWorkspaceService::desktopIdForPath(entryPath));
    });
    QJsonArray events;
    // True while a printState call waits in the event loop; keeps a burst of signals from queueing
    // one line each.
    bool printQueued = false;
    auto printState = [&] {
        printQueued = false;
        QJsonArray apps;
        for (const RunningApplication &a : service->runningApplications())
            apps.append(toJson(a));
        printLine({{QStringLiteral("apps"), apps}, {QStringLiteral("events"), events}});
        events = {};
    };
    auto note = [&](const char *what) {
        // what is captured by value because the parameter is gone once note returns, long before a
        // signal arrives.
        return [&, what](const RunningApplication &a) {
            events.append(QString(QString::fromLatin1(what) + QLatin1Char(':') + a.bundleIdentifier));
            if (!printQueued) {
                printQueued = true;
                // Queued, so the state is read after the current signals are through. A launch and
                // an activate in one go give one line with both events.
                QMetaObject::invokeMethod(&app, printState, Qt::QueuedConnection);
            }
        };
    };
    QObject::connect(service, &WorkspaceService::didLaunchApplication, &app, note("launch"));
    QObject::connect(service, &WorkspaceService::didTerminateApplication, &app, note("terminate"));
    QObject::connect(service, &WorkspaceService::didHideApplication, &app, note("hide"));
    QObject::connect(service, &WorkspaceService::didUnhideApplication, &app, note("unhide"));
    QObject::connect(service, &WorkspaceService::didActivateApplication, &app, note("activate"));
    // The starting state, with an empty events array, comes out before any request is read.
    printState();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // 0 is the end of input and a negative value a failed read; both end the probe.
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        for (const QByteArray &raw : QByteArray(buf, n).split('\n')) {
            const QStringList words = QString::fromUtf8(raw).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Text ending in a newline splits into a last empty piece, which is dropped here
            // without a "done" line.
            if (words.isEmpty())
                continue;
            const QString cmd = words.at(0);
            const QString arg = words.value(1);
            if (cmd == QLatin1String("launched")) {
                service->noteLaunched(arg.toLongLong(), words.value(2));
            } else if (cmd == QLatin1String("bench")) {
                // A missing or unreadable number gives 0 and so one run; times is then never
                // empty, as the indexing below needs.
                const int runs = qMax(1, arg.toInt());
                QList<qint64> times;
                for (int i = 0; i < runs; ++i) {
                    QElapsedTimer t;
                    t.start();
                    service->refresh();
                    times.append(t.nsecsElapsed() / 1000);
                }
                std::sort(times.begin(), times.end());
                printLine({{QStringLiteral("bench"),
                            QJsonObject{{QStringLiteral("instances"), service->runningApplications().size()},
                                        {QStringLiteral("median_us"), times.at(times.size() / 2)},
                                        {QStringLiteral("p10_us"), times.at((times.size() - 1) / 10)},
                                        {QStringLiteral("p90_us"), times.at(times.size() - 1 - (times.size() - 1) / 10)},
                                        {QStringLiteral("min_us"), times.first()},
                                        {QStringLiteral("max_us"), times.last()}}}});
            } else if (cmd == QLatin1String("save")) {
                QJsonArray out;
                for (const RunningApplication &a : service->runningApplications(arg)) {
                    // One list per ID: of several instances the last one's places stay, while the
                    // printed array shows them all. With none running an earlier save is kept.
                    saved[arg] = service->windowPlaces(a.handle);
                    for (const WindowPlace &p : std::as_const(saved[arg]))
                        out.append(toJson(p));
                }
                printLine({{QStringLiteral("places"), out}});
            } else if (cmd == QLatin1String("restore")) {
                for (const RunningApplication &a : service->runningApplications(arg))
                    service->place(a.handle, saved.value(arg));
            } else if (cmd == QLatin1String("open")) {
                const std::optional<DesktopApp> entry = entryLookup(&index).byId(arg);
                // The words were split after simplified(), so runs of blanks in the command arrive
                // as single spaces.
                launchCommand = words.mid(2).join(QLatin1Char(' '));
                OpenConfiguration configuration;
                configuration.createsNewApplicationInstance = true;
                configuration.places = saved.value(arg);
                // An ID without an entry opens nothing, yet still gets its "done".
                if (entry)
                    service->openApplication(entry->path, configuration);
            } else if (cmd == QLatin1String("quit")) {
                // Only asks the event loop to end; the "done" line below is still printed.
                QCoreApplication::quit();
            } else {
                for (const RunningApplication &a : service->runningApplications(arg)) {
                    if (cmd == QLatin1String("hide"))
                        service->hide(a.handle);
                    else if (cmd == QLatin1String("unhide"))
                        service->unhide(a.handle);
                    else if (cmd == QLatin1String("activate"))
                        service->activate(a.handle);
                    else if (cmd == QLatin1String("terminate"))
                        service->terminate(a.handle);
                }
            }
            // Answers unknown commands too. The state line for a change is queued, so it normally
            // follows this one.
            printLine({{QStringLiteral("done"), cmd}});
        }
    });
    return app.exec();
}
