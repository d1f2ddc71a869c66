#pragma once
// Routines the journal's edit and copy commands route to for kinds whose
// dialogs are not built yet: conversions, transfers and the journal's views
// of debts. They exist under their final names so the routing is complete;
// each does nothing until its own work replaces it here.
#include "operationcommands.h"

JournalNext EditConvert(const JournalContext &ctx, const JournalRow &row);
JournalNext EditTransferFrom(const JournalContext &ctx, const JournalRow &row);
JournalNext EditTransferTo(const JournalContext &ctx, const JournalRow &row);
JournalNext CopyConvert(const JournalContext &ctx, const JournalRow &row);
JournalNext CopyTransferFrom(const JournalContext &ctx, const JournalRow &row);
JournalNext CopyTransferTo(const JournalContext &ctx, const JournalRow &row);

JournalNext EditDebt(const JournalContext &ctx, const JournalRow &row);
JournalNext EditLiquidateDebtFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditPartialDebtFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditDebtTo(const JournalContext &ctx, const JournalRow &row);
JournalNext EditLiquidateDebtToFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditPartialDebtToFromAccount(const JournalContext &ctx, const JournalRow &row);
