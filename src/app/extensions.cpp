/*
 * Calls six extension registrations in a fixed order; main runs it once, before RunProgram.
 */
#include "extensions.h"
#include "debtextension.h"
#include "exchangeextension.h"
#include "reportextension.h"

void RegisterAllExtensions()
{
    RegisterDebtPagesExtension();
    RegisterDebtCommandsExtension();
    RegisterReportListExtension();
    RegisterReportCalcExtension();
    RegisterReportStateExtension();
    RegisterExchangeExtension();
}
