/*
 * Runs SQL through prepared statements taken from the connection's shared cache. bind records
 * values by name, and exec or execInsert refuses writes while the connection holds a write
 * refusal. They re-prepare when the text or transaction serial calls for it, run, and then read
 * the results through converters that absorb driver differences. Server writes outside a
 * transaction get their own. Column-name lookups are cached on the shared prepared statement, so
 * every Statement using the same text benefits. Process-wide counters record each prepare and
 * execution.
 */
#include "statement.h"
#include "connection.h"
#include "dberror.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlRecord>
#include <atomic>

namespace {
// Atomic, process-wide counts, bumped in prepareIfNeeded and run.
std::atomic<qint64> g_executed{0};
std::atomic<qint64> g_prepared{0};
} // namespace

qint64 StatementsExecuted()
{
    return g_executed.load();
}

qint64 StatementsPrepared()
{
    return g_prepared.load();
}

Statement::Statement(Connection &conn, const QString &sql)
    : m_conn(conn), m_cache(conn.sharedStatements()), m_sql(sql)
{
}

Statement::~Statement()
{
    let();
}

// Hands the prepared statement back to the cache; m_ps is nulled, so calling it twice releases
// only once.
void Statement::let()
{
    if (m_ps)
        m_cache->release(m_ps);
    m_ps = nullptr;
}

Statement &Statement::bind(const QString &name, const QVariant &value)
{
    // "ID" and ":ID" give the same key. Binding a name again replaces its value in place, keeping
    // its first position.
    const QString key = name.startsWith(u':') ? name : u':' + name;
    for (auto &b : m_binds) {
        if (b.first == key) {
            b.second = value;
            return *this;
        }
    }
    m_binds.emplace_back(key, value);
    return *this;
}

Statement &Statement::bindDate(const QString &name, const QDate &v)
{
    // An invalid date is bound as a NULL typed as a date.
    if (!v.isValid())
        return bindNull(name, QMetaType::QDate);
    return bind(name, QVariant(v));
}

Statement &Statement::bindBytes(const QString &name, const QByteArray &v)
{
    // An empty QByteArray would be bound as NULL; keep "empty" distinct.
    return bind(name, QVariant(v.isNull() ? QByteArray("") : v));
}

Statement &Statement::bindNull(const QString &name, QMetaType::Type type)
{
    return bind(name, QVariant(QMetaType(type)));
}

namespace {

QString firstWord(const QString &sql)
{
    // Skips leading whitespace and opening parentheses, then takes letters only. For example, "
    // (select 1" gives "SELECT", and text starting with a digit gives an empty word.
    int i = 0;
    const int n = sql.size();
    while (i < n && (sql.at(i).isSpace() || sql.at(i) == u'('))
        ++i;
    int j = i;
    while (j < n && sql.at(j).isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

} // namespace

bool IsReadingSql(const QString &sql)
{
    const QString w = firstWord(sql);
    return w == u"SELECT" || w == u"WITH";
}

bool IsSchemaSql(const QString &sql)
{
    static const QStringList words = {"CREATE", "ALTER", "DROP", "RECREATE", "COMMENT", "GRANT", "REVOKE", "SET"};
    return words.contains(firstWord(sql));
}

void Statement::prepareIfNeeded(const QString &sql)
{
    // A different text releases the old prepared statement before acquiring one for the new text.
    if (m_ps && m_ps->sql != sql)
        let();
    if (!m_ps)
        m_ps = m_cache->acquire(m_conn.db(), sql);
    // Reuse needs a prepared query from the current transaction serial (or a connection whose
    // statements outlive transactions), and is not allowed outside a transaction when reads
    // prepare each time. For example, a query prepared in serial 5 is re-prepared in serial 6
    // unless statements outlive transactions.
    const bool fresh = m_ps->prepared &&
                       (m_ps->serial == m_conn.transactionSerial() || m_conn.statementsOutliveTransactions()) &&
                       !(m_conn.transactionDepth() == 0 && m_conn.readsPrepareEachTime());
    if (fresh)
        return;
    ++g_prepared;
    // Marked unprepared first, so a failed prepare never leaves a stale query flagged as ready.
    m_ps->prepared = false;
    if (!m_ps->query.prepare(sql))
        throw DbError(m_ps->query.lastError().text(), sql);
    m_ps->prepared = true;
    m_ps->serial = m_conn.transactionSerial();
}

void Statement::run()
{
    QSqlQuery &q = m_ps->query;
    // Every bound value is reapplied on each run, because the query object is shared through the
    // cache.
    for (const auto &b : m_binds)
        q.bindValue(b.first, b.second);
    ++g_executed;
    // Remembered so next() can detect rows read after their transaction ended.
    m_runSerial = m_conn.transactionSerial();
    if (!q.exec())
        throw DbError(q.lastError().text(), m_ps->sql);
}

void Statement::exec()
{
    // While the connection holds a refusal, only SELECT or WITH statements run.
    if (!m_conn.writeRefusal().isEmpty() && !IsReadingSql(m_sql))
        throw DbError(m_conn.writeRefusal(), m_sql);
    // A schema statement drops this statement and every cached one, so no prepared query survives
    // a schema change.
    if (IsSchemaSql(m_sql)) {
        let();
        m_conn.statements().clear();
    }
    if (m_conn.isServer() && m_conn.transactionDepth() == 0 && !IsReadingSql(m_sql)) {
        // Committed at once, as the driver would have done on its own.
        Transaction tr(m_conn);
        prepareIfNeeded(m_sql);
        run();
        tr.commit();
        return;
    }
    // Reads and SQLite writes go through beginReadIfNeeded before running.
    m_conn.beginReadIfNeeded();
    prepareIfNeeded(m_sql);
    run();
}

qint64 Statement::execInsert(const QString &table)
{
    // The refusal applies to every insert, with no check of the text.
    if (!m_conn.writeRefusal().isEmpty())
        throw DbError(m_conn.writeRefusal(), m_sql);
    qint64 id = 0;
    if (m_conn.isServer()) {
        // The driver treats INSERT ... RETURNING as a select: read the key
        // inside the transaction that wrote the row.
        Transaction tr(m_conn);
        // The cached text gets " RETURNING ID" appended, so it differs from m_sql and is cached
        // separately.
        prepareIfNeeded(m_sql + QStringLiteral(" RETURNING ID"));
        run();
        if (!m_ps->query.next())
            throw DbError(QStringLiteral("The insert returned no key"), m_ps->sql);
        id = m_ps->query.value(0).toLongLong();
        // The result is closed before commit, with the key already read.
        m_ps->query.finish();
        tr.commit();
    } else {
        prepareIfNeeded(m_sql);
        run();
        id = m_ps->query.lastInsertId().toLongLong();
    }
    m_conn.rememberInsert(table, id);
    return id;
}

bool Statement::next()
{
    // Returns false when nothing has been executed.
    if (!m_ps)
        return false;
    // Rows of a transaction that has ended can no longer be fetched; the
    // driver would only say that its handle is invalid.
    if (m_runSerial != m_conn.transactionSerial() && m_ps->query.isActive() && m_ps->query.isSelect())
        throw DbError(QStringLiteral("Rows were read after their transaction had ended"), m_ps->sql);
    return m_ps->query.next();
}

bool Statement::first()
{
    // Advances one row, exactly like next().
    return next();
}

int Statement::rowsAffected() const
{
    return executed().query.numRowsAffected();
}

const PreparedStatement &Statement::executed() const
{
    // rowsAffected, value(int) and query() all throw this when called before exec.
    if (!m_ps)
        throw DbError(QStringLiteral("The statement has not been executed"), m_sql);
    return *m_ps;
}

QSqlQuery &Statement::query()
{
    return const_cast<PreparedStatement &>(executed()).query;
}

const QStringList &Statement::columnNames() const
{
    auto &ps = const_cast<PreparedStatement &>(executed());
    if (!ps.columnsRead) {
        const QSqlRecord rec = ps.query.record();
        for (int i = 0; i < rec.count(); ++i)
            ps.columns << rec.fieldName(i);
        // Marked read only when names were found, so a statement with no columns reads the record
        // again on each call.
        ps.columnsRead = !ps.columns.isEmpty();
    }
    return ps.columns;
}

int Statement::columnIndex(const QString &column) const
{
    auto &ps = const_cast<PreparedStatement &>(executed());
    // Callers read the same few names row after row: an exact match of the
    // name as asked comes first, the case-blind search only once per name.
    for (const auto &l : ps.lookups) {
        if (l.first == column)
            return l.second;
    }
    const QStringList &names = columnNames();
    int idx = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(column, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    }
    // Only found names are cached; a missing name is searched again on every call and returns -1.
    if (idx >= 0)
        ps.lookups.emplace_back(column, idx);
    return idx;
}

QVariant Statement::value(const QString &column) const
{
    const int idx = columnIndex(column);
    if (idx < 0)
        throw DbError(QStringLiteral("Field \"%1\" not found").arg(column), m_sql);
    return m_ps->query.value(idx);
}

QVariant Statement::value(int index) const
{
    return executed().query.value(index);
}

bool Statement::isNull(const QString &column) const
{
    return value(column).isNull();
}

qint64 Statement::toInt(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    // Text that is not an integer falls back to a double, truncated: "12.7" fails toLongLong and
    // returns 12.
    const qint64 r = v.toLongLong(&ok);
    if (ok)
        return r;
    return qint64(v.toDouble());
}

double Statement::toDouble(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() ? 0.0 : v.toDouble();
}

QString Statement::toText(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    // Byte-array values are decoded as UTF-8 rather than left to QVariant's own conversion.
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QDate Statement::toDate(const QString &column) const
{
    return dateFromVariant(value(column));
}

QByteArray Statement::toBytes(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    // Text values are encoded as UTF-8, so a driver returning credentials as text still compares
    // byte for byte.
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void Statement::finish()
{
    let();
}

QDate dateFromVariant(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    default:
        break;
    }
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return {};
    // Only the first 10 characters are parsed, so a date followed by a time still reads. ISO form
    // is tried first, then day.month.year; anything else gives an invalid QDate.
    QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(s.left(10), QStringLiteral("dd.MM.yyyy"));
    return d;
}
