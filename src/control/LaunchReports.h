#pragma once

#include "model/AppGroup.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

class WorkspaceService;

/// An app that could not be started, named as the group shows it, with the reason.
struct LaunchFailure
{
    QString bundleID;
    QString app;
    QString reason;
    bool operator==(const LaunchFailure &) const = default;
};

/// What became of the launches a group's open asked for. A failure is told through
/// Workspace::reportLaunchFailure and kept on the group until the group is opened again.
/// Launches are matched to the open that asked for them by desktop file ID: the outcome of
/// a launch may arrive well after the open (an activation over D-Bus).
class LaunchReports : public QObject
{
    Q_OBJECT
public:
    explicit LaunchReports(WorkspaceService *workspace, QObject *parent = nullptr);

    /// `group` is being opened: its failures are cleared, and its apps' launches are its own.
    void opening(const AppGroup &group);
    /// One app opened alone; its failure is told, and kept on no group.
    void opening(const AppItem &item);

    /// What failed since the group was last opened.
    QList<LaunchFailure> failures(const QUuid &group) const { return m_failures.value(group); }

    /// Calls `done` once every launch asked for so far has started or failed, or `maxMs` from
    /// now, whichever comes first; always from the event loop.
    void whenSettled(int maxMs, std::function<void()> done);
    bool settled() const { return m_outstanding.isEmpty(); }

    /// How long an open's launches are matched to it; an outcome later than this is
    /// reported without its group.
    static constexpr qint64 kAttributionMs = 60000;

Q_SIGNALS:
    /// A failure was added to, or the failures removed from, `group`.
    void changed(const QUuid &group);

private:
    struct Opened
    {
        QUuid group; ///< null for one app opened alone
        QString groupName;
        QString app;
        QElapsedTimer since;
    };
    void remember(const QUuid &group, const QString &groupName, const AppItem &item);
    void requested(const QString &bundleID);
    void started(const QString &bundleID);
    void failed(const QString &bundleID, const QString &reason);
    void settle(const QString &bundleID);
    void notifyIfSettled();

    QPointer<WorkspaceService> m_workspace;
    QHash<QString, Opened> m_opened; ///< by desktop file ID: the latest open that asked for it
    QHash<QUuid, QList<LaunchFailure>> m_failures;
    QHash<QString, int> m_outstanding; ///< launches asked for and not yet started or failed
    struct Waiter
    {
        quint64 id;
        std::function<void()> done;
    };
    QList<Waiter> m_waiters;
    quint64 m_nextWaiter = 0;
};
