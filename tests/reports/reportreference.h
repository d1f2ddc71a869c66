#pragma once
// The report calculation done one statement per cell: the reference the
// grouped calculation is compared with.
#include "reportcalc.h"

// Ids of the kind's rows the report does not exclude, in ascending ID,
// read through the program's own included-items condition.
QList<qint64> IncludedIds(qint64 reportId, ReportItemKind kind);

ReportTable ReferenceReport(const ReportCalcDefinition &def, const QDate &today);
