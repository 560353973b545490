#pragma once

#include "platform/linux/LinuxWorkspaceService.h"
#include "platform/x11/X11Atoms.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QHash>

#include <array>

#include <memory>

class QTimer;

/// The workspace service of an X11 session with an EWMH window manager. Keeps a picture of
/// the running instances, built from the window manager's client list, the X-Resource
/// extension and /proc, and rebuilds it after the X events and process exits that can change
/// it: one rebuild per burst, nothing while idle.
class X11WorkspaceService : public LinuxWorkspaceService, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    /// A service on Qt's X11 connection, or nullptr when Qt runs on another platform or the
    /// connection is broken.
    static X11WorkspaceService *create(EntryLookup lookup, QObject *parent = nullptr);
    ~X11WorkspaceService() override;

    using WorkspaceService::runningApplications;
    QList<RunningApplication> runningApplications() const override { return m_apps; }
    void hide(InstanceHandle app) override;
    void unhide(InstanceHandle app) override;
    void activate(InstanceHandle app) override;
    void terminate(InstanceHandle app) override;
    void noteLaunched(qint64 pid, const QString &desktopId) override;
    void entriesChanged() override;

    /** Rebuilds the picture now and emits what changed. Normally events do this. */
    void refresh();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool hasWindows(InstanceHandle app) const override;
    bool showsWindows(qint64 pid) const override;
    void processExited(qint64 pid) override;

private:
    struct WindowState
    {
        quint32 id = 0;
        bool hidden = false;
        bool minimizable = true;
        bool transient = false;
    };
    struct InstanceState
    {
        InstanceBuilder::Instance key;
        QList<WindowState> windows;
    };
    enum Prop : quint32 {
        PropClass = 1u << 0,
        PropNetState = 1u << 1,
        PropWmState = 1u << 2,
        PropType = 1u << 3,
        PropTransient = 1u << 4,
        PropGtkId = 1u << 5,
        PropKdeId = 1u << 6,
        PropAll = (1u << 7) - 1,
    };
    static constexpr int PropCount = 7;
    /// What was read of a client window; a property is read again only after it changed.
    struct CachedWindow
    {
        quint32 dirty = PropAll;
        quint32 previousMask = 0; ///< the event mask this connection had on it before us
        bool pidKnown = false;
        qint64 pid = 0;
        QString instanceName, wmClass, gtkId, kdeId;
        QList<quint32> netStates, types;
        quint32 wmState = 0;
        quint32 transientFor = 0;
    };
    struct PendingTerminate
    {
        qint64 pid = 0;
        quint64 startTime = 0;
        QString desktopId;
        InstanceHandle handle = 0;
        qint64 requestedAt = 0;    ///< m_clock ms
        qint64 windowlessAt = -1;  ///< m_clock ms when its last window went; -1 while it has some
        bool signalled = false;    ///< SIGTERM sent; followed until it exits
    };

    X11WorkspaceService(xcb_connection_t *connection, EntryLookup lookup, QObject *parent);
    bool init();
    void scheduleRescan();
    void rescan();
    void sendToRoot(quint32 window, quint32 type, std::array<quint32, 5> data);
    QList<quint32> stackingOrder() const;
    const InstanceState *state(InstanceHandle app) const;
    void updatePendingTerminates();
    void onTerminateTimer();
    void sendTerminateSignal(PendingTerminate &pending);
    quint32 timestamp() const;

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    X11Atoms m_atoms;
    bool m_hasXRes = false;
    bool m_wmHasHiddenState = false;
    bool m_rescanQueued = false;
    quint32 m_lastTime = 0;

    InstanceBuilder m_builder;

    QList<RunningApplication> m_apps;
    QHash<InstanceHandle, InstanceState> m_states;
    QHash<quint32, CachedWindow> m_windows; ///< client windows we listen to
    QList<quint32> m_windowIds;         ///< the client list of the last scan
    quint32 m_activeWindow = 0;
    InstanceHandle m_activeHandle = 0;
    quint64 m_nextHandle = 1;
    QHash<QString, InstanceHandle> m_handles; ///< instance key → its handle while it lives

    QList<PendingTerminate> m_pending;
    QElapsedTimer m_clock;
    std::unique_ptr<QTimer> m_terminateTimer; ///< exists only while a terminate is pending
};
