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

// A folder on a small memory file system with no space left: a file of
// filler takes every free block. Needs the right to mount; without it
// ok() is false and why() says why (the caller skips).
class FullFolder {
public:
    FullFolder();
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
