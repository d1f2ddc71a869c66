#include "tablekeys.h"
#include "dmunit.h"
#include "sqlnames.h"
#include "statement.h"

qint64 LastKeyEverGiven(const QString &table)
{
    CheckedTable(table);
    if (conn().isServer()) {
        // GEN_ID with step 0 reads the generator outside any transaction:
        // what every writer has taken so far, committed or not.
        Statement st(conn(), QStringLiteral("SELECT GEN_ID(GEN_%1_ID, 0) AS K FROM RDB$DATABASE").arg(table));
        st.exec();
        return st.next() ? st.toInt("K") : 0;
    }
    // Both lookups are single index reads; MAX(ID) stands in for a table
    // without AUTOINCREMENT, whose mark sqlite_sequence does not keep.
    Statement st(conn(), QStringLiteral("SELECT MAX(K) AS K FROM (SELECT seq AS K FROM sqlite_sequence "
                                        "WHERE name = :T UNION ALL SELECT MAX(ID) AS K FROM ") +
                             table + QStringLiteral(")"));
    st.bindText("T", table);
    st.exec();
    return st.next() ? st.toInt("K") : 0;
}

qint64 ReserveNextKey(const QString &table)
{
    CheckedTable(table);
    if (conn().isServer()) {
        Statement st(conn(), QStringLiteral("SELECT GEN_ID(GEN_%1_ID, 1) AS K FROM RDB$DATABASE").arg(table));
        st.exec();
        if (!st.next())
            throw DbError(QStringLiteral("No key from the generator of %1").arg(table));
        return st.toInt("K");
    }
    return LastKeyEverGiven(table) + 1;
}

QString ProposedOperationNumber()
{
    return QString::number(LastKeyEverGiven(QStringLiteral("OPERATION")) + 1);
}
