#include "journalindexes.h"
#include "connection.h"
#include "dmunit.h"
#include "statement.h"

#include <algorithm>

namespace {

// Past this share of the journal a row lookup per index entry loses to the
// pass over the table (measured on journals of 10^5 and 10^6 rows, whose
// pages hold some thirty rows each: a twentieth of the rows touches most
// pages anyway).
constexpr int kIndexedPart = 20;
constexpr double kIndexedShare = 1.0 / kIndexedPart;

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
                             conn().dialect().oneRowFrom());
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
    if (conn().dialect().choosesScanItself())
        return JournalIndexes::Offered;
    // The highest key stands for the size of the journal (one step down its
    // index).
    qint64 highest = 0;
    {
        Statement st(conn(), QStringLiteral("SELECT MAX(ID) AS M FROM OPERATION"));
        st.exec();
        if (!st.next() || st.isNull(QStringLiteral("M")))
            return JournalIndexes::Offered;
        highest = st.toInt(QStringLiteral("M"));
    }
    // Past the threshold the answer is known, so the count stops one entry
    // beyond it: an account of half a large journal costs what a small one
    // does. Only the account's index entries are read.
    const qint64 threshold = highest / kIndexedPart;
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM (SELECT 1 AS X FROM OPERATION "
                                        "WHERE ACCOUNTID=:ACCOUNTID%1) AS E")
                             .arg(conn().dialect().boundRowLimit(QStringLiteral("ENOUGH"))));
    st.bindInt(QStringLiteral("ACCOUNTID"), accountId);
    st.bindInt(QStringLiteral("ENOUGH"), threshold + 1);
    st.exec();
    return st.next() && st.toInt(QStringLiteral("N")) > threshold ? JournalIndexes::Kept : JournalIndexes::Offered;
}

JournalIndexes IndexesForWholeJournal(Connection &c)
{
    if (c.dialect().choosesScanItself())
        return JournalIndexes::Offered;
    // The table's pages stand for the highest key at some twenty-five rows a
    // page of the generator's journals (twenty-seven measured at 10^4 rows),
    // against the cache's pages.
    Statement st(c, QStringLiteral("SELECT (SELECT MAX(ID) FROM OPERATION) AS M, %1 AS C")
                        .arg(c.dialect().cachePagesExpression()) +
                        c.dialect().oneRowFrom());
    st.exec();
    if (!st.next() || st.isNull(QStringLiteral("M")))
        return JournalIndexes::Offered;
    constexpr qint64 kRowsPerPage = 25;
    const qint64 pages = st.toInt(QStringLiteral("C"));
    return st.toInt(QStringLiteral("M")) <= pages * kRowsPerPage ? JournalIndexes::Offered : JournalIndexes::Kept;
}
