#include "platform/wlr/WlrWorkspaceService.h"

#include "platform/wlr/SwayPanelPlacer.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

WlrWorkspaceService *WlrWorkspaceService::create(EntryLookup lookup, QObject *parent, QString *reason)
{
    std::unique_ptr<WlrToplevelClient> toplevels = WlrToplevelClient::connect(reason);
    if (!toplevels)
        return nullptr;
    auto *service = new WlrWorkspaceService(std::move(lookup), parent);
    service->m_toplevels = std::move(toplevels);
    connect(service->m_toplevels.get(), &WlrToplevelClient::toplevelChanged, service, &WlrWorkspaceService::publish);
    connect(service->m_toplevels.get(), &WlrToplevelClient::toplevelClosed, service, &WlrWorkspaceService::closed);
    connect(service->m_toplevels.get(), &WlrToplevelClient::lost, service, [service] {
        qCWarning(lcWorkspace) << "foreign-toplevel: the compositor is gone; running apps are not tracked any more";
        service->clearWindows();
    });

    // Sway's IPC socket: pids and hiding. Another compositor's SWAYSOCK (i3's) does not answer
    // with a tree of Wayland windows, and then only the protocol serves.
    const QString swaysock = qEnvironmentVariable("SWAYSOCK");
    if (!swaysock.isEmpty()) {
        QString swayReason;
        service->m_sway = SwayClient::connect(swaysock, &swayReason);
        if (!service->m_sway) {
            qCWarning(lcWorkspace).noquote() << "Sway IPC:" << swayReason << "- no pids, and hide does nothing on Sway";
        } else {
            connect(service->m_sway.get(), &SwayClient::viewsChanged, service, &WlrWorkspaceService::swayViewsChanged);
            connect(service->m_sway.get(), &SwayClient::lost, service, [service] {
                service->m_sway.reset();
                service->m_views.clear();
                service->swayViewsChanged();
            }, Qt::QueuedConnection);
        }
    }
    // The toplevels that were there before Ostrel.
    for (const WlrToplevelClient::Toplevel &t : service->m_toplevels->toplevels())
        service->publish(t);
    return service;
}

WlrWorkspaceService::WlrWorkspaceService(EntryLookup lookup, QObject *parent)
    : CompositorWorkspaceService(std::move(lookup), parent)
{
}

WlrWorkspaceService::~WlrWorkspaceService() = default;

QString WlrWorkspaceService::description() const
{
    return m_sway ? QStringLiteral("wlroots foreign-toplevel, with Sway IPC for pids and hiding")
                  : QStringLiteral("wlroots foreign-toplevel (no pids: apps are known by their app id)");
}

bool WlrWorkspaceService::placeOwnWindow(const QString &caption, QSize size)
{
    Q_UNUSED(caption);
    Q_UNUSED(size);
    return m_sway && SwayPanelPlacer::instance();
}

const SwayIpc::View *WlrWorkspaceService::viewOf(quint32 toplevel) const
{
    if (!m_sway)
        return nullptr;
    const int i = m_views.value(toplevel, -1);
    return i >= 0 && i < m_sway->views().size() ? &m_sway->views().at(i) : nullptr;
}

void WlrWorkspaceService::publish(const WlrToplevelClient::Toplevel &t)
{
    if (m_sway && !m_views.contains(t.id)) {
        // A window new to Ostrel: Sway's tree tells its pid, and the picture waits for that
        // rather than naming the app once without and once with it.
        m_sway->refresh();
        return;
    }
    Window w;
    w.id = QString::number(t.id);
    w.appId = t.appId;
    w.caption = t.title;
    w.parent = t.parent ? QString::number(t.parent) : QString();
    const SwayIpc::View *view = viewOf(t.id);
    w.pid = view ? view->pid : 0;
    // Without a pid from the compositor, Ostrel still knows its own windows (the panel, the
    // editor) by their app id: they must not count as another app taking the focus.
    if (!w.pid && !QGuiApplication::desktopFileName().isEmpty()
        && w.appId.compare(QGuiApplication::desktopFileName(), Qt::CaseInsensitive) == 0)
        w.pid = QCoreApplication::applicationPid();
    w.minimized = t.minimized || (view && view->scratchpad);
    // Where it is, as Sway's tree tells; in the scratchpad, where it was when Ostrel hid it.
    if (view && !view->scratchpad) {
        w.place.output = view->output;
        w.place.outputArea = view->workArea;
        w.place.frame = view->rect.translated(-view->workArea.topLeft());
        w.place.desktop = view->workspace;
        w.place.fullscreen = view->fullscreen;
    } else if (const Window *known = window(w.id)) {
        w.place = known->place;
    }
    qCDebug(lcWorkspace).noquote() << "toplevel" << w.id << w.appId << "pid" << w.pid << (w.minimized ? "minimized" : "")
                                   << (t.activated ? "active" : "");
    putWindow(std::move(w));
    if (t.activated) {
        m_active = t.id;
        setActiveWindow(QString::number(t.id));
    } else if (m_active == t.id) {
        m_active = 0;
        setActiveWindow({});
    }
}

void WlrWorkspaceService::closed(quint32 id)
{
    qCDebug(lcWorkspace) << "toplevel" << id << "closed";
    m_views.remove(id);
    if (m_active == id)
        m_active = 0;
    removeWindow(QString::number(id));
}

void WlrWorkspaceService::swayViewsChanged()
{
    const QList<WlrToplevelClient::Toplevel> all = m_toplevels ? m_toplevels->toplevels() : QList<WlrToplevelClient::Toplevel>();
    if (m_sway) {
        QList<PlaceMapping::Output> outputs;
        for (const SwayIpc::Output &o : m_sway->outputs())
            outputs.append({o.name, o.workArea});
        setOutputs(outputs);
        QList<SwayIpc::ToplevelFacts> facts;
        for (const WlrToplevelClient::Toplevel &t : all)
            facts.append({t.id, t.appId, t.title});
        m_views = SwayIpc::match(facts, m_sway->views());
        // Every toplevel is published now, with or without a window in the tree.
        for (const WlrToplevelClient::Toplevel &t : all)
            if (!m_views.contains(t.id))
                m_views.insert(t.id, -1);
    }
    for (const WlrToplevelClient::Toplevel &t : all)
        publish(t);
}

QList<WindowPlace> WlrWorkspaceService::windowPlaces(InstanceHandle app) const
{
    // The picture's facts are replaced in place by the fresh tree; nothing else changes.
    if (m_sway)
        const_cast<SwayClient *>(m_sway.get())->readTreeNow();
    return CompositorWorkspaceService::windowPlaces(app);
}

void WlrWorkspaceService::sendPlace(const QString &windowId, const WindowPlace &place)
{
    const SwayIpc::View *view = m_sway ? viewOf(windowId.toUInt()) : nullptr;
    if (!view)
        return;
    // One criteria for all: commands after a comma act on the same window.
    QStringList actions;
    if (const std::optional<QString> workspace = SwayIpc::quotedWorkspace(place.desktop); workspace && place.desktop != view->workspace)
        actions << QStringLiteral("move container to workspace ") + *workspace;
    else if (!place.desktop.isEmpty() && !workspace)
        qCWarning(lcWorkspace).noquote() << "Sway: a workspace name that cannot go into a command is left:" << place.desktop;
    // A tiled window's place is the tiling's: only its workspace is kept.
    if (view->floating) {
        const QRect frame = PlaceMapping::globalFrame(place);
        // Resized first: Sway keeps a floating window's centre when it resizes it.
        actions << QStringLiteral("resize set width %1 px height %2 px").arg(frame.width()).arg(frame.height())
                << QStringLiteral("move absolute position %1 px %2 px").arg(frame.x()).arg(frame.y());
    }
    if (place.fullscreen != view->fullscreen)
        actions << (place.fullscreen ? QStringLiteral("fullscreen enable") : QStringLiteral("fullscreen disable"));
    if (actions.isEmpty())
        return;
    const QString command = QStringLiteral("[con_id=%1] ").arg(view->conId) + actions.join(QLatin1String(", "));
    qCDebug(lcWorkspace).noquote() << "Sway:" << command;
    m_sway->run(command, [command](bool ok) {
        if (!ok)
            qCWarning(lcWorkspace).noquote() << "Sway refused:" << command;
    });
}

bool WlrWorkspaceService::sendThroughSway(Request request, const QList<quint32> &toplevels)
{
    QStringList commands;
    QList<qint64> shown;
    for (quint32 id : toplevels) {
        const SwayIpc::View *view = viewOf(id);
        if (!view)
            return false;
        const QString criteria = QStringLiteral("[con_id=%1] ").arg(view->conId);
        switch (request) {
        case Request::Minimize:
            if (!view->floating)
                m_tiledBeforeHide.insert(view->conId);
            commands << criteria + QLatin1String("move scratchpad");
            break;
        case Request::Unminimize:
            // Back where it was: a window the hide took out of the tiling goes back into it.
            commands << criteria + QLatin1String("scratchpad show")
                            + (m_tiledBeforeHide.remove(view->conId) ? QLatin1String(", floating disable") : QLatin1String());
            shown << view->conId;
            break;
        case Request::Activate:
            commands << criteria + QLatin1String("focus");
            break;
        case Request::Close:
            return false;
        }
    }
    if (request == Request::Unminimize) {
        // Scratchpad show focuses the window; the focus goes back to where it was.
        for (const SwayIpc::View &v : m_sway->views())
            if (v.focused && !v.scratchpad && !shown.contains(v.conId))
                commands << QStringLiteral("[con_id=%1] focus").arg(v.conId);
    }
    m_sway->run(commands.join(QLatin1String("; ")));
    return true;
}

void WlrWorkspaceService::send(Request request, const QStringList &windowIds)
{
    QList<quint32> ids;
    for (const QString &s : windowIds) {
        bool ok = false;
        const quint32 id = s.toUInt(&ok);
        if (ok && m_toplevels && m_toplevels->toplevel(id))
            ids.append(id);
    }
    if (ids.isEmpty())
        return;
    // On Sway every request but close goes through its IPC, in order on one connection: a
    // show and the activation after it cannot overtake each other.
    if (m_sway && request != Request::Close && sendThroughSway(request, ids))
        return;
    static const char *const names[] = {"activate", "minimize", "unminimize", "close"};
    qCDebug(lcWorkspace) << "foreign-toplevel:" << names[int(request)] << windowIds;
    for (quint32 id : std::as_const(ids)) {
        switch (request) {
        case Request::Activate: m_toplevels->activate(id); break;
        case Request::Minimize: m_toplevels->setMinimized(id, true); break;
        case Request::Unminimize: m_toplevels->setMinimized(id, false); break;
        case Request::Close: m_toplevels->close(id); break;
        }
    }
}
