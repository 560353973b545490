#include "platform/wlr/SwayPanelPlacer.h"

#include "platform/wlr/SwayIpc.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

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

void SwayPanelPlacer::placeNext(QWindow *window)
{
    if (m_window != window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        window->installEventFilter(this);
    }
    m_expected = window->title();
    m_placed = 0;
    m_corner.reset();
    m_shownBefore.clear();
    const qint64 own = QCoreApplication::applicationPid();
    for (const SwayIpc::View &v : m_sway->views())
        if (v.pid == own && v.visible)
            m_shownBefore.append(v.conId);
    m_sway->refresh();
}

bool SwayPanelPlacer::eventFilter(QObject *watched, QEvent *event)
{
    // Sway centres a floating X11 window again when it asks to move or resize; the tree tells
    // once it did.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && m_placed) {
        m_sway->refresh();
        QTimer::singleShot(50, this, [this] {
            if (m_placed)
                m_sway->refresh();
        });
    }
    return QObject::eventFilter(watched, event);
}

void SwayPanelPlacer::viewsChanged()
{
    const qint64 own = QCoreApplication::applicationPid();
    if (m_placed) {
        const auto it = std::find_if(m_sway->views().cbegin(), m_sway->views().cend(),
                                     [this](const SwayIpc::View &v) { return v.conId == m_placed; });
        if (it == m_sway->views().cend() || !it->visible) {
            m_placed = 0; // hidden: the next show places it anew
            return;
        }
        const QPoint at(it->x, it->y);
        if (!m_corner) {
            // Sway's tree shows a move once its transaction is done, not at the command's reply.
            if (at != m_mappedAt)
                m_corner = at;
        } else if (*m_corner != at) {
            qCDebug(lcPanelHints) << "panel on Sway: back to" << *m_corner << "from" << at;
            m_sway->run(QStringLiteral("[con_id=%1] move absolute position %2 %3").arg(m_placed).arg(m_corner->x()).arg(m_corner->y()));
        }
        return;
    }
    if (m_expected.isEmpty())
        return;
    for (const SwayIpc::View &v : m_sway->views()) {
        if (v.pid != own || v.title != m_expected || !v.visible || m_shownBefore.contains(v.conId))
            continue;
        m_expected.clear();
        m_placed = v.conId;
        m_mappedAt = QPoint(v.x, v.y);
        qCDebug(lcPanelHints) << "panel on Sway: con" << v.conId << "made sticky, at the pointer";
        // The tree after the move says where the pointer put it. A resize Qt asked for before
        // may reach Sway (through Xwayland) only after the move, and centre it again: the tree
        // is read a little later too.
        m_sway->run(placement(v.conId), [this](bool) { m_sway->refresh(); });
        for (int ms : {100, 300})
            QTimer::singleShot(ms, this, [this, con = v.conId] {
                if (m_placed != con)
                    return;
                // Not moved yet: a move or resize Qt asked for while it mapped came after ours
                // and Sway centred it again (or the pointer is where Sway had put it, and this
                // changes nothing).
                if (!m_corner)
                    m_sway->run(placement(con));
                m_sway->refresh();
            });
        return;
    }
}
