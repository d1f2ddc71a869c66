#pragma once
// The journal's operation commands, kept out of the main window so they can
// run and be tested without it. Each takes what it needs of the main window
// as arguments and returns what the window must do next; none of them
// touches the window's list, and none lets an exception out.
//
// Wiring in TMainForm (each handler builds a JournalContext first:
//   ctx.parent = this; ctx.accountId = GetAccountID();
//   ctx.commandEnabled = [this](const QString &n) {
//       return CommandAllowed(findChild<QAction *>(n)); };
// and a JournalRow of the current journal row, or an empty one when the list
// is empty: JournalRow{} or ReadJournalRow(currentId)):
//
//   ActionIncomeExecute         -> Apply(ActionIncomeExecute(ctx))
//   ActionOutcomeExecute        -> Apply(ActionOutcomeExecute(ctx))
//   the grid's Insert key       -> the same as ActionIncomeExecute
//   ActionEditOperationExecute  -> Apply(ActionEditOperationExecute(ctx, row, TitleClicked))
//     (also the grid's double click and Enter key; TitleClicked is the
//     window's flag, set by a title click and cleared by a data-cell click)
//   ActionCopyOperationExecute  -> Apply(ActionCopyOperationExecute(ctx, row))
//   ActionDeleteOperationExecute-> Apply(ActionDeleteOperationExecute(ctx, row, list))
//     (also the grid's Delete key), where list describes the journal as it is
//     shown: list.rowCount, list.currentIndex, list.idAt = [model](int i) {
//     return the ID of row i; }
//
// where Apply(next) is: if (next.reload) GetRecords(next.positionId,
// next.accountId) with the journal's current sort; otherwise nothing.
//
// The commands test their own command names through ctx.commandEnabled
// ("ActionIncome", "ActionOutcome", "ActionEditOperation",
// "ActionCopyOperation", "ActionDeleteOperation", and for the routines of
// other kinds "ActionConvert", "ActionTransfer", "ActionEditDebt"), so the
// handlers need not, and keys that call the handlers directly are covered.
#include "operationbookings.h"

#include <QSet>
#include <QString>
#include <functional>

class QWidget;

// What the main window does after a command.
struct JournalNext {
    bool reload = false;
    qint64 positionId = 0; // row to stand on; 0 or less: the last row
    qint64 accountId = -1; // journal's account; -1: all accounts

    static JournalNext Nothing() { return {}; }
    static JournalNext Reload(qint64 id, qint64 account) { return {true, id, account}; }
    bool operator==(const JournalNext &) const = default;
};

// What a command needs of the main window.
struct JournalContext {
    QWidget *parent = nullptr;
    qint64 accountId = -1; // GetAccountID(): -1 when the selector shows none
    // Whether the named command (a QAction objectName) is enabled for the
    // current user. A context without it allows nothing.
    std::function<bool(const QString &commandName)> commandEnabled;

    bool enabled(const QString &name) const { return commandEnabled && commandEnabled(name); }
    bool accountChosen() const { return accountId > 0; }
    // A new or copied operation books on the selector's account: without
    // one, asks for it (in the interface's language) and answers false.
    bool requireAccount() const;
};

// The journal's current row. id 0: the list is empty.
struct JournalRow {
    qint64 id = 0;
    int operType = 0;
    int isCommission = 0;
    int debtState = 0;
    qint64 operId = 0;
    qint64 remainderId = 0; // a debt remainder's move: that remainder
};
// The row of OPERATION with the id; an empty row when there is none.
// Throws DbError when the database fails.
JournalRow ReadJournalRow(qint64 id);

// The journal list as shown, for the row to stand on after a deletion.
struct JournalListView {
    int rowCount = 0;
    int currentIndex = -1;
    std::function<qint64(int index)> idAt;
};

// The row to stand on once the rows in `gone` are deleted: the first row
// after the current one that survives, else the nearest surviving row before
// it; 0 when none survives.
qint64 NeighbourAfterDelete(const JournalListView &list, const QSet<qint64> &gone);

// --- incomes and outcomes -------------------------------------------------
JournalNext ActionIncomeExecute(const JournalContext &ctx);
JournalNext ActionOutcomeExecute(const JournalContext &ctx);
JournalNext CopyIncome(const JournalContext &ctx, const JournalRow &row);
JournalNext CopyOutcome(const JournalContext &ctx, const JournalRow &row);
JournalNext EditIncome(const JournalContext &ctx, const JournalRow &row);
JournalNext EditOutcome(const JournalContext &ctx, const JournalRow &row);
// Read-only views of commission rows (income-type and outcome-type).
JournalNext ViewCommissionTo(const JournalContext &ctx, const JournalRow &row);
JournalNext ViewCommissionFrom(const JournalContext &ctx, const JournalRow &row);

// --- routing by kind ------------------------------------------------------
using RowRoutine = std::function<JournalNext(const JournalContext &, const JournalRow &)>;

// The routines the edit and copy commands route to. The defaults are the
// routines of this module, of exchangecommands.h (conversions and transfers)
// and, for the debt views not built yet, the stand-ins of debteditroutines.h;
// tests put recording stand-ins in their place.
struct OperationRoutines {
    RowRoutine EditIncome, EditOutcome, ViewCommissionTo, ViewCommissionFrom, EditConvert, EditTransferFrom,
        EditTransferTo, EditDebt, EditLiquidateDebtFromAccount, EditPartialDebtFromAccount, EditDebtTo,
        EditLiquidateDebtToFromAccount, EditPartialDebtToFromAccount;
    RowRoutine CopyIncome, CopyOutcome, CopyConvert, CopyTransferFrom, CopyTransferTo;
};
OperationRoutines DefaultOperationRoutines();

// The routine the edit or copy command picks for a row; nullptr for none.
const RowRoutine *EditRoutineFor(const OperationRoutines &r, const JournalRow &row);
const RowRoutine *CopyRoutineFor(const OperationRoutines &r, const JournalRow &row);

JournalNext ActionEditOperationExecute(const JournalContext &ctx, const JournalRow &row, bool &titleClicked,
                                       const OperationRoutines &routines = DefaultOperationRoutines());
JournalNext ActionCopyOperationExecute(const JournalContext &ctx, const JournalRow &row,
                                       const OperationRoutines &routines = DefaultOperationRoutines());

// --- deletion ----------------------------------------------------------------
// The ids of the rows that go with the operation: its commission rows and,
// for a transfer leg, the other leg and that leg's commission rows. The
// operation itself is not in the list.
QList<qint64> RowsBelongingTo(qint64 id);
// Deletes the operation and every row that belongs to it in one transaction;
// returns the ids deleted (the operation included). Throws DbError.
QSet<qint64> DeleteOperation(qint64 id);

// Confirms, deletes and tells where the journal stands afterwards. Commission
// and debt rows are refused without a message; a debt remainder's move with
// one naming its debt (it goes with its remainder), as the edit command
// refuses it too.
JournalNext ActionDeleteOperationExecute(const JournalContext &ctx, const JournalRow &row,
                                         const JournalListView &list);
// The confirmation text for a description.
QString DeleteConfirmText(const QString &description);
