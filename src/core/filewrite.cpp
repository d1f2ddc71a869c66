/*
 * Writes a file through a new sibling file that replaces the target only after the whole content
 * was written, synced and closed, and turns system error numbers into messages for the user.
 * SafeFileWriter gathers small pieces in a buffer, sends them out through writeOut, and on a
 * failed write or sync removes the new file and throws FileError with WriteFailureMessage's text.
 * commit must come last: it sets the descriptor to -1, so a later flush throws with EBADF.
 */
#include "filewrite.h"
#include "programstate.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Several error numbers share one wording (a quota or file size limit reads as no space); any
// other number gets the C library's text for it, which is not translated.
QString cause(int errorNumber, Language language)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return TextIn(language, QStringLiteral("на диске нет свободного места"),
                      QStringLiteral("there is no space left on the disk"));
    case EACCES:
    case EPERM:
        return TextIn(language, QStringLiteral("нет прав на запись в эту папку"),
                      QStringLiteral("there is no permission to write there"));
    case EROFS:
        return TextIn(language, QStringLiteral("диск доступен только для чтения"),
                      QStringLiteral("the disk is read-only"));
    case ENOENT:
    case ENOTDIR:
        return TextIn(language, QStringLiteral("такой папки нет"), QStringLiteral("the folder does not exist"));
    default:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

[[noreturn]] void fail(const QString &path, int errorNumber)
{
    throw FileError(WriteFailureMessage(path, errorNumber));
}

// A new file beside the target under a name nobody else uses. It is created
// with the mode of an ordinary document (the system applies the process's
// file mask), so nothing has to change the mask, which all threads share.
int CreateBeside(const QByteArray &target, QByteArray &temp)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Eight of 62 characters make a clash unlikely; O_EXCL makes an existing name fail with EEXIST
    // instead of being reused. Only EEXIST retries, at most 100 times; any other failure returns
    // -1 at once with errno for the caller.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + '.';
        for (int i = 0; i < 8; ++i)
            temp += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

QString WriteFailureMessage(const QString &path, int errorNumber)
{
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir().absoluteFilePath(path)));
    return UiText(QStringLiteral("Не удалось записать файл %1: %2.").arg(native, cause(errorNumber, Language::Russian)),
                  QStringLiteral("Cannot write the file %1: %2.").arg(native, cause(errorNumber, Language::English)));
}

SafeFileWriter::SafeFileWriter(const QString &path) : m_path(path)
{
    const QByteArray target = QFile::encodeName(path);
    m_fd = CreateBeside(target, m_temp);
    if (m_fd < 0)
        fail(path, errno);
    // A file that is replaced keeps the permissions it had.
    struct stat st {};
    // Only an existing regular target lends its mode bits; with no target the new file keeps the
    // mode it was created with.
    if (::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(m_fd, st.st_mode & 07777);
    // The spare quarter leaves room for writers that fill buffer() in place and pass kChunk before
    // calling flushIfFull.
    m_buffer.reserve(kChunk + kChunk / 4);
}

SafeFileWriter::~SafeFileWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.constData());
    }
}

// Setting m_fd to -1 keeps the destructor from closing and unlinking a second time while the
// exception unwinds.
void SafeFileWriter::abandon(int errorNumber)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.constData());
        m_fd = -1;
    }
    m_buffer.clear();
    fail(m_path, errorNumber);
}

void SafeFileWriter::writeOut(const char *p, qsizetype left)
{
    if (m_fd < 0)
        fail(m_path, EBADF);
    while (left > 0) {
        // A short write only moves the pointer on, and an interrupted call is repeated; abandon
        // does not return.
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        p += n;
        left -= n;
    }
}

void SafeFileWriter::flush()
{
    writeOut(m_buffer.constData(), m_buffer.size());
    m_buffer.resize(0);
}

void SafeFileWriter::write(const char *data, qsizetype size)
{
    // With a 1 MiB chunk: 900 KiB buffered plus 100 KiB stays in the buffer; plus 200 KiB flushes
    // the 900 KiB and then buffers the 200 KiB.
    if (m_buffer.size() + size < kChunk) {
        m_buffer.append(data, size);
        return;
    }
    flush();
    // A large piece goes out as it stands, without a copy.
    if (size >= kChunk)
        writeOut(data, size);
    else
        m_buffer.append(data, size);
}

void SafeFileWriter::commit()
{
    flush();
    // Space a file system only reserves on the way to the disk shows up here.
    if (::fsync(m_fd) != 0)
        abandon(errno);
    const int fd = m_fd;
    // Cleared before close so the destructor never touches the descriptor again; from here each
    // failure removes the new file itself.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(m_temp.constData());
        fail(m_path, e);
    }
    // The new file lies in the target's folder, so rename replaces the target in one step.
    if (::rename(m_temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int e = errno;
        ::unlink(m_temp.constData());
        fail(m_path, e);
    }
}

void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    SafeFileWriter w(path);
    w.write(bytes);
    w.commit();
}
