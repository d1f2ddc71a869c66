/*
 * Runs the journal's conversion and transfer commands: new, copy and edit. Each command first
 * checks its action rights, and a new or copied operation also needs a chosen account. It then
 * reads any stored operation, presets a TConvertForm or TTransferForm, shows it through
 * ui().execDialog and takes values() only on OK. Writing happens in a second try block after the
 * dialog is gone. A read or dialog error shows the exception text, while a failed insert shows
 * only a short error text. A write that succeeds returns a reload of the journal on the new or
 * changed row for the view's account; every other path returns Nothing.
 */
#include "exchangecommands.h"

#include "common.h"
#include "dberror.h"
#include "frmconvert.h"
#include "frmoperation.h"
#include "frmtransfer.h"
#include "numbers.h"
#include "programstate.h"
#include "textutil.h"
#include "transferbookings.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Picks the English or Russian text of each message shown here, from the program state.
bool English()
{
    return state().isEnglish();
}

// Action names handed to ctx.enabled to check a command's right; they are the same names the main
// form binds its handlers to.
const QString kConvert = QStringLiteral("ActionConvert");
const QString kTransfer = QStringLiteral("ActionTransfer");
const QString kCopy = QStringLiteral("ActionCopyOperation");
const QString kEdit = QStringLiteral("ActionEditOperation");

// A new or copied operation needs the selector's account.
bool RequireAccount(const JournalContext &ctx)
{
    // Without a chosen account the message is shown over ctx.parent and false stops the command
    // before any dialog opens.
    if (ctx.accountChosen())
        return true;
    ui().message(ctx.parent, English() ? QStringLiteral("Please select account !!!")
                                       : QStringLiteral("Следует выбрать счет !!!"));
    return false;
}

// Name of a currency row in OCURRENCY, looked up by id.
QString CurrencyName(qint64 id)
{
    return GetDescriptionByID(QStringLiteral("OCURRENCY"), id);
}

// Name of an account row in ACCOUNT, looked up by id, shown as plain text in the transfer dialog's
// source field.
QString AccountName(qint64 id)
{
    return GetDescriptionByID(QStringLiteral("ACCOUNT"), id);
}

// Counts the OPERATION rows and adds one, so a table of 41 rows proposes "42".
QString ProposedNumber()
{
    return QString::number(GetRecordCount(QStringLiteral("OPERATION")) + 1);
}

// An index past the end falls back to 0. An empty list chooses nothing, since 0 < 0 fails; for
// example, a list of one item asked for index 1 gets item 0.
void ChooseIndex(QComboBox *list, int index)
{
    if (index >= list->count())
        index = 0; // a short list: its first item rather than none
    if (index < list->count())
        TOperationForm::ChooseItem(list, list->itemData(index).toLongLong());
}

// The presets of a new dialog of either kind.
void PrepareNew(TConvertForm &dlg, qint64 receivingLabelCurrency, int projectIndex)
{
    // Today's date, the first article, the project at projectIndex and a proposed number. The
    // paying side's commission label names currency 1, the receiving side's the given currency.
    dlg.setDateText(DateText(QDate::currentDate()));
    ChooseIndex(dlg.cmbArticles, 0);
    ChooseIndex(dlg.cmbProjects, projectIndex);
    dlg.edtOperNumber->setText(ProposedNumber());
    dlg.lblCurrencyCommissionSum->setText(CurrencyName(1));
    dlg.lblCurrencyCommissionSumTo->setText(CurrencyName(receivingLabelCurrency));
    // The two commission check boxes get their texts for this dialog in the interface language.
    dlg.IsSign->setText(English() ? QStringLiteral("to account") : QStringLiteral("приходовать на счет"));
    dlg.IsSignTo->setText(English() ? QStringLiteral("from account") : QStringLiteral("расходовать со счета"));
}

void ChooseLists(TConvertForm &dlg, const ExchangeValues &v)
{
    TOperationForm::ChooseItem(dlg.cmbArticles, v.articleId);
    TOperationForm::ChooseItem(dlg.cmbProjects, v.projectId);
    TOperationForm::ChooseItem(dlg.cmbContragents, v.contragentId);
    TOperationForm::ChooseItem(dlg.cmbCurrency, v.currencyFromId);
    TOperationForm::ChooseItem(dlg.cmbCurrencyTo, v.currencyToId);
}

void SumsAndRates(TConvertForm &dlg, const ExchangeValues &v)
{
    dlg.edtSum->setText(FormatFixed(v.sumFrom, 2));
    dlg.edtSumTo->setText(FormatFixed(v.sumTo, 2));
    dlg.edtRate->setText(FormatRate(v.rateFrom));
    dlg.edtRateTo->setText(FormatRate(v.rateTo));
}

void Boxes(TConvertForm &dlg, const ExchangeValues &v)
{
    dlg.CheckBoxPlan->setChecked(v.plan);
    dlg.IsSign->setChecked(v.isSign);
    dlg.IsSignTo->setChecked(v.isSignTo);
}

void Labels(TConvertForm &dlg, const ExchangeValues &v)
{
    // The rate unit labels follow the currency each side's rate is kept in (RateCurrencyOf), and
    // the commission labels name the chosen currencies.
    dlg.lblCurrency->setText(GetCurrencyUnit(RateCurrencyOf(v.currencyFromId)));
    dlg.lblCurrencyTo->setText(GetCurrencyUnit(RateCurrencyOf(v.currencyToId)));
    dlg.lblCurrencyCommissionSum->setText(CurrencyName(v.currencyFromId));
    dlg.lblCurrencyCommissionSumTo->setText(CurrencyName(v.currencyToId));
}

// Percents before amounts: the stored amounts are what shows.
void Commissions(TConvertForm &dlg, const ExchangeValues &v)
{
    // All four figures are formatted to two decimals.
    dlg.edtCommission->setText(FormatFixed(v.commission, 2));
    dlg.edtCommissionTo->setText(FormatFixed(v.commissionTo, 2));
    dlg.edtCommissionSum->setText(FormatFixed(v.commissionSum, 2));
    dlg.edtCommissionSumTo->setText(FormatFixed(v.commissionSumTo, 2));
}

// An edit shows the stored values: lists, date, sums and rates first, the
// commission percents and then their amounts last, so whatever the change
// steps compute on the way is replaced by what is stored.
void PrefillForEdit(TConvertForm &dlg, const ExchangeValues &v)
{
    ChooseLists(dlg, v);
    dlg.setDateText(DateText(v.date));
    SumsAndRates(dlg, v);
    Labels(dlg, v);
    dlg.edtDescription->setText(v.description);
    Boxes(dlg, v);
    // An edit keeps the stored number, whereas copies get a freshly proposed one.
    dlg.edtOperNumber->setText(v.number);
    Commissions(dlg, v);
}

StoredExchange ReadConversion(qint64 id)
{
    // A stored operation of another kind, or a commission row, throws DbError. The callers catch
    // it and show its text before any dialog opens.
    StoredExchange s = ReadStoredExchange(id);
    if (s.operType != OperConvert || s.isCommission)
        throw DbError(QStringLiteral("Operation %1 is not a conversion").arg(id));
    return s;
}

void FillTransfer(TTransferForm &dlg, const StoredTransfer &t)
{
    // The source account shows only as a name in a text field; the destination is chosen in
    // cmbAccounts by its id.
    dlg.edtAccountFrom->setText(AccountName(t.sourceAccountId));
    TOperationForm::ChooseItem(dlg.cmbAccounts, t.values.destinationAccountId);
}

// ---- copies ----------------------------------------------------------------

JournalNext CopyTransfer(const JournalContext &ctx, const JournalRow &row, int legType)
{
    // A copy creates a transfer, so it needs that right as well as the copy.
    if (!ctx.enabled(kCopy) || !ctx.enabled(kTransfer) || row.id <= 0)
        return JournalNext::Nothing();
    if (!RequireAccount(ctx))
        return JournalNext::Nothing();
    // Declared outside the try so that the insert after the dialog can use them.
    ExchangeValues values;
    qint64 source = 0;
    try {
        const StoredTransfer t = ReadStoredTransfer(row.id);
        // The row must be the leg that legType names: for OperTransferFrom it must be the outgoing
        // id, for OperTransferTo any other leg. Asking OperTransferFrom on the incoming leg, for
        // example, throws.
        if ((legType == OperTransferFrom) != (t.outgoingId == row.id))
            throw DbError(QStringLiteral("Operation %1 is not the expected transfer leg").arg(row.id));
        // The copy keeps the stored source account, not the view's account.
        source = t.sourceAccountId;
        const ExchangeValues &v = t.values;
        TTransferForm dlg(ctx.parent);
        dlg.edtDescription->setText(v.description);
        FillTransfer(dlg, t);
        ChooseLists(dlg, v);
        dlg.setDateText(DateText(v.date));
        SumsAndRates(dlg, v);
        Boxes(dlg, v);
        dlg.edtOperNumber->setText(ProposedNumber());
        Labels(dlg, v);
        Commissions(dlg, v);
        // Cancel leaves before anything is written.
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        values = dlg.values();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
    try {
        // The copied leg's kind goes second, and the journal stands on it.
        if (legType == OperTransferFrom)
            return JournalNext::Reload(InsertTransfer(source, values, FirstLeg::Incoming).outgoing, ctx.accountId);
        return JournalNext::Reload(InsertTransfer(source, values, FirstLeg::Outgoing).incoming, ctx.accountId);
    } catch (const std::exception &) {
        // The exception's own text is not shown, only this fixed message.
        ui().message(ctx.parent, QStringLiteral("ERROR !!!"));
        return JournalNext::Nothing();
    }
}

} // namespace

// ---- conversions -------------------------------------------------------------

JournalNext ActionConvertExecute(const JournalContext &ctx)
{
    if (!ctx.enabled(kConvert))
        return JournalNext::Nothing();
    if (!RequireAccount(ctx))
        return JournalNext::Nothing();
    ExchangeValues values;
    try {
        TConvertForm dlg(ctx.parent);
        // The receiving commission label names currency 2, and the project list starts on its
        // first item.
        PrepareNew(dlg, 2, 0);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        values = dlg.values();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
    try {
        // The conversion is booked on the view's account, and the journal reloads on the new
        // operation's id.
        return JournalNext::Reload(InsertConversion(ctx.accountId, values), ctx.accountId);
    } catch (const std::exception &) {
        ui().message(ctx.parent, English() ? QStringLiteral("Error !!!") : QStringLiteral("ERROR !!!"));
        return JournalNext::Nothing();
    }
}

JournalNext CopyConvert(const JournalContext &ctx, const JournalRow &row)
{
    // A copy creates a conversion, so it needs that right as well as the copy.
    if (!ctx.enabled(kCopy) || !ctx.enabled(kConvert) || row.id <= 0)
        return JournalNext::Nothing();
    if (!RequireAccount(ctx))
        return JournalNext::Nothing();
    ExchangeValues values;
    try {
        // The stored kind is checked by ReadConversion; only the values are needed for a copy.
        const ExchangeValues v = ReadConversion(row.id).values;
        TConvertForm dlg(ctx.parent);
        dlg.edtDescription->setText(v.description);
        ChooseLists(dlg, v);
        dlg.setDateText(DateText(v.date));
        // The commissions go in before the sums: the sums then recompute the
        // commission amounts from the copied percents.
        Commissions(dlg, v);
        dlg.edtSum->setText(FormatFixed(v.sumFrom, 2));
        dlg.edtSumTo->setText(FormatFixed(v.sumTo, 2));
        dlg.edtRate->setText(FormatRate(v.rateFrom));
        dlg.edtRateTo->setText(FormatRate(v.rateTo));
        Boxes(dlg, v);
        // A copy gets a new proposed number, not the source's.
        dlg.edtOperNumber->setText(ProposedNumber());
        Labels(dlg, v);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        values = dlg.values();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
    try {
        return JournalNext::Reload(InsertConversion(ctx.accountId, values), ctx.accountId);
    } catch (const std::exception &) {
        ui().message(ctx.parent, QStringLiteral("ERROR !!!"));
        return JournalNext::Nothing();
    }
}

JournalNext EditConvert(const JournalContext &ctx, const JournalRow &row)
{
    // Changing a conversion is booking one: the conversion right decides.
    if (!ctx.enabled(kEdit) || !ctx.enabled(kConvert) || row.id <= 0)
        return JournalNext::Nothing();
    ExchangeValues values;
    try {
        // Throws before the dialog opens when the row is not a conversion.
        const StoredExchange s = ReadConversion(row.id);
        TConvertForm dlg(ctx.parent);
        PrefillForEdit(dlg, s.values);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        values = dlg.values();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
    try {
        // The row keeps its id, so the reload can stand on row.id.
        UpdateConversion(row.id, values);
        // The account of the view, not of the row.
        return JournalNext::Reload(row.id, ctx.accountId);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
}

// ---- transfers ---------------------------------------------------------------

JournalNext ActionTransferExecute(const JournalContext &ctx)
{
    if (!ctx.enabled(kTransfer))
        return JournalNext::Nothing();
    if (!RequireAccount(ctx))
        return JournalNext::Nothing();
    ExchangeValues values;
    try {
        TTransferForm dlg(ctx.parent);
        // The receiving commission label names currency 1. Project index 1 falls back to the first
        // item when the list has only one.
        PrepareNew(dlg, 1, 1);
        // A new transfer always leaves from the view's account, shown by name.
        dlg.edtAccountFrom->setText(AccountName(ctx.accountId));
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        values = dlg.values();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
    try {
        // The incoming leg goes first, and the journal is positioned on the outgoing leg's id.
        const TransferIds ids = InsertTransfer(ctx.accountId, values, FirstLeg::Incoming);
        return JournalNext::Reload(ids.outgoing, ctx.accountId);
    } catch (const std::exception &) {
        ui().message(ctx.parent, QStringLiteral("ERROR !!!"));
        return JournalNext::Nothing();
    }
}

// Copies from the outgoing leg's row; CopyTransfer checks that the row really is that leg.
JournalNext CopyTransferFrom(const JournalContext &ctx, const JournalRow &row)
{
    return CopyTransfer(ctx, row, OperTransferFrom);
}

// Copies from the incoming leg's row; CopyTransfer checks that the row is not the outgoing leg.
JournalNext CopyTransferTo(const JournalContext &ctx, const JournalRow &row)
{
    return CopyTransfer(ctx, row, OperTransferTo);
}

JournalNext EditTransferFrom(const JournalContext &ctx, const JournalRow &row)
{
    if (!ctx.enabled(kEdit) || row.id <= 0)
        return JournalNext::Nothing();
    ExchangeValues values;
    qint64 outgoing = 0;
    try {
        const StoredTransfer t = ReadStoredTransfer(row.id);
        // Only the outgoing leg's row opens an editable transfer; the incoming leg's row goes
        // through EditTransferTo.
        if (t.outgoingId != row.id)
            throw DbError(QStringLiteral("Operation %1 is not an outgoing transfer leg").arg(row.id));
        outgoing = t.outgoingId;
        TTransferForm dlg(ctx.parent);
        FillTransfer(dlg, t);
        PrefillForEdit(dlg, t.values);
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return JournalNext::Nothing();
        values = dlg.values();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
    try {
        // The update is keyed on the outgoing leg, which is also the row the journal reloads on.
        UpdateTransfer(outgoing, values);
        return JournalNext::Reload(outgoing, ctx.accountId);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return JournalNext::Nothing();
    }
}

JournalNext EditTransferTo(const JournalContext &ctx, const JournalRow &row)
{
    if (!ctx.enabled(kEdit) || row.id <= 0)
        return JournalNext::Nothing();
    try {
        // No leg check here: any leg's row opens the same transfer for viewing.
        const StoredTransfer t = ReadStoredTransfer(row.id);
        TTransferForm dlg(ctx.parent);
        FillTransfer(dlg, t);
        PrefillForEdit(dlg, t.values);
        // Called after the prefill, so the view shows the stored values.
        dlg.MakeTransferView();
        // The dialog's result is ignored: nothing is written, and the command always returns
        // Nothing, so the journal is not reloaded.
        ui().execDialog(&dlg);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
    return JournalNext::Nothing();
}
