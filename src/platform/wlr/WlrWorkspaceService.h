#pragma once

#include "platform/linux/CompositorWorkspaceService.h"
#include "platform/wlr/SwayIpc.h"
#include "platform/wlr/WlrToplevelClient.h"

#include <QSet>

#include <memory>

/// The workspace service of a wlroots compositor (Sway, Hyprland, labwc, river): windows
/// through foreign-toplevel on Ostrel's own Wayland connection. On Sway its IPC adds what the
/// protocol lacks there: each window's pid, and hiding, which Sway does through the
/// scratchpad (a window in the scratchpad counts as minimized).
class WlrWorkspaceService : public CompositorWorkspaceService
{
    Q_OBJECT
public:
    /// A service following the compositor's toplevels, or nullptr with the reason when the
    /// compositor offers no foreign-toplevel management.
    static WlrWorkspaceService *create(EntryLookup lookup, QObject *parent, QString *reason);
    ~WlrWorkspaceService() override;

    /// What `ostrel list` names: the protocol, and Sway IPC when it helps.
    QString description() const;
    /// On Sway the panel's show hook (PanelWindowHints) places it through Sway's IPC, under
    /// XWayland and natively alike: true there; the protocol itself cannot place windows.
    bool placeOwnWindow(const QString &caption, QSize size) override;
    /// On Sway the tree is read afresh first: Sway tells no event for a floating window that
    /// was moved or resized.
    QList<WindowPlace> windowPlaces(InstanceHandle app) const override;

protected:
    void send(Request request, const QStringList &windowIds) override;
    /// On Sway: a floating window is moved and resized, a tiled one goes to its workspace.
    void sendPlace(const QString &windowId, const WindowPlace &place) override;
    bool placesWindows() const override { return m_sway != nullptr; }

private:
    WlrWorkspaceService(EntryLookup lookup, QObject *parent);
    void publish(const WlrToplevelClient::Toplevel &toplevel);
    void closed(quint32 id);
    void swayViewsChanged();
    /// The Sway window a toplevel is, or nullptr.
    const SwayIpc::View *viewOf(quint32 toplevel) const;
    bool sendThroughSway(Request request, const QList<quint32> &toplevels);

    std::unique_ptr<WlrToplevelClient> m_toplevels;
    std::unique_ptr<SwayClient> m_sway;
    QHash<quint32, int> m_views;   ///< toplevel → index into m_sway->views()
    QSet<qint64> m_tiledBeforeHide; ///< Sway windows Ostrel's hide took out of the tiling
    quint32 m_active = 0;
};
