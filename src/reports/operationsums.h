#pragma once
// Pieces of the statements that read money out of the operations journal
// for the analysis windows: which day a side of a row counts on, and how a
// date or grouping column is written so that each kind plans the read well.
#include <QString>

// The day a side's amount moved (SideDateColumn) lives with the journal's
// filter, whose totals date the sides by the same rule.
#include "journalquery.h"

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
