/*
 * Keeps a map from desktop file ID to whether the app is hidden, and answers questions about items
 * and groups from it without asking the service again. The workspace's notifications lead to
 * refresh, which builds a new map from scratch and swaps it in when it differs. An ID missing from
 * the map means the app is not running.
 */
#include "control/RunningApps.h"

#include "platform/WorkspaceService.h"

#include <QCoreApplication>
#include <QThread>

RunningApps::RunningApps(WorkspaceService *workspace, QObject *parent)
    : QObject(parent), m_workspace(workspace)
{
    // The first scan runs here so that state() can answer as soon as the object exists, before any
    // notification.
    refresh();
    if (!workspace)
        return;
    // What a notification names is not used: every one means "look again".
    const auto rescan = [this] {
        Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "Tavrin/GroupActions", "notification off the main thread");
        refresh();
    };
    connect(workspace, &WorkspaceService::didLaunchApplication, this, rescan);
    connect(workspace, &WorkspaceService::didTerminateApplication, this, rescan);
    connect(workspace, &WorkspaceService::didHideApplication, this, rescan);
    connect(workspace, &WorkspaceService::didUnhideApplication, this, rescan);
    connect(workspace, &WorkspaceService::didActivateApplication, this, rescan);
}

void RunningApps::refresh()
{
    QHash<QString, bool> map;
    if (m_workspace) {
        for (const RunningApplication &app : m_workspace->runningApplications()) {
            if (app.bundleIdentifier.isEmpty())
                continue;
            // Two instances, one hidden and one visible, give true && false, so the app counts as
            // visible whichever comes first.
            auto it = map.find(app.bundleIdentifier);
            if (it == map.end())
                map.insert(app.bundleIdentifier, app.isHidden);
            else
                *it = *it && app.isHidden; // one visible instance makes the app visible
        }
    }
    // Activating another window often changes nothing in the map, and listeners are then left
    // alone.
    if (map == m_hiddenByBundleID)
        return;
    m_hiddenByBundleID = std::move(map);
    Q_EMIT hiddenByBundleIDChanged();
}

RunningApps::State RunningApps::state(const AppItem &item) const
{
    const auto it = m_hiddenByBundleID.constFind(item.bundleID);
    if (it == m_hiddenByBundleID.cend())
        return State::notRunning;
    return *it ? State::hidden : State::visible;
}

int RunningApps::runningCount(const AppGroup &group) const
{
    int count = 0;
    // Counts entries, not distinct apps: two entries sharing one ID add 2 while that app runs.
    for (const AppItem &item : group.apps)
        count += m_hiddenByBundleID.contains(item.bundleID) ? 1 : 0;
    return count;
}
