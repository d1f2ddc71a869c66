/*
 * Opens a database file through a connection separate from the program's and turns SQLite result
 * codes into FileAnswer values. The constructor records how the open went in m_opened, and each
 * query method returns that answer unchanged when the open failed, so a caller can run its checks
 * one after another without testing the handle. Extended result codes are switched on only after a
 * successful open.
 */
#include "desktopfile.h"

#include <QString>
#include <sqlite3.h>

namespace {

FileAnswer answerOf(int code)
{
    if (code == SQLITE_OK || code == SQLITE_DONE)
        return FileAnswer::Done;
    // Checked before masking: its primary code is SQLITE_READONLY, which the switch below would
    // report as Damaged.
    if (code == SQLITE_READONLY_ROLLBACK)
        return FileAnswer::Unrecoverable;
    // The primary code, whether or not the extended ones are on.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FileAnswer::Locked;
    case SQLITE_NOTADB:
        return FileAnswer::NotDatabase;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return FileAnswer::NotReadable;
    default:
        return FileAnswer::Damaged;
    }
}

} // namespace

DesktopFileLook::DesktopFileLook(const QByteArray &file, Access access, int waitMs)
{
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // sqlite3_open_v2 may hand back a handle even when it fails; the destructor closes it either
    // way.
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    m_opened = answerOf(rc);
    if (m_opened != FileAnswer::Done)
        return;
    // A hot journal that a read-only connection cannot roll back has a code
    // of its own only among the extended ones.
    sqlite3_extended_result_codes(m_db, 1);
    setWait(waitMs);
}

DesktopFileLook::~DesktopFileLook()
{
    sqlite3_close_v2(m_db);
}

void DesktopFileLook::setWait(int waitMs)
{
    if (m_opened == FileAnswer::Done)
        sqlite3_busy_timeout(m_db, waitMs);
}

FileAnswer DesktopFileLook::firstColumn(const char *sql, QStringList *out)
{
    if (m_opened != FileAnswer::Done)
        return m_opened;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
    // Each row sets rc back to SQLITE_OK to keep looping; the loop ends on SQLITE_DONE, which
    // answers Done, or on the first error.
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        *out << QString::fromUtf8(text ? text : "");
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return answerOf(rc);
}

FileAnswer DesktopFileLook::tableNames(QStringList *out)
{
    return firstColumn("SELECT UPPER(name) FROM sqlite_master WHERE type = 'table'", out);
}

FileAnswer DesktopFileLook::readSchema()
{
    if (m_opened != FileAnswer::Done)
        return m_opened;
    // The count itself is discarded: running the read is what makes the engine load the schema.
    return answerOf(sqlite3_exec(m_db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr));
}

FileAnswer DesktopFileLook::writerCouldStart()
{
    if (m_opened != FileAnswer::Done)
        return m_opened;
    // BEGIN IMMEDIATE takes the write lock, waiting up to the busy timeout; a lock held elsewhere
    // answers Locked.
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return answerOf(rc);
}
