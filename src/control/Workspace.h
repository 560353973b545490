#pragma once

#include "platform/WorkspaceService.h"

#include <QStringList>

#include <functional>

class LaunchReports;

/// The process's workspace service and alert sound, set once at start-up (fakes in tests).
namespace Workspace {

WorkspaceService *service();
void setService(WorkspaceService *service);

/// The desktop's alert sound; a log line when none was installed.
void beep();
void setBeeper(std::function<void()> beeper);

/// Tells the user which apps of `group` (empty for a single app) could not be started because
/// their entries are gone: through the reporter set, and always in the log.
void reportMissing(const QString &group, const QStringList &apps);
void setMissingReporter(std::function<void(const QString &group, const QStringList &apps)> reporter);

/// Tells the user that `app` of `group` (empty when opened alone) could not be started and
/// why: through the reporter set, and always in the log.
void reportLaunchFailure(const QString &group, const QString &app, const QString &reason);
void setLaunchFailureReporter(std::function<void(const QString &group, const QString &app, const QString &reason)> reporter);

/// Where the outcomes of launches are kept; null when none was set.
LaunchReports *launchReports();
void setLaunchReports(LaunchReports *reports);

/// Runs `job` on the main loop `ms` from now, always after the current turn of the loop.
void schedule(int ms, std::function<void()> job);
/// Replaces the scheduler (tests record the delays instead of waiting); empty restores it.
void setScheduler(std::function<void(int, std::function<void()>)> scheduler);

} // namespace Workspace
