/*
 * Builds the debt dialog on top of the shared terms dialog, adding a currency choice with its
 * picker and a daily fine, and lays everything out in a label-and-field grid. The constructor
 * preselects id 1 in every list and shows the unit and rate of currency 2 until a row is loaded or
 * the user picks a currency. A user's currency or period choice resets the rate and its unit
 * through cmbCurrencyChange. LoadRow and MakeView prepare edits and views, done runs the close
 * checks only on OK, and values() gathers the entries for the caller.
 */
#include "frmdebt.h"

#include "common.h"
#include "dateedit.h"
#include "numbers.h"
#include "programstate.h"
#include "refbooks.h"
#include "textutil.h"
#include "uiseam.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace debtui;

TDebtForm::TDebtForm(QWidget *parent)
    : TDebtTermsDialog(parent, QStringLiteral("DebtForm"), QStringLiteral("Долг"))
{
    cmbCurrency = MakeChoiceBox(this, "cmbCurrency", 6);
    btnRef = MakePickButton(this, "btnRef", QStringLiteral("Выбрать валюту"));
    lblFineSum = MakeBlueLabel(QStringLiteral("Штраф:"), this, "lblFineSum");
    edtFineSum = MakeMoneyField(this, "edtFineSum");
    // The shared account label is given this dialog's own text, naming the account the debt is
    // issued from.
    lblAccount->setText(QStringLiteral("Выдать со счета:"));

    MakeButtons();

    // Labels go in column 0, fields span from column 1, pickers sit in column 3, and column 2
    // takes the spare width (setColumnStretch below).
    auto *grid = Grid();
    int r = 0;
    grid->addWidget(lblDate, r, 0);
    grid->addLayout(DatesRow(edtDate, lblDateTo, edtDateTo, 16), r, 1, 1, 3);
    ++r;
    grid->addWidget(lblDescription, r, 0);
    grid->addWidget(edtDescription, r, 1, 1, 3);
    ++r;
    auto *sum = new QHBoxLayout;
    sum->addWidget(edtSum);
    sum->addWidget(cmbCurrency);
    sum->addStretch(1);
    grid->addWidget(lbSum, r, 0);
    grid->addLayout(sum, r, 1, 1, 2);
    grid->addWidget(btnRef, r, 3);
    ++r;
    auto *rate = new QHBoxLayout;
    rate->addWidget(edtRate);
    rate->addWidget(lblCurrency);
    rate->addStretch(1);
    grid->addWidget(lbRate, r, 0);
    grid->addLayout(rate, r, 1, 1, 3);
    ++r;
    auto *pct = new QHBoxLayout;
    pct->addWidget(edtPercent);
    pct->addWidget(lblP);
    pct->addWidget(cmbPeriod);
    pct->addStretch(1);
    grid->addWidget(lblPercent, r, 0);
    grid->addLayout(pct, r, 1, 1, 3);
    ++r;
    auto *fine = new QHBoxLayout;
    fine->addWidget(edtFineSum);
    fine->addWidget(lblSumInDay);
    fine->addStretch(1);
    grid->addWidget(lblFineSum, r, 0);
    grid->addLayout(fine, r, 1, 1, 3);
    ++r;
    // Each reference row puts its label in column 0, its list across columns 1–2 and its picker in
    // column 3, so these pickers line up under btnRef.
    const std::pair<QLabel *, std::pair<QComboBox *, QPushButton *>> refs[] = {
        {lblArticle, {cmbArticles, btnRef1}},
        {lblProject, {cmbProjects, btnRef2}},
        {lblContragent, {cmbContragents, btnRef3}},
        {lblAccount, {cmbAccounts, btnRef4}}};
    for (const auto &[label, pair] : refs) {
        grid->addWidget(label, r, 0);
        grid->addWidget(pair.first, r, 1, 1, 2);
        grid->addWidget(pair.second, r, 3);
        ++r;
    }
    grid->setColumnStretch(2, 1);
    // The order lists the inputs and then OK and Cancel; no pick button is in it.
    Arrange(grid, {edtDate->Edit, edtDateTo->Edit, edtDescription, edtSum, cmbCurrency, edtRate, edtPercent,
                   cmbPeriod, edtFineSum, cmbArticles, cmbProjects, cmbContragents, cmbAccounts, btnOK, btnCancel});

    // The user's choices only: presets by the caller do not replace the rate.
    connect(cmbCurrency, &QComboBox::activated, this, &TDebtForm::cmbCurrencyChange);
    // A period choice also goes through cmbCurrencyChange, so picking a period replaces a typed
    // rate with the currency's current rate.
    connect(cmbPeriod, &QComboBox::activated, this, &TDebtForm::cmbCurrencyChange);
    connect(edtSum, &QLineEdit::editingFinished, this, &TDebtForm::edtSumEditingDone);
    connect(edtRate, &QLineEdit::editingFinished, this, &TDebtForm::edtRateEditingDone);
    connect(btnRef, &QPushButton::clicked, this, &TDebtForm::btnRefClick);

    // Id 1 is preselected in each list, and the money fields start at zero with 2 decimals.
    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillAccounts(1);
    FillCurrency(1);
    FillPeriod(1);
    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(FormatFixed(GetCurrencyRate(2), 4));
    edtSum->setText(FormatFixed(0, 2));
    edtPercent->setText(FormatFixed(0, 2));
    edtFineSum->setText(FormatFixed(0, 2));

    // At least 446 by 313 pixels, or larger if the layout needs it, and fixed so it cannot be
    // resized.
    setFixedSize(sizeHint().expandedTo(QSize(446, 313)));
}

void TDebtForm::FillCurrency(qint64 id) { FillChoosing(cmbCurrency, ChoiceBook::CurrenciesById, id); }

void TDebtForm::cmbCurrencyChange()
{
    // The rate is shown for DebtRateCurrency(c), which need not be the chosen currency; the
    // per-day line names the chosen currency itself.
    const qint64 c = ChosenListId(cmbCurrency);
    const qint64 rateOf = DebtRateCurrency(c);
    lblCurrency->setText(GetCurrencyUnit(rateOf));
    edtRate->setText(FormatFixed(GetCurrencyRate(rateOf), 4));
    lblSumInDay->setText(PerDayText(GetDescriptionByID(QStringLiteral("OCURRENCY"), c)));
}

// Rewrites the text in the field's fixed decimals: 2 for the sum, 4 for the rate.
void TDebtForm::edtSumEditingDone() { NormaliseAmount(edtSum, 2); }
void TDebtForm::edtRateEditingDone() { NormaliseAmount(edtRate, 4); }

void TDebtForm::btnRefClick()
{
    // After a currency is picked from the reference book, the rate and per-day line are updated as
    // if the user had chosen it in the list.
    RepickList(this, cmbCurrency, ChoiceBook::CurrenciesById, PickCurrency, [this](qint64) { cmbCurrencyChange(); });
}

bool TDebtForm::FormClose()
{
    // The checks run in order and stop at the first failure, refusing on the field concerned:
    // empty description, a sum or rate that is no number or zero, terms the base refuses, then any
    // value too large for its column.
    const ProgramState &s = state();
    if (edtDescription->text().isEmpty())
        return Refuse(s.msgInputDescription, edtDescription);
    const auto sum = AmountOf(edtSum->text());
    if (!sum || *sum == 0.0)
        return Refuse(s.msgInputDebtSum, edtSum);
    const auto rate = AmountOf(edtRate->text());
    if (!rate || *rate == 0.0)
        return Refuse(s.msgInputRate, edtRate);
    if (TermsRefused({edtPercent, edtFineSum}))
        return false;
    return !BeyondColumn({{edtSum, lbSum, "SUMFROM"},
                          {edtRate, lbRate, "RATEFROM"},
                          {edtPercent, lblPercent, "PERCENTDEBT"},
                          {edtFineSum, lblFineSum, "FINESUM"}});
}

void TDebtForm::done(int r)
{
    // Only OK is checked; Cancel and closing the window always close.
    if (r == QDialog::Accepted && !FormClose())
        return;
    QDialog::done(r);
}

void TDebtForm::FirstShow()
{
    // Set here rather than in the constructor, so it names the currency chosen after the caller
    // has loaded a row.
    lblSumInDay->setText(PerDayText(GetDescriptionByID(QStringLiteral("OCURRENCY"), ChosenListId(cmbCurrency))));
    SetTranslate();
}

void TDebtForm::SetTranslate()
{
    // The Russian texts are set in the constructor; only English replaces them.
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("Debt"));
    TranslateTerms();
    lblFineSum->setText(QStringLiteral("Fine:"));
    btnRef->setToolTip(QStringLiteral("Select currency"));
}

void TDebtForm::LoadRow(const DebtRow &row)
{
    // The stored rate is loaded as is: choosing the currency from code does not emit activated, so
    // cmbCurrencyChange does not overwrite it.
    LoadTerms(row, row.rate());
    ChooseListItem(cmbCurrency, row.currency());
    edtFineSum->setText(FormatFixed(row.fine, 2));
}

void TDebtForm::MakeView()
{
    LockTerms();
    for (QWidget *w : std::initializer_list<QWidget *>{edtFineSum, cmbCurrency})
        w->setEnabled(false);
    btnRef->hide();
}

DebtValues TDebtForm::values() const
{
    // Sum and rate fall back to 0 only for texts the close check refuses; the fine is read with
    // ParseNumber instead of AmountOf.
    DebtValues v;
    ReadTerms(v);
    v.issueDate = edtDate->date();
    v.dueDate = edtDateTo->date();
    v.currencyId = ChosenListId(cmbCurrency);
    v.sum = AmountOf(edtSum->text()).value_or(0.0);
    v.rate = AmountOf(edtRate->text()).value_or(0.0);
    v.fine = ParseNumber(edtFineSum->text()).value_or(0.0);
    return v;
}
