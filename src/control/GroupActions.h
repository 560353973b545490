#pragma once

#include "model/AppGroup.h"
#include "platform/WorkspaceService.h"

#include <QList>
#include <QUuid>

#include <optional>

class GroupStore;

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

/// Takes the places of the windows of the group's running apps into `group`, each app's in
/// the order its windows appeared; apps that do not run keep what they had. Empty when some
/// were taken, else why none could be, in the user's language.
QString saveLayout(AppGroup &group);
/// Clears every app's saved places; false when there were none.
bool forgetLayout(AppGroup &group);
/// The same for the group with `id` in `store`, which keeps the result. Empty on success.
QString saveLayout(GroupStore &store, const QUuid &id);
void forgetLayout(GroupStore &store, const QUuid &id);
/// Whether any app of the group has saved places.
bool hasLayout(const AppGroup &group);

/// Hides the group's regular apps, or shows them all and activates the first when every one
/// is hidden.
void toggleHidden(const AppGroup &group);

/// Delay between a browser's profile launches, in milliseconds.
constexpr int kLaunchStepRunningMs = 300;
constexpr int kLaunchStepLaunchingMs = 1500;

} // namespace GroupActions
