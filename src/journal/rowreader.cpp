/*
 * Reads SELECT results row by row through one of two paths, chosen once in the constructor. When
 * the connection yields a raw SQLite handle, the statement is prepared and bound directly on
 * SQLite and each getter reads the current row's column from the statement. Otherwise a
 * forward-only QSqlQuery is prepared, bound and executed, and the getters go through QVariant.
 * Column names are captured at construction so lookups by name cost no query. m_stmt being
 * non-null is what selects the SQLite path in every later method.
 */
#include "rowreader.h"

#include "connection.h"
#include "dberror.h"
#include "statement.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

sqlite3 *SqliteHandle(Connection &conn)
{
    // The server kind never reaches SQLite, even if its driver has a handle.
    if (conn.isServer())
        return nullptr;
    const QVariant h = conn.db().driver()->handle();
    // The driver handle is a QVariant; only when its type name is exactly "sqlite3*" can its data
    // be read as that pointer.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

sqlite3_stmt *PrepareSqlite(sqlite3 *db, const TSqlText &query)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = query.Sql.toUtf8();
    // On a failed prepare, st may still be set, so it is finalized before throwing.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), query.Sql);
    }
    for (const auto &[name, value] : query.Binds) {
        // A bind whose name has no ":name" parameter in the text is skipped rather than reported.
        const int i = sqlite3_bind_parameter_index(st, (":" + name.toUtf8()).constData());
        if (i == 0)
            continue;
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(st, i);
        } else {
            // Every integer kind, signed or not, goes in as a 64-bit integer; a ULongLong above
            // the signed range does not survive toLongLong unchanged.
            switch (value.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(st, i, value.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(st, i, value.toDouble());
                break;
            // Dates go in as ISO text, the form JulianDayOfText reads back quickly; an invalid
            // QDate binds NULL.
            case QMetaType::QDate: {
                const QDate d = value.toDate();
                const QByteArray t = d.toString(Qt::ISODate).toUtf8();
                rc = d.isValid() ? sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT)
                                 : sqlite3_bind_null(st, i);
                break;
            }
            default: {
                const QByteArray t = value.toString().toUtf8();
                rc = sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        // The message is taken before finalize, which can reset the connection's error text.
        if (rc != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(st);
            throw DbError(why, query.Sql);
        }
    }
    return st;
}

// Takes a fast path when the text starts with four digits, a dash, two digits, a dash and two
// digits, building the QDate from those digits. Shorter text, another layout or a date QDate
// rejects falls through to the general parser.
qint32 JulianDayOfText(const char *s, int n)
{
    auto digit = [s](int i) { return s[i] >= '0' && s[i] <= '9'; };
    if (n >= 10 && s[4] == '-' && s[7] == '-' && digit(0) && digit(1) && digit(2) && digit(3) && digit(5) &&
        digit(6) && digit(8) && digit(9)) {
        const QDate d((s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0'),
                      (s[5] - '0') * 10 + (s[6] - '0'), (s[8] - '0') * 10 + (s[9] - '0'));
        if (d.isValid())
            return qint32(d.toJulianDay());
    }
    const QDate d = dateFromVariant(QVariant(QString::fromUtf8(s, n)));
    // Both an unparsable text and any date outside QDate's range read as 0.
    return d.isValid() ? qint32(d.toJulianDay()) : 0;
}

TRowReader::TRowReader(Connection &conn, const TSqlText &query) : m_sql(query.Sql)
{
    // On the SQLite path the statement is only prepared here; the first Next() runs it.
    if (sqlite3 *db = SqliteHandle(conn)) {
        m_stmt = PrepareSqlite(db, query);
        for (int i = 0; i < sqlite3_column_count(m_stmt); ++i)
            m_names << QString::fromUtf8(sqlite3_column_name(m_stmt, i));
        return;
    }
    m_query = QSqlQuery(conn.db());
    // Forward-only stops the driver from caching rows already read.
    m_query.setForwardOnly(true);
    if (!m_query.prepare(query.Sql))
        throw DbError(m_query.lastError().text(), query.Sql);
    for (const auto &[name, value] : query.Binds)
        m_query.bindValue(u':' + name, value);
    if (!m_query.exec())
        throw DbError(m_query.lastError().text(), query.Sql);
    const QSqlRecord rec = m_query.record();
    for (int i = 0; i < rec.count(); ++i)
        m_names << rec.fieldName(i);
}

TRowReader::~TRowReader()
{
    // sqlite3_finalize on a null statement does nothing, so the driver path passes through
    // harmlessly.
    sqlite3_finalize(m_stmt);
    // The driver's statement is released before anything else runs on the
    // connection.
    if (!m_stmt)
        m_query.finish();
}

int TRowReader::ColumnOrNone(const QString &name) const
{
    // A linear case-blind scan; with duplicate names the first column wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TRowReader::Column(const QString &name) const
{
    const int i = ColumnOrNone(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field \"%1\" not found").arg(name), m_sql);
    return i;
}

bool TRowReader::Next()
{
    if (m_stmt) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Any step result other than a row or done is an error, reported with the SQL text.
        throw DbError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))), m_sql);
    }
    if (m_query.next())
        return true;
    // next() returning false means both "no more rows" and "failed"; only a valid lastError tells
    // them apart.
    if (m_query.lastError().isValid())
        throw DbError(m_query.lastError().text(), m_sql);
    return false;
}

QVariant TRowReader::value(int column) const
{
    // Used only on the driver path; the SQLite path never fills m_query.
    return m_query.value(column);
}

bool TRowReader::IsNull(int c) const
{
    return m_stmt ? sqlite3_column_type(m_stmt, c) == SQLITE_NULL : value(c).isNull();
}

qint64 TRowReader::Int(int c) const
{
    if (m_stmt)
        return sqlite3_column_int64(m_stmt, c);
    const QVariant v = value(c);
    if (v.isNull())
        return 0;
    // A value that is not a whole number falls back to the double, truncated toward zero, so
    // "12.7" reads 12.
    bool ok = false;
    const qint64 r = v.toLongLong(&ok);
    return ok ? r : qint64(v.toDouble());
}

double TRowReader::Double(int c) const
{
    if (m_stmt)
        return sqlite3_column_double(m_stmt, c);
    const QVariant v = value(c);
    return v.isNull() ? 0.0 : v.toDouble();
}

QString TRowReader::Text(int c) const
{
    if (m_stmt) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
        // sqlite3_column_text yields null for a NULL column, which becomes a null QString.
        return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, c)) : QString();
    }
    const QVariant v = value(c);
    if (v.isNull())
        return {};
    // Byte arrays are decoded as UTF-8 rather than by QVariant's own conversion.
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

qint32 TRowReader::JulianDay(int c) const
{
    if (m_stmt) {
        if (sqlite3_column_type(m_stmt, c) == SQLITE_NULL)
            return 0;
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
        return JulianDayOfText(t, sqlite3_column_bytes(m_stmt, c));
    }
    const QDate d = dateFromVariant(value(c));
    return d.isValid() ? qint32(d.toJulianDay()) : 0;
}

QDate TRowReader::Date(int c) const
{
    const qint32 j = JulianDay(c);
    // Julian day 0 is the "no date" mark, so it becomes an invalid QDate.
    return j ? QDate::fromJulianDay(j) : QDate();
}
