/*
 * Carries out the journal's commands on operations and returns a JournalNext that tells the window
 * whether to reload and where to stand. Income and outcome commands fill a TOperationForm, run it
 * through ui(), and write with InsertIncomeOutcome or UpdateIncomeOutcome. Edit and copy of every
 * kind are routed by EditRoutineFor and CopyRoutineFor to an OperationRoutines table and run
 * through Call, so no exception escapes. Deletion reads the row's description for the
 * confirmation, removes the operation with every row belonging to it in one transaction, and picks
 * a surviving neighbour to stand on. A row id of 0 or less is treated as an empty list, and
 * nothing is done.
 */
#include "operationcommands.h"
#include "databasefile.h"

#include "common.h"
#include "tablekeys.h"
#include "errormessage.h"
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "exchangecommands.h"
#include "frmoperation.h"
#include "numbers.h"
#include "debteditroutines.h"
#include "programstate.h"
#include "statement.h"
#include "storedread.h"
#include "storedtable.h"
#include "textutil.h"
#include "transaction.h"
#include "transferbookings.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Any type but OperIncome is captioned as an outlay.
QString KindCaption(int operType)
{
    if (operType == OperIncome)
        return UiText(QStringLiteral("Приход"), QStringLiteral("Income"));
    return UiText(QStringLiteral("Расход"), QStringLiteral("Outlay"));
}

// The commission direction box reads as the way against the row's own.
QString IsSignCaption(int operType)
{
    if (operType == OperIncome)
        return UiText(QStringLiteral("расходовать со счета"), QStringLiteral("from account"));
    return UiText(QStringLiteral("приходовать на счет"), QStringLiteral("to account"));
}

// The command name whose right a new or copied row of this kind needs.
QString KindCommand(int operType)
{
    return operType == OperIncome ? QStringLiteral("ActionIncome") : QStringLiteral("ActionOutcome");
}

QString UnitLabelFor(qint64 currencyId)
{
    // Currencies 1 and 2 both show the unit of currency 2, and any other id shows its own unit: id
    // 1 gives currency 2's unit, and id 5 gives currency 5's.
    return GetCurrencyUnit(currencyId == 1 || currencyId == 2 ? 2 : currencyId);
}

// Puts a stored row's values into the dialog in the order its change steps
// need: lists, date, sum, rate, plan, unit label, then the percent and only
// after it the commission sum, so the stored sum is what shows.
void Prefill(TOperationForm &dlg, const OperationValues &v)
{
    TOperationForm::ChooseItem(dlg.cmbArticles, v.articleId);
    TOperationForm::ChooseItem(dlg.cmbProjects, v.projectId);
    TOperationForm::ChooseItem(dlg.cmbContragents, v.contragentId);
    TOperationForm::ChooseItem(dlg.cmbCurrency, v.currencyId);
    dlg.edtDescription->setText(v.description);
    dlg.setDateText(DateText(v.date));
    dlg.edtSum->setText(FormatFixed(v.sum, 2));
    dlg.edtRate->setText(FormatFixed(v.rate, 4));
    dlg.CheckBoxPlan->setChecked(v.plan);
    dlg.lblCurrency->setText(UnitLabelFor(v.currencyId));
    dlg.edtCommission->setText(FormatFixed(v.commission, 2));
    dlg.edtCommissionSum->setText(FormatFixed(v.commissionSum, 2));
    dlg.IsSign->setChecked(v.isSign);
    // The commission's currency caption is the OCURRENCY description for the row's currency id.
    dlg.lblCurrencyCommissionSum->setText(GetDescriptionByID(QStringLiteral("OCURRENCY"), v.currencyId));
}

JournalNext NewOperation(const JournalContext &ctx, int operType)
{
    // The kind's right is checked before the account, so a user without it is never asked to pick
    // an account.
    if (!ctx.enabled(KindCommand(operType)))
        return JournalNext::Nothing();
    if (!ctx.requireAccount())
        return JournalNext::Nothing();
    try {
        TOperationForm dlg(ctx.parent);
        dlg.setDateText(DateText(QDate::currentDate()));
        dlg.setWindowTitle(KindCaption(operType));
        // New and copied rows get a proposed number; only edit keeps the stored one.
        dlg.edtOperNumber->setText(ProposedOperationNumber());
        dlg.IsSign->setText(IsSignCaption(operType));
        dlg.CheckBoxPlan->setChecked(false);
        dlg.IsSign->setChecked(false);
        // The caption starts at currency id 1, the same default that OperationValues gives
        // currencyId.
        dlg.lblCurrencyCommissionSum->setText(GetDescriptionByID(QStringLiteral("OCURRENCY"), 1));
        // A cancelled dialog writes nothing and asks for no reload.
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        // Booked on the selector's account, which requireAccount has made sure is positive.
        const qint64 id = InsertIncomeOutcome(operType, ctx.accountId, dlg.values());
        // Reload standing on the new row.
        return JournalNext::Reload(id, ctx.accountId);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
}

JournalNext CopyOperation(const JournalContext &ctx, const JournalRow &row, int operType)
{
    // A copy creates a row of the kind, so it needs that kind's right too.
    if (!ctx.enabled(QStringLiteral("ActionCopyOperation")) || !ctx.enabled(KindCommand(operType)))
        return JournalNext::Nothing();
    if (row.id <= 0 || !ctx.requireAccount())
        return JournalNext::Nothing();
    try {
        // Read before the dialog is built: a missing row throws, the error is shown, and no dialog
        // opens.
        const StoredOperation stored = ReadStoredOperation(row.id);
        TOperationForm dlg(ctx.parent);
        dlg.setWindowTitle(KindCaption(operType));
        // The stored values are taken over, but the number is replaced just after, and the account
        // is the view's rather than the source row's.
        Prefill(dlg, stored.values);
        dlg.edtOperNumber->setText(ProposedOperationNumber());
        dlg.IsSign->setText(IsSignCaption(operType));
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        const qint64 id = InsertIncomeOutcome(operType, ctx.accountId, dlg.values());
        return JournalNext::Reload(id, ctx.accountId);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
}

JournalNext EditOperation(const JournalContext &ctx, const JournalRow &row, int operType)
{
    // Edit needs no chosen account, because the row keeps its stored account.
    if (!ctx.enabled(QStringLiteral("ActionEditOperation")) || row.id <= 0)
        return JournalNext::Nothing();
    // Kept outside the first try so that a failed write is reported differently from a failed read
    // or dialog.
    OperationValues values;
    try {
        const StoredOperation stored = ReadStoredOperation(row.id);
        TOperationForm dlg(ctx.parent);
        Prefill(dlg, stored.values);
        // Edit shows the stored number, unlike new and copy.
        dlg.edtOperNumber->setText(stored.values.number);
        dlg.setWindowTitle(KindCaption(operType));
        dlg.IsSign->setText(IsSignCaption(operType));
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        values = dlg.values();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
    try {
        UpdateIncomeOutcome(operType, row.id, values);
        // The account of the view, not of the row: the all-accounts view
        // stays the all-accounts view.
        return JournalNext::Reload(row.id, ctx.accountId);
    } catch (const std::exception &e) {
        // A write failure goes to a message box of the ui seam, with the text FailureTextOr gives
        // for the exception and the fixed fallback.
        ui().message(ctx.parent, FailureTextOr(e, QStringLiteral("ERROR !!!")));
        return JournalNext::Nothing();
    }
}

JournalNext ViewCommission(const JournalContext &ctx, const JournalRow &row)
{
    // Viewing a commission row needs the edit right, since the edit command is what routes here.
    if (!ctx.enabled(QStringLiteral("ActionEditOperation")) || row.id <= 0)
        return JournalNext::Nothing();
    try {
        const StoredOperation stored = ReadStoredOperation(row.id);
        OperationValues v = stored.values;
        TOperationForm dlg(ctx.parent);
        TOperationForm::ChooseItem(dlg.cmbArticles, v.articleId);
        TOperationForm::ChooseItem(dlg.cmbProjects, v.projectId);
        TOperationForm::ChooseItem(dlg.cmbContragents, v.contragentId);
        TOperationForm::ChooseItem(dlg.cmbCurrency, v.currencyId);
        dlg.CheckBoxPlan->setChecked(v.plan);
        dlg.IsSign->setChecked(v.isSign);
        dlg.edtOperNumber->setText(v.number);
        dlg.edtDescription->setText(v.description);
        dlg.setDateText(DateText(v.date));
        dlg.edtSum->setText(FormatFixed(v.sum, 2));
        dlg.edtRate->setText(FormatFixed(v.rate, 4));
        // The commission sum is left to the dialog's own steps.
        dlg.edtCommission->setText(FormatFixed(v.commission, 2));
        dlg.lblCurrency->setText(UnitLabelFor(v.currencyId));
        dlg.lblCurrencyCommissionSum->setText(GetDescriptionByID(QStringLiteral("OCURRENCY"), v.currencyId));
        // The dialog is made read-only only after every field is filled.
        dlg.MakeCommissionView();
        // The result is ignored: a view writes nothing and asks for no reload, whether it is
        // accepted or cancelled.
        ui().execDialog(&dlg);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
    return JournalNext::Nothing();
}

// A transfer leg that is a debt remainder's move changes only with its
// debt: the refusal is told and the command ends. True when it was refused.
bool RefusedAsRemainderMove(const JournalContext &ctx, const JournalRow &row)
{
    // Only a row that carries a remainder id is checked; every other row passes without a database
    // read.
    if (row.remainderId <= 0)
        return false;
    try {
        const auto refusal = RemainderTransferRefusal(row.id);
        // No refusal text means the move may be changed, and the command goes on.
        if (!refusal)
            return false;
        ui().message(ctx.parent, *refusal);
    } catch (const std::exception &e) {
        // A failed check also counts as a refusal: the error is shown and the command stops.
        ShowErrorMessage(e);
    }
    return true;
}

JournalNext Call(const RowRoutine *routine, const JournalContext &ctx, const JournalRow &row)
{
    // An empty table slot counts as no routine, the same as a null pointer from the routing
    // functions.
    if (!routine || !*routine)
        return JournalNext::Nothing();
    try {
        // Any exception a routine lets out is shown here, so none reaches the window.
        return (*routine)(ctx, row);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
}

} // namespace

bool JournalContext::requireAccount() const
{
    if (accountChosen())
        return true;
    ui().message(parent,
                 UiText(QStringLiteral("Следует выбрать счет !!!"), QStringLiteral("Please select account !!!")));
    return false;
}

JournalRow ReadJournalRow(qint64 id)
{
    JournalRow r;
    // Ids of 0 or less are not looked up; the default row with id 0 stands for an empty list.
    if (id <= 0)
        return r;
    Statement st(conn(), QStringLiteral("SELECT ID, OPERTYPE, ISCOMMISSION, DEBTSTATE, OPERID, REMAINDERID FROM "
                                        "OPERATION WHERE OPERATION.ID = :ID"));
    st.bindInt("ID", id);
    st.exec();
    // A missing row also gives the empty row, not an error.
    if (!st.next())
        return r;
    r.id = st.toInt("ID");
    r.operType = int(st.toInt("OPERTYPE"));
    r.isCommission = int(st.toInt("ISCOMMISSION"));
    r.debtState = int(st.toInt("DEBTSTATE"));
    r.operId = st.toInt("OPERID");
    r.remainderId = st.toInt("REMAINDERID");
    return r;
}

qint64 NeighbourAfterDelete(const JournalListView &list, const QSet<qint64> &gone)
{
    // With no id reader, or no rows, there is nothing to stand on.
    if (!list.idAt || list.rowCount <= 0)
        return 0;
    // Looks forward first. For example, with rows [10,11,12,13], current index 1 and gone {11,12}:
    // index 2 holds 12, which is gone, so index 3 gives 13.
    for (int i = list.currentIndex + 1; i < list.rowCount; ++i) {
        const qint64 id = list.idAt(i);
        if (!gone.contains(id))
            return id;
    }
    // Then looks backward from just before the current row; min keeps a current index past the end
    // inside the list. With rows [10,11,12], current index 2 and gone {12}, the forward pass finds
    // nothing and index 1 gives 11. A current index of -1 scans forward from 0 and skips this
    // loop.
    for (int i = std::min(list.currentIndex, list.rowCount) - 1; i >= 0; --i) {
        const qint64 id = list.idAt(i);
        if (!gone.contains(id))
            return id;
    }
    // When every row is gone the result is 0, which JournalNext reads as the last row.
    return 0;
}

JournalNext ActionIncomeExecute(const JournalContext &ctx)
{
    return NewOperation(ctx, OperIncome);
}

JournalNext ActionOutcomeExecute(const JournalContext &ctx)
{
    return NewOperation(ctx, OperOutcome);
}

JournalNext CopyIncome(const JournalContext &ctx, const JournalRow &row)
{
    return CopyOperation(ctx, row, OperIncome);
}

JournalNext CopyOutcome(const JournalContext &ctx, const JournalRow &row)
{
    return CopyOperation(ctx, row, OperOutcome);
}

JournalNext EditIncome(const JournalContext &ctx, const JournalRow &row)
{
    return EditOperation(ctx, row, OperIncome);
}

JournalNext EditOutcome(const JournalContext &ctx, const JournalRow &row)
{
    return EditOperation(ctx, row, OperOutcome);
}

JournalNext ViewCommissionTo(const JournalContext &ctx, const JournalRow &row)
{
    return ViewCommission(ctx, row);
}

JournalNext ViewCommissionFrom(const JournalContext &ctx, const JournalRow &row)
{
    return ViewCommission(ctx, row);
}

// Conversions and transfers route to the routines of exchangecommands.h, and debts to those of
// debteditroutines.h.
OperationRoutines DefaultOperationRoutines()
{
    OperationRoutines r;
    r.EditIncome = &EditIncome;
    r.EditOutcome = &EditOutcome;
    r.ViewCommissionTo = &ViewCommissionTo;
    r.ViewCommissionFrom = &ViewCommissionFrom;
    r.EditConvert = &EditConvert;
    r.EditTransferFrom = &EditTransferFrom;
    r.EditTransferTo = &EditTransferTo;
    r.EditDebt = &EditDebt;
    r.EditLiquidateDebtFromAccount = &EditLiquidateDebtFromAccount;
    r.EditPartialDebtFromAccount = &EditPartialDebtFromAccount;
    r.EditDebtTo = &EditDebtTo;
    r.EditLiquidateDebtToFromAccount = &EditLiquidateDebtToFromAccount;
    r.EditPartialDebtToFromAccount = &EditPartialDebtToFromAccount;
    r.CopyIncome = &CopyIncome;
    r.CopyOutcome = &CopyOutcome;
    r.CopyConvert = &CopyConvert;
    r.CopyTransferFrom = &CopyTransferFrom;
    r.CopyTransferTo = &CopyTransferTo;
    return r;
}

const RowRoutine *EditRoutineFor(const OperationRoutines &r, const JournalRow &row)
{
    // Only an isCommission of exactly 1 marks a commission row.
    const bool commission = row.isCommission == 1;
    switch (row.operType) {
    case OperIncome:
        return commission ? &r.ViewCommissionTo : &r.EditIncome;
    case OperOutcome:
        return commission ? &r.ViewCommissionFrom : &r.EditOutcome;
    case OperConvert:
        return &r.EditConvert;
    case OperTransferFrom:
        return &r.EditTransferFrom;
    case OperTransferTo:
        return &r.EditTransferTo;
    // Debts are chosen by debtState: states 1, 2 and 3 each have a routine, and any other state
    // gets nullptr, so the edit does nothing.
    case OperDebtGiven:
        switch (row.debtState) {
        case 1: return &r.EditDebt;
        case 2: return &r.EditLiquidateDebtFromAccount;
        case 3: return &r.EditPartialDebtFromAccount;
        default: return nullptr;
        }
    case OperDebtTaken:
        switch (row.debtState) {
        case 1: return &r.EditDebtTo;
        case 2: return &r.EditLiquidateDebtToFromAccount;
        case 3: return &r.EditPartialDebtToFromAccount;
        default: return nullptr;
        }
    default:
        return nullptr;
    }
}

const RowRoutine *CopyRoutineFor(const OperationRoutines &r, const JournalRow &row)
{
    // Commission rows have no copy routine; a copy of their operation writes its own commission
    // row.
    if (row.isCommission == 1)
        return nullptr;
    switch (row.operType) {
    case OperIncome: return &r.CopyIncome;
    case OperOutcome: return &r.CopyOutcome;
    case OperConvert: return &r.CopyConvert;
    case OperTransferFrom: return &r.CopyTransferFrom;
    case OperTransferTo: return &r.CopyTransferTo;
    default: return nullptr;
    }
}

JournalNext ActionEditOperationExecute(const JournalContext &ctx, const JournalRow &row, bool &titleClicked,
                                       const OperationRoutines &routines)
{
    if (!ctx.enabled(QStringLiteral("ActionEditOperation")) || row.id <= 0)
        return JournalNext::Nothing();
    // The double click that a title click can produce must not open a row.
    if (titleClicked) {
        // Cleared here so that the next double click on a data row opens it.
        titleClicked = false;
        return JournalNext::Nothing();
    }
    // Checked before routing, so a transfer leg that moves a debt remainder never reaches its edit
    // routine.
    if (RefusedAsRemainderMove(ctx, row))
        return JournalNext::Nothing();
    return Call(EditRoutineFor(routines, row), ctx, row);
}

JournalNext ActionCopyOperationExecute(const JournalContext &ctx, const JournalRow &row,
                                       const OperationRoutines &routines)
{
    if (!ctx.enabled(QStringLiteral("ActionCopyOperation")) || row.id <= 0)
        return JournalNext::Nothing();
    return Call(CopyRoutineFor(routines, row), ctx, row);
}

QList<qint64> RowsBelongingTo(qint64 id)
{
    QList<qint64> ids;
    // Only the type and the link to the other leg are needed to find the related rows.
    StoredSelect head(OperationTable(), {QStringLiteral("OPERTYPE"), QStringLiteral("OPERID")},
                      {{QStringLiteral("ID"), id}});
    if (!head.next())
        return ids;
    const int type = int(head.toInt("OPERTYPE"));
    const qint64 operId = head.toInt("OPERID");
    // Finished before collect opens its own selects.
    head.finish();
    auto collect = [&ids](const StoredKeys &keys) {
        StoredSelect st(OperationTable(), {QStringLiteral("ID")}, keys);
        while (st.next())
            ids << st.toInt("ID");
    };
    // For example, a leg 7 whose OPERID is 8 collects the commission rows pointing to 8, then
    // every row pointing to 7.
    if (type == OperTransferFrom || type == OperTransferTo) {
        // The other leg's commission rows.
        if (operId > 0)
            collect({{QStringLiteral("OPERID"), operId}, {QStringLiteral("ISCOMMISSION"), 1}});
        // The other leg and this leg's own commission rows.
        collect({{QStringLiteral("OPERID"), id}});
    } else if (type == OperIncome || type == OperOutcome || type == OperConvert) {
        // Other types, debts among them, list no rows here.
        collect({{QStringLiteral("OPERID"), id}});
    }
    // The operation itself is taken out, since DeleteOperation deletes it on its own.
    ids.removeAll(id);
    return ids;
}

QSet<qint64> DeleteOperation(qint64 id)
{
    Transaction tr(conn());
    // The refusal is checked after the transaction opens and is thrown as DbError before anything
    // is deleted.
    if (const auto refusal = RemainderTransferRefusal(id))
        throw DbError(*refusal);
    QSet<qint64> gone;
    const QList<qint64> rows = RowsBelongingTo(id);
    // The rows belonging to the operation go first and the operation after them; gone collects
    // every id for NeighbourAfterDelete.
    for (qint64 r : rows) {
        DeleteStoredRows(OperationTable(), {{QStringLiteral("ID"), r}});
        gone.insert(r);
    }
    DeleteStoredRows(OperationTable(), {{QStringLiteral("ID"), id}});
    gone.insert(id);
    // Committed only after every delete has succeeded.
    tr.commit();
    return gone;
}

QString DeleteConfirmText(const QString &description)
{
    // The confirmation is the text held in program state, then the quoted description, then a
    // closing quote and a question mark.
    return state().msgDeleteConfirm + QuotedText(description) + QStringLiteral("\"?");
}

JournalNext ActionDeleteOperationExecute(const JournalContext &ctx, const JournalRow &row,
                                         const JournalListView &list)
{
    if (!ctx.enabled(QStringLiteral("ActionDeleteOperation")) || row.id <= 0)
        return JournalNext::Nothing();
    // A commission row goes with its operation; debts go from their pages.
    if (row.isCommission == 1 || row.operType == OperDebtGiven || row.operType == OperDebtTaken)
        return JournalNext::Nothing();
    if (RefusedAsRemainderMove(ctx, row))
        return JournalNext::Nothing();
    QString description;
    try {
        // A row missing here leaves the description empty, and the confirmation is still asked.
        StoredSelect st(OperationTable(), {QStringLiteral("DESCRIPTION")}, {{QStringLiteral("ID"), row.id}});
        if (st.next()) {
            description = DecodeStoredText(st.toText("DESCRIPTION"));
            // Only leading spaces are stripped here.
            qsizetype i = 0;
            while (i < description.size() && description[i] == u' ')
                ++i;
            description = description.mid(i);
        }
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
    // Cancelling leaves the journal as it is, with no reload.
    if (!ui().confirm(ctx.parent, DeleteConfirmText(description)))
        return JournalNext::Nothing();
    try {
        const QSet<qint64> gone = DeleteOperation(row.id);
        // Stands on the nearest surviving listed row, or on 0, which means the last row.
        return JournalNext::Reload(NeighbourAfterDelete(list, gone), ctx.accountId);
    } catch (const std::exception &e) {
        ui().message(ctx.parent, FailureTextOr(e, QStringLiteral("ERROR !!!")));
        // After a failure the journal reloads, standing on the row that was to be deleted.
        return JournalNext::Reload(row.id, ctx.accountId);
    }
}
