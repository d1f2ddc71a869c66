// The desktop kind: SQLite through its C API.
#include "dbbackend.h"
#include "dberror.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <cctype>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace {

// How long a statement waits for another program's lock on the file.
constexpr int kBusyTimeoutMs = 5000;

QString errorText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}


FileFailureWording g_fileWording = nullptr;

// What an engine's result code (extended or primary) says about the file.
FileFailure failureOf(int code)
{
    if (code == SQLITE_READONLY_DBMOVED)
        return FileFailure::Moved;
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
        return FileFailure::CannotOpen;
    case SQLITE_FULL:
        return FileFailure::Full;
    case SQLITE_BUSY:
        return FileFailure::Busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return FileFailure::NotWritable;
    case SQLITE_IOERR:
        return FileFailure::InputOutput;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FileFailure::Damaged;
    default:
        return FileFailure::Other;
    }
}

// The registered wording of a failure about the file at absolutePath; empty
// for one that is not about it, or without a wording.
QString FileFailureText(int code, const QString &absolutePath)
{
    return g_fileWording ? g_fileWording(failureOf(code), absolutePath) : QString();
}

// The failure the engine just reported on db, thrown. One that is about the
// file (no space, another program's lock, no right to write, the file gone
// or damaged) is told naming the file, in the interface language; the
// engine's English would say neither which file nor what to do.
[[noreturn]] void throwFailure(sqlite3 *db, const QString &sql, const QString &engineText, int code)
{
    const char *name = db ? sqlite3_db_filename(db, "main") : nullptr;
    const QString told = name && *name ? FileFailureText(code, QString::fromUtf8(name)) : QString();
    if (!told.isEmpty())
        throw DatabaseFileError(told, sql);
    throw DbError(engineText, sql);
}

[[noreturn]] void throwFailure(sqlite3 *db, const QString &sql)
{
    throwFailure(db, sql, errorText(db), sqlite3_extended_errcode(db));
}

class SqliteSession;

// Whether [p, end) holds nothing but blanks, comments and empty statements.
bool onlyCommentsIn(const char *p, const char *end)
{
    while (p && p < end) {
        if (*p == ';' || std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p < end && !(end - p >= 2 && p[0] == '*' && p[1] == '/'))
                ++p;
            p = p < end ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

class SqliteStatement final : public DbStatement {
public:
    SqliteStatement(SqliteSession *session, sqlite3 *db, sqlite3_stmt *st, QString sql)
        : m_session(session), m_db(db), m_st(st), m_sql(std::move(sql))
    {
    }
    ~SqliteStatement() override;

    void execute(const std::vector<const QVariant *> &params) override
    {
        live();
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
        const int n = int(params.size());
        for (int i = 0; i < n; ++i)
            bindOne(i + 1, params[size_t(i)]);
        // The first step runs the statement: its failure belongs here, and a
        // statement that writes is done.
        m_rc = sqlite3_step(m_st);
        m_pending = true;
        if (m_rc != SQLITE_ROW && m_rc != SQLITE_DONE)
            fail();
        m_changes = sqlite3_stmt_readonly(m_st) ? 0 : sqlite3_changes64(m_db);
    }

    bool fetch() override
    {
        live();
        if (!m_pending) {
            if (m_rc != SQLITE_ROW)
                return false;
            m_rc = sqlite3_step(m_st);
            if (m_rc != SQLITE_ROW && m_rc != SQLITE_DONE)
                fail();
        }
        m_pending = false;
        return m_rc == SQLITE_ROW;
    }

    void close() noexcept override
    {
        if (m_st)
            sqlite3_reset(m_st);
        m_rc = SQLITE_DONE;
        m_pending = false;
    }

    void drop() noexcept override
    {
        sqlite3_finalize(m_st);
        m_st = nullptr;
        m_session = nullptr;
    }

    bool alive() const override { return m_st != nullptr; }
    int columnCount() const override { return m_st ? sqlite3_column_count(m_st) : 0; }
    QString columnName(int c) const override { return QString::fromUtf8(sqlite3_column_name(m_st, c)); }
    qint64 rowsAffected() const override { return m_changes; }

    QString plan() const override
    {
        live();
        const QByteArray text = QByteArray("EXPLAIN QUERY PLAN ") + sqlite3_sql(m_st);
        sqlite3_stmt *explain = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &explain, nullptr) != SQLITE_OK)
            throwFailure(m_db, m_sql);
        QStringList lines;
        int rc;
        while ((rc = sqlite3_step(explain)) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(explain, 3)));
        sqlite3_finalize(explain);
        if (rc != SQLITE_DONE)
            throwFailure(m_db, m_sql);
        return lines.join(QStringLiteral("; "));
    }

    bool isNull(int c) const override { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    qint64 toInt(int c) const override
    {
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(m_st, c);
        case SQLITE_FLOAT:
            return qRound64(sqlite3_column_double(m_st, c));
        case SQLITE_NULL:
            return 0;
        default: {
            const QString t = QString::fromUtf8(textBytes(c));
            bool ok = false;
            const qint64 r = t.toLongLong(&ok);
            return ok ? r : qint64(t.toDouble());
        }
        }
    }
    double toDouble(int c) const override { return sqlite3_column_double(m_st, c); }
    std::string_view textBytes(int c) const override
    {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_st, c));
        return t ? std::string_view(t, size_t(sqlite3_column_bytes(m_st, c))) : std::string_view();
    }
    qint32 julianDay(int c) const override
    {
        if (isNull(c))
            return 0;
        const std::string_view t = textBytes(c);
        return JulianDayOfText(t.data(), int(t.size()));
    }
    QVariant value(int c) const override
    {
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_st, c)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_st, c));
        case SQLITE_BLOB: {
            const auto *b = static_cast<const char *>(sqlite3_column_blob(m_st, c));
            return QVariant(QByteArray(b ? b : "", sqlite3_column_bytes(m_st, c)));
        }
        case SQLITE_NULL:
            return QVariant();
        default: {
            const std::string_view t = textBytes(c);
            return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
        }
        }
    }

private:
    void live() const
    {
        if (!m_st)
            throw DbError(QStringLiteral("The database connection was closed"), m_sql);
    }

    [[noreturn]] void fail()
    {
        const int code = sqlite3_extended_errcode(m_db);
        const QString why = errorText(m_db);
        sqlite3_reset(m_st);
        m_rc = SQLITE_DONE;
        m_pending = false;
        throwFailure(m_db, m_sql, why, code);
    }

    void bindText(int i, const QByteArray &t)
    {
        check(sqlite3_bind_text64(m_st, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
    }

    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throwFailure(m_db, m_sql);
    }

    void bindOne(int i, const QVariant *v)
    {
        switch (KindOfBound(v)) {
        case BoundKind::Null:
            check(sqlite3_bind_null(m_st, i));
            return;
        case BoundKind::Integer:
            check(sqlite3_bind_int64(m_st, i, v->toLongLong()));
            return;
        case BoundKind::Real:
            check(sqlite3_bind_double(m_st, i, v->toDouble()));
            return;
        case BoundKind::Date: {
            // Dates are stored as "yyyy-MM-dd" text on the desktop kind,
            // written here for the years a column holds (an import binds
            // one or three a row; the toolkit formats through printf).
            const QDate d = v->toDate();
            if (d.year() >= 1 && d.year() <= 9999) {
                char t[10];
                const int y = d.year(), m = d.month(), day = d.day();
                t[0] = char('0' + y / 1000), t[1] = char('0' + y / 100 % 10), t[2] = char('0' + y / 10 % 10);
                t[3] = char('0' + y % 10), t[4] = '-', t[5] = char('0' + m / 10), t[6] = char('0' + m % 10);
                t[7] = '-', t[8] = char('0' + day / 10), t[9] = char('0' + day % 10);
                check(sqlite3_bind_text64(m_st, i, t, sizeof t, SQLITE_TRANSIENT, SQLITE_UTF8));
                return;
            }
            bindText(i, d.toString(Qt::ISODate).toUtf8());
            return;
        }
        case BoundKind::DateTime:
            bindText(i, v->toDateTime().toString(Qt::ISODateWithMs).toUtf8());
            return;
        case BoundKind::Bytes: {
            const QByteArray b = v->toByteArray();
            check(sqlite3_bind_blob64(m_st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT));
            return;
        }
        case BoundKind::Text:
            bindText(i, v->toString().toUtf8());
            return;
        }
    }

    SqliteSession *m_session;
    sqlite3 *m_db;
    sqlite3_stmt *m_st;
    QString m_sql;
    int m_rc = SQLITE_DONE;
    bool m_pending = false;
    qint64 m_changes = 0;
};

class SqliteSession final : public DbSession {
public:
    SqliteSession(const QString &path, const std::atomic<bool> *interrupted) : m_outside(interrupted)
    {
        // Never created here: an empty file in place of the user's database
        // (deleted or moved while the program ran) would hide where it went.
        // A session is used by one thread at a time (a background reader
        // opens its own), so the library's per-call lock is only cost: every
        // value read of a long export took it.
        const QByteArray file = path.toUtf8();
        const int rc = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = m_db ? errorText(m_db) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            const QString told = FileFailureText(rc, QFileInfo(path).absoluteFilePath());
            if (!told.isEmpty())
                throw DatabaseFileError(told);
            throw DbError(why);
        }
        sqlite3_extended_result_codes(m_db, 0);
        sqlite3_busy_handler(m_db, &SqliteSession::waitForLock, this);
        // The schema declares no foreign keys: the program looks for rows
        // that refer to a row before it deletes one. Keys stay unenforced,
        // as is SQLite's default, whatever the library was built with; a
        // commit waits until the disk has it.
        run("PRAGMA foreign_keys=OFF");
        run("PRAGMA synchronous=FULL");
        makeLikeExact();
    }
    ~SqliteSession() override { close(false); }

    void beginWrite() override { run(m_snapshot ? "SAVEPOINT booking" : "BEGIN IMMEDIATE"); }
    void commitWrite() override
    {
        if (m_snapshot) {
            run("RELEASE booking");
            return;
        }
        char *err = nullptr;
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, &err) != SQLITE_OK) {
            const QString why = err ? QString::fromUtf8(err) : errorText(m_db);
            sqlite3_free(err);
            const int code = sqlite3_extended_errcode(m_db);
            // A refused commit leaves the transaction open: end it here.
            if (!sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throwFailure(m_db, QStringLiteral("COMMIT"), why, code);
        }
    }
    void rollbackWrite() noexcept override
    {
        if (m_snapshot) {
            sqlite3_exec(m_db, "ROLLBACK TO booking", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "RELEASE booking", nullptr, nullptr, nullptr);
            return;
        }
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Inside a snapshot a booking is a savepoint of its read transaction,
    // committed with it.
    void beginSnapshot() override
    {
        if (m_snapshot || !sqlite3_get_autocommit(m_db))
            return;
        run("BEGIN");
        m_snapshot = true;
    }
    void endSnapshot() noexcept override
    {
        if (!m_snapshot)
            return;
        m_snapshot = false;
        if (m_db && !sqlite3_get_autocommit(m_db) && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void ensureRead() override {}
    void endRead() noexcept override {}
    bool readOpen() const override { return false; }

    std::unique_ptr<DbStatement> prepare(const QString &sql) override
    {
        if (!m_db)
            throw DbError(QStringLiteral("The database connection was closed"), sql);
        if (cut())
            throw DbError(QStringLiteral("interrupted"), sql);
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK) {
            sqlite3_finalize(st);
            throwFailure(m_db, sql);
        }
        if (!st)
            throw DbError(QStringLiteral("The statement is empty"), sql);
        // SQLite compiles the first statement and hands back the rest, which
        // would never run: the server refuses such a text, so does this kind.
        if (!onlyCommentsIn(tail, text.constData() + text.size())) {
            sqlite3_finalize(st);
            throw DbError(QStringLiteral("The text holds more than one statement"), sql);
        }
        auto r = std::make_unique<SqliteStatement>(this, m_db, st, sql);
        m_statements.insert(r.get());
        return r;
    }

    qint64 lastInsertId() const override { return sqlite3_last_insert_rowid(m_db); }

    void interrupt() noexcept override
    {
        m_interrupted = true;
        if (m_db)
            sqlite3_interrupt(m_db);
    }

    void close(bool) noexcept override
    {
        if (!m_db)
            return;
        for (SqliteStatement *s : m_statements)
            s->drop();
        m_statements.clear();
        m_snapshot = false;
        rollbackWrite();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    void forget(SqliteStatement *s) { m_statements.erase(s); }

private:
    // SQLite's own busy timeout sleeps in steps an interrupt does not end:
    // another program's lock is waited for in short steps up to the same
    // limit, and no longer once the session is interrupted.
    static int waitForLock(void *self, int count)
    {
        constexpr int kStepMs = 5;
        if (static_cast<SqliteSession *>(self)->cut() || count * kStepMs >= kBusyTimeoutMs)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        return 1;
    }

    // LIKE compares as the server's does: byte for byte, letter case
    // included. SQLite folds ASCII letters by default, and the stored form
    // of Cyrillic descriptions is full of ASCII letters ("Ї" is stored as
    // "0y", "Ч" as "0Y"). A library built without the switch is refused
    // rather than trusted.
    void makeLikeExact()
    {
        run("PRAGMA case_sensitive_like=ON");
        sqlite3_stmt *st = nullptr;
        int folded = 1;
        if (sqlite3_prepare_v2(m_db, "SELECT 'a' LIKE 'A'", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            folded = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (folded) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw DbError(QStringLiteral("This SQLite library cannot compare LIKE patterns with letter case"));
        }
    }

    void run(const char *sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const QString why = err ? QString::fromUtf8(err) : errorText(m_db);
            sqlite3_free(err);
            throwFailure(m_db, QString::fromLatin1(sql), why, sqlite3_extended_errcode(m_db));
        }
    }

    sqlite3 *m_db = nullptr;
    bool m_snapshot = false;
    std::set<SqliteStatement *> m_statements;
    bool cut() const { return m_interrupted || (m_outside && *m_outside); }

    std::atomic<bool> m_interrupted{false};
    const std::atomic<bool> *m_outside = nullptr; // the connection's, while the file is opened
};

SqliteStatement::~SqliteStatement()
{
    if (m_session)
        m_session->forget(this);
    sqlite3_finalize(m_st);
}

} // namespace

void SetFileFailureWording(FileFailureWording wording)
{
    g_fileWording = wording;
}

std::unique_ptr<DbSession> OpenSqliteSession(const QString &path, const std::atomic<bool> *interrupted)
{
    return std::make_unique<SqliteSession>(path, interrupted);
}
