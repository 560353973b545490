#include "model/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool AtomicFile::write(const QString &path, const std::function<bool(const Sink &)> &produce, QString *error)
{
    // Keep a user's links (dotfile managers) pointing at the real file.
    const QString target = resolveLinks(path, error);
    if (target.isEmpty())
        return false;

    const QByteArray finalName = QFile::encodeName(target);
    QByteArray tempName = finalName + ".XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return setError(error, QLatin1String("cannot create a temporary file beside ") + target);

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
