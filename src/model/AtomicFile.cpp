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

bool AtomicFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) // keep a user's link (dotfile managers) pointing at the real file
        target = info.symLinkTarget();

    const QByteArray finalName = QFile::encodeName(target);
    QByteArray tempName = finalName + ".XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return setError(error, QLatin1String("cannot create a temporary file beside ") + target);

    struct stat old {};
    const mode_t mode = ::stat(finalName.constData(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError(error, QLatin1String("cannot write ") + target);
            ::close(fd);
            ::unlink(tempName.constData());
            return false;
        }
        data += n;
        left -= n;
    }
    if (::fsync(fd) != 0) {
        setError(error, QLatin1String("cannot flush ") + target);
        ::close(fd);
        ::unlink(tempName.constData());
        return false;
    }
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
