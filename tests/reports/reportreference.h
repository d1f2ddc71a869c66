#pragma once
// The report calculation done one statement per cell: the reference the
// grouped calculation is compared with.
#include "reportcalc.h"

ReportTable ReferenceReport(const ReportCalcDefinition &def, const QDate &today);
