#pragma once

#include "platform/x11/ProcessTable.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

/// Turns windows and processes into application instances: gives every window a desktop ID
/// (first matching rule wins) and groups the windows of one desktop ID by process-tree root.
/// Knows nothing of X11: the caller hands over window facts it has read.
class InstanceBuilder
{
public:
    struct Window
    {
        quint32 id = 0;
        qint64 pid = 0;         ///< 0 when the owner is unknown
        QString propertyId;     ///< _GTK_APPLICATION_ID / _KDE_NET_WM_DESKTOP_FILE, ".desktop" removed
        QString wmClassId;      ///< desktop ID matched from WM_CLASS, if any
        quint32 transientFor = 0;
    };

    struct Instance
    {
        qint64 rootPid = 0;
        quint64 rootStartTime = 0;
        QString desktopId;
        QList<quint32> windows; ///< in the order the windows were given
        bool operator==(const Instance &) const = default;
    };

    /// A process that Ostrel started for a desktop ID; it counts even without windows.
    struct Launched
    {
        qint64 pid = 0;
        quint64 startTime = 0;
        QString desktopId;
    };

    std::function<const ProcessFacts *(qint64 pid)> process;
    /// The desktop ID of an entry file (for GIO_LAUNCHED_DESKTOP_FILE).
    std::function<QString(const QString &path)> idForFile;
    /// The desktop ID whose Exec program has this base name, or empty.
    std::function<QString(const QString &baseName)> idForExecutable;

    /// Instances in order of their first window, then windowless launched processes.
    QList<Instance> build(const QList<Window> &windows, const QList<Launched> &launched) const;

    /// The desktop ID a window resolves to, before transient windows follow their parent.
    QString windowIdentity(const Window &window, const QList<Launched> &launched) const;

private:
    QString launchedId(const ProcessFacts &p, const QList<Launched> &launched) const;
    QString exeId(const ProcessFacts &p) const;
    QString fileId(const QString &path) const;
};
