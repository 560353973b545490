#include "platform/wlr/SwayPanelPlacer.h"

#include "platform/wlr/SwayIpc.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPanelHints)

SwayPanelPlacer *SwayPanelPlacer::instance()
{
    static SwayPanelPlacer *placer = [] {
        const QString socket = qEnvironmentVariable("SWAYSOCK");
        if (socket.isEmpty())
            return static_cast<SwayPanelPlacer *>(nullptr);
        QString reason;
        std::unique_ptr<SwayClient> sway = SwayClient::connect(socket, &reason);
        if (!sway) {
            qCWarning(lcPanelHints).noquote() << "panel on Sway:" << reason << "- Sway places it";
            return static_cast<SwayPanelPlacer *>(nullptr);
        }
        return new SwayPanelPlacer(std::move(sway));
    }();
    return placer;
}

SwayPanelPlacer::SwayPanelPlacer(std::unique_ptr<SwayClient> sway)
    : QObject(qApp)
    , m_sway(std::move(sway))
{
    connect(m_sway.get(), &SwayClient::viewsChanged, this, &SwayPanelPlacer::viewsChanged);
    connect(m_sway.get(), &SwayClient::lost, this, [this] { m_expected.clear(); });
}

SwayPanelPlacer::~SwayPanelPlacer() = default;

QString SwayPanelPlacer::placement(qint64 conId)
{
    // Sway centres the window on the pointer and keeps it inside the output.
    return QStringLiteral("[con_id=%1] floating enable, sticky enable, border none, move position cursor").arg(conId);
}

void SwayPanelPlacer::placeNext(const QString &title)
{
    m_expected = title;
    m_shownBefore.clear();
    const qint64 own = QCoreApplication::applicationPid();
    for (const SwayIpc::View &v : m_sway->views())
        if (v.pid == own && v.visible)
            m_shownBefore.append(v.conId);
    m_sway->refresh();
}

void SwayPanelPlacer::viewsChanged()
{
    if (m_expected.isEmpty())
        return;
    const qint64 own = QCoreApplication::applicationPid();
    for (const SwayIpc::View &v : m_sway->views()) {
        if (v.pid != own || v.title != m_expected || !v.visible || m_shownBefore.contains(v.conId))
            continue;
        m_expected.clear();
        qCDebug(lcPanelHints) << "panel on Sway: con" << v.conId << "made sticky, at the pointer";
        m_sway->run(placement(v.conId));
        return;
    }
}
