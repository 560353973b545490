#pragma once

#include "model/AppGroup.h"
#include "platform/WorkspaceService.h"

#include <QList>

#include <optional>

/// Opening, hiding and quitting a group or one app. Every call asks the workspace afresh.
namespace GroupActions {

QList<RunningApplication> running(const AppItem &item);
QList<RunningApplication> runningApps(const AppGroup &group);

/// Unhides what runs and opens every app, browsers with their profiles and URLs.
void open(const AppGroup &group);
/// `wasRunning` is the caller's snapshot; absent, it is taken now.
void open(const AppItem &item, std::optional<bool> wasRunning = std::nullopt);

void hide(const AppGroup &group);
void hide(const AppItem &item);
void quit(const AppGroup &group);
void quit(const AppItem &item);

/// Hides the group's regular apps, or shows them all and activates the first when every one
/// is hidden.
void toggleHidden(const AppGroup &group);

/// Delay between a browser's profile launches, in milliseconds.
constexpr int kLaunchStepRunningMs = 300;
constexpr int kLaunchStepLaunchingMs = 1500;

} // namespace GroupActions
