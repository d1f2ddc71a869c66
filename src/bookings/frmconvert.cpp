/*
 * Builds and runs the dialog for a currency conversion, which is also used with Kind::Transfer.
 * Each side has a sum, a currency list, a commission percent, a commission sum and a rate. Build
 * lays these out and connects the steps, FormCreate fills the lists and zero figures, and
 * FirstShow records which currencies count as applied. Typing a sum or percent recomputes that
 * side's commission sum at once; leaving a typed sum or rate works out the received sum, and
 * leaving a typed received sum works out the rates. Worked-out figures keep their unrounded value
 * through ShowWorkedOut, and the CommissionSumTyped marks keep a typed commission sum from being
 * overwritten.
 */
#include "frmconvert.h"
#include "taborder.h"
#include "entryfields.h"

#include "common.h"
#include "errormessage.h"
#include "conversion.h"
#include "frmbuttons.h"
#include "numbers.h"
#include "qtelide.h"
#include "programstate.h"
#include "refbooks.h"
#include "textutil.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A sunken horizontal line spanning the grid, placed between the two sides and above the reference
// rows.
QFrame *Rule(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

} // namespace

// Without a kind, the dialog is a conversion.
TConvertForm::TConvertForm(QWidget *parent) : TConvertForm(parent, Kind::Convert) {}

TConvertForm::TConvertForm(QWidget *parent, Kind kind) : TEntryDialog(parent, 20), m_kind(kind)
{
    setObjectName(QStringLiteral("ConvertForm"));
    setWindowTitle(QStringLiteral("Конвертация"));
    Build();
    FormCreate();
    // Only a conversion gets a fixed size: 460 by 409, or its size hint where that is larger. A
    // transfer's size stays free.
    if (kind == Kind::Convert)
        setFixedSize(sizeHint().expandedTo(QSize(460, 409)));
}

void TConvertForm::Build()
{
    lbSum = MakeBlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = MakeMoneyField(this, "edtSum");
    cmbCurrency = MakeChoiceBox(this, "cmbCurrency", 20);
    btnRef = MakePickButton(this, "btnRef", QStringLiteral("Выбрать валюту"));
    lblCommission = MakeBlueLabel(QStringLiteral("Комиссия:"), this, "lblCommission");
    edtCommission = MakeNumberField(this, "edtCommission", "COMMISSION");
    lblPersent = MakeBlueLabel(QStringLiteral("%"), this, "lblPersent");
    IsSign = MakeBlueCheckBox(QStringLiteral("приходовать на счет"), this, "IsSign");
    lblCommissionSum = MakeBlueLabel(QStringLiteral("Сумма комиссии:"), this, "lblCommissionSum");
    edtCommissionSum = MakeMoneyField(this, "edtCommissionSum");
    lblCurrencyCommissionSum = MakeBlueLabel(QStringLiteral("Руб."), this, "lblCurrencyCommissionSum");
    lbRate = MakeBlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    edtRate = MakeNumberField(this, "edtRate", "RATEFROM");
    lblCurrency = MakeBlueLabel(QStringLiteral("Руб./USD"), this, "lblCurrency");

    lbSumTo = MakeBlueLabel(QStringLiteral("Получено:"), this, "lbSumTo");
    edtSumTo = MakeMoneyField(this, "edtSumTo");
    cmbCurrencyTo = MakeChoiceBox(this, "cmbCurrencyTo", 20);
    btnRef5 = MakePickButton(this, "btnRef5", QStringLiteral("Выбрать валюту"));
    lblCommission1 = MakeBlueLabel(QStringLiteral("Комиссия:"), this, "lblCommission1");
    edtCommissionTo = MakeNumberField(this, "edtCommissionTo", "COMMISSIONTO");
    lblPersent1 = MakeBlueLabel(QStringLiteral("%"), this, "lblPersent1");
    IsSignTo = MakeBlueCheckBox(QStringLiteral("расходовать со счета"), this, "IsSignTo");
    lblCommissionSum1 = MakeBlueLabel(QStringLiteral("Сумма комиссии:"), this, "lblCommissionSum1");
    edtCommissionSumTo = MakeMoneyField(this, "edtCommissionSumTo");
    lblCurrencyCommissionSumTo = MakeBlueLabel(QStringLiteral("Руб."), this, "lblCurrencyCommissionSumTo");
    lbRateTo = MakeBlueLabel(QStringLiteral("Курс:"), this, "lbRateTo");
    edtRateTo = MakeNumberField(this, "edtRateTo", "RATETO");
    lblCurrencyTo = MakeBlueLabel(QStringLiteral("Руб./USD"), this, "lblCurrencyTo");
    // Names of currencies and their unit labels: as long as a name may be.
    for (QLabel *l : {lblCurrencyCommissionSum, lblCurrency, lblCurrencyCommissionSumTo, lblCurrencyTo})
        ElideAtEnd(l, kNameLabelChars);

    // One grid, labels in the first column; the paying side above the
    // receiving side, each as sum, commission, commission sum, rate.
    m_grid = new QGridLayout;
    QGridLayout *grid = m_grid;
    // With H the value AddHeaderRows returns, m_sourceRow is H, a row this code leaves empty, and
    // the paying sum goes on H+1. Example with H = 2: paying rows 3 to 6, rule 7, m_destinationRow
    // 8, receiving rows 9 to 12, rule 13, reference rows from 14.
    int r = AddHeaderRows(grid, 0) - 1;
    m_sourceRow = ++r;
    auto side = [&](QLabel *lbSumW, QLineEdit *sum, QComboBox *currency, QPushButton *pick, QLabel *lblComm,
                    QLineEdit *comm, QLabel *pct, QCheckBox *sign, QLabel *lblCommSum, QLineEdit *commSum,
                    QLabel *commCurrency, QLabel *lbRateW, QLineEdit *rate, QLabel *unit) {
        // Each side takes four rows, raising r before each one, so r ends on the side's rate row.
        ++r;
        grid->addWidget(lbSumW, r, 0);
        grid->addWidget(sum, r, 1);
        grid->addWidget(currency, r, 2);
        grid->addWidget(pick, r, 3);
        ++r;
        grid->addWidget(lblComm, r, 0);
        grid->addWidget(comm, r, 1);
        // The percent sign, a 12-pixel gap and the sign box share columns 2 and 3; the stretch
        // keeps them at the left.
        auto *pctRow = new QHBoxLayout;
        pctRow->addWidget(pct);
        pctRow->addSpacing(12);
        pctRow->addWidget(sign);
        pctRow->addStretch(1);
        grid->addLayout(pctRow, r, 2, 1, 2);
        ++r;
        grid->addWidget(lblCommSum, r, 0);
        grid->addWidget(commSum, r, 1);
        grid->addWidget(commCurrency, r, 2, 1, 2);
        ++r;
        grid->addWidget(lbRateW, r, 0);
        grid->addWidget(rate, r, 1);
        grid->addWidget(unit, r, 2, 1, 2);
    };
    side(lbSum, edtSum, cmbCurrency, btnRef, lblCommission, edtCommission, lblPersent, IsSign, lblCommissionSum,
         edtCommissionSum, lblCurrencyCommissionSum, lbRate, edtRate, lblCurrency);
    // The destination belongs with the side that arrives there.
    grid->addWidget(Rule(this), ++r, 0, 1, 4);
    // This row is also left empty here, between the rule and the receiving sum.
    m_destinationRow = ++r;
    side(lbSumTo, edtSumTo, cmbCurrencyTo, btnRef5, lblCommission1, edtCommissionTo, lblPersent1, IsSignTo,
         lblCommissionSum1, edtCommissionSumTo, lblCurrencyCommissionSumTo, lbRateTo, edtRateTo, lblCurrencyTo);
    grid->addWidget(Rule(this), ++r, 0, 1, 4);
    // The reference rows start on the row below the second rule.
    AddReferenceRows(grid, r + 1);
    LayOutDialog(grid);

    ApplyTabChain();
    // The description is the first field of the tab chain and gets the first focus.
    edtDescription->setFocus();

    // All eight number fields are filtered, but eventFilter acts only on the two commission sum
    // fields.
    for (QLineEdit *e : {edtSum, edtCommission, edtCommissionSum, edtRate, edtSumTo, edtCommissionTo,
                         edtCommissionSumTo, edtRateTo})
        e->installEventFilter(this);
    // User choices only: the caller's presets do not run the change steps.
    connect(cmbCurrency, &QComboBox::activated, this, &TConvertForm::cmbCurrencyChange);
    connect(cmbCurrencyTo, &QComboBox::activated, this, &TConvertForm::cmbCurrencyToChange);
    // Text changes run their steps whoever sets the text, as typing does.
    connect(edtSum, &QLineEdit::textChanged, this, &TConvertForm::edtSumChange);
    connect(edtSumTo, &QLineEdit::textChanged, this, &TConvertForm::edtSumToChange);
    connect(edtCommission, &QLineEdit::textChanged, this, &TConvertForm::edtCommissionChange);
    connect(edtCommissionTo, &QLineEdit::textChanged, this, &TConvertForm::edtCommissionToChange);
    // editingFinished fires on Return or when the field loses focus; these leave steps do the work
    // that relies on the Typed rule below.
    connect(edtSum, &QLineEdit::editingFinished, this, &TConvertForm::edtSumEditingDone);
    connect(edtSumTo, &QLineEdit::editingFinished, this, &TConvertForm::edtSumToEditingDone);
    connect(edtCommission, &QLineEdit::editingFinished, this, &TConvertForm::edtCommissionEditingDone);
    connect(edtCommissionTo, &QLineEdit::editingFinished, this, &TConvertForm::edtCommissionToEditingDone);
    connect(edtCommissionSum, &QLineEdit::editingFinished, this, &TConvertForm::edtCommissionSumEditingDone);
    connect(edtCommissionSumTo, &QLineEdit::editingFinished, this, &TConvertForm::edtCommissionSumToEditingDone);
    connect(edtRate, &QLineEdit::editingFinished, this, &TConvertForm::edtRateEditingDone);
    connect(edtRateTo, &QLineEdit::editingFinished, this, &TConvertForm::edtRateToEditingDone);
    connect(btnRef, &QPushButton::clicked, this, &TConvertForm::btnRefClick);
    connect(btnRef5, &QPushButton::clicked, this, &TConvertForm::btnRef5Click);
}

// Each side runs top to bottom as laid out, then come the lists and buttons, with date, number and
// plan last.
QList<QWidget *> TConvertForm::TabChain() const
{
    return {edtDescription, edtSum,          cmbCurrency,   edtCommission,      IsSign,         edtCommissionSum,
            edtRate,        edtSumTo,        cmbCurrencyTo, edtCommissionTo,    IsSignTo,       edtCommissionSumTo,
            edtRateTo,      cmbArticles,     cmbProjects,   cmbContragents,     btnOK,          btnCancel,
            edtDate,        edtOperNumber,   CheckBoxPlan};
}

void TConvertForm::ApplyTabChain()
{
    SetTabChain(TabChain());
}

void TConvertForm::FormCreate()
{
    // Lists on id 1 (receiving currency 2), both rates at currency 2's
    // stored rate, zero figures. A database error here ends the creation;
    // the caller shows it.
    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillCurrency(1);
    FillCurrencyTo(2);
    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(StoredRateText(GetCurrencyRate(2)));
    edtSum->setText(FormatFixed(0, 2));
    lblCurrencyTo->setText(GetCurrencyUnit(2));
    edtRateTo->setText(StoredRateText(GetCurrencyRate(2)));
    for (QLineEdit *e : {edtSumTo, edtCommission, edtCommissionSum, edtCommissionTo, edtCommissionSumTo})
        e->setText(FormatFixed(0, 2));
    // The marks are lowered only after all texts are set, so the dialog opens with no commission
    // sum counted as typed.
    CommissionSumTyped = false;
    CommissionSumToTyped = false;
}

void TConvertForm::FillCurrency(qint64 id)
{
    // The paying list is filled from CurrenciesById and the receiving one from CurrenciesByName;
    // for an id <= 0, both choose id 1.
    FillChoosing(cmbCurrency, ChoiceBook::CurrenciesById, id);
}

void TConvertForm::FillCurrencyTo(qint64 id)
{
    FillChoosing(cmbCurrencyTo, ChoiceBook::CurrenciesByName, id);
}

// ---- arithmetic ------------------------------------------------------------

void TConvertForm::CopyRate(const QLineEdit *from, QLineEdit *to)
{
    // One number on both sides: the other side shows the very text, so
    // both store the same figure and the largest rate fits both columns.
    const auto figure = FigureOf(from);
    // The exact figure is what the other side computes with; the shown number decides its text.
    const auto shown = NumberOf(from);
    // If either one is incomplete, as with a lone separator, the other side is left untouched.
    if (!figure || !shown)
        return;
    ShowWorkedOut(to, *figure, LeftNumberText(from->text(), *shown, RateDecimalsInUse()));
}

// Both sums show two decimals but keep their exact figures. Example: t = 33.3333 shows "33.33",
// and FigureOf keeps giving 33.3333 until the user types in the field.
void TConvertForm::ShowSums(double s, double t)
{
    ShowWorkedOut(edtSum, s, FormatFixed(s, 2));
    ShowWorkedOut(edtSumTo, t, FormatFixed(t, 2));
}

void TConvertForm::CalculateSum()
{
    // Texts that are no complete number yet (a lone separator) are skipped.
    // The figures worked out before count unrounded; the texts are rounded.
    const auto s = FigureOf(edtSum);
    const auto r1 = FigureOf(edtRate);
    if (!s || !r1)
        return;
    // ChosenListId may give a remembered id whose row is gone.
    const qint64 c1 = ChosenListId(cmbCurrency);
    const qint64 c2 = ChosenListId(cmbCurrencyTo);
    // With linked rates, the receiving side computes with the paying rate and shows the same text.
    double r2 = *r1;
    if (RatesLinked(c1, c2)) {
        CopyRate(edtRate, edtRateTo);
    } else {
        const auto rt = FigureOf(edtRateTo);
        if (!rt)
            return;
        r2 = *rt;
    }
    // ConvertAmount reports a zero divisor itself and then gives 0.
    const double t = ConvertAmount(c1, c2, *s, *r1, r2);
    // Rewriting the sums fires their change steps whenever a text differs, so both commission sums
    // follow the new figures.
    ShowSums(*s, t);
}

// Works out the rates from both sums and their current rates, then shows the sums those rates
// give.
void TConvertForm::CalculateRate()
{
    const auto s = FigureOf(edtSum);
    const auto t = FigureOf(edtSumTo);
    const auto rate = FigureOf(edtRate);
    const auto rateTo = FigureOf(edtRateTo);
    // All four figures must be complete; if any one is not, every field stays as it is.
    if (!s || !t || !rate || !rateTo)
        return;
    const qint64 c1 = ChosenListId(cmbCurrency);
    const qint64 c2 = ChosenListId(cmbCurrencyTo);
    RatesFromSumsResult r;
    // A failure of RatesFromSums is shown and leaves the fields as they were.
    try {
        r = RatesFromSums(c1, c2, *s, *t, *rate, *rateTo);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return;
    }
    // With one currency on both sides, the receiving rate is copied over as text. Otherwise only
    // the rates RatesFromSums flags as set are shown.
    if (c1 == c2) {
        CopyRate(edtRateTo, edtRate);
    } else {
        if (r.setRate)
            ShowWorkedOut(edtRate, r.rate, FormatRate(r.rate));
        if (r.setRateTo)
            ShowWorkedOut(edtRateTo, r.rateTo, FormatRate(r.rateTo));
    }
    // With the unrounded rates just computed.
    const double converted = ConvertAmount(c1, c2, *s, r.rate, r.rateTo);
    // The received sum is recomputed from the new rates rather than kept as typed, so it shows
    // what the booked rates give.
    ShowSums(*s, converted);
}

void TConvertForm::CalculateCommissionSum()
{
    CommissionSumFromPercent(edtSum, edtCommission, edtCommissionSum);
}

void TConvertForm::CalculateCommissionSumTo()
{
    CommissionSumFromPercent(edtSumTo, edtCommissionTo, edtCommissionSumTo);
}

// ---- change steps ----------------------------------------------------------

void TConvertForm::edtSumChange()
{
    // Runs on every text change, typed or set, so the commission sum follows each keystroke.
    CalculateCommissionSum();
}

void TConvertForm::edtSumToChange()
{
    CalculateCommissionSumTo();
}

void TConvertForm::edtCommissionChange()
{
    // While the mark is up, the percent change came from a typed commission sum, so the mark is
    // only lowered and the typed amount stays.
    if (CommissionSumTyped) {
        CommissionSumTyped = false;
        return;
    }
    CalculateCommissionSum();
}

void TConvertForm::edtCommissionToChange()
{
    if (CommissionSumToTyped) {
        CommissionSumToTyped = false;
        return;
    }
    CalculateCommissionSumTo();
}

// Records the id as applied, so the list's change step skips it next time. It then shows the unit
// and stored rate of the currency's rate currency, and recomputes the received sum.
void TConvertForm::ApplyCurrency(bool paying)
{
    QComboBox *list = paying ? cmbCurrency : cmbCurrencyTo;
    const qint64 id = ChosenListId(list);
    (paying ? LastCurrencyID : LastCurrencyToID) = id;
    (paying ? lblCurrency : lblCurrencyTo)->setText(GetCurrencyUnit(RateCurrencyOf(id)));
    (paying ? edtRate : edtRateTo)->setText(StoredRateText(GetCurrencyRate(RateCurrencyOf(id))));
    CalculateSum();
}

void TConvertForm::cmbCurrencyChange()
{
    // The commission label follows the list's text even when the currency is the one already
    // applied.
    lblCurrencyCommissionSum->setText(cmbCurrency->currentText());
    // Re-choosing the applied currency keeps whatever rate the user typed.
    if (ChosenListId(cmbCurrency) == LastCurrencyID)
        return;
    ApplyCurrency(true);
}

void TConvertForm::cmbCurrencyToChange()
{
    lblCurrencyCommissionSumTo->setText(cmbCurrencyTo->currentText());
    if (ChosenListId(cmbCurrencyTo) == LastCurrencyToID)
        return;
    ApplyCurrency(false);
}

// ---- leaving a number field ------------------------------------------------

namespace {

// Whether the user changed the field since it was last left or set; asking
// ends it. A figure the window worked out or preset computes nothing when
// the focus merely passes through it: a received sum worked out and rounded
// would give back other rates than those typed, and a stored row opened and
// left as it was keeps its figures.
bool Typed(QLineEdit *field)
{
    // QLineEdit marks user edits as modified, and setText lowers the mark, so worked-out and
    // preset texts never count as typed.
    const bool typed = field->isModified();
    field->setModified(false);
    return typed;
}

} // namespace

void TConvertForm::edtSumEditingDone()
{
    // The mark is read before normalising, and only a typed, complete, non-zero sum recomputes.
    // Example: typing 100 and leaving shows 100.00 and works out the received sum; leaving it at
    // 0, or just passing through, changes nothing else.
    const bool typed = Typed(edtSum);
    NormaliseAmount(edtSum, 2);
    const auto s = AmountOf(edtSum->text());
    if (typed && s && *s != 0.0)
        CalculateSum();
}

void TConvertForm::edtSumToEditingDone()
{
    const bool typed = Typed(edtSumTo);
    NormaliseAmount(edtSumTo, 2);
    const auto t = AmountOf(edtSumTo->text());
    // A typed received sum works out the rates instead of the received sum.
    if (typed && t && *t != 0.0)
        CalculateRate();
}

void TConvertForm::edtCommissionEditingDone()
{
    // The percent's change step already ran while typing; leaving only normalises the text.
    NormaliseAmount(edtCommission, 2);
}

void TConvertForm::edtCommissionToEditingDone()
{
    NormaliseAmount(edtCommissionTo, 2);
}

void TConvertForm::edtCommissionSumEditingDone()
{
    // The mark is passed by reference, so both the helper and the derived percent's change step
    // see and lower the same flag.
    CommissionPercentFromSum(edtCommissionSum, edtSum, edtCommission, CommissionSumTyped);
}

void TConvertForm::edtCommissionSumToEditingDone()
{
    CommissionPercentFromSum(edtCommissionSumTo, edtSumTo, edtCommissionTo, CommissionSumToTyped);
}

void TConvertForm::LeaveRate(QLineEdit *field)
{
    // Shared by both rates; the mark is read first so that normalising cannot hide a typed change.
    const bool typed = Typed(field);
    if (!AmountOf(field->text()))
        return; // refused on OK
    // A rate left at 0 stays 0 and OK refuses it: taking another rate in
    // its place would book a figure the user never saw typed.
    NormaliseAmount(field, RateDecimalsInUse());
    // The text was a number before normalising, and the decimals rule keeps a number a number, so
    // the value is there; a rate of 0 recomputes nothing.
    if (typed && *AmountOf(field->text()) != 0.0)
        CalculateSum();
}

void TConvertForm::edtRateEditingDone()
{
    LeaveRate(edtRate);
}

void TConvertForm::edtRateToEditingDone()
{
    LeaveRate(edtRateTo);
}

// ---- keys ------------------------------------------------------------------

bool TConvertForm::eventFilter(QObject *watched, QEvent *event)
{
    // Key presses are only observed: this code swallows no key and hands every event on to
    // QDialog::eventFilter.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (auto *field = qobject_cast<QLineEdit *>(watched)) {
            // Any character key marks a typed commission sum, also one the
            // numeric rule then refuses.
            const bool character = TypesCharacter(key);
            if (character && field == edtCommissionSum)
                CommissionSumTyped = true;
            if (character && field == edtCommissionSumTo)
                CommissionSumToTyped = true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- pickers ---------------------------------------------------------------

void TConvertForm::AfterCurrencyPicked(bool paying, qint64 picked)
{
    QComboBox *list = paying ? cmbCurrency : cmbCurrencyTo;
    QLabel *label = paying ? lblCurrencyCommissionSum : lblCurrencyCommissionSumTo;
    const qint64 last = paying ? LastCurrencyID : LastCurrencyToID;
    if (m_kind == Kind::Transfer) {
        list->setFocus();
        label->setText(list->currentText());
        if (picked != last)
            ApplyCurrency(paying);
        return;
    }
    if (paying)
        list->setFocus();
    if (picked == last)
        return;
    if (!paying)
        list->setFocus();
    label->setText(list->currentText());
    ApplyCurrency(paying);
}

void TConvertForm::btnRefClick()
{
    // ChosenListId gives the remembered id when no item is chosen, so a cancelled pick refills the
    // list on that id.
    const qint64 previous = ChosenListId(cmbCurrency);
    const auto picked = PickCurrency(this, previous);
    // The list is refilled either way, choosing the picked row or the previous one.
    FillCurrency(picked ? *picked : previous);
    if (picked)
        AfterCurrencyPicked(true, *picked);
    else
        cmbCurrency->setFocus();
}

void TConvertForm::btnRef5Click()
{
    // Works the same way as btnRefClick, for the receiving list.
    const qint64 previous = ChosenListId(cmbCurrencyTo);
    const auto picked = PickCurrency(this, previous);
    FillCurrencyTo(picked ? *picked : previous);
    if (picked)
        AfterCurrencyPicked(false, *picked);
    else
        cmbCurrencyTo->setFocus();
}

// ---- closing ---------------------------------------------------------------

bool TConvertForm::FormClose()
{
    // The checks run in dialog order, and the first failure refuses with its message and focuses
    // its field; the dialog closes only when every check passes.
    const ProgramState &s = state();
    auto refuse = [this](const QString &message, QWidget *focus) { return Refuse(message, focus); };
    // Empty text reads as 0 and so counts as not entered. Example: an empty sum, a sum of 0.00 and
    // a text that is no number are all refused alike.
    auto zeroOrBad = [](const QLineEdit *f) {
        const auto v = AmountOf(f->text());
        return !v || *v == 0.0;
    };
    if (edtDescription->text().isEmpty())
        return refuse(s.msgInputDescription, edtDescription);
    if (zeroOrBad(edtSum))
        return refuse(s.msgInputSum, edtSum);
    if (zeroOrBad(edtRate))
        return refuse(s.msgInputRate, edtRate);
    // The destination check sits between the paying and receiving figures, matching its place in
    // the grid. CheckDestination gives its own refusal.
    if (!CheckDestination())
        return false;
    if (zeroOrBad(edtSumTo))
        return refuse(s.msgInputSum, edtSumTo);
    if (zeroOrBad(edtRateTo))
        return refuse(s.msgInputRate, edtRateTo);
    // The commission figures may be 0, but never a text that is no number.
    for (QLineEdit *f : {edtCommission, edtCommissionSum, edtCommissionTo, edtCommissionSumTo})
        if (!AmountOf(f->text()))
            return refuse(s.msgInputSum, f);
    // Nothing beyond its column is booked, the computed other side included.
    // Both sides have a commission, a commission sum and a rate: each is
    // named with its side.
    struct Limited {
        QLineEdit *field;
        const char *ru, *en, *column;
    };
    // Each field is checked against the OPERATION column it is stored in. Both language names are
    // given because the two sides share the same label texts.
    const Limited limited[] = {
        {edtSum, "Сумма", "Sum", "SUMFROM"},
        {edtCommission, "Комиссия (оплачено)", "Commission (paid)", "COMMISSION"},
        {edtCommissionSum, "Сумма комиссии (оплачено)", "Commission sum (paid)", "COMMISSIONSUM"},
        {edtRate, "Курс (оплачено)", "Rate (paid)", "RATEFROM"},
        {edtSumTo, "Получено", "Received", "SUMTO"},
        {edtCommissionTo, "Комиссия (получено)", "Commission (received)", "COMMISSIONTO"},
        {edtCommissionSumTo, "Сумма комиссии (получено)", "Commission sum (received)", "COMMISSIONSUMTO"},
        {edtRateTo, "Курс (получено)", "Rate (received)", "RATETO"}};
    // The first field that does not fit is refused with the message ColumnFieldRefusal words.
    for (const Limited &l : limited)
        if (const auto refusal = ColumnFieldRefusal(l.field, QString::fromUtf8(l.ru), QString::fromUtf8(l.en),
                                                    QString::fromLatin1(l.column)))
            return refuse(*refusal, l.field);
    return true;
}

void TConvertForm::FirstShow()
{
    // Texts first; then the currencies the presets chose become the applied ones, so re-choosing
    // either one later skips its steps.
    SetTranslate();
    // The currencies the caller chose are the ones applied so far.
    LastCurrencyID = ChosenListId(cmbCurrency);
    LastCurrencyToID = ChosenListId(cmbCurrencyTo);
}

void TConvertForm::SetTranslate()
{
    TEntryDialog::SetTranslate();
    // Only English replaces texts; other languages keep the Russian texts set in Build.
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("Currency exchange"));
    lbSum->setText(QStringLiteral("Sum:"));
    lbSumTo->setText(QStringLiteral("Received:"));
    for (QPushButton *b : {btnRef, btnRef5})
        b->setToolTip(QStringLiteral("Select currency"));
    for (QLabel *l : {lblCommission, lblCommission1})
        l->setText(QStringLiteral("Commission:"));
    for (QLabel *l : {lblCommissionSum, lblCommissionSum1})
        l->setText(QStringLiteral("Commission sum:"));
    for (QLabel *l : {lbRate, lbRateTo})
        l->setText(QStringLiteral("Rate:"));
}

// ---- values ----------------------------------------------------------------

ExchangeValues TConvertForm::values() const
{
    // ReadSharedValues fills what the shared part of the dialog holds; this method adds the two
    // currencies, eight figures and two sign boxes.
    ExchangeValues v;
    ReadSharedValues(v);
    // Either id may be one remembered from a preset whose row is gone.
    v.currencyFromId = ChosenListId(cmbCurrency);
    v.currencyToId = ChosenListId(cmbCurrencyTo);
    // Empty text reads as 0, and so does any text that is no number.
    v.sumFrom = AmountOf(edtSum->text()).value_or(0.0);
    v.rateFrom = AmountOf(edtRate->text()).value_or(0.0);
    v.sumTo = AmountOf(edtSumTo->text()).value_or(0.0);
    v.rateTo = AmountOf(edtRateTo->text()).value_or(0.0);
    v.commission = AmountOf(edtCommission->text()).value_or(0.0);
    v.commissionSum = AmountOf(edtCommissionSum->text()).value_or(0.0);
    v.isSign = IsSign->isChecked();
    v.commissionTo = AmountOf(edtCommissionTo->text()).value_or(0.0);
    v.commissionSumTo = AmountOf(edtCommissionSumTo->text()).value_or(0.0);
    v.isSignTo = IsSignTo->isChecked();
    return v;
}
