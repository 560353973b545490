#pragma once

#include "platform/linux/CompositorWorkspaceService.h"

#include <QElapsedTimer>

class QDBusServiceWatcher;
class QJsonObject;

/// The workspace service of a GNOME Shell session, through Ostrel's own Shell extension
/// (org.tavrin.Ostrel.Shell): the extension pushes every window's arrival, change and departure
/// as signals addressed to Ostrel's connection alone, and carries requests to windows. Only the
/// connection that owns the extension's name is listened to. Nothing runs while nothing happens.
class GnomeShellWorkspaceService : public CompositorWorkspaceService
{
    Q_OBJECT
public:
    /// A service when the extension is on the session bus, or nullptr with the reason (for
    /// people: how to enable it).
    static GnomeShellWorkspaceService *create(EntryLookup lookup, QObject *parent, QString *reason);

    /// Whether Ostrel's Shell extension answers on the session bus.
    static bool extensionRunning();

    /// What the extension tells of one window, as the shared picture takes it.
    static Window windowFrom(const QJsonObject &facts);

    using Call = std::pair<Request, QString>;
    /// The calls to make for the requests of one event-loop pass, in order: a window that is
    /// also activated is not unminimized first, since activating restores it.
    static QList<Call> callsFor(const QList<Call> &requests);

protected:
    void send(Request request, const QStringList &windowIds) override;
    void sendPlace(const QString &windowId, const WindowPlace &place) override;
    bool placesWindows() const override { return true; }
    bool placeOwnWindow(const QString &caption, QSize size) override;

private Q_SLOTS:
    void onWindowEvent(const QString &kind, const QString &json);
    void onOutputsChanged(const QString &json);

private:
    GnomeShellWorkspaceService(EntryLookup lookup, QObject *parent);
    void listWindows();
    void listOutputs();
    void shellOwnerChanged(const QString &newOwner);
    void sendPending();

    QDBusServiceWatcher *m_watcher = nullptr;
    QElapsedTimer m_clock;
    QList<Call> m_pending; ///< this pass's requests, sent at its end
};
