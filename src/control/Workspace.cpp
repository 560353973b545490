/*
 * Holds the process-wide hooks through which other code reaches the workspace service, the launch
 * records, the alert sound, the user messages and delayed jobs. Each is a plain global with a
 * setter, and there is no lock, so setting and use belong on one thread. Reports go to the log
 * category first and then to the installed callback, if there is one.
 */
#include "control/Workspace.h"

#include "control/LaunchReports.h"

#include <QLoggingCategory>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcActions, "ostrel.actions", QtWarningMsg)

namespace {

// Guarded pointers own nothing: whoever set the object must keep it alive, and the getter returns
// null once it is destroyed.
QPointer<WorkspaceService> gService;
std::function<void()> gBeeper;
std::function<void(const QString &, const QStringList &)> gMissingReporter;
std::function<void(int, std::function<void()>)> gScheduler;
std::function<void(const QString &, const QString &, const QString &)> gLaunchFailureReporter;
QPointer<LaunchReports> gLaunchReports;

} // namespace

WorkspaceService *Workspace::service()
{
    return gService;
}

void Workspace::setService(WorkspaceService *service)
{
    gService = service;
}

void Workspace::beep()
{
    qCInfo(lcActions) << "beep";
    // Calling an empty std::function throws, so each hook is tested before use.
    if (gBeeper)
        gBeeper();
}

void Workspace::setBeeper(std::function<void()> beeper)
{
    gBeeper = std::move(beeper);
}

void Workspace::reportMissing(const QString &group, const QStringList &apps)
{
    qCInfo(lcActions).noquote() << "could not start" << apps.join(QLatin1String(", ")) << "of" << group
                                << ": no application entry";
    if (gMissingReporter)
        gMissingReporter(group, apps);
}

void Workspace::setMissingReporter(std::function<void(const QString &, const QStringList &)> reporter)
{
    gMissingReporter = std::move(reporter);
}

void Workspace::reportLaunchFailure(const QString &group, const QString &app, const QString &reason)
{
    qCInfo(lcActions).noquote() << "could not start" << app << "of" << group << ":" << reason;
    if (gLaunchFailureReporter)
        gLaunchFailureReporter(group, app, reason);
}

void Workspace::setLaunchFailureReporter(std::function<void(const QString &, const QString &, const QString &)> reporter)
{
    gLaunchFailureReporter = std::move(reporter);
}

LaunchReports *Workspace::launchReports()
{
    return gLaunchReports;
}

void Workspace::setLaunchReports(LaunchReports *reports)
{
    gLaunchReports = reports;
}

void Workspace::schedule(int ms, std::function<void()> job)
{
    // An installed scheduler takes over the job completely, including when it runs. Otherwise qApp
    // is the timer's context, so the job runs in the application's thread and is dropped if the
    // application object goes first.
    if (gScheduler)
        gScheduler(ms, std::move(job));
    else
        QTimer::singleShot(ms, qApp, std::move(job));
}

void Workspace::setScheduler(std::function<void(int, std::function<void()>)> scheduler)
{
    gScheduler = std::move(scheduler);
}
