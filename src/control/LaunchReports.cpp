/*
 * Follows each launch from its request to its outcome and ties a failure to the group whose open
 * asked for it. The opening calls record who asks for an app, and must come before the launch so
 * that failed finds the right record. From then on the service's signals drive everything: a
 * request raises a count for the desktop file ID, a start or failure lowers it. Once no count is
 * left, the waiting callbacks run.
 */
#include "control/LaunchReports.h"

#include "control/Workspace.h"
#include "platform/WorkspaceService.h"

#include <QTimer>

LaunchReports::LaunchReports(WorkspaceService *workspace, QObject *parent)
    : QObject(parent), m_workspace(workspace)
{
    if (!workspace)
        return;
    connect(workspace, &WorkspaceService::launchRequested, this, &LaunchReports::requested);
    connect(workspace, &WorkspaceService::launchStarted, this, &LaunchReports::started);
    connect(workspace, &WorkspaceService::launchFailed, this, &LaunchReports::failed);
}

void LaunchReports::opening(const AppGroup &group)
{
    if (m_failures.remove(group.id))
        Q_EMIT changed(group.id);
    for (const AppItem &item : group.apps)
        remember(group.id, group.name, item);
}

void LaunchReports::opening(const AppItem &item)
{
    remember({}, {}, item);
}

void LaunchReports::remember(const QUuid &group, const QString &groupName, const AppItem &item)
{
    if (item.bundleID.isEmpty())
        return;
    Opened opened{group, groupName, item.displayName(), {}};
    opened.since.start();
    m_opened.insert(item.bundleID, opened);
}

void LaunchReports::whenSettled(int maxMs, std::function<void()> done)
{
    // The timer finds its waiter by id because positions shift as others leave the list. A waiter
    // that notifyIfSettled has already run is no longer found, so it is not called twice.
    const quint64 id = m_nextWaiter++;
    m_waiters.append({id, std::move(done)});
    const auto finish = [this, id] {
        for (qsizetype i = 0; i < m_waiters.size(); ++i) {
            if (m_waiters[i].id == id) {
                const std::function<void()> call = m_waiters.takeAt(i).done;
                call();
                return;
            }
        }
    };
    if (settled())
        QTimer::singleShot(0, this, finish);
    else
        QTimer::singleShot(maxMs, this, finish);
}

void LaunchReports::requested(const QString &bundleID)
{
    ++m_outstanding[bundleID];
}

void LaunchReports::started(const QString &bundleID)
{
    settle(bundleID);
}

void LaunchReports::failed(const QString &bundleID, const QString &reason)
{
    QUuid group;
    QString groupName;
    QString app = bundleID;
    if (const auto it = m_opened.constFind(bundleID); it != m_opened.cend()) {
        app = it->app;
        // An outcome after 61 seconds still gets the app's display name, but no group, so it is
        // reported and not stored.
        if (it->since.elapsed() < kAttributionMs) {
            group = it->group;
            groupName = it->groupName;
        }
    }
    if (!group.isNull()) {
        QList<LaunchFailure> &list = m_failures[group];
        const LaunchFailure failure{bundleID, app, reason};
        if (!list.contains(failure)) // one line per app, however many processes it needed
            list.append(failure);
        Q_EMIT changed(group);
    }
    Workspace::reportLaunchFailure(groupName, app, reason);
    settle(bundleID);
}

void LaunchReports::settle(const QString &bundleID)
{
    // An outcome without a counted request changes no count. Entries are erased at zero because
    // settled() tests for an empty hash.
    const auto it = m_outstanding.find(bundleID);
    // One request may start several processes (one per URL): the first outcome settles it.
    if (it != m_outstanding.end() && --*it <= 0)
        m_outstanding.erase(it);
    notifyIfSettled();
}

void LaunchReports::notifyIfSettled()
{
    if (!settled())
        return;
    // The list is emptied before the calls, so a callback that registers a new waiter does not
    // alter the list being walked.
    for (const Waiter &waiter : std::exchange(m_waiters, {}))
        waiter.done();
}
