/*
 * Builds the dialog of one operation's sum, commission and rate on top of the shared entry fields
 * of TEntryDialog. The constructor makes the controls, lays them out in one grid, sets the tab
 * chain and wires the signals, then fills the lists and presets the figures. While the user types,
 * the commission sum is worked out from the sum and the percent, and a typed commission sum is
 * turned back into a percent. CommissionSumTyped, set by the key filter, lets edtCommissionChange
 * skip one recalculation. FormClose checks the fields before OK, values() reads them back, and
 * MakeCommissionView disables every input.
 */
#include "frmoperation.h"
#include "taborder.h"
#include "entryfields.h"

#include "common.h"
#include "convertbookings.h"
#include "frmbuttons.h"
#include "dmunit.h"
#include "numbers.h"
#include "qtelide.h"
#include "programstate.h"
#include "refbooks.h"
#include "statement.h"
#include "textutil.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


TOperationForm::TOperationForm(QWidget *parent) : TEntryDialog(parent, 24)
{
    setObjectName(QStringLiteral("OperationForm"));
    setWindowTitle(QStringLiteral("Операция"));

    lbSum = MakeBlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = MakeMoneyField(this, "edtSum");
    cmbCurrency = MakeChoiceBox(this, "cmbCurrency", 24);
    btnRef = MakePickButton(this, "btnRef", QStringLiteral("Выбрать валюту"));
    lblCommission = MakeBlueLabel(QStringLiteral("Комиссия:"), this, "lblCommission");
    edtCommission = MakeNumberField(this, "edtCommission", "COMMISSION");
    lblPersent = MakeBlueLabel(QStringLiteral("%"), this, "lblPersent");
    IsSign = MakeBlueCheckBox(QStringLiteral("расходовать со счета"), this, "IsSign");
    lblCommissionSum = MakeBlueLabel(QStringLiteral("Сумма комиссии:"), this, "lblCommissionSum");
    edtCommissionSum = MakeMoneyField(this, "edtCommissionSum");
    lblCurrencyCommissionSum = MakeBlueLabel(QString(), this, "lblCurrencyCommissionSum");
    lbRate = MakeBlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    edtRate = MakeNumberField(this, "edtRate", "RATETO");
    lblCurrency = MakeBlueLabel(QString(), this, "lblCurrency");
    // Names of currencies and their unit labels: as long as a name may be.
    for (QLabel *l : {lblCurrencyCommissionSum, lblCurrency})
        ElideAtEnd(l, kNameLabelChars);
    // Layout: one grid, labels in the first column.
    auto *grid = new QGridLayout;
    int r = AddHeaderRows(grid, 0);
    grid->addWidget(lbSum, r, 0);
    grid->addWidget(edtSum, r, 1);
    grid->addWidget(cmbCurrency, r, 2);
    grid->addWidget(btnRef, r, 3);
    ++r;
    grid->addWidget(lblCommission, r, 0);
    grid->addWidget(edtCommission, r, 1);
    auto *pct = new QHBoxLayout;
    pct->addWidget(lblPersent);
    pct->addSpacing(12);
    pct->addWidget(IsSign);
    pct->addStretch(1);
    grid->addLayout(pct, r, 2, 1, 2);
    ++r;
    grid->addWidget(lblCommissionSum, r, 0);
    grid->addWidget(edtCommissionSum, r, 1);
    grid->addWidget(lblCurrencyCommissionSum, r, 2, 1, 2);
    ++r;
    grid->addWidget(lbRate, r, 0);
    grid->addWidget(edtRate, r, 1);
    grid->addWidget(lblCurrency, r, 2, 1, 2);
    AddReferenceRows(grid, r + 1);
    LayOutDialog(grid);

    // Tab order: description first, the date, plan and number last.
    SetTabChain({edtDescription, edtSum, cmbCurrency, edtCommission, IsSign, edtCommissionSum, edtRate,
                 cmbArticles, cmbProjects, cmbContragents, btnOK, btnCancel, edtDate, CheckBoxPlan,
                 edtOperNumber});
    edtDescription->setFocus();

    for (QLineEdit *e : {edtSum, edtCommission, edtCommissionSum, edtRate})
        e->installEventFilter(this);
    // User choices only: presets by the caller do not run the change steps.
    connect(cmbCurrency, &QComboBox::activated, this, &TOperationForm::cmbCurrencyChange);
    connect(cmbProjects, &QComboBox::activated, this, &TOperationForm::cmbProjectsChange);
    // textChanged also fires on programmatic setText, so every preset of these two fields reruns
    // the commission sum; activated above fires only on a user choice.
    connect(edtSum, &QLineEdit::textChanged, this, &TOperationForm::edtSumChange);
    connect(edtCommission, &QLineEdit::textChanged, this, &TOperationForm::edtCommissionChange);
    // editingFinished comes on Return or when the field loses focus; it tidies the text or works
    // the percent back from a typed commission sum.
    connect(edtSum, &QLineEdit::editingFinished, this, &TOperationForm::edtSumEditingDone);
    connect(edtCommission, &QLineEdit::editingFinished, this, &TOperationForm::edtCommissionEditingDone);
    connect(edtCommissionSum, &QLineEdit::editingFinished, this, &TOperationForm::edtCommissionSumEditingDone);
    connect(edtRate, &QLineEdit::editingFinished, this, &TOperationForm::edtRateEditingDone);
    connect(btnRef, &QPushButton::clicked, this, &TOperationForm::btnRefClick);

    // Creation: lists on id 1, currency 2's rate and label, zero figures.
    // A database error here ends the creation; the caller shows it.
    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillCurrency(1);
    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(FormatFixed(GetCurrencyRate(2), 4));
    // These presets raise the textChanged slots connected above, so CalculateCommissionSum already
    // runs here; edtCommissionSum is set last, so its zero stands.
    edtSum->setText(FormatFixed(0, 2));
    edtCommission->setText(FormatFixed(0, 2));
    edtCommissionSum->setText(FormatFixed(0, 2));
    CommissionSumTyped = false;

    // The width is at least 470 and the height is the size hint's. The size is fixed, so the user
    // cannot resize the dialog.
    setFixedSize(sizeHint().expandedTo(QSize(470, 0)));
}

void TOperationForm::FillCurrency(qint64 id)
{
    FillChoosing(cmbCurrency, ChoiceBook::CurrenciesById, id);
}

void TOperationForm::CalculateCommissionSum()
{
    // The sum and the percent fields feed the commission sum field. This runs on each sum change,
    // and on each percent change not swallowed by CommissionSumTyped.
    CommissionSumFromPercent(edtSum, edtCommission, edtCommissionSum);
}

void TOperationForm::edtSumChange()
{
    CalculateCommissionSum();
}

void TOperationForm::edtCommissionChange()
{
    // While the flag is set, one percent change passes without recalculating, so a commission sum
    // the user typed is not overwritten by one worked from the percent. The flag clears itself on
    // that change.
    if (CommissionSumTyped) {
        CommissionSumTyped = false;
        return;
    }
    CalculateCommissionSum();
}

void TOperationForm::cmbCurrencyChange()
{
    // The commission sum is in the chosen currency, so its unit label shows the chosen item's
    // text.
    lblCurrencyCommissionSum->setText(cmbCurrency->currentText());
    const qint64 c = ChosenId(cmbCurrency);
    // The rate and its unit label come from the currency RateCurrencyOf names for the chosen one,
    // which need not be the chosen currency itself; the rate is shown with 4 decimals.
    const qint64 rateOf = RateCurrencyOf(c);
    lblCurrency->setText(GetCurrencyUnit(rateOf));
    edtRate->setText(FormatFixed(GetCurrencyRate(rateOf), 4));
}

void TOperationForm::cmbProjectsChange()
{
    // This setText raises edtCommissionChange, so the commission sum follows the project's percent
    // unless a typed commission sum is pending.
    edtCommission->setText(FormatFixed(GetProjectCommission(ChosenId(cmbProjects)), 2));
}

void TOperationForm::edtSumEditingDone()
{
    // Sums and percents are tidied to 2 decimals, the rate (below) to 4.
    NormaliseAmount(edtSum, 2);
}

void TOperationForm::edtCommissionEditingDone()
{
    NormaliseAmount(edtCommission, 2);
}

void TOperationForm::edtRateEditingDone()
{
    NormaliseAmount(edtRate, 4);
}

void TOperationForm::edtCommissionSumEditingDone()
{
    // The flag goes in so that working the percent back is tied to whether the user typed the
    // commission sum.
    CommissionPercentFromSum(edtCommissionSum, edtSum, edtCommission, CommissionSumTyped);
}

bool TOperationForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are inspected. No event is consumed here: each one goes on to QDialog's
    // filter.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (field) {
            // Any character key marks a typed commission sum, also one the
            // numeric filter then refuses.
            if (field == edtCommissionSum && TypesCharacter(key))
                CommissionSumTyped = true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOperationForm::btnRefClick()
{
    // The list is refilled whether or not a currency is picked; on cancel, the previous id is
    // chosen again.
    const qint64 previous = ChosenId(cmbCurrency);
    const auto picked = PickCurrency(this, previous);
    if (picked) {
        FillCurrency(*picked);
        // Called by hand because refilling and choosing by code does not emit activated, and the
        // label and rate must follow the picked currency.
        cmbCurrencyChange();
    } else {
        FillCurrency(previous);
    }
    cmbCurrency->setFocus();
}

void TOperationForm::ProjectPicked(qint64 projectId)
{
    // Same preset as cmbProjectsChange, for a project id handed in through TEntryDialog's
    // override.
    edtCommission->setText(FormatFixed(GetProjectCommission(projectId), 2));
}

bool TOperationForm::FormClose()
{
    const ProgramState &s = state();
    // Checks run in this order, and the first failure is returned through Refuse for the field
    // that caused it: description, sum, rate, commission figures, then the column limits.
    if (edtDescription->text().isEmpty())
        return Refuse(s.msgInputDescription, edtDescription);
    const auto sum = AmountOf(edtSum->text());
    // A sum that is no number or is exactly 0 is refused; the rate below follows the same rule.
    if (!sum || *sum == 0.0)
        return Refuse(s.msgInputSum, edtSum);
    const auto rate = AmountOf(edtRate->text());
    if (!rate || *rate == 0.0)
        return Refuse(s.msgInputRate, edtRate);
    // The commission figures may be 0, but never a text that is no number.
    for (QLineEdit *f : {edtCommission, edtCommissionSum})
        if (!AmountOf(f->text()))
            return Refuse(s.msgInputSum, f);
    // Nothing beyond its column is booked.
    const std::tuple<QLineEdit *, QLabel *, QString> limited[] = {
        {edtSum, lbSum, QStringLiteral("SUMTO")},
        {edtCommission, lblCommission, QStringLiteral("COMMISSION")},
        {edtCommissionSum, lblCommissionSum, QStringLiteral("COMMISSIONSUM")},
        {edtRate, lbRate, QStringLiteral("RATETO")}};
    // Each field is measured against its column in turn; the first refusal ColumnFieldRefusal
    // returns stops the loop.
    for (const auto &[field, label, column] : limited)
        if (const auto refusal = ColumnFieldRefusal(field, label, column))
            return Refuse(*refusal, field);
    return true;
}

void TOperationForm::SetTranslate()
{
    TEntryDialog::SetTranslate();
    // Only English replaces the constructor's texts; any other language keeps them after the
    // shared translation.
    if (state().language() != Language::English)
        return;
    lbSum->setText(QStringLiteral("Sum:"));
    btnRef->setToolTip(QStringLiteral("Select currency"));
    lblCommission->setText(QStringLiteral("Commission:"));
    lblCommissionSum->setText(QStringLiteral("Commission sum:"));
    lbRate->setText(QStringLiteral("Rate:"));
}

OperationValues TOperationForm::values() const
{
    OperationValues v;
    // The shared fields are read first, then the currency id and the money figures, each falling
    // back to 0 when AmountOf yields nothing.
    ReadSharedValues(v);
    v.currencyId = ChosenId(cmbCurrency);
    v.sum = AmountOf(edtSum->text()).value_or(0.0);
    v.rate = AmountOf(edtRate->text()).value_or(0.0);
    v.commission = AmountOf(edtCommission->text()).value_or(0.0);
    v.commissionSum = AmountOf(edtCommissionSum->text()).value_or(0.0);
    v.isSign = IsSign->isChecked();
    return v;
}

void TOperationForm::MakeCommissionView()
{
    // m_view marks the dialog as a view for TEntryDialog; every input below is disabled and the
    // pick buttons are hidden, so only the labels and shown values remain.
    m_view = true;
    setWindowTitle(QStringLiteral("Комиссия"));
    IsSign->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{edtDate, edtRate, edtSum, edtDescription, CheckBoxPlan,
                                                         cmbCurrency, cmbArticles, cmbContragents, cmbProjects,
                                                         edtOperNumber, edtCommission, edtCommissionSum})
        w->setEnabled(false);
    for (QPushButton *b : {btnRef, btnRef1, btnRef2, btnRef3})
        b->hide();
}
