/*
 * Carries out the journal's conversion and transfer commands. Each command first tests its rights
 * with ctx.enabled, and new and copy commands also call ctx.requireAccount. AskValues then runs a
 * read step and a preset step around one modal dialog and hands back the dialog's values on OK.
 * Book performs the write, turning any exception into a message and JournalNext::Nothing; a
 * successful write answers JournalNext::Reload with the row the journal should stand on and the
 * view's account. A TTransferForm is handed to the same preset helpers that take a TConvertForm,
 * so one set of presets serves both dialogs.
 */
#include "exchangecommands.h"
#include "databasefile.h"

#include "common.h"
#include "tablekeys.h"
#include "errormessage.h"
#include "dberror.h"
#include "frmconvert.h"
#include "entryfields.h"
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

#include <optional>

namespace {

// The rights tested through ctx.enabled. A copy or a conversion edit also tests the right of the
// kind it books; the transfer edits test only the edit right.
const QString kConvert = QStringLiteral("ActionConvert");
const QString kTransfer = QStringLiteral("ActionTransfer");
const QString kCopy = QStringLiteral("ActionCopyOperation");
const QString kEdit = QStringLiteral("ActionEditOperation");

// The description of the currency row with this id, used for the commission-sum labels.
QString CurrencyName(qint64 id)
{
    return GetDescriptionByID(QStringLiteral("OCURRENCY"), id);
}

// The description of the account row with this id, shown as a transfer's source.
QString AccountName(qint64 id)
{
    return GetDescriptionByID(QStringLiteral("ACCOUNT"), id);
}

// Chooses by position through the id the item carries, so the list also remembers that id as
// ChosenListId expects. Example: a list of one item asked for index 1 falls back to index 0.
void ChooseIndex(QComboBox *list, int index)
{
    if (index >= list->count())
        index = 0; // a short list: its first item rather than none
    // An empty list has count 0, so even index 0 fails this test and nothing is chosen.
    if (index < list->count())
        ChooseListItem(list, list->itemData(index).toLongLong());
}

// The presets of a new dialog of either kind.
void PrepareNew(TConvertForm &dlg, qint64 receivingLabelCurrency, int projectIndex)
{
    // Today's date, the first article, the project at projectIndex and a freshly proposed number.
    dlg.setDateText(DateText(QDate::currentDate()));
    ChooseIndex(dlg.cmbArticles, 0);
    ChooseIndex(dlg.cmbProjects, projectIndex);
    dlg.edtOperNumber->setText(ProposedOperationNumber());
    // The paying commission label names currency 1. The receiving one names the currency the
    // caller passes: 2 for a conversion, 1 for a transfer.
    dlg.lblCurrencyCommissionSum->setText(CurrencyName(1));
    dlg.lblCurrencyCommissionSumTo->setText(CurrencyName(receivingLabelCurrency));
    // The sign boxes get their texts in the interface language through UiText.
    dlg.IsSign->setText(UiText(QStringLiteral("приходовать на счет"), QStringLiteral("to account")));
    dlg.IsSignTo->setText(UiText(QStringLiteral("расходовать со счета"), QStringLiteral("from account")));
}

// ChooseListItem runs no change step, so choosing the stored currencies here recomputes nothing
// and leaves rates and labels to the other presets.
void ChooseLists(TConvertForm &dlg, const ExchangeValues &v)
{
    ChooseListItem(dlg.cmbArticles, v.articleId);
    ChooseListItem(dlg.cmbProjects, v.projectId);
    ChooseListItem(dlg.cmbContragents, v.contragentId);
    ChooseListItem(dlg.cmbCurrency, v.currencyFromId);
    ChooseListItem(dlg.cmbCurrencyTo, v.currencyToId);
}

void SumsAndRates(TConvertForm &dlg, const ExchangeValues &v)
{
    // Setting a sum text fires its change step, which recomputes that side's commission sum from
    // whatever percent the field holds at that moment.
    dlg.edtSum->setText(FormatFixed(v.sumFrom, 2));
    dlg.edtSumTo->setText(FormatFixed(v.sumTo, 2));
    dlg.edtRate->setText(StoredRateText(v.rateFrom));
    dlg.edtRateTo->setText(StoredRateText(v.rateTo));
}

void Boxes(TConvertForm &dlg, const ExchangeValues &v)
{
    dlg.CheckBoxPlan->setChecked(v.plan);
    dlg.IsSign->setChecked(v.isSign);
    dlg.IsSignTo->setChecked(v.isSignTo);
}

void Labels(TConvertForm &dlg, const ExchangeValues &v)
{
    // The unit label follows the rate currency of each currency, as ApplyCurrency does when the
    // user picks one; the commission labels show the currencies' names.
    dlg.lblCurrency->setText(GetCurrencyUnit(RateCurrencyOf(v.currencyFromId)));
    dlg.lblCurrencyTo->setText(GetCurrencyUnit(RateCurrencyOf(v.currencyToId)));
    dlg.lblCurrencyCommissionSum->setText(CurrencyName(v.currencyFromId));
    dlg.lblCurrencyCommissionSumTo->setText(CurrencyName(v.currencyToId));
}

// Percents before amounts: the stored amounts are what shows.
void Commissions(TConvertForm &dlg, const ExchangeValues &v)
{
    dlg.edtCommission->setText(FormatFixed(v.commission, 2));
    dlg.edtCommissionTo->setText(FormatFixed(v.commissionTo, 2));
    // The commission sum fields have no text-change step, so these two texts stay exactly as set.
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
    // Labels reads the stored currency ids rather than the lists, so the labels agree with the row
    // even when a list has no item carrying its currency.
    Labels(dlg, v);
    dlg.edtDescription->setText(v.description);
    Boxes(dlg, v);
    // An edit keeps the stored number; copies and new dialogs propose a new one.
    dlg.edtOperNumber->setText(v.number);
    Commissions(dlg, v);
}

StoredExchange ReadConversion(qint64 id)
{
    // A commission row, or any operation of another kind, is refused with a DbError, which
    // AskValues catches and shows before any dialog is built.
    StoredExchange s = ReadStoredExchange(id);
    if (s.operType != OperConvert || s.isCommission)
        throw DbError(QStringLiteral("Operation %1 is not a conversion").arg(id));
    return s;
}

void FillTransfer(TTransferForm &dlg, const StoredTransfer &t)
{
    // The source account is only shown by name. The destination is chosen in its list, which
    // remembers the id even when no item carries it.
    dlg.edtAccountFrom->setText(AccountName(t.sourceAccountId));
    ChooseListItem(dlg.cmbAccounts, t.values.destinationAccountId);
}

// ---- the shape every command shares ----------------------------------------

// Reads what the dialog needs, builds and presets the dialog, shows it and
// hands back its values on OK. Nothing when cancelled, or when reading or
// building failed (the error is shown then).
template <class Form, class Read, class Preset>
std::optional<ExchangeValues> AskValues(const JournalContext &ctx, Read read, Preset preset)
{
    try {
        // The read runs inside the try, so a failing read shows its error and builds no dialog.
        // Its result, whatever its type, goes to the preset.
        const auto stored = read();
        Form dlg(ctx.parent);
        preset(dlg, stored);
        // Any result other than Accepted counts as cancelled.
        if (ui().execDialog(&dlg) != QDialog::Accepted)
            return std::nullopt;
        // The values are taken while the dialog still exists; it is destroyed on leaving the
        // block.
        return dlg.values();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return std::nullopt;
    }
}

// Nothing to read for a new operation.
int NothingStored()
{
    // Its int matches the unused int parameter of the presets for new dialogs.
    return 0;
}

// How a failed booking is reported: a new booking says only that it failed
// (a new conversion in the language of the program), a change shows the
// error.
enum class OnFailure { SayError, SayErrorInLanguage, ShowError };

// Runs the write inside a try. On failure, ShowError shows the error itself, and the other modes
// show what FailureTextOr makes of it with a fallback text. That fallback is "Error !!!" only for
// SayErrorInLanguage under English, and "ERROR !!!" in every other case. A failure always answers
// Nothing, so the journal does not reload.
template <class Write>
JournalNext Book(const JournalContext &ctx, OnFailure on, Write write)
{
    try {
        return write();
    } catch (const std::exception &e) {
        if (on == OnFailure::ShowError)
            ShowErrorMessage(e);
        else
            ui().message(ctx.parent,
                         FailureTextOr(e, on == OnFailure::SayErrorInLanguage && state().language() == Language::English
                                           ? QStringLiteral("Error !!!")
                                           : QStringLiteral("ERROR !!!")));
        return JournalNext::Nothing();
    }
}

// ---- copies ----------------------------------------------------------------

JournalNext CopyTransfer(const JournalContext &ctx, const JournalRow &row, int legType)
{
    // A copy creates a transfer, so it needs that right as well as the copy.
    if (!ctx.enabled(kCopy) || !ctx.enabled(kTransfer) || row.id <= 0)
        return JournalNext::Nothing();
    // Like a new transfer, a copy needs an account in the view, since the journal reloads on
    // ctx.accountId.
    if (!ctx.requireAccount())
        return JournalNext::Nothing();
    // Filled by the read step and used by the write: the copy keeps the stored transfer's source
    // account rather than the view's.
    qint64 source = 0;
    const auto values = AskValues<TTransferForm>(
        ctx,
        [&] {
            const StoredTransfer t = ReadStoredTransfer(row.id);
            // The row must be the leg the command was chosen for. A copy of the outgoing leg needs
            // row.id to equal outgoingId; a copy of the incoming leg needs the two to differ.
            if ((legType == OperTransferFrom) != (t.outgoingId == row.id))
                throw DbError(QStringLiteral("Operation %1 is not the expected transfer leg").arg(row.id));
            source = t.sourceAccountId;
            return t;
        },
        [](TTransferForm &dlg, const StoredTransfer &t) {
            // Same order as an edit apart from a proposed number. Commissions comes last, so the
            // stored commission amounts show rather than ones recomputed from the percents.
            const ExchangeValues &v = t.values;
            dlg.edtDescription->setText(v.description);
            FillTransfer(dlg, t);
            ChooseLists(dlg, v);
            dlg.setDateText(DateText(v.date));
            SumsAndRates(dlg, v);
            Boxes(dlg, v);
            dlg.edtOperNumber->setText(ProposedOperationNumber());
            Labels(dlg, v);
            Commissions(dlg, v);
        });
    if (!values)
        return JournalNext::Nothing();
    return Book(ctx, OnFailure::SayError, [&] {
        // The copied leg's kind goes second, and the journal stands on it.
        if (legType == OperTransferFrom)
            return JournalNext::Reload(InsertTransfer(source, *values, FirstLeg::Incoming).outgoing, ctx.accountId);
        // Copying the incoming leg books the outgoing leg first and stands on the new incoming
        // leg.
        return JournalNext::Reload(InsertTransfer(source, *values, FirstLeg::Outgoing).incoming, ctx.accountId);
    });
}

} // namespace

// ---- conversions -------------------------------------------------------------

JournalNext ActionConvertExecute(const JournalContext &ctx)
{
    // A new conversion pays from the view's account, so the view must have one.
    if (!ctx.enabled(kConvert))
        return JournalNext::Nothing();
    if (!ctx.requireAccount())
        return JournalNext::Nothing();
    const auto values =
        AskValues<TConvertForm>(ctx, NothingStored, [](TConvertForm &dlg, int) { PrepareNew(dlg, 2, 0); });
    if (!values)
        return JournalNext::Nothing();
    // Only a new conversion words its fallback failure text by the interface language.
    return Book(ctx, OnFailure::SayErrorInLanguage,
                [&] { return JournalNext::Reload(InsertConversion(ctx.accountId, *values), ctx.accountId); });
}

JournalNext CopyConvert(const JournalContext &ctx, const JournalRow &row)
{
    // A copy creates a conversion, so it needs that right as well as the copy.
    if (!ctx.enabled(kCopy) || !ctx.enabled(kConvert) || row.id <= 0)
        return JournalNext::Nothing();
    if (!ctx.requireAccount())
        return JournalNext::Nothing();
    // The read yields just the values, so the preset receives ExchangeValues.
    const auto values = AskValues<TConvertForm>(
        ctx, [&] { return ReadConversion(row.id).values; },
        [](TConvertForm &dlg, const ExchangeValues &v) {
            dlg.edtDescription->setText(v.description);
            ChooseLists(dlg, v);
            dlg.setDateText(DateText(v.date));
            // The commissions go in before the sums: the sums then recompute
            // the commission amounts from the copied percents.
            Commissions(dlg, v);
            dlg.edtSum->setText(FormatFixed(v.sumFrom, 2));
            dlg.edtSumTo->setText(FormatFixed(v.sumTo, 2));
            dlg.edtRate->setText(StoredRateText(v.rateFrom));
            dlg.edtRateTo->setText(StoredRateText(v.rateTo));
            Boxes(dlg, v);
            // A copy gets a freshly proposed number, not the stored one.
            dlg.edtOperNumber->setText(ProposedOperationNumber());
            Labels(dlg, v);
        });
    if (!values)
        return JournalNext::Nothing();
    // The copy is booked on the view's account, not on the copied row's.
    return Book(ctx, OnFailure::SayError,
                [&] { return JournalNext::Reload(InsertConversion(ctx.accountId, *values), ctx.accountId); });
}

// No account is required here: the row is updated in place by its id and the journal reloads on
// it.
JournalNext EditConvert(const JournalContext &ctx, const JournalRow &row)
{
    // Changing a conversion is booking one: the conversion right decides.
    if (!ctx.enabled(kEdit) || !ctx.enabled(kConvert) || row.id <= 0)
        return JournalNext::Nothing();
    // PrefillForEdit already has the preset's shape, so it is passed as it stands.
    const auto values = AskValues<TConvertForm>(
        ctx, [&] { return ReadConversion(row.id).values; }, PrefillForEdit);
    if (!values)
        return JournalNext::Nothing();
    return Book(ctx, OnFailure::ShowError, [&] {
        UpdateConversion(row.id, *values);
        // The account of the view, not of the row.
        return JournalNext::Reload(row.id, ctx.accountId);
    });
}

// ---- transfers ---------------------------------------------------------------

JournalNext ActionTransferExecute(const JournalContext &ctx)
{
    if (!ctx.enabled(kTransfer))
        return JournalNext::Nothing();
    if (!ctx.requireAccount())
        return JournalNext::Nothing();
    const auto values = AskValues<TTransferForm>(ctx, NothingStored, [&](TTransferForm &dlg, int) {
        // Receiving label currency 1 and the second project, or the first project when the list
        // holds only one.
        PrepareNew(dlg, 1, 1);
        // The source shown is the view's account, which InsertTransfer then books from.
        dlg.edtAccountFrom->setText(AccountName(ctx.accountId));
    });
    if (!values)
        return JournalNext::Nothing();
    return Book(ctx, OnFailure::SayError, [&] {
        // The incoming leg is booked first, and the journal stands on the outgoing one.
        const TransferIds ids = InsertTransfer(ctx.accountId, *values, FirstLeg::Incoming);
        return JournalNext::Reload(ids.outgoing, ctx.accountId);
    });
}

JournalNext CopyTransferFrom(const JournalContext &ctx, const JournalRow &row)
{
    return CopyTransfer(ctx, row, OperTransferFrom);
}

JournalNext CopyTransferTo(const JournalContext &ctx, const JournalRow &row)
{
    return CopyTransfer(ctx, row, OperTransferTo);
}

JournalNext EditTransferFrom(const JournalContext &ctx, const JournalRow &row)
{
    // Only the edit right is tested, and no account is required.
    if (!ctx.enabled(kEdit) || row.id <= 0)
        return JournalNext::Nothing();
    const auto values = AskValues<TTransferForm>(
        ctx,
        [&] {
            // Only the outgoing leg is edited here; an id of any other leg is refused.
            const StoredTransfer t = ReadStoredTransfer(row.id);
            if (t.outgoingId != row.id)
                throw DbError(QStringLiteral("Operation %1 is not an outgoing transfer leg").arg(row.id));
            return t;
        },
        [](TTransferForm &dlg, const StoredTransfer &t) {
            // The accounts go in first, then the shared prefill with its commission amounts last.
            FillTransfer(dlg, t);
            PrefillForEdit(dlg, t.values);
        });
    if (!values)
        return JournalNext::Nothing();
    return Book(ctx, OnFailure::ShowError, [&] {
        // The transfer is rewritten through its outgoing leg's id.
        UpdateTransfer(row.id, *values);
        return JournalNext::Reload(row.id, ctx.accountId);
    });
}

// Shows the incoming leg in the transfer view and books nothing: the dialog's result is ignored,
// and the journal is always told Nothing. Errors in reading or building are shown here directly
// rather than through AskValues.
JournalNext EditTransferTo(const JournalContext &ctx, const JournalRow &row)
{
    if (!ctx.enabled(kEdit) || row.id <= 0)
        return JournalNext::Nothing();
    try {
        // No leg check: any transfer row the read accepts is shown.
        const StoredTransfer t = ReadStoredTransfer(row.id);
        TTransferForm dlg(ctx.parent);
        FillTransfer(dlg, t);
        PrefillForEdit(dlg, t.values);
        // MakeTransferView runs after the prefill, so it sees the stored values.
        dlg.MakeTransferView();
        ui().execDialog(&dlg);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
    return JournalNext::Nothing();
}
