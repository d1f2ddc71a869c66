#include "operationsums.h"
#include "programstate.h"

QString SideDateColumn(bool isIncome)
{
    return QStringLiteral("(CASE WHEN OPERATION.OPERTYPE=%1 THEN COALESCE(OPERATION.RETURNDATE, OPERATION.OPERDATE) "
                          "ELSE OPERATION.OPERDATE END)")
        .arg(isIncome ? 6 : 7);
}

QString UpToDateColumn()
{
    return state().isServer() ? QStringLiteral("OPERATION.OPERDATE") : QStringLiteral("+OPERATION.OPERDATE");
}

QString GroupColumn(const QString &column)
{
    return state().isServer() ? column : u'+' + column;
}
