#pragma once
// Pieces of the statements that read money out of the operations journal
// for the analysis windows: which day a side of a row counts on, and how a
// column is written so that each kind plans the read well.
#include <QString>

// The day a side's amount moved (SideDateColumn) lives with the journal's
// filter, whose totals date the sides by the same rule.
#include "journalquery.h"

// The rows of which a side moved from :FROMDATE to :TODATE (both included)
// by that rule, written so that the date and type indexes can serve it.
QString MovedInPeriodCondition();

// A numeric column written so that neither kind reads it through an index:
// for a condition that keeps most of the journal, where a row lookup per
// index entry costs more than the pass over the table.
QString NoIndexColumn(const QString &column);
