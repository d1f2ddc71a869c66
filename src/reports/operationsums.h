#pragma once
// Pieces of the statements that read money out of the operations journal
// for the analysis windows: which day a side of a row counts on, and how a
// column is written so that each kind plans the read well.
#include <QString>

// The day a side's amount moved (SideDateColumn) lives with the journal's
// filter, whose totals date the sides by the same rule.
#include "journalquery.h"
// How a column is written so that each kind plans the read well.
#include "journalindexes.h"

// The rows of which a side moved from :FROMDATE to :TODATE (both included)
// by that rule, written so that the date and type indexes can serve it
// where they are offered (IndexesForPeriod).
QString MovedInPeriodCondition(JournalIndexes indexes = JournalIndexes::Offered);
