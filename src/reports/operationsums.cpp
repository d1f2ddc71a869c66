#include "operationsums.h"

QString MovedInPeriodCondition(JournalIndexes indexes)
{
    // Only a debt row has a side on another day than OPERDATE, its repayment
    // side, on RETURNDATE when there is one.
    const QString day = JournalColumn(QStringLiteral("OPERATION.OPERDATE"), indexes);
    const QString type = JournalColumn(QStringLiteral("OPERATION.OPERTYPE"), indexes);
    return QStringLiteral("((%1>=:FROMDATE AND %1<=:TODATE) OR "
                          "(%2 IN (6, 7) AND OPERATION.RETURNDATE>=:FROMDATE AND "
                          "OPERATION.RETURNDATE<=:TODATE))")
        .arg(day, type);
}
