/*
 * Prepares, binds and runs the query at construction, then turns the current row's bytes and
 * Julian days into Qt values; Column throws where ColumnOrNone gives -1.
 */
#include "rowreader.h"

#include "connection.h"
#include "dberror.h"

TRowReader::TRowReader(Connection &conn, const TSqlText &query) : m_st(conn, query.Sql)
{
    for (const auto &[name, value] : query.Binds)
        m_st.bind(name, value);
    m_st.exec();
}

int TRowReader::ColumnOrNone(const QString &name) const
{
    return m_st.columnIndex(name);
}

int TRowReader::Column(const QString &name) const
{
    const int i = ColumnOrNone(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field \"%1\" not found").arg(name), m_st.sql());
    return i;
}

QString TRowReader::Text(int c) const
{
    const std::string_view t = TextBytes(c);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

QDate TRowReader::Date(int c) const
{
    const qint32 j = JulianDay(c);
    // Julian day 0 stands for NULL or no date, so it gives an invalid QDate instead.
    return j ? QDate::fromJulianDay(j) : QDate();
}
