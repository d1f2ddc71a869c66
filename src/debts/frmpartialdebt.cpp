/*
 * Builds and drives the partial repayment dialog on top of the shared debt-terms dialog. The
 * constructor lays out two columns, connects the date, pay sum, rate and sum edits to slots, and
 * fills the lists and amounts with starting values. The caller loads a stored debt with LoadRow.
 * On show, the interest, the fine and the amount owed at the pay date are worked out from the
 * stored terms and split into the amount paid now and the new debt's sum. A new pay date reworks
 * the amounts and zeroes the pay sum, and a typed pay sum rewrites the new debt's sum. done checks
 * the inputs before closing, and values() reads them back for the caller.
 */
#include "frmpartialdebt.h"

#include "common.h"
#include "dateedit.h"
#include "debtdialogparts.h"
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
#include <QSignalBlocker>

using namespace debtui;

namespace {
// Puts the widgets side by side with a stretch after the last one, so extra width gathers on the
// right instead of widening the fields. The returned layout becomes owned by the grid it is added
// to.
QHBoxLayout *Row(std::initializer_list<QWidget *> widgets)
{
    auto *h = new QHBoxLayout;
    for (QWidget *w : widgets)
        h->addWidget(w);
    h->addStretch(1);
    return h;
}
} // namespace

TPartialDebtForm::TPartialDebtForm(QWidget *parent)
    : TDebtTermsDialog(parent, QStringLiteral("PartialDebtForm"), QStringLiteral("Частичное погашение долга"))
{
    lblSumToPay1 = MakeBlueLabel(QStringLiteral("Всего внесено:"), this, "lblSumToPay1");
    edtPaySum = MakeMoneyField(this, "edtPaySum");
    lblCurr5 = MakeBlueLabel(QString(), this, "lblCurr5");
    lblReturnDate = MakeBlueLabel(QStringLiteral("Дата оплаты:"), this, "lblReturnDate");
    edtReturnDate = PickOnlyDate(this, "edtReturnDate");
    lblNewDateTo = MakeBlueLabel(QStringLiteral("Продлено до:"), this, "lblNewDateTo");
    edtNewDateTo = PickOnlyDate(this, "edtNewDateTo");
    lblCurr4 = MakeBlueLabel(QString(), this, "lblCurr4");
    lblFine = MakeBlueLabel(QStringLiteral("Штраф:"), this, "lblFine");
    edtFine = MakeMoneyField(this, "edtFine");
    lblPercentForPeriod = MakeBlueLabel(QStringLiteral("Проценты:"), this, "lblPercentForPeriod");
    edtPercentSum = MakeMoneyField(this, "edtPercentSum");
    lblCurr1 = MakeBlueLabel(QString(), this, "lblCurr1");
    lblFineSum = MakeBlueLabel(QStringLiteral("Штраф:"), this, "lblFineSum");
    edtFineSum = MakeMoneyField(this, "edtFineSum");
    lblCurr2 = MakeBlueLabel(QString(), this, "lblCurr2");
    lblSumToPay = MakeBlueLabel(QStringLiteral("Итого к оплате:"), this, "lblSumToPay");
    edtToPay = MakeMoneyField(this, "edtToPay");
    lblCurr3 = MakeBlueLabel(QString(), this, "lblCurr3");
    lbNewSum = MakeBlueLabel(QStringLiteral("Сумма нового долга:"), this, "lbNewSum");
    edtNewSum = MakeMoneyField(this, "edtNewSum");
    lblCurr6 = MakeBlueLabel(QString(), this, "lblCurr6");

    // Runs before Arrange, whose list includes btnOK and btnCancel.
    MakeButtons();

    // Two columns: the current debt on the left, the payment and the new
    // debt's terms on the right.
    auto *left = Grid();
    int r = 0;
    left->addWidget(lblDate, r, 0);
    left->addLayout(DatesRow(edtDate, lblDateTo, edtDateTo, 12), r++, 1, 1, 2);
    left->addWidget(lblDescription, r, 0);
    left->addWidget(edtDescription, r++, 1, 1, 2);
    left->addWidget(lbSum, r, 0);
    left->addLayout(Row({edtSum, lblCurr4}), r++, 1, 1, 2);
    left->addWidget(lblPercentForPeriod, r, 0);
    left->addLayout(Row({edtPercentSum, lblCurr1}), r++, 1, 1, 2);
    left->addWidget(lblFineSum, r, 0);
    left->addLayout(Row({edtFineSum, lblCurr2}), r++, 1, 1, 2);
    left->addWidget(lblSumToPay, r, 0);
    left->addLayout(Row({edtToPay, lblCurr3}), r++, 1, 1, 2);
    left->addWidget(lblSumToPay1, r, 0);
    left->addLayout(Row({edtPaySum, lblCurr5}), r++, 1, 1, 2);
    left->addWidget(lbNewSum, r, 0);
    left->addLayout(Row({edtNewSum, lblCurr6}), r++, 1, 1, 2);
    // The empty row after the last one takes the spare height, which keeps the rows packed at the
    // top.
    left->setRowStretch(r, 1);

    auto *right = Grid();
    r = 0;
    right->addWidget(lblReturnDate, r, 0);
    right->addLayout(Row({edtReturnDate}), r++, 1, 1, 2);
    right->addWidget(lblNewDateTo, r, 0);
    right->addLayout(Row({edtNewDateTo}), r++, 1, 1, 2);
    right->addWidget(lbRate, r, 0);
    right->addLayout(Row({edtRate, lblCurrency}), r++, 1, 1, 2);
    right->addWidget(lblPercent, r, 0);
    right->addLayout(Row({edtPercent, lblP, cmbPeriod}), r++, 1, 1, 2);
    right->addWidget(lblFine, r, 0);
    right->addLayout(Row({edtFine, lblSumInDay}), r++, 1, 1, 2);
    // Each reference row places its label, its list and its picker button in columns 0 to 2.
    // Column 1 stretches, so the lists take the extra width.
    for (const auto &[label, pair] : {std::pair<QLabel *, std::pair<QComboBox *, QPushButton *>>{
                                          lblArticle, {cmbArticles, btnRef1}},
                                      {lblProject, {cmbProjects, btnRef2}},
                                      {lblContragent, {cmbContragents, btnRef3}},
                                      {lblAccount, {cmbAccounts, btnRef4}}}) {
        right->addWidget(label, r, 0);
        right->addWidget(pair.first, r, 1);
        right->addWidget(pair.second, r++, 2);
    }
    right->setColumnStretch(1, 1);
    right->setRowStretch(r, 1);

    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addSpacing(16);
    // Only the right column gets a stretch factor, so the left one stays at its hinted width.
    columns->addLayout(right, 1);
    Arrange(columns, {edtPaySum,     edtReturnDate->Edit, edtNewDateTo->Edit, edtDate->Edit,  edtDateTo->Edit,
                      edtDescription, edtSum,            edtRate,            edtPercent,     cmbPeriod,
                      edtFine,       cmbArticles,         cmbProjects,        cmbContragents, cmbAccounts,
                      edtPercentSum, edtFineSum,          edtToPay,           edtNewSum,      btnOK,
                      btnCancel});

    // Both date edits feed the same slot, so changing the new due date also reworks the amounts
    // and zeroes the pay sum, even though Compute reads only the issue, due and pay dates.
    connect(edtReturnDate->Edit, &QLineEdit::textChanged, this, &TPartialDebtForm::edtReturnDateChange);
    connect(edtNewDateTo->Edit, &QLineEdit::textChanged, this, &TPartialDebtForm::edtReturnDateChange);
    // textChanged rewrites the new debt's sum on every keystroke; editingFinished normalises the
    // text once focus leaves.
    connect(edtPaySum, &QLineEdit::textChanged, this, &TPartialDebtForm::edtPaySumChange);
    connect(edtPaySum, &QLineEdit::editingFinished, this, &TPartialDebtForm::edtPaySumEditingDone);
    connect(edtRate, &QLineEdit::editingFinished, this, &TPartialDebtForm::edtRateEditingDone);
    connect(edtSum, &QLineEdit::editingFinished, this, &TPartialDebtForm::edtSumEditingDone);

    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillAccounts(1);
    FillPeriod(1);
    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(FormatFixed(GetCurrencyRate(2), 4));
    // Every amount starts as 0 with two decimals, so the parses in Compute and edtPaySumChange
    // find a number before any row is loaded.
    for (QLineEdit *e : {edtSum, edtPercent, edtFine, edtToPay, edtNewSum, edtPaySum})
        e->setText(FormatFixed(0, 2));

    // The window is fixed at the layout's size hint, but never smaller than 676×291.
    setFixedSize(sizeHint().expandedTo(QSize(676, 291)));
}

// LoadTerms fills the shared fields first. The stored terms are then also copied into Percent,
// PeriodKind and FinePerDay, which is what Compute uses, so editing the new debt's rate or fine
// does not change what is owed now.
void TPartialDebtForm::LoadRow(const DebtRow &row, double rate)
{
    LoadTerms(row, rate);
    edtFine->setText(FormatFixed(row.fine, 2));
    // The currency's description from the OCURRENCY reference labels the per-day fine and every
    // amount field.
    const QString code = GetDescriptionByID(QStringLiteral("OCURRENCY"), row.currency());
    lblSumInDay->setText(PerDayText(code));
    for (QLabel *l : {lblCurr1, lblCurr2, lblCurr3, lblCurr4, lblCurr5, lblCurr6})
        l->setText(code);
    Percent = row.percent;
    PeriodKind = row.inPeriod;
    FinePerDay = row.fine;
}

// Besides the shared terms, the computed amounts, the pay date, the pay sum and the fine are
// disabled, and the new due date is hidden together with its label.
void TPartialDebtForm::MakeView()
{
    LockTerms();
    for (QWidget *w : std::initializer_list<QWidget *>{edtPercentSum, edtFineSum, edtToPay, edtNewSum, edtReturnDate,
                                                         edtPaySum, edtFine})
        w->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{edtNewDateTo, lblNewDateTo})
        w->hide();
}

// The principal is parsed from edtSum and counts as 0 when it is unreadable. The dates come from
// the edits, and the rate, period and daily fine come from the stored terms.
DebtAmounts TPartialDebtForm::Compute() const
{
    return DebtAmountsAt(edtDate->date(), edtDateTo->date(), edtReturnDate->date(),
                         ParseNumberOr(edtSum->text(), 0.0), Percent, PeriodKind, FinePerDay);
}

void TPartialDebtForm::ShowAmounts(const DebtAmounts &a)
{
    edtPercentSum->setText(FormatFixed(a.interest, 2));
    edtFineSum->setText(FormatFixed(a.fine, 2));
    edtToPay->setText(FormatFixed(a.toPay, 2));
}

// Does nothing while any of the three dates is empty. Otherwise it shows the amounts, zeroes the
// pay sum and offers the whole amount to pay as the new debt: with 1050.00 to pay, the pay sum
// becomes 0.00 and the new sum 1050.00.
void TPartialDebtForm::edtReturnDateChange()
{
    if (edtReturnDate->text().isEmpty() || edtDate->text().isEmpty() || edtDateTo->text().isEmpty())
        return;
    const QDate pay = edtReturnDate->date();
    const QDate issue = edtDate->date();
    if (pay.isValid() && issue.isValid() && pay < issue) {
        // setText fires textChanged, so the slot runs again with the issue date as the pay date
        // and does the computing on that pass.
        edtReturnDate->setText(edtDate->text()); // runs this step again
        return;
    }
    const DebtAmounts a = Compute();
    ShowAmounts(a);
    // This setText fires edtPaySumChange, which already writes toPay − 0. The next line writes the
    // same figure again, taken from the computed value.
    edtPaySum->setText(FormatFixed(0, 2));
    edtNewSum->setText(FormatFixed(a.toPay, 2));
}

// Reacts to every edit of the pay sum and keeps the new debt's sum equal to the amount to pay
// minus the amount paid.
void TPartialDebtForm::edtPaySumChange()
{
    const QString t = edtPaySum->text();
    if (t.isEmpty() || t == QLatin1String(".")) {
        // The slot runs again with "0.00", which writes the full amount to pay as the new sum.
        edtPaySum->setText(FormatFixed(0, 2)); // runs this step again
        return;
    }
    const double toPay = ParseNumberOr(edtToPay->text(), 0.0);
    const auto paid = AmountOf(t);
    // A payment that reaches the amount to pay is refused. The reset fires this slot again, so
    // with 1050.00 to pay, typing 1050 leaves 0.00 paid and 1050.00 new, while typing 300 gives
    // 750.00 new. Text that is already "0.00" is exempt and is not rewritten.
    if (paid && *paid >= toPay && t != FormatFixed(0, 2)) {
        edtPaySum->setText(FormatFixed(0, 2));
        return;
    }
    // Unreadable text counts as nothing paid.
    edtNewSum->setText(FormatFixed(toPay - paid.value_or(0.0), 2));
}

// On leaving the field, amounts are rounded to two decimals and the rate to four.
void TPartialDebtForm::edtPaySumEditingDone() { NormaliseAmount(edtPaySum, 2); }
void TPartialDebtForm::edtRateEditingDone() { NormaliseAmount(edtRate, 4); }
void TPartialDebtForm::edtSumEditingDone() { NormaliseAmount(edtSum, 2); }

// On OK, the dialog stays open when the pay sum or the rate is missing or zero, when the new
// debt's terms fail the shared check while they are editable, or when any field is too large for
// the column it is stored in. Refuse points at the offending field. Cancel closes without any
// check.
void TPartialDebtForm::done(int r)
{
    if (r == QDialog::Accepted) {
        const ProgramState &s = state();
        const auto paid = AmountOf(edtPaySum->text());
        if (!paid || *paid == 0.0) {
            Refuse(s.msgInputDebtSum, edtPaySum);
            return;
        }
        const auto rate = AmountOf(edtRate->text());
        if (!rate || *rate == 0.0) {
            Refuse(s.msgInputRate, edtRate);
            return;
        }
        // The new debt's interest rate and fine are checked as the debt
        // dialog checks them; a locked view has nothing of them to store.
        if (edtPercent->isEnabled() && TermsRefused({edtPercent, edtFine}))
            return;
        // What was owed at the pay date goes to the repayment side, the
        // amount paid to PAYSUM, the rest is the new debt's principal.
        if (BeyondColumn({{edtPaySum, lblSumToPay1, "PAYSUM"},
                          {edtRate, lbRate, "RATETO"},
                          {edtPercentSum, lblPercentForPeriod, "PAYSUM"},
                          {edtFineSum, lblFineSum, "PAYSUM"},
                          {edtToPay, lblSumToPay, "SUMTO"},
                          {edtNewSum, lbNewSum, "SUMFROM"},
                          {edtPercent, lblPercent, "PERCENTDEBT"},
                          {edtFine, lblFine, "FINESUM"}}))
            return;
    }
    QDialog::done(r);
}

void TPartialDebtForm::FirstShow()
{
    // The amounts are computed from the dates as loaded.
    const DebtAmounts a = Compute();
    ShowAmounts(a);
    // PaidSum stays 0 unless the caller set it. Setting it fires edtPaySumChange, which resets the
    // sum to 0.00 if PaidSum reaches the amount to pay.
    edtPaySum->setText(FormatFixed(PaidSum, 2));
    // Reads the pay sum back from the edit, so any reset made by edtPaySumChange is reflected in
    // the new debt's sum.
    edtNewSum->setText(FormatFixed(a.toPay - ParseNumberOr(edtPaySum->text(), 0.0), 2));
    SetTranslate();
    edtPaySum->setFocus();
}

// Only English needs changes; otherwise the Russian texts set in the constructor stay.
void TPartialDebtForm::SetTranslate()
{
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("Partial liquidate debt"));
    TranslateTerms();
    lblFine->setText(QStringLiteral("Fine:"));
    lblFineSum->setText(QStringLiteral("Fine sum:"));
    lblReturnDate->setText(QStringLiteral("Pay date:"));
    lblPercentForPeriod->setText(QStringLiteral("Percent sum:"));
    lblNewDateTo->setText(QStringLiteral("Date of new debt:"));
    lblSumToPay1->setText(QStringLiteral("Pay:"));
    lbNewSum->setText(QStringLiteral("Sum of new debt:"));
    lblSumToPay->setText(QStringLiteral("Total to pay:"));
}

// ReadTerms fills the shared fields first. Amounts that cannot be read become 0; the fine is read
// through ParseNumber rather than AmountOf.
PartialValues TPartialDebtForm::values() const
{
    PartialValues v;
    ReadTerms(v);
    v.payDate = edtReturnDate->date();
    v.rate = AmountOf(edtRate->text()).value_or(0.0);
    v.paySum = AmountOf(edtPaySum->text()).value_or(0.0);
    v.newDueDate = edtNewDateTo->date();
    v.newSum = AmountOf(edtNewSum->text()).value_or(0.0);
    v.fine = ParseNumber(edtFine->text()).value_or(0.0);
    return v;
}
