/*
 * Keeps one process-wide set of six debt-edit routines, empty until SetDebtViewRoutines fills it,
 * and forwards each Edit… call through Run to its member.
 */
#include "debteditroutines.h"

namespace {
// A function-local static is built on first use, so a call made before any registration sees empty
// routines.
DebtViewRoutines &table()
{
    static DebtViewRoutines t;
    return t;
}

JournalNext Run(const RowRoutine &r, const JournalContext &ctx, const JournalRow &row)
{
    // An empty routine is not called; it yields JournalNext::Nothing().
    return r ? r(ctx, row) : JournalNext::Nothing();
}
} // namespace

void SetDebtViewRoutines(DebtViewRoutines routines)
{
    // All six are replaced together, so a member left empty in the new set turns that edit off.
    table() = std::move(routines);
}

JournalNext EditDebt(const JournalContext &c, const JournalRow &r) { return Run(table().EditDebt, c, r); }
JournalNext EditLiquidateDebtFromAccount(const JournalContext &c, const JournalRow &r)
{
    return Run(table().EditLiquidateDebtFromAccount, c, r);
}
JournalNext EditPartialDebtFromAccount(const JournalContext &c, const JournalRow &r)
{
    return Run(table().EditPartialDebtFromAccount, c, r);
}
JournalNext EditDebtTo(const JournalContext &c, const JournalRow &r) { return Run(table().EditDebtTo, c, r); }
JournalNext EditLiquidateDebtToFromAccount(const JournalContext &c, const JournalRow &r)
{
    return Run(table().EditLiquidateDebtToFromAccount, c, r);
}
JournalNext EditPartialDebtToFromAccount(const JournalContext &c, const JournalRow &r)
{
    return Run(table().EditPartialDebtToFromAccount, c, r);
}
