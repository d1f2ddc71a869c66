/*
 * Drives a lazily opened DbSession through nested bookings, shared reads and snapshots. It keeps
 * the nesting depths, a serial that moves whenever a transaction ends, and flags for a booking or
 * snapshot whose connection was lost. Every backend failure passes through noteFailure, which tags
 * the work it met and, on a lost connection, drops the session so the next call opens a new one.
 * Inside a booking, noteInsert and noteWrite keep one probe row per kind, so commitTransaction can
 * read those rows again when only the COMMIT's answer was lost.
 */
#include "connection.h"
#include "dberror.h"
#include "statement.h"

#include <QRegularExpression>

namespace {
// Process-wide and shared by every Connection; null means nobody is told when a lost commit is
// found stored.
Connection::StoredAfterLostCommitNotice s_storedNotice = nullptr;
}

void Connection::setStoredAfterLostCommitNotice(StoredAfterLostCommitNotice notice)
{
    s_storedNotice = notice;
}

Connection::Connection(const QString &connectionName) : m_name(connectionName) {}

// Copies only the connection parameters; the twin starts with no session, no write guard, no write
// refusal and a statement cache of its own.
std::unique_ptr<Connection> Connection::twin(const QString &connectionName) const
{
    auto c = std::make_unique<Connection>(connectionName);
    c->m_kind = m_kind;
    c->m_host = m_host;
    c->m_database = m_database;
    c->m_user = m_user;
    c->m_password = m_password;
    c->m_role = m_role;
    c->m_port = m_port;
    return c;
}

Connection::~Connection()
{
    close();
}

DbSession &Connection::session()
{
    // Opening happens outside the lock, so interrupt() from another thread waits only for the
    // hand-over and not for the connect. The SQLite opener is also given a pointer to
    // m_interrupted.
    if (!m_session) {
        if (m_interrupted)
            throw DbError(QStringLiteral("The connection was interrupted"), QString());
        std::unique_ptr<DbSession> opened = m_kind == DbKind::FireBird
            ? OpenFirebirdSession({m_host, m_database, m_user, m_password, m_port, m_role})
            : OpenSqliteSession(m_database, &m_interrupted);
        {
            std::lock_guard g(m_sessionLock);
            m_session = std::move(opened);
            // Interrupted while it was being opened.
            if (m_interrupted)
                m_session->interrupt();
        }
        // A new session is a new transaction, so result sets opened under the old serial can no
        // longer be fetched.
        transactionEnded();
    }
    return *m_session;
}

void Connection::interrupt() noexcept
{
    std::lock_guard g(m_sessionLock);
    m_interrupted = true;
    if (m_session)
        m_session->interrupt();
}

void Connection::dropSession(bool lost)
{
    // Statements first (idle ones are finalized here, those in use let go
    // of the engine's objects), then transactions, then the attachment.
    m_statements->clear();
    // The session is taken out under the lock, so a concurrent interrupt() either reaches it
    // before the move or finds none; the close itself runs outside the lock.
    std::unique_ptr<DbSession> ending;
    {
        std::lock_guard g(m_sessionLock);
        ending = std::move(m_session);
    }
    // An interrupted session says nothing more to the server.
    if (ending)
        ending->close(lost || m_interrupted);
    transactionEnded();
}

// Besides dropping the session, this resets every count and flag. A guard still open at close then
// finds depth 0, and its commit throws "commit without a transaction".
void Connection::close()
{
    dropSession(false);
    m_depth = 0;
    m_snapshotDepth = 0;
    m_snapshotOpen = false;
    m_snapshotLost = false;
    m_rollbackOnly = false;
    m_failed = false;
}

void Connection::noteFailure(DbError &e)
{
    // A commit fails with its own text; a booking is what runs inside a
    // guard or writes; anything else (connecting again included) is a read.
    const bool writing = !e.sql().isEmpty() && !IsReadingSql(e.sql());
    // Any text that IsReadingSql rejects counts as Booking even at depth 0. An empty sql, such as
    // a reconnect, counts as Read outside a guard and as Booking inside one.
    e.noteWork(e.sql() == QLatin1String("COMMIT") ? DbError::Work::Commit
               : m_depth > 0 || writing            ? DbError::Work::Booking
                                                   : DbError::Work::Read);
    if (!e.connectionLost())
        return;
    // Only a lost connection changes state: the open booking or snapshot is marked so that
    // checkUsable and commitTransaction refuse it until it ends.
    dropSession(true);
    if (m_depth > 0)
        m_failed = true;
    if (m_snapshotDepth > 0)
        m_snapshotLost = true;
}

void Connection::checkUsable(const QString &sql) const
{
    const bool booking = m_depth > 0 && m_failed;
    // A snapshot's loss refuses statements too; when both are lost, the booking is the work noted.
    if (booking || (m_snapshotDepth > 0 && m_snapshotLost)) {
        DbError e(QStringLiteral("The transaction was ended by a lost connection"), sql, true);
        e.noteWork(booking ? DbError::Work::Booking : DbError::Work::Read);
        throw e;
    }
}

void Connection::checkWriteAllowed(const QString &sql) const
{
    if (!m_writeRefusal.isEmpty())
        throw DbError(m_writeRefusal, sql);
    // Inside a booking the guard is not asked, because beginTransaction already called this at
    // depth 0.
    if (m_depth > 0 || !m_writeGuard || m_guarding)
        return;
    // The guard reads; a read of its own never comes back here, but a guard
    // that wrote must not ask itself.
    m_guarding = true;
    try {
        m_writeGuard();
    } catch (...) {
        // The flag is cleared on the throwing path as well, so a refusal does not leave the guard
        // switched off for good.
        m_guarding = false;
        throw;
    }
    m_guarding = false;
}

void Connection::beginReadIfNeeded()
{
    if (!isServer() || m_depth > 0 || m_snapshotDepth > 0)
        return;
    try {
        // Connecting again after a loss is part of the read that asked.
        DbSession &s = session();
        // An open read transaction is reused and the serial stays as it is, so result sets opened
        // under it stay fetchable.
        if (s.readOpen())
            return;
        s.ensureRead();
    } catch (DbError &e) {
        noteFailure(e);
        throw;
    }
    // Only a newly begun read moves the serial. m_readSerial records it, so transactionAlive still
    // accepts it after a snapshot moves m_serial on.
    transactionEnded();
    m_readSerial = m_serial;
}

void Connection::beginSnapshot()
{
    // Only the outermost call outside a booking begins a snapshot. Nested calls, and calls inside
    // a booking, only count, and m_snapshotOpen stays false for them, so endSnapshot ends nothing.
    if (m_snapshotDepth++ > 0 || m_depth > 0)
        return;
    m_snapshotLost = false;
    try {
        session().beginSnapshot();
    } catch (DbError &e) {
        // On a failed begin the count returns to 0, so no snapshot stays counted.
        m_snapshotDepth = 0;
        noteFailure(e);
        throw;
    }
    m_snapshotOpen = true;
    transactionEnded();
}

void Connection::endSnapshot() noexcept
{
    // Example: three nested guards raise the depth to 3. Only the third endSnapshot brings it to 0
    // and, if the outermost guard began a snapshot, ends it and moves the serial.
    if (m_snapshotDepth <= 0 || --m_snapshotDepth > 0 || !m_snapshotOpen)
        return;
    m_snapshotOpen = false;
    m_snapshotLost = false;
    // A session dropped by a lost connection has nothing left to end.
    if (m_session)
        m_session->endSnapshot();
    transactionEnded();
}

void Connection::beginTransaction()
{
    // Only depth 0 talks to the database: the write check runs, the shared read transaction ends
    // and the write one begins. A failed begin leaves the depth at 0.
    if (m_depth == 0) {
        checkWriteAllowed();
        try {
            DbSession &s = session();
            s.endRead();
            s.beginWrite();
        } catch (DbError &e) {
            e.noteWork(DbError::Work::Booking);
            noteFailure(e);
            throw;
        }
        // The previous booking's flags and probes are cleared only once the begin has succeeded.
        transactionEnded();
        m_rollbackOnly = false;
        m_failed = false;
        forgetWrites();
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
    // The depth drops to 0 and the serial moves before any outcome is known, so even a commit that
    // throws has ended the booking for its caller.
    m_depth = 0;
    transactionEnded();
    // A booking that lost its connection has nothing left to commit.
    if (m_failed) {
        m_failed = false;
        DbError e(QStringLiteral("The transaction was ended by a lost connection"), QString(), true);
        e.noteWork(DbError::Work::Booking);
        throw e;
    }
    // An inner rollback marked the booking, so the outermost commit rolls it back and reports a
    // failure.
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
    } catch (DbError &e) {
        noteFailure(e);
        // Only a lost answer to the COMMIT of a booking that wrote is settled; any other failure
        // is rethrown as it is.
        if (!e.connectionLost() || !m_wrote || e.sql() != QLatin1String("COMMIT"))
            throw;
        // The commit may have reached the server and only its answer got
        // lost: what the user is told must be what the database holds.
        switch (settleLostCommit()) {
        case CommitOutcome::Stored:
            if (s_storedNotice)
                s_storedNotice(e);
            forgetWrites();
            return;
        case CommitOutcome::NotStored:
            forgetWrites();
            throw;
        case CommitOutcome::Unknown: {
            forgetWrites();
            // A copy of the caught error is marked unknown and thrown in its place.
            DbError unknown(e);
            unknown.setOutcomeUnknown();
            throw unknown;
        }
        }
    }
    forgetWrites();
}

void Connection::forgetWrites()
{
    m_wrote = false;
    m_inserted = m_updated = m_deleted = WriteProbe();
    m_writeNumber = 0;
}

void Connection::noteInsert(const QString &table, qint64 id)
{
    // Only the first insert with a nonzero key becomes the probe, because key 0 means unset. The
    // table is upper-cased to match noteWrite's probes.
    if (!isServer() || m_depth == 0)
        return;
    m_wrote = true;
    if (!m_inserted.set() && id != 0)
        m_inserted = {table.toUpper(), id};
}

void Connection::noteWrite(const QString &sql, const QVariant &id, qint64 rowsAffected)
{
    if (!isServer() || m_depth == 0)
        return;
    // Any write inside a booking marks it as having written, even when no probe is kept.
    m_wrote = true;
    if (rowsAffected <= 0 || id.isNull() || !id.isValid())
        return;
    // Only a statement that names its one row by the key is a probe.
    static const QRegularExpression head(QStringLiteral("^\\s*(UPDATE|DELETE\\s+FROM)\\s+([A-Z_][A-Z0-9_$]*)\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        return;
    const QString table = m.captured(2).toUpper();
    static const QRegularExpression byKey(QStringLiteral("\\bWHERE\\s+\\(?\\s*(?:([A-Z_][A-Z0-9_$]*)\\.)?ID\\s*=\\s*:ID\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch k = byKey.match(sql);
    if (!k.hasMatch() || (k.hasCaptured(1) && k.captured(1).toUpper() != table))
        return;
    const bool update = m.captured(1).startsWith(u'U', Qt::CaseInsensitive);
    WriteProbe &probe = update ? m_updated : m_deleted;
    if (probe.set())
        return;
    probe = {table, id.toLongLong()};
    // An update is recognised afterwards by the transaction number its row
    // carries (an insert by its key alone).
    if (update && !m_inserted.set() && m_writeNumber == 0) {
        try {
            m_writeNumber = session().writeTransactionNumber();
        } catch (DbError &e) {
            noteFailure(e);
            throw;
        }
    }
}

Connection::CommitOutcome Connection::settleLostCommit()
{
    // The insert probe is preferred, then the update, then the delete. An update probe without a
    // transaction number gives Unknown.
    const WriteProbe &probe = m_inserted.set() ? m_inserted : m_updated.set() ? m_updated : m_deleted;
    if (!probe.set() || (&probe == &m_updated && m_writeNumber == 0))
        return CommitOutcome::Unknown;
    try {
        // The table comes from the program's own statement text.
        Statement st(*this, QStringLiteral("SELECT RDB$RECORD_VERSION AS V FROM %1 WHERE ID = :ID").arg(probe.table));
        st.bindInt("ID", probe.key);
        st.exec();
        const bool present = st.next();
        const qint64 version = present ? st.toInt("V") : 0;
        st.finish();
        // For an insert, the row present means stored; for a delete, the row gone means stored.
        if (&probe == &m_inserted)
            return present ? CommitOutcome::Stored : CommitOutcome::NotStored;
        if (&probe == &m_deleted)
            return present ? CommitOutcome::NotStored : CommitOutcome::Stored;
        // Example: with m_writeNumber 1500, a row version of 1500 gives Stored, 1400 gives
        // NotStored, and 1600 (a later writer) or a missing row gives Unknown.
        if (present && version == m_writeNumber)
            return CommitOutcome::Stored;
        // Gone, or changed since by a later transaction: it cannot be told.
        return present && version < m_writeNumber ? CommitOutcome::NotStored : CommitOutcome::Unknown;
    } catch (DbError &e) {
        // A failure while settling, including a second loss, is noted and becomes Unknown instead
        // of escaping.
        noteFailure(e);
        return CommitOutcome::Unknown;
    }
}

void Connection::rollbackTransaction()
{
    // At depth 0 nothing happens, so a rollback after a commit or close already ended the booking
    // has no effect.
    if (m_depth <= 0)
        return;
    if (m_depth > 1) {
        --m_depth;
        // An inner level only marks the booking; the outermost commit then rolls it back and
        // throws.
        m_rollbackOnly = true;
        return;
    }
    m_depth = 0;
    m_rollbackOnly = false;
    m_failed = false;
    forgetWrites();
    transactionEnded();
    // The counts are reset first, so nothing stays half open when the session is already gone.
    if (m_session)
        m_session->rollbackWrite();
}
