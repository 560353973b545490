#pragma once

#include "model/AppGroup.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class WorkspaceService;

/// Which applications run and whether they are hidden, keyed by desktop file ID. Rescans on
/// every workspace notification and publishes only real changes.
class RunningApps : public QObject
{
    Q_OBJECT
public:
    enum class State { notRunning, hidden, visible };

    explicit RunningApps(WorkspaceService *workspace, QObject *parent = nullptr);

    /// Present exactly when an instance runs; true when every instance is hidden.
    const QHash<QString, bool> &hiddenByBundleID() const { return m_hiddenByBundleID; }

    void refresh();
    State state(const AppItem &item) const;
    int runningCount(const AppGroup &group) const;

Q_SIGNALS:
    void hiddenByBundleIDChanged();

private:
    QPointer<WorkspaceService> m_workspace;
    QHash<QString, bool> m_hiddenByBundleID;
};
