/*
 * Runs the debt pages' commands (new, edit, delete, full and partial repayment) and the read-only
 * views of stored debts, and routes the journal's debt rows to those views. Each command first
 * tests its rights through Allowed, then reads the current row afresh by id and checks its kind
 * and state before showing a dialog through ui(). After OK it books through InsertDebt,
 * UpdateDebt, LiquidateDebt, PartialRepayDebt or DeleteDebt. It returns a DebtNext that tells the
 * window whether to reload and on which id. Exceptions are caught in RunAllowed, ShownRowOfKind,
 * ShowDebtView and BookAndReload, so none leaves a command.
 */
#include "debtcommands.h"
#include "databasefile.h"

#include "errormessage.h"
#include "dateedit.h"
#include "frmdebt.h"
#include "frmliquidatedebt.h"
#include "frmpartialdebt.h"
#include "numbers.h"
#include "operationcommands.h"
#include "debteditroutines.h"
#include "programstate.h"
#include "textutil.h"
#include "uiseam.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Fallback text handed to FailureTextOr when a booking or a deletion throws.
const QString kErrorText = QStringLiteral("ERROR !!!");

// Own command and the matching command of the page of debts owed to us.
bool Allowed(const DebtContext &ctx, int kind, const QString &base, const QString &tested)
{
    // For DebtOurs with base "ActionLiquidateDebt" and tested "ActionEditDebt", this needs both
    // "ActionLiquidateDebtTo" and "ActionEditDebt". When base and tested match for the other kind,
    // the same name is tested twice. With no commandEnabled set, ctx.enabled is false and nothing
    // runs.
    return ctx.enabled(DebtCommandName(kind, base)) && ctx.enabled(tested);
}

std::optional<DebtRow> RowOfKind(qint64 id, int kind)
{
    // A non-positive id is never read. A row of the other kind is treated as absent, so one page's
    // command never touches the other page's debt. Read errors propagate to the caller.
    if (id <= 0)
        return std::nullopt;
    auto row = ReadDebtRow(id);
    if (!row || row->operType != kind)
        return std::nullopt;
    return row;
}

int StateOf(const DebtRow &row)
{
    return row.debtState; // an empty state reads as 0
}

// The account caption is replaced only for DebtOurs and only when asked. ViewOpenDebt passes
// false, so its view keeps the label the form made.
void SetDebtCaption(TDebtForm &dlg, int kind, bool accountCaption)
{
    dlg.setWindowTitle(UiText(QStringLiteral("Долг"), QStringLiteral("Debt")));
    if (accountCaption && kind == DebtOurs)
        dlg.lblAccount->setText(QStringLiteral("Принять на счет:"));
}

QString TodayText(int plusDays = 0)
{
    // TodayText(7) gives the default due date, one week after today.
    return DateText(QDate::currentDate().addDays(plusDays));
}

// The debt of this kind, or none; a read error is shown and reads as none.
std::optional<DebtRow> ShownRowOfKind(qint64 id, int kind)
{
    try {
        return RowOfKind(id, kind);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return std::nullopt;
    }
}

// A command allowed by its own right and the tested one, with any error
// shown at this boundary.
template <class Step>
DebtNext RunAllowed(const DebtContext &ctx, int kind, const QString &base, const QString &tested, Step step)
{
    // Rights are tested before anything is read. Any throw inside the step, including from the row
    // read or the dialog, is shown and yields Nothing, so the window does not reload after a
    // failure.
    if (!Allowed(ctx, kind, base, tested))
        return DebtNext::Nothing();
    try {
        return step();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return DebtNext::Nothing();
    }
}

// A booking that fails reports only kErrorText; done, the debt reloads.
template <class Booking>
DebtNext BookAndReload(const DebtContext &ctx, Booking booking)
{
    // A booking returns the id to reload on. Its failure is reported here with a message and no
    // reload, before RunAllowed's outer catch can see it.
    qint64 reloadId = 0;
    try {
        reloadId = booking();
    } catch (const std::exception &e) {
        ui().message(ctx.parent, FailureTextOr(e, kErrorText));
        return DebtNext::Nothing();
    }
    return DebtNext::Reload(reloadId);
}

// A stored debt shown read-only in its dialog, when the command is allowed.
template <class Dialog, class Prepare>
void ShowDebtView(const DebtContext &ctx, const QString &command, qint64 id, Prepare prepare)
{
    // Unlike the commands, no kind or state check is made: any stored row with a positive id is
    // shown. prepare runs before exec, so the dialog opens already filled and locked.
    if (!ctx.enabled(command))
        return;
    try {
        const auto row = id > 0 ? ReadDebtRow(id) : std::nullopt;
        if (!row)
            return;
        Dialog dlg(ctx.parent);
        prepare(dlg, *row);
        ui().execDialog(&dlg);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void Disable(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        w->setEnabled(false);
}

} // namespace

QString DebtCommandName(int kind, const QString &base)
{
    return kind == DebtOurs ? base + QStringLiteral("To") : base;
}

DebtNext NewDebtCommand(const DebtContext &ctx, int kind)
{
    // The new debt's id from InsertDebt is the row the list reloads on. An InsertDebt failure
    // reaches RunAllowed and is shown there, not through kErrorText.
    return RunAllowed(ctx, kind, QStringLiteral("ActionNewDebt"), QStringLiteral("ActionNewDebt"), [&] {
        TDebtForm dlg(ctx.parent);
        dlg.edtDate->setText(TodayText());
        dlg.edtDateTo->setText(TodayText(7));
        SetDebtCaption(dlg, kind, true);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return DebtNext::Nothing();
        return DebtNext::Reload(InsertDebt(kind, dlg.values()));
    });
}

DebtNext EditDebtCommand(const DebtContext &ctx, int kind, qint64 currentId, bool &titleClicked)
{
    // The flag is shared with the window; clearing it lets the next edit call run normally.
    if (titleClicked) {
        titleClicked = false;
        return DebtNext::Nothing();
    }
    const auto row = ShownRowOfKind(currentId, kind);
    if (!row)
        return DebtNext::Nothing();
    // The dispatch itself tests no rights; EditOpenDebt and both views test their own. A state
    // outside the three known ones does nothing.
    switch (StateOf(*row)) {
    case DebtOpen:
        return EditOpenDebt(ctx, kind, currentId);
    case DebtRepaid:
        ViewRepaidDebt(ctx, currentId);
        return DebtNext::Nothing();
    case DebtPartlyRepaid:
        ViewPartlyRepaidDebt(ctx, currentId);
        return DebtNext::Nothing();
    default:
        return DebtNext::Nothing();
    }
}

DebtNext EditOpenDebt(const DebtContext &ctx, int kind, qint64 currentId)
{
    return RunAllowed(ctx, kind, QStringLiteral("ActionEditDebt"), QStringLiteral("ActionEditDebt"), [&] {
        // Re-read and re-checked for DebtOpen because this is also reachable directly, not only
        // through EditDebtCommand.
        const auto row = RowOfKind(currentId, kind);
        if (!row || StateOf(*row) != DebtOpen)
            return DebtNext::Nothing();
        TDebtForm dlg(ctx.parent);
        dlg.LoadRow(*row);
        SetDebtCaption(dlg, kind, true);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return DebtNext::Nothing();
        const DebtValues v = dlg.values();
        // A correction the debt's chain does not allow is told, not failed.
        if (const auto refusal = DebtUpdateRefusal(kind, row->id, v)) {
            ui().message(ctx.parent, *refusal);
            return DebtNext::Nothing();
        }
        // Success reloads the list on the same debt.
        return BookAndReload(ctx, [&] {
            UpdateDebt(kind, row->id, v);
            return row->id;
        });
    });
}

DebtNext DeleteDebtCommand(const DebtContext &ctx, int kind, const DebtListView &list)
{
    if (!Allowed(ctx, kind, QStringLiteral("ActionDeleteDebt"), QStringLiteral("ActionDeleteDebt")))
        return DebtNext::Nothing();
    // An empty list, no current row, an index out of range or no idAt ends the command before any
    // read.
    if (list.rowCount <= 0 || list.currentIndex < 0 || list.currentIndex >= list.rowCount || !list.idAt)
        return DebtNext::Nothing();
    const qint64 id = list.idAt(list.currentIndex);
    const auto row = ShownRowOfKind(id, kind);
    if (!row)
        return DebtNext::Nothing();
    try {
        // DebtDeleteRefusal can itself throw; that is shown and nothing is deleted.
        if (const auto refusal = DebtDeleteRefusal(id)) {
            ui().message(ctx.parent, *refusal);
            return DebtNext::Nothing();
        }
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return DebtNext::Nothing();
    }
    // The prompt shows the description as stored, leading blanks included.
    if (!ui().confirm(ctx.parent, state().msgDeleteConfirm + QuotedText(row->description) + QStringLiteral("\"?")))
        return DebtNext::Nothing();
    // Picks the row to stand on after deleting. With rowCount 5: index 4 (last) gives the id at 3,
    // and index 2 gives the id at 3. With a single row at index 0, next stays the deleted id.
    qint64 next = id;
    if (list.currentIndex == list.rowCount - 1) {
        if (list.currentIndex > 0)
            next = list.idAt(list.currentIndex - 1);
    } else {
        next = list.idAt(list.currentIndex + 1);
    }
    try {
        DeleteDebt(id);
    } catch (const std::exception &e) {
        // A failed delete still reloads, on the debt that remains, unlike BookAndReload.
        ui().message(ctx.parent, FailureTextOr(e, kErrorText));
        return DebtNext::Reload(id);
    }
    return DebtNext::Reload(next);
}

DebtNext LiquidateDebtCommand(const DebtContext &ctx, int kind, qint64 currentId)
{
    // Needs its own liquidate right and the edit right. Only a state not above DebtOpen passes.
    return RunAllowed(ctx, kind, QStringLiteral("ActionLiquidateDebt"), QStringLiteral("ActionEditDebt"), [&] {
        const auto row = RowOfKind(currentId, kind);
        if (!row || StateOf(*row) > DebtOpen)
            return DebtNext::Nothing();
        TLiquidateDebtForm dlg(ctx.parent);
        // Loaded with the current rate. Of the fields touched here, the return date and the rate
        // stay editable.
        dlg.LoadRow(*row, row->rate());
        dlg.edtReturnDate->setText(TodayText());
        Disable({dlg.edtDate, dlg.edtDateTo, dlg.edtDescription, dlg.edtSum, dlg.edtArticle, dlg.edtProject,
                 dlg.edtContragent, dlg.edtAccount, dlg.edtPercent, dlg.edtFineSum, dlg.edtToPay});
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return DebtNext::Nothing();
        const QDate payDate = dlg.edtReturnDate->date();
        // Text that does not parse is booked as 0.
        const double rate = ParseNumberOr(dlg.edtRate->text(), 0.0);
        const double toPay = ParseNumberOr(dlg.edtToPay->text(), 0.0);
        // The dialog's values are read out before booking, so the booking uses plain copies.
        return BookAndReload(ctx, [&] {
            LiquidateDebt(kind, row->id, payDate, rate, toPay);
            return row->id;
        });
    });
}

DebtNext PartialDebtCommand(const DebtContext &ctx, int kind, qint64 currentId)
{
    // Same rights pattern and state test as liquidation. The return date defaults to today and the
    // new due date to a week later.
    return RunAllowed(ctx, kind, QStringLiteral("ActionPartialDebt"), QStringLiteral("ActionEditDebt"), [&] {
        const auto row = RowOfKind(currentId, kind);
        if (!row || StateOf(*row) > DebtOpen)
            return DebtNext::Nothing();
        TPartialDebtForm dlg(ctx.parent);
        dlg.LoadRow(*row, row->rate());
        dlg.edtReturnDate->setText(TodayText());
        dlg.edtNewDateTo->setText(TodayText(7));
        Disable({dlg.edtDate, dlg.edtDateTo, dlg.edtDescription, dlg.edtSum, dlg.edtPercentSum, dlg.edtFineSum,
                 dlg.edtToPay, dlg.edtNewSum});
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return DebtNext::Nothing();
        const PartialValues v = dlg.values();
        // The list reloads on whatever id PartialRepayDebt returns.
        return BookAndReload(ctx, [&] { return PartialRepayDebt(kind, row->id, v); });
    });
}

void ViewRepaidDebt(const DebtContext &ctx, qint64 id)
{
    // Uses the stored repayment rate and return date, and also locks the rate and return date,
    // which liquidation leaves open.
    ShowDebtView<TLiquidateDebtForm>(ctx, QStringLiteral("ActionEditDebt"), id, [](auto &dlg, const DebtRow &row) {
        dlg.LoadRow(row, row.repaymentRate());
        dlg.edtReturnDate->setText(DateText(row.returnDate));
        Disable({dlg.edtDate, dlg.edtDateTo, dlg.edtReturnDate, dlg.edtRate, dlg.edtDescription, dlg.edtSum,
                 dlg.edtArticle, dlg.edtProject, dlg.edtContragent, dlg.edtAccount, dlg.edtPercent, dlg.edtFineSum,
                 dlg.edtToPay});
    });
}

void ViewPartlyRepaidDebt(const DebtContext &ctx, qint64 id)
{
    ShowDebtView<TPartialDebtForm>(ctx, QStringLiteral("ActionEditDebt"), id, [](auto &dlg, const DebtRow &row) {
        dlg.edtReturnDate->setText(DateText(row.returnDate));
        dlg.LoadRow(row, row.repaymentRate());
        dlg.MakeView();
        dlg.PaidSum = row.paySum;
    });
}

void ViewOpenDebt(const DebtContext &ctx, qint64 id)
{
    // Guarded by "ActionEditOperation", not a debt right. The caption follows the row's own kind
    // because no page kind is known here.
    ShowDebtView<TDebtForm>(ctx, QStringLiteral("ActionEditOperation"), id, [](auto &dlg, const DebtRow &row) {
        dlg.LoadRow(row);
        SetDebtCaption(dlg, row.operType, false);
        dlg.MakeView();
    });
}

namespace {
DebtContext FromJournal(const JournalContext &ctx)
{
    // Only the parent and the rights test carry over from the journal.
    return {ctx.parent, ctx.commandEnabled};
}
} // namespace

JournalNext JournalEditDebt(const JournalContext &ctx, const JournalRow &row)
{
    ViewOpenDebt(FromJournal(ctx), row.id);
    return JournalNext::Nothing();
}

JournalNext JournalEditLiquidateDebt(const JournalContext &ctx, const JournalRow &row)
{
    ViewRepaidDebt(FromJournal(ctx), row.id);
    return JournalNext::Nothing();
}

JournalNext JournalEditPartialDebt(const JournalContext &ctx, const JournalRow &row)
{
    ViewPartlyRepaidDebt(FromJournal(ctx), row.id);
    return JournalNext::Nothing();
}

void InstallJournalDebtViews()
{
    // Both kinds map to the same three views, which need no kind. Each returns
    // JournalNext::Nothing, so the journal never reloads after a view.
    DebtViewRoutines r;
    r.EditDebt = &JournalEditDebt;
    r.EditDebtTo = &JournalEditDebt;
    r.EditLiquidateDebtFromAccount = &JournalEditLiquidateDebt;
    r.EditLiquidateDebtToFromAccount = &JournalEditLiquidateDebt;
    r.EditPartialDebtFromAccount = &JournalEditPartialDebt;
    r.EditPartialDebtToFromAccount = &JournalEditPartialDebt;
    SetDebtViewRoutines(std::move(r));
}
