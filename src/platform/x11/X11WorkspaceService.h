#pragma once

#include "platform/linux/CompositorWorkspaceService.h"
#include "platform/x11/X11Atoms.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <array>


/// The workspace service of an X11 session with an EWMH window manager: reports the window
/// manager's clients to the shared picture of windows (owners from the X-Resource extension,
/// WM_CLASS, app ids, state, type, transient-for) and carries its requests out as EWMH and
/// ICCCM messages. Reads again only what an X event says changed: one read per burst,
/// nothing while idle.
class X11WorkspaceService : public CompositorWorkspaceService, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    /// A service on Qt's X11 connection, or nullptr when Qt runs on another platform or the
    /// connection is broken.
    static X11WorkspaceService *create(EntryLookup lookup, QObject *parent = nullptr);
    ~X11WorkspaceService() override;

    /** Reads the windows and rebuilds the picture now, emitting what changed. Normally
     *  events do this. */
    void refresh();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool place(InstanceHandle app, const QList<WindowPlace> &places) override;

protected:
    void send(Request request, const QStringList &windowIds) override;
    QStringList stackingOrder() const override;
    /// The window manager focuses a new window itself (startup notification, user time).
    bool activatesLaunchedWindows() const override { return false; }
    bool placesWindows() const override { return true; }
    /// Read when asked: following every move of every window would cost a read per step.
    WindowPlace readPlace(const QString &windowId) const override;
    void sendPlace(const QString &windowId, const WindowPlace &place) override;

private:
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

    X11WorkspaceService(xcb_connection_t *connection, EntryLookup lookup, QObject *parent);
    bool init();
    void scheduleRescan();
    void rescan();
    Window facts(quint32 id, const CachedWindow &cached) const;
    void sendToRoot(quint32 window, quint32 type, std::array<quint32, 5> data);
    /// The RandR monitors, each with its part of the current desktop's work area; the whole
    /// screen as one unnamed output without RandR.
    QList<PlaceMapping::Output> readOutputs() const;
    /// _NET_FRAME_EXTENTS: left, right, top, bottom.
    std::array<quint32, 4> frameExtents(quint32 window) const;
    quint32 timestamp() const;

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    X11Atoms m_atoms;
    bool m_hasXRes = false;
    bool m_hasRandr = false;
    bool m_wmHasHiddenState = false;
    bool m_rescanQueued = false;
    quint32 m_lastTime = 0;

    QHash<quint32, CachedWindow> m_windows; ///< client windows we listen to, reported
};
