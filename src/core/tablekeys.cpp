#include "tablekeys.h"
#include "dmunit.h"
#include "sqlnames.h"
#include "statement.h"

namespace {

qint64 ReadKey(const QString &table, const QString &sql)
{
    Statement st(conn(), sql);
    st.bindText("T", table);
    st.exec();
    if (!st.next())
        throw DbError(QStringLiteral("No key from the generator of %1").arg(table));
    return st.toInt("K");
}

} // namespace

qint64 LastKeyEverGiven(const QString &table)
{
    return ReadKey(table, conn().dialect().lastKeySql(CheckedTable(table)));
}

qint64 ReserveNextKey(const QString &table)
{
    return ReadKey(table, conn().dialect().nextKeySql(CheckedTable(table)));
}

QString ProposedOperationNumber()
{
    return QString::number(LastKeyEverGiven(QStringLiteral("OPERATION")) + 1);
}
