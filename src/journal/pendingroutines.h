#pragma once
// Routines the journal's edit command routes to for kinds whose dialogs are
// not built yet: the journal's views of debts. They exist under their final
// names so the routing is complete; each does nothing until its own work
// replaces it here. (Conversions and transfers: exchangecommands.h.)
#include "operationcommands.h"

JournalNext EditDebt(const JournalContext &ctx, const JournalRow &row);
JournalNext EditLiquidateDebtFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditPartialDebtFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditDebtTo(const JournalContext &ctx, const JournalRow &row);
JournalNext EditLiquidateDebtToFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditPartialDebtToFromAccount(const JournalContext &ctx, const JournalRow &row);
