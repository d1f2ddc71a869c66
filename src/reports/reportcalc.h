#pragma once
// The report calculation: a saved report definition turned into a grouped
// table of projects, income and outlay, articles and operations, one column
// per currency and, on request, a total converted into the report currency.
// Everything here is plain code on the shared connection: the result window
// only shows the ReportTable that CalculateReport returns.
#include "reportfigures.h"
#include "reportfilters.h"
#include "reporttable.h"

// Calculates the definition as of `today`. Errors are thrown.
ReportTable CalculateReport(const ReportCalcDefinition &def, const QDate &today);
