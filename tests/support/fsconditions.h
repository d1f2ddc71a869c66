#pragma once
// Folders where writing fails for a reason the system names.
#include <QString>
#include <QTemporaryDir>

// A folder the test process may not write into, for the life of the object.
// Root ignores permission bits, so a root test process also acts as an
// unprivileged user meanwhile (its effective id only; it returns to root at
// the end).
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString &path);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

private:
    QString m_path;
    bool m_droppedRoot = false;
};

// A file the test process may not read, for the life of the object: mode
// 000, and for root (who ignores permission bits) the process acts as an
// unprivileged user meanwhile (its effective id only), with the file's
// folder open to that user for passing through, not for listing.
class UnreadableFile {
public:
    explicit UnreadableFile(const QString &path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;
    // False when the process can read the file anyway (the caller skips).
    bool unreadable() const { return m_unreadable; }

private:
    QString m_path;
    QString m_folder;
    unsigned m_folderMode = 0;
    bool m_droppedRoot = false;
    bool m_unreadable = false;
};

// A folder on a small memory file system with no space left: a file of
// filler takes every free block. Needs the right to mount; without it
// ok() is false and why() says why (the caller skips).
class FullFolder {
public:
    // size: the file system's, as mount takes it ("64k", "1m").
    explicit FullFolder(const char *size = "64k");
    ~FullFolder();
    FullFolder(const FullFolder &) = delete;
    FullFolder &operator=(const FullFolder &) = delete;

    bool ok() const { return m_mounted && m_full; }
    QString why() const { return m_why; }
    QString path() const { return m_dir.path(); }
    // Writes a small file while there is still room (before filling up).
    bool place(const QString &name, const QByteArray &bytes);
    void fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_full = false;
    QString m_why;
};
