#include "filewrite.h"
#include "dberror.h"
#include "programstate.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString cause(int errorNumber)
{
    const bool en = state().isEnglish();
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return en ? QStringLiteral("there is no space left on the disk")
                  : QStringLiteral("на диске нет свободного места");
    case EACCES:
    case EPERM:
        return en ? QStringLiteral("there is no permission to write there")
                  : QStringLiteral("нет прав на запись в эту папку");
    case EROFS:
        return en ? QStringLiteral("the disk is read-only") : QStringLiteral("диск доступен только для чтения");
    case ENOENT:
    case ENOTDIR:
        return en ? QStringLiteral("the folder does not exist") : QStringLiteral("такой папки нет");
    default:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

[[noreturn]] void fail(const QString &path, int errorNumber)
{
    throw DbError(WriteFailureMessage(path, errorNumber));
}

} // namespace

QString WriteFailureMessage(const QString &path, int errorNumber)
{
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir().absoluteFilePath(path)));
    return state().isEnglish()
               ? QStringLiteral("Cannot write the file %1: %2.").arg(native, cause(errorNumber))
               : QStringLiteral("Не удалось записать файл %1: %2.").arg(native, cause(errorNumber));
}

void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    // A new file beside the target, renamed over it only when complete: a
    // full disk never leaves half a document where the last good one was.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(path, errno);
    auto abandon = [&](int errorNumber) {
        ::close(fd);
        ::unlink(temp.constData());
        fail(path, errorNumber);
    };
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        p += n;
        left -= n;
    }
    // Space a file system only reserves on the way to the disk shows up here.
    if (::fsync(fd) != 0)
        abandon(errno);
    // mkstemp makes the file private; a document is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        fail(path, e);
    }
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        fail(path, e);
    }
}
