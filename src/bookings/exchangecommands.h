#pragma once
// The journal's commands for conversions and transfers: new, copy, edit and
// the read-only view of a transfer's incoming leg. Like the income and
// outcome commands (operationcommands.h) each takes what it needs of the
// main window, lets no exception out and returns what the window does next.
//
// Wiring in TMainForm, with ctx built as operationcommands.h describes:
//   ActionConvertExecute   -> Apply(ActionConvertExecute(ctx))
//   ActionTransferExecute  -> Apply(ActionTransferExecute(ctx))
// The copy and edit routines are reached through the routing table of
// operationcommands.h (DefaultOperationRoutines).
//
// Rights each one tests through ctx.commandEnabled:
//   new conversion "ActionConvert"; copy "ActionCopyOperation" and
//   "ActionConvert"; edit "ActionEditOperation" and "ActionConvert";
//   new transfer "ActionTransfer"; copies "ActionCopyOperation" and
//   "ActionTransfer"; edit and view "ActionEditOperation".
#include "operationcommands.h"

JournalNext ActionConvertExecute(const JournalContext &ctx);
JournalNext CopyConvert(const JournalContext &ctx, const JournalRow &row);
JournalNext EditConvert(const JournalContext &ctx, const JournalRow &row);

JournalNext ActionTransferExecute(const JournalContext &ctx);
JournalNext CopyTransferFrom(const JournalContext &ctx, const JournalRow &row);
JournalNext CopyTransferTo(const JournalContext &ctx, const JournalRow &row);
JournalNext EditTransferFrom(const JournalContext &ctx, const JournalRow &row);
JournalNext EditTransferTo(const JournalContext &ctx, const JournalRow &row);
