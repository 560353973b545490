/*
 * Turns the exit of a process into a Qt signal by polling a pidfd in the event loop. Each watched
 * pid has an entry in m_watches, which owns the descriptor, while the notifier is a child of the
 * object. Exit and cancellation both end in unwatch.
 */
#include "platform/linux/ProcessExitWatch.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

namespace {
int pidfdOpen(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}
} // namespace

ProcessExitWatch::~ProcessExitWatch()
{
    for (const Watch &w : std::as_const(m_watches))
        ::close(w.fd);
}

bool ProcessExitWatch::watch(qint64 pid)
{
    if (m_watches.contains(pid))
        return true;
    const int fd = pidfdOpen(pid);
    if (fd < 0) {
        if (errno == ENOSYS)
            qCDebug(lcWorkspace) << "no pidfd_open on this kernel: process exits are seen late";
        return false;
    }
    // A pidfd polls readable once the process has exited.
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, pid] {
        unwatch(pid);
        Q_EMIT exited(pid);
    });
    m_watches.insert(pid, {fd, notifier});
    return true;
}

void ProcessExitWatch::unwatch(qint64 pid)
{
    const auto it = m_watches.find(pid);
    if (it == m_watches.end())
        return;
    // The notifier may be emitting activated right now, so it is disabled before its descriptor
    // closes and deleted later from the event loop.
    it->notifier->setEnabled(false);
    it->notifier->deleteLater();
    ::close(it->fd);
    m_watches.erase(it);
}
