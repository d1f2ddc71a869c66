/*
 * Gives a benchmark one raw database interface over two engines: SQLite opened as a local file,
 * and Firebird attached through its client API on localhost. RawDb::open picks the engine. Each
 * engine's prepare returns a RawStatement that binds values, executes, steps rows and reads
 * columns, and RawQuery forwards to one such statement. RawDb::query caches one RawQuery per SQL
 * text, so repeated calls reuse the prepared statement. Each engine's destructor calls dropQueries
 * before the connection goes away. Engine errors become std::runtime_error through fail, carrying
 * the engine's message and, where known, the SQL text.
 */
#include "rawdb.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QHash>
#include <firebird/Interface.h>
#include <sqlite3.h>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Every error path in this file ends here, so callers only ever see std::runtime_error and never a
// Qt or engine type.
[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// ---- SQLite --------------------------------------------------------------------

void AppendNumber(QByteArray &out, qint64 v)
{
    // 24 chars hold the longest qint64 in decimal, which is 20 characters with its sign, so
    // to_chars always fits; r.ptr marks the end of the digits.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

void AppendNumber(QByteArray &out, double v)
{
    char buf[40];
    // General format with 15 significant digits picks fixed or exponent form, e.g. 0.1 gives "0.1"
    // and 1e20 gives "1e+20"; 40 chars cover sign, digits, point and exponent.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    out.append(buf, r.ptr - buf);
}

class SqliteDb : public RawDb {
public:
    // Without SQLITE_OPEN_CREATE the file must already exist; a missing path fails here instead of
    // creating an empty database.
    explicit SqliteDb(const QString &path)
    {
        // Without the per-call lock, as the program opens its files.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        // On failure sqlite3_open_v2 may still return a handle that carries the error text and
        // must be closed; a null handle means allocation itself failed.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            fail(QStringLiteral("cannot open %1: %2").arg(path, why));
        }
        // A locked database is retried for up to 5000 ms before a statement reports SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
    }
    // Cached queries hold statements prepared on this handle, so they are finalized first;
    // sqlite3_close_v2 also defers the close while any statement is still unfinalized.
    ~SqliteDb() override
    {
        dropQueries();
        sqlite3_close_v2(m_db);
    }

    bool server() const override { return false; }
    // Transactions are plain SQL here; a BEGIN while one is open makes SQLite return an error,
    // which run turns into an exception.
    void begin() override { run("BEGIN"); }
    void commit() override { run("COMMIT"); }
    void rollback() override { run("ROLLBACK"); }
    std::unique_ptr<RawStatement> prepare(const QString &sql) override;
    // Rowid of the most recent successful INSERT on this connection, whichever statement did it.
    qint64 lastInsertRowid() const override { return sqlite3_last_insert_rowid(m_db); }
    QString plan(const QString &sql) override;

    sqlite3 *handle() const { return m_db; }
    // Adds at most 300 characters of the statement, enough to identify it without flooding the
    // message.
    [[noreturn]] void failHere(const QString &sql) const
    {
        fail(QString::fromUtf8(sqlite3_errmsg(m_db)) + QStringLiteral("\n") + sql.left(300));
    }

private:
    // sqlite3_exec runs fixed command text without keeping a prepared statement.
    void run(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            failHere(QString::fromLatin1(sql));
    }
    sqlite3 *m_db = nullptr;
};

// Wraps one prepared SQLite statement. exec steps once and keeps a first row pending, so the
// caller's first next() returns it without stepping again. m_ran records whether bindAt must reset
// the statement before binding.
class SqliteStatement : public RawStatement {
public:
    SqliteStatement(SqliteDb &db, const QString &sql) : m_db(db), m_sql(sql)
    {
        const QByteArray text = sql.toUtf8();
        // Only the first statement in the text is compiled; the tail pointer is not requested, so
        // any text after it is ignored.
        if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_st, nullptr) != SQLITE_OK)
            db.failHere(sql);
    }
    ~SqliteStatement() override { sqlite3_finalize(m_st); }

    void bind(const QString &name, const QVariant &value) override
    {
        // SQLite keeps the leading colon in a parameter name, so it is added back here;
        // RawQuery::bind has already stripped one, so ":id" and "id" both arrive as "id". An index
        // of 0 means no such parameter.
        const int at = sqlite3_bind_parameter_index(m_st, (u':' + name).toUtf8().constData());
        if (at == 0)
            fail(QStringLiteral("no parameter :%1 in\n%2").arg(name, m_sql));
        bindAt(at, value);
    }
    // Callers count positions from 0 and SQLite from 1, so position 0 binds ?1.
    void bind(int position, const QVariant &value) override { bindAt(position + 1, value); }

    void exec() override
    {
        // Resetting first lets the statement run again after a partial read; bound values survive
        // a reset.
        sqlite3_reset(m_st);
        m_ran = true;
        // The first step both performs a write and fetches the first row of a query.
        m_rc = sqlite3_step(m_st);
        if (m_rc != SQLITE_ROW && m_rc != SQLITE_DONE)
            m_db.failHere(m_sql);
        m_pending = m_rc == SQLITE_ROW;
        // sqlite3_changes reports the most recent INSERT, UPDATE or DELETE on the connection, so
        // after a SELECT it still shows an earlier write's count.
        m_affected = sqlite3_changes(m_db.handle());
    }
    // Hands out the row fetched by exec first, then steps. Once a step gives SQLITE_DONE, m_rc
    // blocks further steps, so calls past the end keep returning false without stepping the
    // statement again.
    bool next() override
    {
        if (m_pending) {
            m_pending = false;
            return true;
        }
        if (m_rc != SQLITE_ROW)
            return false;
        m_rc = sqlite3_step(m_st);
        if (m_rc != SQLITE_ROW && m_rc != SQLITE_DONE)
            m_db.failHere(m_sql);
        return m_rc == SQLITE_ROW;
    }
    int columns() const override { return sqlite3_column_count(m_st); }
    bool isNull(int c) const override { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    // The type comes from each row's stored value, not the declared column type, so one column may
    // give qint64 in one row and text in another.
    QVariant value(int c) const override
    {
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_st, c)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_st, c));
        case SQLITE_TEXT:
            // Bytes are read after sqlite3_column_text, the order in which the count matches the
            // UTF-8 text just returned.
            return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_st, c)),
                                              sqlite3_column_bytes(m_st, c)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_st, c)),
                                       sqlite3_column_bytes(m_st, c)));
        default:
            return QVariant();
        }
    }
    // Writes straight into out without building a QVariant, using the same number formats as the
    // generic path; NULL appends nothing, and text and blobs are copied byte for byte.
    void appendText(int c, QByteArray &out) const override
    {
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_INTEGER: AppendNumber(out, qint64(sqlite3_column_int64(m_st, c))); return;
        case SQLITE_FLOAT: AppendNumber(out, sqlite3_column_double(m_st, c)); return;
        case SQLITE_NULL: return;
        default:
            out.append(reinterpret_cast<const char *>(sqlite3_column_text(m_st, c)), sqlite3_column_bytes(m_st, c));
        }
    }
    // SQLite converts other storage types itself; NULL gives 0 here and in toInt.
    double toDouble(int c) const override { return sqlite3_column_double(m_st, c); }
    qint64 toInt(int c) const override { return sqlite3_column_int64(m_st, c); }
    qint64 rowsAffected() const override { return m_affected; }
    // Returns to the state before exec, so next() gives false until the next exec; bound values
    // are kept.
    void finish() override
    {
        sqlite3_reset(m_st);
        m_ran = false;
        m_rc = SQLITE_DONE;
        m_pending = false;
    }

private:
    void bindAt(int at, const QVariant &v)
    {
        // Values can be bound only to a statement that was reset.
        if (m_ran)
            finish();
        int rc = SQLITE_OK;
        // A QVariant holding null binds SQL NULL whatever its type; bool and every integer type
        // bind as 64-bit integers, so true binds 1.
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_st, at);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(m_st, at, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_st, at, v.toDouble());
                break;
            case QMetaType::QDate: {
                // Dates are kept as ISO text, as the program writes them.
                const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because t is
                // destroyed when this case ends.
                rc = sqlite3_bind_text(m_st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_st, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Any other type binds as the text QVariant::toString gives for it.
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            m_db.failHere(m_sql);
    }

    SqliteDb &m_db;
    QString m_sql;
    sqlite3_stmt *m_st = nullptr;
    // Result of the latest step; only SQLITE_ROW lets next() step again.
    int m_rc = SQLITE_DONE;
    bool m_ran = false; // stepped since the last reset
    // Row already fetched by exec that next() has not yet handed out.
    bool m_pending = false;
    // Change count taken at exec, before later statements on the connection replace it.
    qint64 m_affected = 0;
};

std::unique_ptr<RawStatement> SqliteDb::prepare(const QString &sql)
{
    return std::make_unique<SqliteStatement>(*this, sql);
}

QString SqliteDb::plan(const QString &sql)
{
    // Column index 3 of EXPLAIN QUERY PLAN holds each step's description, so steps join as e.g.
    // "SCAN t; USE TEMP B-TREE FOR ORDER BY".
    SqliteStatement st(*this, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    st.exec();
    QStringList lines;
    while (st.next())
        lines << st.value(3).toString();
    return lines.join(QStringLiteral("; "));
}

// ---- Firebird ------------------------------------------------------------------

using namespace Firebird;

// Character set ids that buildInput puts on VARYING parameters: kUtf8 for text, kOctets for raw
// bytes.
constexpr unsigned kUtf8 = 4;
constexpr unsigned kOctets = 1;

// Ends an interface with a call (rollback, close, free, detach) whose
// failure changes nothing for a benchmark: on success the call releases the
// interface, on failure it is released here.
template <typename T, typename Call>
void EndQuietly(T *&object, Call &&call)
{
    if (!object)
        return;
    // A separate status that records errors instead of throwing, so ending an object never throws,
    // even from a destructor.
    CheckStatusWrapper quiet(fb_get_master_interface()->getStatus());
    call(object, &quiet);
    if (quiet.getState() & IStatus::STATE_ERRORS)
        object->release();
    quiet.dispose();
    // The caller's pointer is cleared on success and failure alike, so a second call does nothing.
    object = nullptr;
}

// Holds one attachment, the shared status and utility interfaces, and up to two transactions:
// m_write from begin(), and m_read, a read-only one started lazily and kept. Statements reach
// these through the public accessors.
class FbDb : public RawDb {
public:
    explicit FbDb(const QString &path)
        : m_master(fb_get_master_interface()), m_statusObject(m_master->getStatus()), m_status(m_statusObject),
          m_util(m_master->getUtilInterface())
    {
        // The password is read from the environment, with a built-in value when the variable is
        // unset or empty.
        QString pw = qEnvironmentVariable("TOBRIX_FB_PASSWORD");
        if (pw.isEmpty())
            pw = QStringLiteral("masterkey");
        IXpbBuilder *dpb = nullptr;
        try {
            // Every call on m_status throws FbException on error, so one catch covers each step of
            // building the parameter block and attaching.
            dpb = m_util->getXpbBuilder(&m_status, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&m_status, isc_dpb_user_name, "SYSDBA");
            dpb->insertString(&m_status, isc_dpb_password, pw.toUtf8().constData());
            dpb->insertString(&m_status, isc_dpb_lc_ctype, "UTF8");
            IProvider *provider = m_master->getDispatcher();
            // The localhost: prefix attaches through the server over the network protocol, even
            // for a file on this machine.
            const QByteArray where = (QStringLiteral("localhost:") + path).toUtf8();
            m_att = provider->attachDatabase(&m_status, where.constData(), dpb->getBufferLength(&m_status),
                                             dpb->getBuffer(&m_status));
            // The dispatcher is needed only to attach, so it is released at once.
            provider->release();
            dpb->dispose();
        } catch (const FbException &e) {
            if (dpb)
                dpb->dispose();
            const QString why = message(e);
            // Disposed here because a constructor that throws never runs the destructor.
            m_statusObject->dispose();
            fail(QStringLiteral("cannot attach %1: %2").arg(path, why));
        }
    }
    // Cached statements go first, then open transactions are rolled back and the attachment
    // detached, each quietly, since an exception leaving a destructor ends the program.
    ~FbDb() override
    {
        dropQueries();
        // Any uncommitted work in the write transaction is discarded here.
        for (ITransaction **t : {&m_write, &m_read})
            EndQuietly(*t, [](ITransaction *x, CheckStatusWrapper *q) { x->rollback(q); });
        EndQuietly(m_att, [](IAttachment *x, CheckStatusWrapper *q) { x->detach(q); });
        m_statusObject->dispose();
    }

    bool server() const override { return true; }
    void begin() override
    {
        // Transactions do not nest; begin needs a commit or rollback of the previous one first.
        if (m_write)
            fail(QStringLiteral("a transaction is already open"));
        m_write = start(true);
    }
    void commit() override
    {
        if (!m_write)
            fail(QStringLiteral("commit without a transaction"));
        // m_write is cleared before the commit, so even when the commit throws this object no
        // longer treats a write transaction as open and begin() can be called again.
        ITransaction *t = m_write;
        m_write = nullptr;
        guarded([&] { t->commit(&m_status); });
    }
    void rollback() override
    {
        // Unlike commit, rollback without an open write transaction does nothing.
        if (!m_write)
            return;
        ITransaction *t = m_write;
        m_write = nullptr;
        guarded([&] { t->rollback(&m_status); });
    }
    std::unique_ptr<RawStatement> prepare(const QString &sql) override;
    QString plan(const QString &sql) override;

    // The transaction a statement runs in: the open write transaction, else
    // the kept read transaction for a reading statement, else a new one
    // that the caller commits (`own` set).
    ITransaction *transactionFor(bool reading, bool *own)
    {
        *own = false;
        if (m_write)
            return m_write;
        if (reading)
            return readTransaction();
        *own = true;
        return start(true);
    }
    // Started on first use and kept until the destructor, so statements outside begin/commit, and
    // every prepare, share it instead of starting one each time.
    ITransaction *readTransaction()
    {
        if (!m_read)
            m_read = start(false);
        return m_read;
    }

    // Runs f and turns an FbException into runtime_error with the formatted status and, when
    // given, the SQL text; other exceptions pass through unchanged.
    template <typename F>
    void guarded(F &&f, const QString &sql = {})
    {
        try {
            f();
        } catch (const FbException &e) {
            fail(sql.isEmpty() ? message(e) : message(e) + QStringLiteral("\n") + sql);
        }
    }
    // formatStatus writes the status messages as text into the 2048-byte buffer; anything longer
    // is cut to fit.
    QString message(const FbException &e) const
    {
        char buf[2048];
        m_util->formatStatus(buf, sizeof buf, e.getStatus());
        return QString::fromUtf8(buf);
    }

    IAttachment *attachment() const { return m_att; }
    ThrowStatusWrapper &status() { return m_status; }
    IUtil *util() const { return m_util; }

private:
    // Both kinds are read committed with record versions, so a reader sees the last committed
    // version of a row instead of waiting for writers. Write transactions wait on lock conflicts;
    // the read-only one uses nowait and fails at once.
    ITransaction *start(bool write)
    {
        const unsigned char readWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                           isc_tpb_rec_version, isc_tpb_wait};
        const unsigned char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                          isc_tpb_rec_version, isc_tpb_nowait};
        ITransaction *t = nullptr;
        guarded([&] {
            t = write ? m_att->startTransaction(&m_status, sizeof readWrite, readWrite)
                      : m_att->startTransaction(&m_status, sizeof readOnly, readOnly);
        });
        return t;
    }

    IMaster *m_master;
    // Owned status object, disposed in the destructor; m_status wraps it and throws on any error.
    IStatus *m_statusObject;
    ThrowStatusWrapper m_status;
    IUtil *m_util;
    IAttachment *m_att = nullptr;
    ITransaction *m_read = nullptr;
    ITransaction *m_write = nullptr;
};

// ":NAME" placeholders become "?"; names keeps each one's name in order.
// Quoted text, quoted names and comments are left as they are.
QString positionalSql(const QString &sql, std::vector<QString> &names)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Quoted text runs to the next matching quote, so a doubled quote is copied as two
        // adjacent quoted runs with the same output; an unclosed quote copies the rest of the
        // text.
        if (c == u'\'' || c == u'"') {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A -- comment is copied up to the newline, which the loop then copies as an ordinary
            // character.
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            // Names are upper-cased, so ":id" and ":Id" are one parameter, e.g. "a = :id OR b =
            // :Id" gives "a = ? OR b = ?" with names ID, ID.
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            names.push_back(sql.mid(i + 1, j - i - 1).toUpper());
            out += u'?';
            i = j - 1;
        } else {
            // A bare ? gets an empty name, which keeps names aligned with positions; such a
            // parameter can only be bound by position.
            if (c == u'?')
                names.push_back(QString());
            out += c;
        }
    }
    return out;
}

// Wraps one Firebird statement. The constructor turns named parameters into positional ones,
// prepares the statement and records the output column layout. bind only stores values; exec
// builds the input message from them and either opens a cursor for a SELECT or executes directly.
// Each fetched row lands in m_outBuf and columns are decoded from it on demand.
class FbStatement : public RawStatement {
public:
    FbStatement(FbDb &db, const QString &sql) : m_db(db), m_sql(sql)
    {
        const QByteArray text = positionalSql(sql, m_names).toUtf8();
        // m_byName maps a name to every position it appears at, so one bind call fills all of
        // them.
        m_values.resize(m_names.size());
        for (size_t i = 0; i < m_names.size(); ++i)
            if (!m_names[i].isEmpty())
                m_byName[m_names[i]].push_back(int(i));
        ThrowStatusWrapper &s = db.status();
        db.guarded(
            [&] {
                // Prepared in the kept read transaction, started here if needed, even for a
                // statement that will later run in a write transaction.
                m_st = db.attachment()->prepare(&s, db.readTransaction(), 0, text.constData(), SQL_DIALECT_V6,
                                                IStatement::PREPARE_PREFETCH_METADATA);
                // Only a SELECT opens a cursor; every other statement, including one that returns
                // values, goes through execute.
                m_reading = m_st->getType(&s) == isc_info_sql_stmt_select;
                m_inMeta = m_st->getInputMetadata(&s);
                m_outMeta = m_st->getOutputMetadata(&s);
                const unsigned count = m_outMeta->getCount(&s);
                m_out.resize(count);
                for (unsigned c = 0; c < count; ++c) {
                    Column &col = m_out[c];
                    // The low bit of a type marks a nullable column; it is cleared so the switches
                    // compare plain types.
                    col.type = m_outMeta->getType(&s, c) & ~1u;
                    col.scale = m_outMeta->getScale(&s, c);
                    col.length = m_outMeta->getLength(&s, c);
                    col.offset = m_outMeta->getOffset(&s, c);
                    col.nullOffset = m_outMeta->getNullOffset(&s, c);
                }
                // One buffer holds a whole output row, each column at its offset with a 2-byte
                // null flag at its nullOffset.
                m_outBuf.resize(m_outMeta->getMessageLength(&s));
            },
            sql);
        // m_values is indexed by the placeholders found in the text, so their count must equal the
        // engine's input count.
        if (m_inMeta && m_names.size() != m_inMeta->getCount(&s))
            fail(QStringLiteral("parameters of the text and of the statement differ:\n") + sql);
    }
    QString plan()
    {
        QString text;
        // false asks for the short plan; simplified folds line breaks and runs of spaces into
        // single spaces.
        m_db.guarded([&] { text = QString::fromUtf8(m_st->getPlan(&m_db.status(), false)).simplified(); }, m_sql);
        return text;
    }
    ~FbStatement() override
    {
        // The cursor is closed before its metadata is released and the statement that produced it
        // is freed.
        closeCursor();
        for (IMessageMetadata *m : {m_built, m_inMeta, m_outMeta})
            if (m)
                m->release();
        EndQuietly(m_st, [](IStatement *x, CheckStatusWrapper *q) { x->free(q); });
    }

    // Values are only stored here; types and layout are settled in buildInput at exec, so binds
    // may come in any order.
    void bind(const QString &name, const QVariant &value) override
    {
        // Upper-cased to match the names recorded by positionalSql.
        const auto it = m_byName.constFind(name.toUpper());
        if (it == m_byName.cend())
            fail(QStringLiteral("no parameter :%1 in\n%2").arg(name, m_sql));
        for (int at : *it)
            m_values[size_t(at)] = value;
    }
    // Positions count placeholders of both kinds from 0, in text order.
    void bind(int position, const QVariant &value) override
    {
        if (position < 0 || size_t(position) >= m_values.size())
            fail(QStringLiteral("no parameter %1 in\n%2").arg(position).arg(m_sql));
        m_values[size_t(position)] = value;
    }

    void exec() override
    {
        // The rows of a previous run are dropped before running again.
        closeCursor();
        ThrowStatusWrapper &s = m_db.status();
        bool own = false;
        m_db.guarded(
            [&] {
                buildInput();
                // transactionFor sets own for a write outside begin(); that transaction is
                // committed right after the statement, or rolled back before the error is rethrown
                // to guarded.
                ITransaction *t = m_db.transactionFor(m_reading, &own);
                // Kept so readBlob opens blobs in the transaction that produced the row.
                m_transaction = t;
                try {
                    if (m_reading) {
                        m_cursor = m_st->openCursor(&s, t, m_built, m_inBuf.data(), m_outMeta, 0);
                    } else {
                        // A non-SELECT with outputs fills m_outBuf with its single row, which
                        // next() hands out once through m_pending.
                        m_st->execute(&s, t, m_built, m_inBuf.data(), m_out.empty() ? nullptr : m_outMeta,
                                      m_out.empty() ? nullptr : m_outBuf.data());
                        m_pending = !m_out.empty();
                        m_affected = qint64(m_st->getAffectedRecords(&s));
                        if (own)
                            t->commit(&s);
                    }
                } catch (const FbException &) {
                    if (own)
                        EndQuietly(t, [](ITransaction *x, CheckStatusWrapper *q) { x->rollback(q); });
                    throw;
                }
            },
            m_sql);
    }
    // The row from execute comes first; a cursor is closed as soon as fetchNext reports no row, so
    // later calls return false at once.
    bool next() override
    {
        if (m_pending) {
            m_pending = false;
            return true;
        }
        if (!m_cursor)
            return false;
        int r = 0;
        m_db.guarded([&] { r = m_cursor->fetchNext(&m_db.status(), m_outBuf.data()); }, m_sql);
        if (r == IStatus::RESULT_OK)
            return true;
        closeCursor();
        return false;
    }
    int columns() const override { return int(m_out.size()); }
    bool isNull(int c) const override
    {
        // The null flag is -1 for NULL and 0 for a value; any non-zero flag reads as NULL. Flags
        // are only meaningful after a row was fetched.
        return *reinterpret_cast<const short *>(m_outBuf.data() + m_out[size_t(c)].nullOffset) != 0;
    }
    QVariant value(int c) const override
    {
        if (isNull(c))
            return QVariant();
        const Column &col = m_out[size_t(c)];
        const unsigned char *p = field(col);
        switch (col.type) {
        // VARYING data starts with a 2-byte length followed by that many bytes.
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, p, sizeof len);
            return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(p + 2), len));
        }
        case SQL_TEXT:
            // CHAR data is its full declared length in bytes, trailing padding included.
            return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(p), col.length));
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            unsigned y = 0, m = 0, day = 0;
            m_db.util()->decodeDate(d, &y, &m, &day);
            return QVariant(QDate(int(y), int(m), int(day)));
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            unsigned y = 0, m = 0, day = 0, h = 0, mi = 0, sec = 0, frac = 0;
            m_db.util()->decodeDate(ts.timestamp_date, &y, &m, &day);
            m_db.util()->decodeTime(ts.timestamp_time, &h, &mi, &sec, &frac);
            // Time fractions are in units of 1/10000 s, so dividing by 10 gives milliseconds, e.g.
            // 12345 becomes 1234 ms.
            return QVariant(QDateTime(QDate(int(y), int(m), int(day)), QTime(int(h), int(mi), int(sec), int(frac / 10))));
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            unsigned h = 0, mi = 0, sec = 0, frac = 0;
            m_db.util()->decodeTime(t, &h, &mi, &sec, &frac);
            return QVariant(QTime(int(h), int(mi), int(sec), int(frac / 10)));
        }
        case SQL_BLOB:
            return QVariant(readBlob(p));
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return QVariant(toDouble(c));
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // A negative scale marks a fixed-point number, returned as double; scale 0 returns
            // qint64.
            return col.scale < 0 ? QVariant(toDouble(c)) : QVariant(integer(col, p));
        case SQL_BOOLEAN:
            return QVariant(*p != 0);
        default:
            fail(QStringLiteral("column %1 has a type this reader does not know (%2)").arg(c).arg(col.type));
        }
    }
    double toDouble(int c) const override
    {
        // NULL gives 0, so only isNull tells it apart from a stored zero.
        if (isNull(c))
            return 0;
        const Column &col = m_out[size_t(c)];
        const unsigned char *p = field(col);
        switch (col.type) {
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return f;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, p, sizeof d);
            return d;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // A scaled integer is divided by ten to the minus scale, e.g. stored 12345 with scale
            // -2 gives 123.45.
            return col.scale < 0 ? double(integer(col, p)) / std::pow(10.0, -col.scale) : double(integer(col, p));
        default:
            return value(c).toDouble(); // text, dates: as QVariant converts them
        }
    }
    qint64 toInt(int c) const override
    {
        if (isNull(c))
            return 0;
        const Column &col = m_out[size_t(c)];
        const unsigned char *p = field(col);
        switch (col.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
        case SQL_BOOLEAN:
            // Scaled values are rounded to the nearest integer, halves away from zero, e.g. 12345
            // at scale -2 gives 123.45 and then 123.
            return col.scale < 0 ? qint64(std::llround(toDouble(c))) : integer(col, p);
        default:
            return value(c).toLongLong(); // text, dates: as QVariant converts them
        }
    }
    qint64 rowsAffected() const override { return m_affected; }
    void finish() override
    {
        closeCursor();
        m_pending = false;
    }

private:
    // Layout of one output column as the engine reports it, with the nullable bit removed from
    // type.
    struct Column {
        unsigned type = 0;
        int scale = 0;
        unsigned length = 0, offset = 0, nullOffset = 0;
    };
    // Type, byte length and character set of one input parameter; buildInput compares these with
    // the last run to decide whether the message must be rebuilt.
    struct Param {
        unsigned type = 0, length = 0, charSet = 0;
        bool operator==(const Param &o) const { return type == o.type && length == o.length && charSet == o.charSet; }
    };

    const unsigned char *field(const Column &col) const { return m_outBuf.data() + col.offset; }

    // Reads the integer by its width; the default case reads 8 bytes, covering SQL_INT64.
    static qint64 integer(const Column &col, const unsigned char *p)
    {
        switch (col.type) {
        case SQL_SHORT: {
            qint16 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case SQL_LONG: {
            qint32 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case SQL_BOOLEAN:
            return *p ? 1 : 0;
        default: {
            qint64 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        }
    }

    // Reads the blob whose id is stored in the row, in 16 KiB pieces. RESULT_SEGMENT means the
    // buffer filled before the segment ended, with the rest following on the next call; any other
    // result except RESULT_OK ends the loop.
    QByteArray readBlob(const unsigned char *p) const
    {
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        QByteArray bytes;
        ThrowStatusWrapper &s = m_db.status();
        m_db.guarded([&] {
            IBlob *blob = m_db.attachment()->openBlob(&s, m_transaction, &id, 0, nullptr);
            char buf[16384];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&s, sizeof buf, buf, &got);
                if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
                    break;
                bytes.append(buf, qsizetype(got));
            }
            blob->close(&s);
        });
        return bytes;
    }

    // The input message in the types of the bound values, so the client
    // converts nothing; rebuilt only when those types change.
    void buildInput()
    {
        ThrowStatusWrapper &s = m_db.status();
        const size_t n = m_values.size();
        std::vector<Param> want(n);
        for (size_t i = 0; i < n; ++i) {
            const QVariant &v = m_values[i];
            Param &p = want[i];
            if (v.isNull()) {
                // Any type carries a NULL: keep the layout of the last run.
                p = i < m_params.size() ? m_params[i] : Param{SQL_LONG, 4, 0};
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                // bool and every integer type go as 64-bit integers; the server converts to the
                // column type.
                p = {SQL_INT64, 8, 0};
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                p = {SQL_DOUBLE, 8, 0};
                break;
            case QMetaType::QDate:
                p = {SQL_TYPE_DATE, 4, 0};
                break;
            case QMetaType::QByteArray:
                // Byte arrays use the octets character set, so no text conversion applies to them.
                p = {SQL_VARYING, capacity(i, unsigned(v.toByteArray().size())), kOctets};
                break;
            default:
                p = {SQL_VARYING, capacity(i, unsigned(v.toString().toUtf8().size())), kUtf8};
            }
        }
        // Rebuilt on the first run or when any parameter's type, length or character set differs
        // from the last run; otherwise the cached layout and offsets are reused.
        if (!m_built || want != m_params) {
            IMetadataBuilder *b = m_inMeta->getBuilder(&s);
            for (unsigned i = 0; i < n; ++i) {
                // Setting the low bit makes every parameter nullable, so each has a null flag.
                b->setType(&s, i, want[i].type | 1u);
                b->setLength(&s, i, want[i].length);
                b->setScale(&s, i, 0);
                b->setSubType(&s, i, 0);
                if (want[i].type == SQL_VARYING)
                    b->setCharSet(&s, i, want[i].charSet);
            }
            if (m_built)
                m_built->release();
            m_built = b->getMetadata(&s);
            b->release();
            m_params = want;
            m_offsets.assign(n, 0);
            m_nullOffsets.assign(n, 0);
            for (unsigned i = 0; i < n; ++i) {
                m_offsets[i] = m_built->getOffset(&s, i);
                m_nullOffsets[i] = m_built->getNullOffset(&s, i);
            }
            // One byte more than the message length, zero-filled on each rebuild.
            m_inBuf.assign(m_built->getMessageLength(&s) + 1, 0);
        }
        unsigned char *buf = m_inBuf.data();
        for (size_t i = 0; i < n; ++i) {
            const QVariant &v = m_values[i];
            // The flag is -1 for NULL and 0 for a value; a NULL leaves its data bytes untouched.
            const short null = v.isNull() ? -1 : 0;
            std::memcpy(buf + m_nullOffsets[i], &null, sizeof null);
            if (null)
                continue;
            unsigned char *p = buf + m_offsets[i];
            switch (want[i].type) {
            case SQL_INT64: {
                const qint64 x = v.toLongLong();
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case SQL_DOUBLE: {
                const double x = v.toDouble();
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case SQL_TYPE_DATE: {
                const QDate d = v.toDate();
                const ISC_DATE x = m_db.util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
                std::memcpy(p, &x, sizeof x);
                break;
            }
            default: {
                const QByteArray bytes = want[i].charSet == kOctets ? v.toByteArray() : v.toString().toUtf8();
                // The length goes in 2 bytes ahead of the data, matching the VARYING layout read
                // back in value().
                const unsigned short len = static_cast<unsigned short>(bytes.size());
                std::memcpy(p, &len, sizeof len);
                std::memcpy(p + 2, bytes.constData(), len);
            }
            }
        }
    }

    // Room for a text parameter: grows in steps, so a loop of texts of
    // different lengths keeps one message layout.
    unsigned capacity(size_t i, unsigned needed)
    {
        unsigned have = i < m_params.size() && m_params[i].type == SQL_VARYING ? m_params[i].length : 0;
        if (needed <= have)
            return have;
        // Grows from 64 by doubling, e.g. 100 bytes needs 128 and 300 needs 512; since a layout
        // that already has room is kept, a parameter's length never shrinks.
        unsigned c = 64;
        while (c < needed)
            c *= 2;
        return std::min(c, 32765u);
    }

    void closeCursor()
    {
        EndQuietly(m_cursor, [](IResultSet *x, CheckStatusWrapper *q) { x->close(q); });
    }

    FbDb &m_db;
    QString m_sql;
    // Placeholder names in text order, empty for a bare ?.
    std::vector<QString> m_names;
    QHash<QString, std::vector<int>> m_byName;
    std::vector<QVariant> m_values;
    IStatement *m_st = nullptr;
    IMessageMetadata *m_inMeta = nullptr;
    IMessageMetadata *m_outMeta = nullptr;
    // Input layout built from the bound values' types, handed to the engine along with m_inBuf at
    // each run.
    IMessageMetadata *m_built = nullptr;
    std::vector<Param> m_params;
    std::vector<unsigned> m_offsets, m_nullOffsets;
    std::vector<unsigned char> m_inBuf;
    std::vector<Column> m_out;
    std::vector<unsigned char> m_outBuf;
    // Open only for a SELECT, from exec until its rows run out or finish.
    IResultSet *m_cursor = nullptr;
    ITransaction *m_transaction = nullptr;
    bool m_reading = false;
    bool m_pending = false;
    qint64 m_affected = 0;
};

std::unique_ptr<RawStatement> FbDb::prepare(const QString &sql)
{
    return std::make_unique<FbStatement>(*this, sql);
}

// A throwaway statement is prepared only to read its plan; nothing runs.
QString FbDb::plan(const QString &sql)
{
    FbStatement st(*this, sql);
    return st.plan();
}

} // namespace

// server selects Firebird; otherwise path names a SQLite file.
std::unique_ptr<RawDb> RawDb::open(const QString &path, bool server)
{
    if (server)
        return std::make_unique<FbDb>(path);
    return std::make_unique<SqliteDb>(path);
}

// Reads every column of every row through value(), so conversion cost is part of the measurement;
// returns the row count, e.g. 3 rows of 4 columns give 3.
long RawReadAll(RawDb &db, const QString &sql, const std::vector<std::pair<QString, QVariant>> &binds)
{
    // A cached query keeps its earlier binds; only the pairs given here are rebound.
    RawQuery &q = db.query(sql);
    for (const auto &[name, value] : binds)
        q.bind(name, value);
    q.exec();
    const int columns = q.columns();
    long rows = 0;
    qint64 touched = 0;
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            touched += q.value(i).isNull() ? 0 : 1;
        ++rows;
    }
    if (touched < 0) // keeps the reading from being optimised away
        std::abort();
    return rows;
}

// operator[] inserts an empty entry for a new text, filled here by preparing; the same exact text
// later returns the same query, with its binds.
RawQuery &RawDb::query(const QString &sql)
{
    std::unique_ptr<RawQuery> &q = m_queries[sql];
    if (!q)
        q = std::make_unique<RawQuery>(*this, sql);
    return *q;
}

void RawDb::dropQueries()
{
    m_queries.clear();
}

// Prepares on construction, so bad SQL fails when the query is first requested.
RawQuery::RawQuery(RawDb &db, const QString &sql) : m_st(db.prepare(sql)) {}
RawQuery::~RawQuery() = default;

RawQuery &RawQuery::bind(const QString &name, const QVariant &value)
{
    // A leading colon is stripped, so ":id" and "id" name the same parameter.
    m_st->bind(name.startsWith(u':') ? name.mid(1) : name, value);
    return *this;
}

RawQuery &RawQuery::bind(int position, const QVariant &value)
{
    m_st->bind(position, value);
    return *this;
}

void RawQuery::exec()
{
    m_st->exec();
}
bool RawQuery::next()
{
    return m_st->next();
}
int RawQuery::columns() const
{
    return m_st->columns();
}
bool RawQuery::isNull(int column) const
{
    return m_st->isNull(column);
}
// Generic path through value(): numbers use the AppendNumber formats, dates ISO text, byte arrays
// raw bytes, other types their UTF-8 text, and NULL appends nothing.
void RawStatement::appendText(int column, QByteArray &out) const
{
    const QVariant v = value(column);
    switch (v.isNull() ? QMetaType::UnknownType : v.metaType().id()) {
    case QMetaType::UnknownType: return;
    case QMetaType::LongLong: AppendNumber(out, v.toLongLong()); return;
    case QMetaType::Double: AppendNumber(out, v.toDouble()); return;
    case QMetaType::QDate: out.append(v.toDate().toString(Qt::ISODate).toLatin1()); return;
    case QMetaType::QByteArray: out.append(v.toByteArray()); return;
    default: out.append(v.toString().toUtf8());
    }
}

void RawQuery::appendText(int column, QByteArray &out) const
{
    m_st->appendText(column, out);
}

QVariant RawQuery::value(int column) const
{
    return m_st->value(column);
}
double RawQuery::toDouble(int column) const
{
    return m_st->toDouble(column);
}
qint64 RawQuery::toInt(int column) const
{
    return m_st->toInt(column);
}
qint64 RawQuery::rowsAffected() const
{
    return m_st->rowsAffected();
}
void RawQuery::finish()
{
    m_st->finish();
}
