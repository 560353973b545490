#pragma once

#include "platform/linux/LinuxWorkspaceService.h"

#include <QDBusContext>
#include <QElapsedTimer>
#include <QHash>

#include <memory>

class QDBusServiceWatcher;
class QTemporaryDir;
class QTimer;

/// The workspace service of a KWin Wayland session. A script that Ostrel loads into KWin
/// pushes every window's arrival, change and departure over D-Bus; requests to windows go to
/// KWin as one-shot scripts. Nothing runs while nothing happens: no poll, no timer.
/// Only KWin's own bus connection may report windows; the script reports only to Ostrel's.
class KWinWorkspaceService : public LinuxWorkspaceService, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavrin.Ostrel.KWinBridge")
public:
    /// A service that has loaded its script into the session's KWin, or nullptr with the
    /// reason when KWin does not offer scripting on the session bus.
    static KWinWorkspaceService *create(EntryLookup lookup, QObject *parent, QString *reason);
    ~KWinWorkspaceService() override;

    using WorkspaceService::runningApplications;
    QList<RunningApplication> runningApplications() const override { return m_apps; }
    void hide(InstanceHandle app) override;
    void unhide(InstanceHandle app) override;
    void activate(InstanceHandle app) override;
    void terminate(InstanceHandle app) override;
    void noteLaunched(qint64 pid, const QString &desktopId) override;
    void entriesChanged() override;

    /// Whether `id` has the shape of KWin's window ids (a UUID, braces optional): only such
    /// ids are written into the scripts sent to KWin.
    static bool isWindowId(const QString &id);

public Q_SLOTS:
    // Called by the bridge script, from KWin's connection only.
    Q_SCRIPTABLE void windowList(const QString &json);
    Q_SCRIPTABLE void windowEvent(const QString &kind, const QString &json);
    Q_SCRIPTABLE void commandDone(const QString &plugin);

protected:
    bool hasWindows(InstanceHandle app) const override;
    void processExited(qint64 pid) override;

private:
    struct Window
    {
        quint32 serial = 0; ///< Ostrel's number for it, for the instance builder
        QString id;         ///< KWin's internalId
        QString appId;      ///< desktopFileName: the compositor's app id
        qint64 pid = 0;
        QString caption;
        QString parent;     ///< the window it is transient for, or empty
        bool minimized = false;
        bool minimizable = true;
        bool taskbar = false;
        quint64 lastActive = 0; ///< activation order; 0 never
    };
    struct Instance
    {
        InstanceBuilder::Instance key;
        QList<QString> windows; ///< KWin ids
    };
    /// An instance asked to quit, followed until its process ends.
    struct PendingQuit
    {
        InstanceHandle handle = 0;
        qint64 pid = 0;
        quint64 startTime = 0;
        qint64 requestedAt = 0;   ///< m_sinceLoad ms
        qint64 windowlessAt = -1; ///< m_sinceLoad ms when its last window went; -1 while it has some
    };

    KWinWorkspaceService(EntryLookup lookup, QObject *parent);
    bool loadBridge(QString *reason);
    void unloadBridge();
    bool fromKWin();
    void takeWindow(const QJsonObject &facts);
    void scheduleRebuild();
    void rebuild();
    const Instance *instance(InstanceHandle app) const;
    void send(const QString &verb, const QStringList &windowIds);
    QString fillIn(QString text) const;
    void kwinOwnerChanged(const QString &newOwner);
    void followQuits();

    QString m_kwinOwner;   ///< KWin's unique name: the only sender the bridge listens to
    QString m_ownName;     ///< Ostrel's unique name, written into the scripts
    std::unique_ptr<QTemporaryDir> m_scripts;
    QDBusServiceWatcher *m_kwinWatcher = nullptr;
    quint64 m_nextCommand = 1;
    QHash<QString, qint64> m_commandsInFlight; ///< plugin names loaded, not yet unloaded → m_sinceLoad ms sent

    InstanceBuilder m_builder;
    QHash<QString, Window> m_windows; ///< by KWin id
    quint32 m_nextSerial = 1;
    quint64 m_activations = 0;
    QString m_activeWindow;
    bool m_rebuildQueued = false;

    QList<RunningApplication> m_apps;
    QHash<InstanceHandle, Instance> m_instances;
    QHash<QString, InstanceHandle> m_handles; ///< instance key → its handle while it lives
    InstanceHandle m_nextHandle = 1;
    InstanceHandle m_activeHandle = 0;
    QElapsedTimer m_sinceLoad;
    QList<PendingQuit> m_quits;
    std::unique_ptr<QTimer> m_quitTimer; ///< exists only while a quit is followed
};
