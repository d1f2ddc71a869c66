#include "operationsums.h"
#include "dmunit.h"

QString MovedInPeriodCondition()
{
    // Only a debt row has a side on another day than OPERDATE, its repayment
    // side, on RETURNDATE when there is one.
    return QStringLiteral("((OPERATION.OPERDATE>=:FROMDATE AND OPERATION.OPERDATE<=:TODATE) OR "
                          "(OPERATION.OPERTYPE IN (6, 7) AND OPERATION.RETURNDATE>=:FROMDATE AND "
                          "OPERATION.RETURNDATE<=:TODATE))");
}

QString NoIndexColumn(const QString &column)
{
    return conn().dialect().noIndexColumn(column);
}
