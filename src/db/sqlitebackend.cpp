// The desktop kind: SQLite through its C API.
#include "dbbackend.h"
#include "dberror.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// How long a statement waits for another program's lock on the file.
constexpr int kBusyTimeoutMs = 5000;

QString errorText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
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

FileFailureWording g_fileWording = nullptr;

class SqliteSession;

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
    int parameterCount() const override { return m_st ? sqlite3_bind_parameter_count(m_st) : 0; }
    int columnCount() const override { return m_st ? sqlite3_column_count(m_st) : 0; }
    QString columnName(int c) const override { return QString::fromUtf8(sqlite3_column_name(m_st, c)); }
    qint64 rowsAffected() const override { return m_changes; }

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
        if (!v || v->isNull()) {
            check(sqlite3_bind_null(m_st, i));
            return;
        }
        switch (v->metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Bool:
            check(sqlite3_bind_int64(m_st, i, v->toLongLong()));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            check(sqlite3_bind_double(m_st, i, v->toDouble()));
            return;
        case QMetaType::QDate: {
            // Dates are stored as "yyyy-MM-dd" text on the desktop kind.
            const QDate d = v->toDate();
            if (!d.isValid())
                check(sqlite3_bind_null(m_st, i));
            else
                bindText(i, d.toString(Qt::ISODate).toUtf8());
            return;
        }
        case QMetaType::QDateTime:
            bindText(i, v->toDateTime().toString(Qt::ISODateWithMs).toUtf8());
            return;
        case QMetaType::QByteArray: {
            const QByteArray b = v->toByteArray();
            check(sqlite3_bind_blob64(m_st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT));
            return;
        }
        default:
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
    explicit SqliteSession(const QString &path)
    {
        // Never created here: an empty file in place of the user's database
        // (deleted or moved while the program ran) would hide where it went.
        const QByteArray file = path.toUtf8();
        const int rc = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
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
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // The schema declares no foreign keys: the program looks for rows
        // that refer to a row before it deletes one. Keys stay unenforced,
        // as is SQLite's default, whatever the library was built with; a
        // commit waits until the disk has it.
        run("PRAGMA foreign_keys=OFF");
        run("PRAGMA synchronous=FULL");
    }
    ~SqliteSession() override { close(false); }

    void beginWrite() override { run("BEGIN IMMEDIATE"); }
    void commitWrite() override
    {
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
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void ensureRead() override {}
    void endRead() noexcept override {}
    bool readOpen() const override { return false; }

    std::unique_ptr<DbStatement> prepare(const QString &sql) override
    {
        if (!m_db)
            throw DbError(QStringLiteral("The database connection was closed"), sql);
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throwFailure(m_db, sql);
        }
        if (!st)
            throw DbError(QStringLiteral("The statement is empty"), sql);
        auto r = std::make_unique<SqliteStatement>(this, m_db, st, sql);
        m_statements.insert(r.get());
        return r;
    }

    qint64 lastInsertId() const override { return sqlite3_last_insert_rowid(m_db); }

    void close(bool) noexcept override
    {
        if (!m_db)
            return;
        for (SqliteStatement *s : m_statements)
            s->drop();
        m_statements.clear();
        rollbackWrite();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    void forget(SqliteStatement *s) { m_statements.erase(s); }

private:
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
    std::set<SqliteStatement *> m_statements;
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

QString FileFailureText(int sqliteCode, const QString &absolutePath)
{
    return g_fileWording ? g_fileWording(sqliteCode, absolutePath) : QString();
}

std::unique_ptr<DbSession> OpenSqliteSession(const QString &path)
{
    return std::make_unique<SqliteSession>(path);
}
