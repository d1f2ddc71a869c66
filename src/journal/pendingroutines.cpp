/*
 * Gives the six debt edit routines their bodies: each ignores the context and row it is passed and
 * returns JournalNext::Nothing(), so a call routed to any of them ends there at once.
 */
#include "pendingroutines.h"

// Nothing to do yet: see the header.
JournalNext EditDebt(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditLiquidateDebtFromAccount(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditPartialDebtFromAccount(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditDebtTo(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditLiquidateDebtToFromAccount(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditPartialDebtToFromAccount(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
