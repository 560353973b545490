#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>

/// Ostrel's requests to the resident KWin bridge. The bridge keeps one question standing
/// ("what next?") that Ostrel answers as soon as it has requests, so a request costs one D-Bus
/// reply instead of a script loaded into KWin. The question is answered with nothing before
/// KWin's call timeout would drop it; that is the only timer, and it runs only while a question
/// stands. After a quiet spell (no request, no window news) the answer tells the bridge to
/// sleep: it asks again at its next window event, and nothing wakes while the desktop is idle.
/// Until the bridge has asked, while it sleeps, or when it fails to ask again soon after an
/// answer (an older KWin, a script error), requests go the fallback way: one script each.
class KWinRequestQueue : public QObject
{
    Q_OBJECT
public:
    using Answer = std::function<void(const QJsonArray &requests)>;
    using Fallback = std::function<void(const QJsonObject &request)>;

    /// KWin gives a script's D-Bus calls libdbus's default timeout, 25 s: answer well before.
    static constexpr int kRenewMs = 20000;
    /// The bridge asks again within a D-Bus round trip of an answer; this is "it did not".
    static constexpr int kMissedMs = 300;
    /// Quiet for this long, the bridge is sent to sleep at the next renewal.
    static constexpr int kQuietMs = 60000;

    /// `answer` replies to the standing question with the requests (maybe none); `fallback`
    /// sends one request some other way.
    KWinRequestQueue(Answer answer, Fallback fallback, QObject *parent = nullptr,
                     int renewMs = kRenewMs, int missedMs = kMissedMs, int quietMs = kQuietMs);

    /// The bridge asked for its next requests; it waits for the answer.
    void asked();
    /// Sends a request at the end of this event-loop pass, with any others of the same pass, if
    /// the bridge waits; queues it if the bridge is about to ask again,
    /// or hands it to the fallback when the bridge does not take requests.
    void push(const QJsonObject &request);
    /// The bridge told of a window: the desktop is in use.
    void activity();
    /// The bridge is gone (KWin left, Ostrel unloads it): nothing stands, nothing is queued.
    void reset();

    /// The request that sends the bridge to sleep.
    static QJsonObject sleepRequest();

    /// Whether the bridge takes requests as they come (it has asked since it was loaded).
    bool resident() const { return m_resident; }
    bool waiting() const { return m_waiting; }

private:
    void answer();
    void renew();
    void missed();

    Answer m_answer;
    Fallback m_fallback;
    QTimer m_renew;
    QTimer m_missed;
    QElapsedTimer m_sinceActivity;
    int m_quietMs;
    QJsonArray m_queued;
    bool m_resident = false;
    bool m_waiting = false;
    bool m_answerSoon = false;
    bool m_asleep = false;
};
