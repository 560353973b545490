#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

/// The command line's way in when there is no session bus: a Unix stream socket in the
/// runtime folder that only this user can reach. One request line, one answer line.
namespace ControlSocket {

/** A non-blocking listening socket at `path`, replacing a stale one, readable only by this
 *  user; -1 with `error` set when that fails. */
int listen(const QString &path, QString *error);

/** A non-blocking connection to `path`, or -1 when nothing listens there; when the listener
 *  stays too busy to take it for `timeoutMs`, -1 with errno ETIMEDOUT. */
int connect(const QString &path, int timeoutMs);

/** Whether the process at the other end of `fd` runs as this user. */
bool peerIsThisUser(int fd);

/** The pid of the process at the other end of `fd`, as it connected; 0 when unknown. */
qint64 peerPid(int fd);

/** Sends `request` on a connected `fd` and waits for the answer line (without its newline)
 *  while the other side shows life: bytes move, or `working` (asked every few hundred ms)
 *  says it is busy. Nothing when the other side closes, shows no life for `idleMs`, or the
 *  answer takes longer than `limitMs` in all. */
std::optional<QByteArray> exchange(int fd, const QByteArray &request, int idleMs, int limitMs,
                                   const std::function<bool()> &working);

} // namespace ControlSocket
