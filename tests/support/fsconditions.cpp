/*
 * Puts files and folders into states that make writes or reads fail, and undoes them in the
 * destructors. A folder becomes read-only, a file loses every permission bit, and a folder becomes
 * a small tmpfs mount that can be filled up to ENOSPC. Root passes permission checks, so the
 * permission helpers drop the effective user while they live and take it back before restoring the
 * modes.
 */
#include "fsconditions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

UnwritableFolder::UnwritableFolder(const QString &path) : m_path(path)
{
    ::chmod(QFile::encodeName(path).constData(), 0555);
    // Root would ignore mode 0555, so the effective user is dropped; the destructor regains root
    // first, so the chmod back to 0700 succeeds.
    if (::geteuid() == 0)
        m_droppedRoot = ::seteuid(65534) == 0; // "nobody"
}

UnwritableFolder::~UnwritableFolder()
{
    if (m_droppedRoot && ::seteuid(0) != 0)
        std::abort(); // a test process that cannot become itself again must not go on
    ::chmod(QFile::encodeName(m_path).constData(), 0700);
}

UnreadableFile::UnreadableFile(const QString &path) : m_path(path), m_folder(QFileInfo(path).absolutePath())
{
    struct stat st {};
    const QByteArray folder = QFile::encodeName(m_folder);
    if (::stat(folder.constData(), &st) == 0)
        m_folderMode = st.st_mode & 07777;
    ::chmod(QFile::encodeName(path).constData(), 0);
    // The folder gains search permission, so the dropped user can still reach the file and the
    // failure comes from the file's own mode, not from the folder.
    if (::geteuid() == 0) {
        ::chmod(folder.constData(), m_folderMode | 0111);
        m_droppedRoot = ::seteuid(65534) == 0; // "nobody"
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    // Records whether an open as the current user really fails with EACCES, so a test can tell
    // whether the condition took hold.
    m_unreadable = fd < 0 && errno == EACCES;
    if (fd >= 0)
        ::close(fd);
}

UnreadableFile::~UnreadableFile()
{
    if (m_droppedRoot && ::seteuid(0) != 0)
        std::abort(); // a test process that cannot become itself again must not go on
    ::chmod(QFile::encodeName(m_folder).constData(), m_folderMode);
    ::chmod(QFile::encodeName(m_path).constData(), 0644);
}

FullFolder::FullFolder(const char *size)
{
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    // When the mount fails, for example without the privilege to mount, m_why keeps the reason and
    // m_mounted stays false, so place and fill do nothing.
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                (QByteArray("size=") + size + ",mode=0700").constData()) != 0) {
        m_why = QStringLiteral("cannot mount a small file system: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

bool FullFolder::place(const QString &name, const QByteArray &bytes)
{
    QFile f(QDir(path()).filePath(name));
    return m_mounted && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

void FullFolder::fill()
{
    if (!m_mounted)
        return;
    const int fd = ::open(QFile::encodeName(QDir(path()).filePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        m_why = QStringLiteral("cannot create the filler");
        return;
    }
    const QByteArray block(4096, '\0');
    // Whole 4096-byte blocks are written until one fails; the folder counts as full only when that
    // failure was ENOSPC.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    m_full = errno == ENOSPC;
    // Partial blocks: the last bytes too.
    while (::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);
    if (!m_full)
        m_why = QStringLiteral("the small file system did not fill up");
}

FullFolder::~FullFolder()
{
    // MNT_DETACH unmounts even while a file inside is still held, and it runs before the temporary
    // folder member is destroyed and removes the mount point.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}
