#pragma once

#include "platform/linux/ProcessTable.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

/// Turns windows and processes into application instances: gives every window a desktop ID
/// (its sandbox; where it was launched from, as far as the launch's own first window vouches
/// for it; the app id it claims when installed; then WM_CLASS and the program's name) and
/// groups the windows of one desktop ID by process-tree root. Knows no display protocol: the
/// caller hands over window facts. Remembers what each launch's first window looked like.
class InstanceBuilder
{
public:
    struct Window
    {
        quint32 id = 0;
        qint64 pid = 0;         ///< 0 when the owner is unknown
        QString propertyId;     ///< the app id the window claims (_GTK_APPLICATION_ID, …), ".desktop" removed
        QString wmClassId;      ///< desktop ID matched from WM_CLASS, if any
        QString look;           ///< what tells one app's windows from another's: WM_CLASS, or the app id
        QString claimedBy;      ///< the entry whose StartupWMClass equals its class or app id exactly
        quint32 transientFor = 0;
    };

    struct Instance
    {
        qint64 rootPid = 0;
        quint64 rootStartTime = 0;
        QString desktopId;
        QList<quint32> windows; ///< in the order the windows were given
        bool operator==(const Instance &) const = default;
        /// Names the instance across rebuilds: the same root process running the same entry.
        QString key() const
        {
            return QString::number(rootPid) + QLatin1Char(':') + QString::number(rootStartTime) + QLatin1Char(':') + desktopId;
        }
    };

    /// A process that Ostrel started for a desktop ID; it counts even without windows while
    /// it lives, and names the entry of the children that carry its GIO variables after.
    struct Launched
    {
        qint64 pid = 0;
        quint64 startTime = 0;
        QString desktopId;
    };

    std::function<const ProcessFacts *(qint64 pid)> process;
    /// The installed entry's ID for an app id a window or unit claims (exact, with
    /// ".desktop", or ignoring case), or empty when no installed entry has it.
    std::function<QString(const QString &appId)> idForAppId;
    /// The desktop ID of an entry file (for GIO_LAUNCHED_DESKTOP_FILE).
    std::function<QString(const QString &path)> idForFile;
    /// The desktop ID whose Exec program has this base name, or empty.
    std::function<QString(const QString &baseName)> idForExecutable;

    /// Instances in order of their first window, then windowless launched processes. The
    /// windows come in the order they appeared: the first of a launch tells what its
    /// entry's windows look like, for this and later builds.
    QList<Instance> build(const QList<Window> &windows, const QList<Launched> &launched);

    /// The desktop ID a window resolves to, before transient windows follow their parent.
    QString windowIdentity(const Window &window, const QList<Launched> &launched) const;

private:
    /// Where a process came from: the entry, and the process that stands for the launch
    /// (the one Ostrel or a desktop launcher started, or the one that entered the unit).
    struct Provenance
    {
        QString id;
        qint64 originPid = 0;
        quint64 originStart = 0;
    };
    using Looks = QHash<std::pair<qint64, quint64>, QString>;

    /// `asked` gets the window's provenance when it was looked up.
    QString identify(const Window &window, const QList<Launched> &launched, const QSet<qint64> &windowPids, Looks *looks,
                     std::optional<Provenance> *asked = nullptr) const;
    QString installedId(const QString &id) const;
    const ProcessFacts *unitOwner(const ProcessFacts &p) const;
    Provenance provenance(const ProcessFacts &p, const QList<Launched> &launched) const;
    QString provenanceId(const ProcessFacts &p, const QList<Launched> &launched) const { return provenance(p, launched).id; }
    QString launchedId(const ProcessFacts &p, const QList<Launched> &launched) const;
    Provenance pinnedGio(const ProcessFacts &p, const QList<Launched> &launched) const;
    Provenance unpinnedGio(const ProcessFacts &p, const QList<Launched> &launched) const;
    bool belowOwnWindow(const ProcessFacts &p, qint64 originPid, const QSet<qint64> &windowPids) const;
    QString exeId(const ProcessFacts &p) const;
    QString fileId(const QString &path) const;

    Looks m_looks; ///< per launch, what its first window looked like
};
