#include "platform/kwin/KWinRequestQueue.h"

#include <QLoggingCategory>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

KWinRequestQueue::KWinRequestQueue(Answer answer, Fallback fallback, QObject *parent, int renewMs, int missedMs, int quietMs)
    : QObject(parent)
    , m_answer(std::move(answer))
    , m_fallback(std::move(fallback))
    , m_quietMs(quietMs)
{
    m_sinceActivity.start();
    m_renew.setSingleShot(true);
    m_renew.setInterval(renewMs);
    connect(&m_renew, &QTimer::timeout, this, &KWinRequestQueue::renew);
    m_missed.setSingleShot(true);
    m_missed.setInterval(missedMs);
    connect(&m_missed, &QTimer::timeout, this, &KWinRequestQueue::missed);
}

void KWinRequestQueue::asked()
{
    if (!m_resident)
        qCInfo(lcWorkspace) << "KWin bridge takes requests as they come";
    // The bridge asks again only once answered: a question still standing belongs to a bridge
    // that is gone, and answering it could only wake one that should not be there.
    m_resident = true;
    m_waiting = true;
    m_asleep = false;
    m_missed.stop();
    if (!m_queued.isEmpty())
        answer();
    else
        m_renew.start();
}

void KWinRequestQueue::push(const QJsonObject &request)
{
    m_sinceActivity.start();
    // A sleeping bridge wakes at the window event the script's request makes, for the next.
    if (!m_resident || m_asleep) {
        m_fallback(request);
        return;
    }
    m_queued.append(request);
    if (m_waiting) {
        // One action asks for several things at once (unminimize, then activate): they go in
        // one answer at the end of this pass, not one per round trip.
        if (!m_answerSoon) {
            m_answerSoon = true;
            QMetaObject::invokeMethod(this, [this] {
                m_answerSoon = false;
                if (m_waiting && !m_queued.isEmpty())
                    answer();
            }, Qt::QueuedConnection);
        }
    } else if (!m_missed.isActive()) {
        m_missed.start();
    }
}

void KWinRequestQueue::activity()
{
    m_sinceActivity.start();
}

QJsonObject KWinRequestQueue::sleepRequest()
{
    return QJsonObject{{QStringLiteral("verb"), QStringLiteral("sleep")}, {QStringLiteral("ids"), QJsonArray()}};
}

void KWinRequestQueue::reset()
{
    m_renew.stop();
    m_missed.stop();
    m_queued = {};
    m_resident = false;
    m_waiting = false;
    m_asleep = false;
}

void KWinRequestQueue::answer()
{
    m_renew.stop();
    m_waiting = false;
    m_answer(std::exchange(m_queued, {}));
}

void KWinRequestQueue::renew()
{
    if (m_sinceActivity.elapsed() < m_quietMs) {
        answer();
        return;
    }
    qCDebug(lcWorkspace) << "KWin bridge: quiet for" << m_sinceActivity.elapsed() / 1000 << "s, sleeps until a window event";
    m_waiting = false;
    m_asleep = true;
    m_answer(QJsonArray{sleepRequest()});
}

void KWinRequestQueue::missed()
{
    qCWarning(lcWorkspace) << "KWin bridge did not ask again within" << m_missed.interval()
                           << "ms: requests go as scripts until it does";
    m_resident = false;
    for (const QJsonValue &request : std::exchange(m_queued, {}))
        m_fallback(request.toObject());
}
