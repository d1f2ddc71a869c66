#include "pendingroutines.h"

// Nothing to do yet: see the header.
JournalNext EditConvert(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditTransferFrom(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditTransferTo(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext CopyConvert(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext CopyTransferFrom(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext CopyTransferTo(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }

JournalNext EditDebt(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditLiquidateDebtFromAccount(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditPartialDebtFromAccount(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditDebtTo(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditLiquidateDebtToFromAccount(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
JournalNext EditPartialDebtToFromAccount(const JournalContext &, const JournalRow &) { return JournalNext::Nothing(); }
