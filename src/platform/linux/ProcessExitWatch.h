#pragma once

#include <QHash>
#include <QObject>

class QSocketNotifier;

/// Tells when watched processes exit, through a pidfd per process (Linux 5.3 and later).
/// Where pidfds are unavailable `watch` returns false and the caller learns of exits only
/// from its other events.
class ProcessExitWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProcessExitWatch() override;

    /** Watches `pid` until it exits or `unwatch`. True when a watch is in place (also when
     *  it was already). A pid that no longer exists gives false. */
    bool watch(qint64 pid);
    void unwatch(qint64 pid);
    bool isWatched(qint64 pid) const { return m_watches.contains(pid); }

Q_SIGNALS:
    /** `pid` exited; its watch is gone. */
    void exited(qint64 pid);

private:
    struct Watch
    {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
    };
    QHash<qint64, Watch> m_watches;
};
