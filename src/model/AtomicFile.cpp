#include "model/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// "<name>.ostrel-<pid>-XXXXXX": a name no user gives a file, and the writer's pid tells a
// save under way in another Ostrel from one cut off by a crash.
QByteArray tempPrefix(const QByteArray &finalName)
{
    return finalName + ".ostrel-";
}

// And a mark on the file itself, where the file system keeps extended attributes, so that
// even a file someone named like ours is never taken for a leftover.
constexpr char kMarkName[] = "user.ostrel";
constexpr char kMarkValue[] = "temporary";

enum class Mark { ours, notOurs, unknown };

Mark markOf(const QByteArray &path)
{
    char value[sizeof kMarkValue] = {};
    const ssize_t n = ::lgetxattr(path.constData(), kMarkName, value, sizeof value);
    if (n == ssize_t(sizeof kMarkValue - 1) && std::memcmp(value, kMarkValue, size_t(n)) == 0)
        return Mark::ours;
    if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
        return Mark::unknown;
    return Mark::notOurs;
}

bool setError(QString *error, const QString &what)
{
    if (error)
        *error = what + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

QString AtomicFile::resolveLinks(const QString &path, QString *error)
{
    QString target = path;
    // The kernel's own limit for one lookup (MAXSYMLINKS).
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            return target;
        target = info.symLinkTarget(); // absolute, from the link's folder
    }
    errno = ELOOP;
    setError(error, QLatin1String("cannot follow the links at ") + path);
    return {};
}

bool AtomicFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    return write(path, [&bytes](const Sink &sink) { return sink(bytes); }, error);
}

bool AtomicFile::write(const QString &path, const std::function<bool(const Sink &)> &produce, QString *error,
                       const Commit &commit, bool *overtaken)
{
    if (overtaken)
        *overtaken = false;
    // Keep a user's links (dotfile managers) pointing at the real file.
    const QString target = resolveLinks(path, error);
    if (target.isEmpty())
        return false;

    const QByteArray finalName = QFile::encodeName(target);
    QByteArray tempName = tempPrefix(finalName) + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return setError(error, QLatin1String("cannot create a temporary file beside ") + target);

    // Where the file system takes no mark, the name alone tells.
    ::fsetxattr(fd, kMarkName, kMarkValue, sizeof kMarkValue - 1, 0);

    struct stat old {};
    const mode_t mode = ::stat(finalName.constData(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    int writeErrno = 0;
    const Sink sink = [fd, &writeErrno](QByteArrayView bytes) {
        const char *data = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                writeErrno = n < 0 ? errno : ENOSPC;
                return false;
            }
            data += n;
            left -= n;
        }
        return true;
    };
    const auto discard = [&](const QString &what) {
        const int saved = errno;
        ::close(fd);
        ::unlink(tempName.constData());
        errno = saved;
        return setError(error, what + target);
    };
    if (!produce(sink)) {
        errno = writeErrno ? writeErrno : EIO;
        return discard(QLatin1String("cannot write "));
    }
    // Every byte on the disk before the name points at them. fdatasync would leave out the
    // mode set above, which a crash could then lose; on a new file it saves next to nothing.
    if (::fsync(fd) != 0)
        return discard(QLatin1String("cannot flush "));
    if (commit && !commit(fd)) {
        if (overtaken)
            *overtaken = true;
        errno = ECANCELED;
        return discard(QLatin1String("changed meanwhile: "));
    }
    // The groups file itself is no leftover.
    ::fremovexattr(fd, kMarkName);
    ::close(fd);
    if (::rename(tempName.constData(), finalName.constData()) != 0) {
        setError(error, QLatin1String("cannot replace ") + target);
        ::unlink(tempName.constData());
        return false;
    }
    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    if (const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

QStringList AtomicFile::removeLeftovers(const QString &path)
{
    const QString target = resolveLinks(path);
    if (target.isEmpty())
        return {};
    const QFileInfo info(target);
    const QString prefix = QFile::decodeName(tempPrefix(QFile::encodeName(info.fileName())));
    // Matched by hand, without a name filter: a pattern would load the regular expression
    // engine at every start for this.
    const auto writerPid = [&prefix](const QString &name) -> qint64 {
        if (!name.startsWith(prefix))
            return 0;
        const QStringView rest = QStringView(name).mid(prefix.size());
        const qsizetype dash = rest.indexOf(u'-');
        if (dash <= 0 || rest.size() - dash - 1 != 6)
            return 0;
        const auto alnum = [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        };
        const QStringView random = rest.mid(dash + 1);
        if (!std::all_of(random.begin(), random.end(), alnum))
            return 0;
        bool ok = false;
        const qint64 pid = rest.left(dash).toLongLong(&ok);
        return ok && pid > 0 ? pid : 0;
    };
    const auto writerGone = [](qint64 pid) {
        if (pid == qint64(::getpid()))
            return true; // an earlier process of ours with this pid: we are starting, nothing of ours is under way
        return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    };
    QStringList removed;
    const QDir dir = info.absoluteDir();
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        const qint64 pid = writerPid(entry.fileName());
        if (!pid || entry.isSymLink() || entry.ownerId() != ::geteuid() || !writerGone(pid)
            || markOf(QFile::encodeName(entry.absoluteFilePath())) == Mark::notOurs)
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            removed << entry.absoluteFilePath();
    }
    return removed;
}
