#pragma once
// The debt-edit hooks: the routines the journal's edit command routes to
// for debt rows. The bookings library cannot link the debts subsystem, so
// the debts plug their views in here at run time (SetDebtViewRoutines);
// until they do, each does nothing.
// (Conversions and transfers: exchangecommands.h.)
#include "operationcommands.h"

JournalNext EditDebt(const JournalContext &ctx, const JournalRow &row);
JournalNext EditLiquidateDebtFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditPartialDebtFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditDebtTo(const JournalContext &ctx, const JournalRow &row);
JournalNext EditLiquidateDebtToFromAccount(const JournalContext &ctx, const JournalRow &row);
JournalNext EditPartialDebtToFromAccount(const JournalContext &ctx, const JournalRow &row);

struct DebtViewRoutines {
    RowRoutine EditDebt, EditLiquidateDebtFromAccount, EditPartialDebtFromAccount, EditDebtTo,
        EditLiquidateDebtToFromAccount, EditPartialDebtToFromAccount;
};
// Replaces the routines above; an empty member does nothing.
void SetDebtViewRoutines(DebtViewRoutines routines);
