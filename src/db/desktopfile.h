#pragma once
// A desktop database file looked at through a connection of its own, apart
// from the program's: start-up asks before the program's connection touches
// the file whether it is a database at all and whether another program holds
// it, without waiting and without writing. The engine's answers come back as
// what they say about the file. Nothing here knows the program's tables: the
// caller gives its own reads.
#include <QByteArray>
#include <QStringList>

struct sqlite3;

// What the engine answered about the file.
enum class FileAnswer {
    Done,          // the statement ran to its end
    Locked,        // another connection holds the file locked
    NotDatabase,   // the file is no database
    NotReadable,   // the system does not let the engine open or read it
    // A commit that a crash cut short left its journal beside the file, and
    // a read-only connection cannot roll it back.
    Unrecoverable,
    Damaged,       // anything else: cut short, garbled, failing as it is read
};

class DesktopFileLook {
public:
    enum class Access { ReadOnly, ReadWrite };
    // Opens the file, never creating it; a statement waits up to waitMs for
    // another program's lock.
    DesktopFileLook(const QByteArray &file, Access access, int waitMs = 0);
    ~DesktopFileLook();
    DesktopFileLook(const DesktopFileLook &) = delete;
    DesktopFileLook &operator=(const DesktopFileLook &) = delete;

    // How the open went (Done when it is open).
    FileAnswer opened() const { return m_opened; }
    void setWait(int waitMs);

    // The first column of every row of the read, as text, into *out (the
    // rows read before a failure stay there).
    FileAnswer firstColumn(const char *sql, QStringList *out);
    // The names of the file's tables, upper case.
    FileAnswer tableNames(QStringList *out);
    // Reads the file's schema once. On a connection that may write, the
    // engine first rolls back a commit that a crash cut short, which only
    // such a connection may do.
    FileAnswer readSchema();
    // Whether a writer could start within the wait: it is begun and rolled
    // back at once (Done), nothing is written.
    FileAnswer writerCouldStart();

private:
    sqlite3 *m_db = nullptr;
    FileAnswer m_opened = FileAnswer::NotReadable;
};
