/*
 * Shows a debt being repaid: most fields are text filled from the stored row, and the pay date the
 * user chooses determines the interest, fine and total to pay. LoadRow copies the row's texts and
 * keeps its percent, period kind and daily fine in members; Compute passes them with the dates and
 * the sum to DebtAmountsAt, and Recompute writes the three results into their fields. Each change
 * of the pay date recomputes, and FirstShow does so once, so LoadRow has to run before the dialog
 * is shown. On OK, done checks the rate and that every amount fits its column.
 */
#include "frmliquidatedebt.h"
#include "qtelide.h"

#include "common.h"
#include "dateedit.h"
#include "debtdialogparts.h"
#include "numbers.h"
#include "programstate.h"
#include "textutil.h"
#include "uiseam.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace debtui;

TLiquidateDebtForm::TLiquidateDebtForm(QWidget *parent)
    : TDebtDialog(parent, QStringLiteral("LiquidateDebtForm"), QStringLiteral("Погашение долга"))
{
    lblDate = MakeBlueLabel(QStringLiteral("Дата:"), this, "lblDate");
    edtDate = Edit(this, "edtDate");
    lblDateTo = MakeBlueLabel(QStringLiteral("Выдано до:"), this, "lblDateTo");
    edtDateTo = Edit(this, "edtDateTo");
    // Each is wide enough for the sample text "00.00.00000" plus 12 pixels.
    for (QLineEdit *e : {edtDate, edtDateTo})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    lblDescription = MakeBlueLabel(QStringLiteral("Описание:"), this, "lblDescription");
    edtDescription = Edit(this, "edtDescription");
    lblReturnDate = MakeBlueLabel(QStringLiteral("Дата оплаты:"), this, "lblReturnDate");
    // Text changes of the pay date drive edtReturnDateChange, which recomputes the amounts.
    edtReturnDate = PickOnlyDate(this, "edtReturnDate");
    lbSum = MakeBlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = MakeMoneyField(this, "edtSum");
    lblCurr = MakeBlueLabel(QString(), this, "lblCurr");
    lbRate = MakeBlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    edtRate = Edit(this, "edtRate", "RATETO");
    lblCurrency = MakeBlueLabel(QString(), this, "lblCurrency");
    // Long unit names are cut at the end to kNameLabelChars characters.
    ElideAtEnd(lblCurrency, kNameLabelChars);
    lblPercent = MakeBlueLabel(QStringLiteral("Наросло процентов:"), this, "lblPercent");
    edtPercent = MakeMoneyField(this, "edtPercent");
    lblCurr1 = MakeBlueLabel(QString(), this, "lblCurr1");
    lblFineSum = MakeBlueLabel(QStringLiteral("Штрафные санкции:"), this, "lblFineSum");
    edtFineSum = MakeMoneyField(this, "edtFineSum");
    lblCurr2 = MakeBlueLabel(QString(), this, "lblCurr2");
    lblToPay = MakeBlueLabel(QStringLiteral("Итого к оплате:"), this, "lblToPay");
    edtToPay = MakeMoneyField(this, "edtToPay");
    lblCurr3 = MakeBlueLabel(QString(), this, "lblCurr3");
    lblArticle = MakeBlueLabel(QStringLiteral("Статья:"), this, "lblArticle");
    edtArticle = Edit(this, "edtArticle");
    lblProject = MakeBlueLabel(QStringLiteral("Проект:"), this, "lblProject");
    edtProject = Edit(this, "edtProject");
    lblContragent = MakeBlueLabel(QStringLiteral("Контрагент:"), this, "lblContragent");
    edtContragent = Edit(this, "edtContragent");
    lblAccount = MakeBlueLabel(QStringLiteral("Счет:"), this, "lblAccount");
    edtAccount = Edit(this, "edtAccount");

    MakeButtons();

    auto *grid = Grid();
    int r = 0;
    grid->addWidget(lblDate, r, 0);
    grid->addLayout(DatesRow(edtDate, lblDateTo, edtDateTo, 16), r, 1, 1, 2);
    ++r;
    grid->addWidget(lblDescription, r, 0);
    grid->addWidget(edtDescription, r, 1, 1, 2);
    ++r;
    grid->addWidget(lblReturnDate, r, 0);
    grid->addWidget(edtReturnDate, r, 1, 1, 2, Qt::AlignLeft);
    ++r;
    // Each amount row has a label, its field in column 1 and a currency label in column 2; LoadRow
    // writes the debt's currency into lblCurr to lblCurr3, while lblCurrency shows the rate's
    // unit.
    const std::pair<QLabel *, std::pair<QLineEdit *, QLabel *>> figures[] = {
        {lbSum, {edtSum, lblCurr}},         {lbRate, {edtRate, lblCurrency}},
        {lblPercent, {edtPercent, lblCurr1}}, {lblFineSum, {edtFineSum, lblCurr2}},
        {lblToPay, {edtToPay, lblCurr3}}};
    for (const auto &[label, pair] : figures) {
        grid->addWidget(label, r, 0);
        grid->addWidget(pair.first, r, 1);
        grid->addWidget(pair.second, r, 2);
        ++r;
    }
    // The reference names are text fields filled by LoadRow, each spanning both value columns.
    for (const auto &[label, edit] : {std::pair<QLabel *, QLineEdit *>{lblArticle, edtArticle},
                                      {lblProject, edtProject},
                                      {lblContragent, edtContragent},
                                      {lblAccount, edtAccount}}) {
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1, 1, 2);
        ++r;
    }
    grid->setColumnStretch(2, 1);
    // OK and Cancel come right after the pay date and the amounts; the loaded dates, the total and
    // the names come last.
    Arrange(grid, {edtDescription, edtReturnDate->Edit, edtSum,     edtRate,       edtPercent,
                   edtFineSum,     btnOK,               btnCancel,  edtDate,       edtDateTo,
                   edtToPay,       edtArticle,          edtProject, edtContragent, edtAccount});

    // textChanged, unlike editingFinished, also fires when code sets the text, which
    // edtReturnDateChange relies on when it moves an early pay date.
    connect(edtReturnDate->Edit, &QLineEdit::textChanged, this, &TLiquidateDebtForm::edtReturnDateChange);
    connect(edtRate, &QLineEdit::editingFinished, this, &TLiquidateDebtForm::edtRateEditingDone);

    // Shown until LoadRow replaces the unit, rate and sum; Recompute replaces the interest and
    // fine.
    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(FormatFixed(GetCurrencyRate(2), 4));
    edtSum->setText(FormatFixed(0, 2));
    edtPercent->setText(FormatFixed(0, 2));
    edtFineSum->setText(FormatFixed(0, 2));

    setFixedSize(sizeHint().expandedTo(QSize(422, 358)));
}

void TLiquidateDebtForm::LoadRow(const DebtRow &row, double rate)
{
    // The rate is passed in rather than taken from the row, and the rate's unit follows
    // DebtRateCurrency; percent, period kind and daily fine are kept in members for Compute and
    // are not shown.
    edtDescription->setText(row.shownDescription());
    const QString code = GetDescriptionByID(QStringLiteral("OCURRENCY"), row.currency());
    for (QLabel *l : {lblCurr, lblCurr1, lblCurr2, lblCurr3})
        l->setText(code);
    edtAccount->setText(GetDescriptionByID(QStringLiteral("ACCOUNT"), row.accountId));
    edtProject->setText(GetDescriptionByID(QStringLiteral("PROJECT"), row.projectId));
    edtArticle->setText(GetDescriptionByID(QStringLiteral("ARTICLE"), row.articleId));
    edtContragent->setText(GetDescriptionByID(QStringLiteral("CONTRAGENT"), row.contragentId));
    edtDate->setText(DateText(row.operDate));
    edtDateTo->setText(DateText(row.dateTo));
    // This principal is also the sum Compute works from.
    edtSum->setText(FormatFixed(row.principal(), 2));
    edtRate->setText(FormatFixed(rate, 4));
    lblCurrency->setText(GetCurrencyUnit(DebtRateCurrency(row.currency())));
    Percent = row.percent;
    PeriodKind = row.inPeriod;
    FinePerDay = row.fine;
}

DebtAmounts TLiquidateDebtForm::Compute() const
{
    // A sum that is no number goes in as 0; the rate does not enter the amounts at all.
    return DebtAmountsAt(DateFromText(edtDate->text()), DateFromText(edtDateTo->text()), edtReturnDate->date(),
                         ParseNumberOr(edtSum->text(), 0.0), Percent, PeriodKind, FinePerDay);
}

void TLiquidateDebtForm::Recompute()
{
    const DebtAmounts a = Compute();
    // Overwrites any hand edits of the interest and fine fields with the derived values, shown
    // with 2 decimals.
    edtPercent->setText(FormatFixed(a.interest, 2));
    edtFineSum->setText(FormatFixed(a.fine, 2));
    edtToPay->setText(FormatFixed(a.toPay, 2));
}

void TLiquidateDebtForm::edtReturnDateChange()
{
    // Nothing is computed while any of the three dates is still empty.
    if (edtReturnDate->text().isEmpty() || edtDate->text().isEmpty() || edtDateTo->text().isEmpty())
        return;
    const QDate pay = edtReturnDate->date();
    const QDate issue = DateFromText(edtDate->text());
    // A pay date before the issue date is replaced by the issue date: with issue on day 10 and pay
    // chosen on day 5 of the same month, the field becomes day 10, textChanged runs this method
    // again, and that run recomputes.
    if (pay.isValid() && issue.isValid() && pay < issue) {
        edtReturnDate->setText(edtDate->text()); // runs this step again
        return;
    }
    Recompute();
}

void TLiquidateDebtForm::edtRateEditingDone()
{
    // Only reformats to 4 decimals; since the rate does not enter Compute, nothing is recomputed.
    NormaliseAmount(edtRate, 4);
}

void TLiquidateDebtForm::done(int r)
{
    // Only OK is checked; Cancel closes at once.
    if (r == QDialog::Accepted) {
        // A rate that is no number or zero is refused before any column check.
        const auto rate = AmountOf(edtRate->text());
        if (!rate || *rate == 0.0) {
            Refuse(state().msgInputRate, edtRate);
            return;
        }
        // The total to pay is stored twice (PAYSUM and the repayment
        // side); the interest and fine that make it up must fit as well.
        if (BeyondColumn({{edtRate, lbRate, "RATETO"},
                          {edtPercent, lblPercent, "PAYSUM"},
                          {edtFineSum, lblFineSum, "PAYSUM"},
                          {edtToPay, lblToPay, "PAYSUM"}}))
            return;
    }
    QDialog::done(r);
}

void TLiquidateDebtForm::FirstShow()
{
    // Computed once on showing, from the loaded dates, the sum and whatever pay date the field
    // holds then.
    Recompute();
    SetTranslate();
}

void TLiquidateDebtForm::SetTranslate()
{
    // The Russian texts come from the constructor; only English replaces them.
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("Liquidate debt"));
    lblDescription->setText(QStringLiteral("Description:"));
    lblDate->setText(QStringLiteral("Date:"));
    lblDateTo->setText(QStringLiteral("End date:"));
    lblReturnDate->setText(QStringLiteral("Pay date:"));
    lbSum->setText(QStringLiteral("Sum:"));
    lbRate->setText(QStringLiteral("Rate:"));
    lblPercent->setText(QStringLiteral("Interest rate:"));
    lblFineSum->setText(QStringLiteral("Fine:"));
    lblArticle->setText(QStringLiteral("Item:"));
    lblProject->setText(QStringLiteral("Project:"));
    lblContragent->setText(QStringLiteral("Contractor:"));
    lblAccount->setText(QStringLiteral("Account:"));
    lblToPay->setText(QStringLiteral("Total to pay:"));
}
