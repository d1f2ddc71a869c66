#include "debtcommands.h"

#include "common.h"
#include "dateedit.h"
#include "frmdebt.h"
#include "frmliquidatedebt.h"
#include "frmpartialdebt.h"
#include "numbers.h"
#include "operationcommands.h"
#include "pendingroutines.h"
#include "programstate.h"
#include "textutil.h"
#include "uiseam.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kErrorText = QStringLiteral("ERROR !!!");

// Own command and the matching command of the page of debts owed to us.
bool Allowed(const DebtContext &ctx, int kind, const QString &base, const QString &tested)
{
    return ctx.enabled(DebtCommandName(kind, base)) && ctx.enabled(tested);
}

std::optional<DebtRow> RowOfKind(qint64 id, int kind)
{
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

void SetDebtCaption(TDebtForm &dlg, int kind, bool accountCaption)
{
    dlg.setWindowTitle(state().isEnglish() ? QStringLiteral("Debt") : QStringLiteral("Долг"));
    if (accountCaption && kind == DebtOurs)
        dlg.lblAccount->setText(QStringLiteral("Принять на счет:"));
}

QString TodayText(int plusDays = 0)
{
    return DateText(QDate::currentDate().addDays(plusDays));
}

} // namespace

QString DebtCommandName(int kind, const QString &base)
{
    return kind == DebtOurs ? base + QStringLiteral("To") : base;
}

DebtNext NewDebtCommand(const DebtContext &ctx, int kind)
{
    if (!Allowed(ctx, kind, QStringLiteral("ActionNewDebt"), QStringLiteral("ActionNewDebt")))
        return DebtNext::Nothing();
    try {
        TDebtForm dlg(ctx.parent);
        dlg.edtDate->setText(TodayText());
        dlg.edtDateTo->setText(TodayText(7));
        SetDebtCaption(dlg, kind, true);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return DebtNext::Nothing();
        return DebtNext::Reload(InsertDebt(kind, dlg.values()));
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return DebtNext::Nothing();
    }
}

DebtNext EditDebtCommand(const DebtContext &ctx, int kind, qint64 currentId, bool &titleClicked)
{
    if (titleClicked) {
        titleClicked = false;
        return DebtNext::Nothing();
    }
    std::optional<DebtRow> row;
    try {
        row = RowOfKind(currentId, kind);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return DebtNext::Nothing();
    }
    if (!row)
        return DebtNext::Nothing();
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
    if (!Allowed(ctx, kind, QStringLiteral("ActionEditDebt"), QStringLiteral("ActionEditDebt")))
        return DebtNext::Nothing();
    try {
        const auto row = RowOfKind(currentId, kind);
        if (!row || StateOf(*row) != DebtOpen)
            return DebtNext::Nothing();
        TDebtForm dlg(ctx.parent);
        dlg.LoadRow(*row);
        SetDebtCaption(dlg, kind, true);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return DebtNext::Nothing();
        const DebtValues v = dlg.values();
        try {
            UpdateDebt(kind, row->id, v);
        } catch (const std::exception &) {
            ui().message(ctx.parent, kErrorText);
            return DebtNext::Nothing();
        }
        return DebtNext::Reload(row->id);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return DebtNext::Nothing();
    }
}

DebtNext DeleteDebtCommand(const DebtContext &ctx, int kind, const DebtListView &list)
{
    if (!Allowed(ctx, kind, QStringLiteral("ActionDeleteDebt"), QStringLiteral("ActionDeleteDebt")))
        return DebtNext::Nothing();
    if (list.rowCount <= 0 || list.currentIndex < 0 || list.currentIndex >= list.rowCount || !list.idAt)
        return DebtNext::Nothing();
    const qint64 id = list.idAt(list.currentIndex);
    std::optional<DebtRow> row;
    try {
        row = RowOfKind(id, kind);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return DebtNext::Nothing();
    }
    if (!row)
        return DebtNext::Nothing();
    // The prompt shows the description as stored, leading blanks included.
    if (!ui().confirm(ctx.parent, state().msgDeleteConfirm + row->description + QStringLiteral("\"?")))
        return DebtNext::Nothing();
    qint64 next = id;
    if (list.currentIndex == list.rowCount - 1) {
        if (list.currentIndex > 0)
            next = list.idAt(list.currentIndex - 1);
    } else {
        next = list.idAt(list.currentIndex + 1);
    }
    try {
        DeleteDebt(id);
    } catch (const std::exception &) {
        ui().message(ctx.parent, kErrorText);
        return DebtNext::Reload(id);
    }
    return DebtNext::Reload(next);
}

DebtNext LiquidateDebtCommand(const DebtContext &ctx, int kind, qint64 currentId)
{
    if (!Allowed(ctx, kind, QStringLiteral("ActionLiquidateDebt"), QStringLiteral("ActionEditDebt")))
        return DebtNext::Nothing();
    try {
        const auto row = RowOfKind(currentId, kind);
        if (!row || StateOf(*row) > DebtOpen)
            return DebtNext::Nothing();
        TLiquidateDebtForm dlg(ctx.parent);
        dlg.LoadRow(*row, row->rate());
        dlg.edtReturnDate->setText(TodayText());
        for (QWidget *w : std::initializer_list<QWidget *>{dlg.edtDate, dlg.edtDateTo, dlg.edtDescription, dlg.edtSum,
                                                             dlg.edtArticle, dlg.edtProject, dlg.edtContragent,
                                                             dlg.edtAccount, dlg.edtPercent, dlg.edtFineSum,
                                                             dlg.edtToPay})
            w->setEnabled(false);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return DebtNext::Nothing();
        const QDate payDate = dlg.edtReturnDate->date();
        const double rate = ParseNumberOr(dlg.edtRate->text(), 0.0);
        const double toPay = ParseNumberOr(dlg.edtToPay->text(), 0.0);
        try {
            LiquidateDebt(kind, row->id, payDate, rate, toPay);
        } catch (const std::exception &) {
            ui().message(ctx.parent, kErrorText);
            return DebtNext::Nothing();
        }
        return DebtNext::Reload(row->id);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return DebtNext::Nothing();
    }
}

DebtNext PartialDebtCommand(const DebtContext &ctx, int kind, qint64 currentId)
{
    if (!Allowed(ctx, kind, QStringLiteral("ActionPartialDebt"), QStringLiteral("ActionEditDebt")))
        return DebtNext::Nothing();
    try {
        const auto row = RowOfKind(currentId, kind);
        if (!row || StateOf(*row) > DebtOpen)
            return DebtNext::Nothing();
        TPartialDebtForm dlg(ctx.parent);
        dlg.LoadRow(*row, row->rate());
        dlg.edtReturnDate->setText(TodayText());
        dlg.edtNewDateTo->setText(TodayText(7));
        for (QWidget *w : std::initializer_list<QWidget *>{dlg.edtDate, dlg.edtDateTo, dlg.edtDescription, dlg.edtSum,
                                                             dlg.edtPercentSum, dlg.edtFineSum, dlg.edtToPay,
                                                             dlg.edtNewSum})
            w->setEnabled(false);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return DebtNext::Nothing();
        const PartialValues v = dlg.values();
        qint64 newId = 0;
        try {
            newId = PartialRepayDebt(kind, row->id, v);
        } catch (const std::exception &) {
            ui().message(ctx.parent, kErrorText);
            return DebtNext::Nothing();
        }
        return DebtNext::Reload(newId);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return DebtNext::Nothing();
    }
}

void ViewRepaidDebt(const DebtContext &ctx, qint64 id)
{
    if (!ctx.enabled(QStringLiteral("ActionEditDebt")))
        return;
    try {
        const auto row = id > 0 ? ReadDebtRow(id) : std::nullopt;
        if (!row)
            return;
        TLiquidateDebtForm dlg(ctx.parent);
        dlg.LoadRow(*row, row->repaymentRate());
        dlg.edtReturnDate->setText(DateText(row->returnDate));
        for (QWidget *w : std::initializer_list<QWidget *>{dlg.edtDate, dlg.edtDateTo, dlg.edtReturnDate, dlg.edtRate,
                                                             dlg.edtDescription, dlg.edtSum, dlg.edtArticle,
                                                             dlg.edtProject, dlg.edtContragent, dlg.edtAccount,
                                                             dlg.edtPercent, dlg.edtFineSum, dlg.edtToPay})
            w->setEnabled(false);
        ui().execDialog(&dlg);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void ViewPartlyRepaidDebt(const DebtContext &ctx, qint64 id)
{
    if (!ctx.enabled(QStringLiteral("ActionEditDebt")))
        return;
    try {
        const auto row = id > 0 ? ReadDebtRow(id) : std::nullopt;
        if (!row)
            return;
        TPartialDebtForm dlg(ctx.parent);
        dlg.edtReturnDate->setText(DateText(row->returnDate));
        dlg.LoadRow(*row, row->repaymentRate());
        dlg.MakeView();
        dlg.PaidSum = row->paySum;
        ui().execDialog(&dlg);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void ViewOpenDebt(const DebtContext &ctx, qint64 id)
{
    if (!ctx.enabled(QStringLiteral("ActionEditOperation")))
        return;
    try {
        const auto row = id > 0 ? ReadDebtRow(id) : std::nullopt;
        if (!row)
            return;
        TDebtForm dlg(ctx.parent);
        dlg.LoadRow(*row);
        SetDebtCaption(dlg, row->operType, false);
        dlg.MakeView();
        ui().execDialog(&dlg);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

namespace {
DebtContext FromJournal(const JournalContext &ctx)
{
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
    DebtViewRoutines r;
    r.EditDebt = &JournalEditDebt;
    r.EditDebtTo = &JournalEditDebt;
    r.EditLiquidateDebtFromAccount = &JournalEditLiquidateDebt;
    r.EditLiquidateDebtToFromAccount = &JournalEditLiquidateDebt;
    r.EditPartialDebtFromAccount = &JournalEditPartialDebt;
    r.EditPartialDebtToFromAccount = &JournalEditPartialDebt;
    SetDebtViewRoutines(std::move(r));
}
