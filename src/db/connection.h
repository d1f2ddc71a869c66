#pragma once
// The one database connection of the program (ZConnection of the data
// module): a session of the program's own backend (SQLite or a Firebird
// server), opened lazily on first use and again after the server dropped
// it.
//
// Transactions: reads outside a booking share one read-only, read-committed
// transaction that never waits (server kind; committed when a booking
// begins and on close); every booking (Transaction guard, nested guards
// share the outermost) is one read-write, read-committed transaction. A
// commit that fails is rolled back; nothing runs in a failed transaction.
#include "dbbackend.h"
#include "dberror.h"
#include "sqldialect.h"
#include "statementcache.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class Connection {
public:
    explicit Connection(const QString &connectionName = QStringLiteral("tobrix"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Properties as the data module's connection knows them.
    void setKind(DbKind kind) { m_kind = kind; }
    DbKind kind() const { return m_kind; }
    bool isServer() const { return m_kind == DbKind::FireBird; }
    // What the SQL of this connection's kind says differently.
    const Dialect &dialect() const { return Dialect::of(m_kind); }
    void setHostName(const QString &h) { m_host = h; }
    void setDatabase(const QString &d) { m_database = d; }
    void setUser(const QString &u) { m_user = u; }
    void setPassword(const QString &p) { m_password = p; }
    void setPort(int port) { m_port = port; }
    const QString &user() const { return m_user; }
    const QString &database() const { return m_database; }
    // A new connection to the same database with the same parameters, not
    // yet open: for a thread of its own (a connection serves one thread).
    std::unique_ptr<Connection> twin(const QString &connectionName) const;

    // Opens on first use (and after a lost connection); throws DbError when
    // it cannot.
    DbSession &session();
    // Server kind: works from now on as the account, in the first of the
    // roles the server grants it (an account without any of them works in
    // the last). The new attachment is opened first: when the server
    // refuses it (ServerOpenError) the connection stays as it was.
    void logInAs(const QString &user, const QString &password, const QStringList &roles);
    // Closes and forgets the account and password: nothing opens again
    // until the next logInAs.
    void logOut();
    // Runs a statement inside the booking under way whose text carries a
    // secret (the server's user management takes a password only as a
    // literal): it is not kept among the prepared statements, no watcher
    // sees it, and a failure names `shownSql` instead of the text.
    void runSecretStatement(const QString &sql, const QString &shownSql);
    // Ends every statement and transaction (the read one committed, a
    // booking rolled back) and detaches.
    void close();
    // The one call another thread may make: cuts short what the connection's
    // own thread waits for (DbSession::interrupt) and lets it open no new
    // session, so that thread can be joined without waiting on the engine.
    void interrupt() noexcept;

    // Transaction nesting: only the outermost level talks to the database.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    int transactionDepth() const { return m_depth; }

    // Server kind: the shared read transaction, begun when missing. Does
    // nothing on the desktop kind or inside a guard.
    void beginReadIfNeeded();

    // One calculation's statements in one snapshot (ReadSnapshot guard):
    // nested guards share the outermost; inside a booking the booking's
    // transaction serves. A snapshot that lost its connection lets nothing
    // more run until it ends.
    void beginSnapshot();
    void endSnapshot() noexcept;

    // Changes whenever the transaction statements run in ends: a result set
    // opened under an older serial can no longer be fetched.
    quint64 transactionSerial() const { return m_serial; }
    // Whether the transaction that had the serial still lives (a calculation
    // reading in its snapshot leaves the shared read transaction open).
    bool transactionAlive(quint64 serial) const
    {
        return serial == m_serial || (serial == m_readSerial && m_session && m_session->readOpen());
    }

    // A message that refuses every write (bookings and statements that do
    // not only read) before the database is touched; empty: writes allowed.
    void setWriteRefusal(const QString &message) { m_writeRefusal = message; }
    QString writeRefusal() const { return m_writeRefusal; }
    // Throws DbError(writeRefusal()) when writes are refused. Before a write
    // that begins (a booking, or a statement outside one) it also asks the
    // write guard, which throws to refuse it; the statements inside a
    // booking were answered for when it began.
    void checkWriteAllowed(const QString &sql = {}) const;
    // The layer that knows who works installs it (the user's rights, read
    // afresh); empty: no guard.
    void setWriteGuard(std::function<void()> guard) { m_writeGuard = std::move(guard); }

    StatementCache &statements() { return *m_statements; }
    std::shared_ptr<StatementCache> sharedStatements() { return m_statements; }

    // Called with every DbError the backend raises: notes on it the work it
    // met (DbError::work), and a lost connection drops the session (the
    // next statement opens a new one) and dooms a booking under way.
    void noteFailure(DbError &e);
    // Throws when the booking under way can no longer be committed.
    void checkUsable(const QString &sql) const;

    // What a write inside a booking touched, kept so that a commit whose
    // answer is lost can be settled by reading after reconnecting: the
    // row an insert made, or the row an UPDATE/DELETE named by its key
    // (":ID") and reached. Does nothing outside a booking or on the
    // desktop kind.
    void noteInsert(const QString &table, qint64 id);
    // Who tells the user that a commit whose answer was lost was found
    // stored: the layer that speaks to the user registers itself here.
    using StoredAfterLostCommitNotice = void (*)(const DbError &);
    static void setStoredAfterLostCommitNotice(StoredAfterLostCommitNotice notice);
    void noteWrite(const QString &sql, const QVariant &id, qint64 rowsAffected);

    const QString &name() const { return m_name; }

private:
    enum class CommitOutcome { Stored, NotStored, Unknown };
    struct WriteProbe {
        QString table;
        qint64 key = 0;
        bool set() const { return key != 0; }
    };
    void dropSession(bool lost);
    void forgetWrites();
    // After a commit lost its answer: connects again and reads whether the
    // booking's rows are there.
    CommitOutcome settleLostCommit();
    void transactionEnded() { ++m_serial; }

    QString m_name;
    DbKind m_kind = DbKind::SQLite;
    QString m_host, m_database, m_user, m_password;
    int m_port = -1;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_failed = false; // the booking under way lost its connection
    quint64 m_serial = 1;
    quint64 m_readSerial = 0;
    int m_snapshotDepth = 0;
    bool m_snapshotOpen = false; // the outermost guard began one
    bool m_snapshotLost = false;
    QString m_writeRefusal;
    QString m_role;
    std::function<void()> m_writeGuard;
    mutable bool m_guarding = false;
    // The booking under way: whether it wrote, and its probes.
    bool m_wrote = false;
    WriteProbe m_inserted, m_updated, m_deleted;
    qint64 m_writeNumber = 0; // its transaction number, for m_updated
    std::shared_ptr<StatementCache> m_statements = std::make_shared<StatementCache>();
    std::unique_ptr<DbSession> m_session;
    // Guards m_session against interrupt() from another thread while the
    // own thread opens or drops it.
    std::mutex m_sessionLock;
    std::atomic<bool> m_interrupted{false};
};
