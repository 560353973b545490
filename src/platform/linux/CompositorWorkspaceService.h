#pragma once

#include "platform/linux/LinuxWorkspaceService.h"
#include "platform/linux/PlaceMapping.h"

#include <QElapsedTimer>
#include <QHash>

#include <memory>

class QTimer;

/// The workspace service of a desktop whose windows a backend reports to Ostrel (a KWin
/// script, a GNOME Shell extension, foreign-toplevel, an X11 window manager's properties): the
/// backend feeds windows in as it learns of them, this class turns them into instances, hides,
/// shows, activates and quits them and announces what changed, and the backend carries
/// requests for windows out. Nothing runs while nothing happens.
class CompositorWorkspaceService : public LinuxWorkspaceService
{
    Q_OBJECT
public:
    /// What the backend tells of one window.
    struct Window
    {
        QString id;         ///< the backend's id for it
        /// The app id the window claims ("" when none; a ".desktop" suffix is dropped): the
        /// Wayland app id, or on X11 _GTK_APPLICATION_ID, else _KDE_NET_WM_DESKTOP_FILE.
        QString appId;
        /// An X11 window: WM_CLASS, not the app id, tells what it looks like and which entry's
        /// StartupWMClass it matches; the app id is only what it claims.
        bool x11 = false;
        QString wmInstance; ///< X11: WM_CLASS instance name
        QString wmClass;    ///< X11: WM_CLASS class name
        qint64 pid = 0;     ///< 0 when the backend does not tell
        QString caption;
        QString parent;     ///< the id of the window it is transient for, or empty
        bool minimized = false;  ///< hidden by Ostrel's hide, whatever the backend does for it
        bool minimizable = true; ///< a window a hide may hide (not a dock, a panel, a splash)
        bool taskbar = true;     ///< shown in the taskbar: its app is a regular one
        WindowPlace place;       ///< where it is; an empty frame when the backend does not tell
    };
    /// What Ostrel asks of windows.
    enum class Request { Activate, Minimize, Unminimize, Close };

    explicit CompositorWorkspaceService(EntryLookup lookup, QObject *parent = nullptr);
    ~CompositorWorkspaceService() override;

    using WorkspaceService::runningApplications;
    QList<RunningApplication> runningApplications() const override { return m_apps; }
    void hide(InstanceHandle app) override;
    void unhide(InstanceHandle app) override;
    void activate(InstanceHandle app) override;
    void terminate(InstanceHandle app) override;
    void noteLaunched(qint64 pid, const QString &desktopId) override;
    void entriesChanged() override;
    QList<WindowPlace> windowPlaces(InstanceHandle app) const override;
    bool place(InstanceHandle app, const QList<WindowPlace> &places) override;

protected:
    /// Carries a request to the compositor for the given windows (never empty).
    virtual void send(Request request, const QStringList &windowIds) = 0;
    /// The reported windows from bottom to top, where the backend knows the stacking order:
    /// activation then brings an app's topmost window, else the one used last. Asked only
    /// when an app is activated.
    virtual QStringList stackingOrder() const { return {}; }

    /// Moves one window where `place` says; its output and area are one of outputs() already.
    /// Called only when placesWindows() is true.
    virtual void sendPlace(const QString &windowId, const WindowPlace &place)
    {
        Q_UNUSED(windowId);
        Q_UNUSED(place);
    }
    /// Whether this backend reports places and carries sendPlace out.
    virtual bool placesWindows() const { return false; }
    /// Where one reported window is now: its reported place, unless the backend reads places
    /// only when asked (X11 does, rather than follow every move of every window).
    virtual WindowPlace readPlace(const QString &windowId) const;
    /// The outputs there are now, each with its work area, and the one in use (the pointer's
    /// or the focused one; "": the focused window's, else the first), for mapping saved places.
    void setOutputs(QList<PlaceMapping::Output> outputs, QString inUse = QString());
    const QList<PlaceMapping::Output> &outputs() const { return m_outputs; }

    /// A window appeared or changed: all of its facts, replacing what was known.
    void putWindow(Window window);
    void removeWindow(const QString &id);
    /// The window that has the focus now; "" when none of the reported ones.
    void setActiveWindow(const QString &id);
    /// The compositor's windows are gone with it (it restarted or left), or a full list follows.
    void clearWindows();
    const Window *window(const QString &id) const;
    /// The picture is built again once the event loop is back: a window that maps reports
    /// several changes at once, and one rebuild takes them all.
    void scheduleRebuild();
    /// The picture built now, for a backend that must have it before it returns.
    void rebuildNow();

    bool hasWindows(InstanceHandle app) const override;
    bool showsWindows(qint64 pid) const override;
    void processExited(qint64 pid) override;
    void launchesChanged() override;
    bool activatesLaunchedWindows() const override { return true; }

private:
    struct Known
    {
        Window facts;
        quint32 serial = 0;     ///< Ostrel's number for it, in the order it was first reported
        quint64 lastActive = 0; ///< activation order; 0 never
    };
    struct Instance
    {
        InstanceBuilder::Instance key;
        QList<QString> windows; ///< compositor ids
    };
    /// An instance asked to quit, followed until its process ends; it counts as running
    /// until then, windows or not.
    struct PendingQuit
    {
        InstanceHandle handle = 0;
        qint64 pid = 0;
        quint64 startTime = 0;
        QString desktopId;
        qint64 requestedAt = 0;   ///< m_clock ms
        qint64 windowlessAt = -1; ///< m_clock ms when its last window went; -1 while it has some
        bool signalled = false;   ///< SIGTERM sent: followed until it exits, never signalled twice
    };

    void rebuild();
    /// The windows of an instance a layout is about: its main windows, not dialogs or docks.
    QStringList placeableWindows(const Instance &inst) const;
    const Instance *instance(InstanceHandle app) const;
    void followQuits();
    void signalQuit(PendingQuit &quit);

    InstanceBuilder m_builder;
    QHash<QString, Known> m_windows; ///< by compositor id
    quint32 m_nextSerial = 1;
    quint64 m_activations = 0;
    QString m_activeWindow;
    bool m_rebuildQueued = false;

    QList<RunningApplication> m_apps;
    QHash<InstanceHandle, Instance> m_instances;
    QHash<QString, InstanceHandle> m_handles; ///< instance key → its handle while it lives
    InstanceHandle m_nextHandle = 1;
    InstanceHandle m_activeHandle = 0;
    QElapsedTimer m_clock;
    QList<PendingQuit> m_quits;
    std::unique_ptr<QTimer> m_quitTimer; ///< exists only while a quit is followed
    QList<PlaceMapping::Output> m_outputs;
    QString m_outputInUse;
};
