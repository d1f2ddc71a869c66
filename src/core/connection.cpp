/*
 * Runs the Connection's life over a DbSession that is opened lazily. Write transactions nest
 * through m_depth and read snapshots through m_snapshotDepth; only the outermost level of each
 * reaches the session. On the server kind, reads outside both share one read transaction. A
 * lost-connection error goes through noteFailure, which drops the session and marks any open
 * transaction or snapshot as broken. After that, checkUsable and the outer commit throw instead of
 * running on a new attachment.
 */
#include "connection.h"
#include "dberror.h"

Connection::Connection(const QString &connectionName) : m_name(connectionName) {}

Connection::~Connection()
{
    close();
}

DbSession &Connection::session()
{
    if (!m_session) {
        // The FireBird kind gets a server session from the host settings; any other kind opens
        // m_database as an SQLite file.
        if (m_kind == DbKind::FireBird)
            m_session = OpenFirebirdSession({m_host, m_database, m_user, m_password, m_port});
        else
            m_session = OpenSqliteSession(m_database);
        transactionEnded();
    }
    return *m_session;
}

void Connection::dropSession(bool lost)
{
    // Statements first (idle ones are finalized here, those in use let go
    // of the engine's objects), then transactions, then the attachment.
    m_statements->clear();
    if (m_session)
        m_session->close(lost);
    m_session.reset();
    transactionEnded();
}

void Connection::close()
{
    // Clears all nesting, so a Transaction guard still open when close() runs meets depth 0, and
    // its commit then throws "commit without a transaction".
    dropSession(false);
    m_depth = 0;
    m_snapshotDepth = 0;
    m_snapshotOpen = false;
    m_snapshotLost = false;
    m_rollbackOnly = false;
    m_failed = false;
}

void Connection::noteFailure(const DbError &e)
{
    // Only lost connections change state here; any other error leaves the transaction to its
    // caller.
    if (!e.connectionLost())
        return;
    dropSession(true);
    if (m_depth > 0)
        m_failed = true;
    if (m_snapshotDepth > 0)
        m_snapshotLost = true;
}

void Connection::checkUsable(const QString &sql) const
{
    if ((m_depth > 0 && m_failed) || (m_snapshotDepth > 0 && m_snapshotLost))
        throw DbError(QStringLiteral("The transaction was ended by a lost connection"), sql, true);
}

void Connection::checkWriteAllowed(const QString &sql) const
{
    if (!m_writeRefusal.isEmpty())
        throw DbError(m_writeRefusal, sql);
}

void Connection::beginReadIfNeeded()
{
    // Does nothing on the desktop kind, inside a write transaction or inside a snapshot.
    if (!isServer() || m_depth > 0 || m_snapshotDepth > 0)
        return;
    DbSession &s = session();
    if (s.readOpen())
        return;
    try {
        s.ensureRead();
    } catch (const DbError &e) {
        noteFailure(e);
        throw;
    }
    transactionEnded();
    m_readSerial = m_serial;
}

void Connection::beginSnapshot()
{
    // Every call is counted so that endSnapshot pairs with it, but only the first one, and none
    // inside a write transaction, begins a snapshot on the session.
    if (m_snapshotDepth++ > 0 || m_depth > 0)
        return;
    m_snapshotLost = false;
    try {
        session().beginSnapshot();
    } catch (const DbError &e) {
        // Reset to zero, so a begin that failed leaves nothing for endSnapshot to close.
        m_snapshotDepth = 0;
        noteFailure(e);
        throw;
    }
    m_snapshotOpen = true;
    transactionEnded();
}

void Connection::endSnapshot() noexcept
{
    // Only the last end closes the snapshot, and only when one was actually begun.
    if (m_snapshotDepth <= 0 || --m_snapshotDepth > 0 || !m_snapshotOpen)
        return;
    m_snapshotOpen = false;
    m_snapshotLost = false;
    if (m_session)
        m_session->endSnapshot();
    transactionEnded();
}

void Connection::beginTransaction()
{
    // Only the outermost begin checks the write refusal, ends the shared read and begins the
    // write.
    if (m_depth == 0) {
        checkWriteAllowed();
        try {
            DbSession &s = session();
            s.endRead();
            s.beginWrite();
        } catch (const DbError &e) {
            noteFailure(e);
            throw;
        }
        transactionEnded();
        m_rollbackOnly = false;
        m_failed = false;
    }
    ++m_depth;
}

void Connection::commitTransaction()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("commit without a transaction"));
    if (m_depth > 1) {
        --m_depth;
        return;
    }
    m_depth = 0;
    transactionEnded();
    // A connection lost inside the transaction makes the outer commit throw, even though no commit
    // was sent.
    if (m_failed) {
        m_failed = false;
        throw DbError(QStringLiteral("The transaction was ended by a lost connection"), QString(), true);
    }
    // For example, at depth 2 an inner rollback leaves depth 1 and sets m_rollbackOnly; the outer
    // commit then rolls back and throws.
    if (m_rollbackOnly) {
        m_rollbackOnly = false;
        if (m_session)
            m_session->rollbackWrite();
        throw DbError(QStringLiteral("The transaction was rolled back by an inner failure"));
    }
    if (!m_session)
        throw DbError(QStringLiteral("commit without a transaction"));
    try {
        m_session->commitWrite();
    } catch (const DbError &e) {
        noteFailure(e);
        throw;
    }
}

void Connection::rollbackTransaction()
{
    // A rollback without a transaction does nothing, while a commit without one throws.
    if (m_depth <= 0)
        return;
    if (m_depth > 1) {
        --m_depth;
        m_rollbackOnly = true;
        return;
    }
    m_depth = 0;
    m_rollbackOnly = false;
    m_failed = false;
    transactionEnded();
    if (m_session)
        m_session->rollbackWrite();
}

qint64 ServerTransactionsBegun()
{
    return DbSession::serverTransactionsBegun();
}
