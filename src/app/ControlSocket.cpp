#include "app/ControlSocket.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::optional<sockaddr_un> address(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr {};
    if (name.isEmpty() || size_t(name.size()) >= sizeof addr.sun_path)
        return std::nullopt;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    return addr;
}

QString systemError(const QString &what)
{
    return what + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

int ControlSocket::connect(const QString &path, int timeoutMs)
{
    const auto addr = address(path);
    if (!addr) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A Unix socket connects at once or refuses; EAGAIN means the listener's queue is full,
    // and a blocking connect would wait for room for ever.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&*addr), sizeof *addr) == 0)
            return fd;
        const int saved = errno;
        if (saved == EINTR)
            continue;
        if (saved != EAGAIN || clock.elapsed() >= timeoutMs) {
            ::close(fd);
            errno = saved == EAGAIN ? ETIMEDOUT : saved;
            return -1;
        }
        ::poll(nullptr, 0, 50);
    }
}

int ControlSocket::listen(const QString &path, QString *error)
{
    const auto addr = address(path);
    if (!addr) {
        *error = QStringLiteral("the socket path is too long: ") + path;
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat old {};
    if (::lstat(name.constData(), &old) == 0 && S_ISSOCK(old.st_mode))
        ::unlink(name.constData()); // the caller found that nobody answers on it
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = systemError(QStringLiteral("cannot make a socket"));
        return -1;
    }
    // Nobody can connect between bind and listen, so tightening the mode in between is safe.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&*addr), sizeof *addr) != 0
        || ::chmod(name.constData(), 0700) != 0 || ::listen(fd, 8) != 0) {
        *error = systemError(QStringLiteral("cannot listen on ") + path);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ControlSocket::peerIsThisUser(int fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

qint64 ControlSocket::peerPid(int fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

std::optional<QByteArray> ControlSocket::exchange(int fd, const QByteArray &request, int idleMs, int limitMs,
                                                  const std::function<bool()> &working)
{
    // A long answer (the list of a huge groups file) takes a while to build before its first
    // byte: time counts against the other side only while it shows no sign of work.
    constexpr int kLookMs = 250;
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    const auto waitFor = [&](short events) {
        pollfd p{fd, events, 0};
        for (;;) {
            const qint64 left = std::min<qint64>(limitMs - clock.elapsed(), idleMs - quiet.elapsed());
            if (left <= 0)
                return false;
            const int n = ::poll(&p, 1, int(std::min<qint64>(left, kLookMs)));
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
            if (n == 0 && working && working())
                quiet.restart();
        }
    };

    for (qsizetype sent = 0; sent < request.size();) {
        if (!waitFor(POLLOUT))
            return std::nullopt;
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return std::nullopt;
        sent += n;
        quiet.restart();
    }
    QByteArray answer;
    qsizetype scanned = 0; // a long answer is searched for its end once, not at every read
    char buffer[64 * 1024];
    for (;;) {
        if (const qsizetype end = answer.indexOf('\n', scanned); end >= 0)
            return answer.left(end);
        scanned = answer.size();
        if (!waitFor(POLLIN))
            return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return std::nullopt;
        answer.append(buffer, n);
        quiet.restart();
    }
}
