#pragma once
// Pieces of the statements that read money out of the operations journal
// for the analysis windows: which day a side of a row counts on, and how a
// date or grouping column is written so that each kind plans the read well.
#include <QString>

// The day a side's amount moved. A debt row holds its principal on one side
// and, once repaid, the repayment on the other, both on one row: the
// principal moved on OPERDATE, the repayment on RETURNDATE (a debt owed to
// us is repaid on the arriving side, our debt on the leaving side). A
// repayment side without a RETURNDATE counts on OPERDATE. Every figure of
// money on a day or in a period dates a side by this; lists show the rows
// as they are.
QString SideDateColumn(bool isIncome);
// The rows of which a side moved from :FROMDATE to :TODATE (both included)
// by that rule, written so that the date and type indexes can serve it.
QString MovedInPeriodCondition();

// The date column as a condition "up to a date" names it. On the desktop
// kind a unary plus keeps SQLite off the date index: over most of a large
// journal a row lookup per index entry is several times slower than a scan.
QString UpToDateColumn();
// A column as a grouped read over most of the journal groups by it: on the
// desktop kind with a unary plus, so that SQLite sorts the rows of one scan
// instead of walking an index on the column with a row lookup per entry.
QString GroupColumn(const QString &column);
