#include "statement.h"
#include "connection.h"
#include "dberror.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlRecord>
#include <atomic>

namespace {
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
    : m_conn(conn), m_sql(sql), m_query(conn.db())
{
    m_query.setForwardOnly(true);
}

Statement &Statement::bind(const QString &name, const QVariant &value)
{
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

void Statement::prepareIfNeeded(const QString &sql)
{
    // Firebird ties a prepared statement to the transaction it was prepared
    // in; once that ended the statement must be prepared again.
    if (m_prepared == sql && !sql.isEmpty() && !m_conn.isServer())
        return;
    ++g_prepared;
    if (!m_query.prepare(sql))
        throw DbError(m_query.lastError().text(), sql);
    if (m_prepared != sql) {
        m_columns.clear();
        m_columnsRead = false;
        m_lookups.clear();
    }
    m_prepared = sql;
}

void Statement::run()
{
    for (const auto &b : m_binds)
        m_query.bindValue(b.first, b.second);
    ++g_executed;
    if (!m_query.exec())
        throw DbError(m_query.lastError().text(), m_prepared);
}

void Statement::exec()
{
    prepareIfNeeded(m_sql);
    run();
}

qint64 Statement::execInsert(const QString &table)
{
    qint64 id = 0;
    if (m_conn.isServer()) {
        // The driver treats INSERT ... RETURNING as a select and would keep
        // its own transaction open; run it in ours so it is committed now.
        Transaction tr(m_conn);
        prepareIfNeeded(m_sql + QStringLiteral(" RETURNING ID"));
        run();
        if (!m_query.next())
            throw DbError(QStringLiteral("The insert returned no key"), m_prepared);
        id = m_query.value(0).toLongLong();
        m_query.finish();
        tr.commit();
    } else {
        prepareIfNeeded(m_sql);
        run();
        id = m_query.lastInsertId().toLongLong();
    }
    m_conn.rememberInsert(table, id);
    return id;
}

bool Statement::next()
{
    return m_query.next();
}

bool Statement::first()
{
    return m_query.next();
}

int Statement::rowsAffected() const
{
    return m_query.numRowsAffected();
}

int Statement::columnIndex(const QString &column) const
{
    // Callers read the same few names row after row: an exact match of the
    // name as asked comes first, the case-blind search only once per name.
    for (const auto &l : m_lookups) {
        if (l.first == column)
            return l.second;
    }
    if (!m_columnsRead) {
        const QSqlRecord rec = m_query.record();
        for (int i = 0; i < rec.count(); ++i)
            m_columns << rec.fieldName(i);
        m_columnsRead = !m_columns.isEmpty();
    }
    int idx = -1;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    }
    if (idx >= 0)
        m_lookups.emplace_back(column, idx);
    return idx;
}

QVariant Statement::value(const QString &column) const
{
    const int idx = columnIndex(column);
    if (idx < 0)
        throw DbError(QStringLiteral("Field \"%1\" not found").arg(column), m_prepared);
    return m_query.value(idx);
}

QVariant Statement::value(int index) const
{
    return m_query.value(index);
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
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void Statement::finish()
{
    m_query.finish();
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
    QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(s.left(10), QStringLiteral("dd.MM.yyyy"));
    return d;
}
