#include "journalindexes.h"
#include "dmunit.h"
#include "statement.h"

#include <algorithm>

namespace {

// Past this share of the journal a row lookup per index entry loses to the
// pass over the table (measured on journals of 10^5 and 10^6 rows, whose
// pages hold some thirty rows each: a twentieth of the rows touches most
// pages anyway).
constexpr double kIndexedShare = 1.0 / 20;

} // namespace

QString NoIndexColumn(const QString &column)
{
    return conn().dialect().noIndexColumn(column);
}

QString JournalColumn(const QString &column, JournalIndexes indexes)
{
    return indexes == JournalIndexes::Kept ? NoIndexColumn(column) : column;
}

JournalIndexes IndexesForPeriod(const QDate &from, const QDate &to)
{
    // One row: the first and the last entry of the date index.
    Statement st(conn(), QStringLiteral("SELECT (SELECT MIN(OPERDATE) FROM OPERATION) AS F, "
                                        "(SELECT MAX(OPERDATE) FROM OPERATION) AS L") +
                             (conn().isServer() ? QStringLiteral(" FROM RDB$DATABASE") : QString()));
    st.exec();
    QDate first, last;
    if (st.next() && !st.isNull(QStringLiteral("F")) && !st.isNull(QStringLiteral("L"))) {
        first = st.toDate(QStringLiteral("F"));
        last = st.toDate(QStringLiteral("L"));
    }
    if (!first.isValid() || !last.isValid() || !from.isValid() || !to.isValid())
        return JournalIndexes::Offered;
    const qint64 span = first.daysTo(last) + 1;
    const qint64 days = std::max(from, first).daysTo(std::min(to, last)) + 1;
    return days > kIndexedShare * double(span) ? JournalIndexes::Kept : JournalIndexes::Offered;
}

JournalIndexes IndexesForAccount(qint64 accountId)
{
    if (conn().isServer())
        return JournalIndexes::Offered;
    // The count reads only the account's index entries; the highest key
    // stands for the size of the journal.
    Statement st(conn(), QStringLiteral("SELECT (SELECT COUNT(*) FROM OPERATION WHERE ACCOUNTID=:ACCOUNTID) AS N, "
                                        "(SELECT MAX(ID) FROM OPERATION) AS M"));
    st.bindInt(QStringLiteral("ACCOUNTID"), accountId);
    st.exec();
    if (!st.next() || st.isNull(QStringLiteral("M")))
        return JournalIndexes::Offered;
    return double(st.toInt(QStringLiteral("N"))) > kIndexedShare * double(st.toInt(QStringLiteral("M")))
               ? JournalIndexes::Kept
               : JournalIndexes::Offered;
}
