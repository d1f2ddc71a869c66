#include "frmliquidatedebt.h"

#include "common.h"
#include "dateedit.h"
#include "debtdialogparts.h"
#include "numbers.h"
#include "programstate.h"
#include "textutil.h"
#include "uiseam.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace debtui;

TLiquidateDebtForm::TLiquidateDebtForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LiquidateDebtForm"));
    setWindowTitle(QStringLiteral("Погашение долга"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    lblDate = BlueLabel(QStringLiteral("Дата:"), this, "lblDate");
    edtDate = Edit(this, "edtDate", false);
    lblDateTo = BlueLabel(QStringLiteral("Выдано до:"), this, "lblDateTo");
    edtDateTo = Edit(this, "edtDateTo", false);
    for (QLineEdit *e : {edtDate, edtDateTo})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    lblDescription = BlueLabel(QStringLiteral("Описание:"), this, "lblDescription");
    edtDescription = Edit(this, "edtDescription", false);
    lblReturnDate = BlueLabel(QStringLiteral("Дата оплаты:"), this, "lblReturnDate");
    edtReturnDate = PickOnlyDate(this, "edtReturnDate");
    lbSum = BlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = Edit(this, "edtSum", true);
    lblCurr = BlueLabel(QString(), this, "lblCurr");
    lbRate = BlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    edtRate = Edit(this, "edtRate", true);
    lblCurrency = BlueLabel(QString(), this, "lblCurrency");
    lblPercent = BlueLabel(QStringLiteral("Наросло процентов:"), this, "lblPercent");
    edtPercent = Edit(this, "edtPercent", true);
    lblCurr1 = BlueLabel(QString(), this, "lblCurr1");
    lblFineSum = BlueLabel(QStringLiteral("Штрафные санкции:"), this, "lblFineSum");
    edtFineSum = Edit(this, "edtFineSum", true);
    lblCurr2 = BlueLabel(QString(), this, "lblCurr2");
    lblToPay = BlueLabel(QStringLiteral("Итого к оплате:"), this, "lblToPay");
    edtToPay = Edit(this, "edtToPay", true);
    lblCurr3 = BlueLabel(QString(), this, "lblCurr3");
    lblArticle = BlueLabel(QStringLiteral("Статья:"), this, "lblArticle");
    edtArticle = Edit(this, "edtArticle", false);
    lblProject = BlueLabel(QStringLiteral("Проект:"), this, "lblProject");
    edtProject = Edit(this, "edtProject", false);
    lblContragent = BlueLabel(QStringLiteral("Контрагент:"), this, "lblContragent");
    edtContragent = Edit(this, "edtContragent", false);
    lblAccount = BlueLabel(QStringLiteral("Счет:"), this, "lblAccount");
    edtAccount = Edit(this, "edtAccount", false);
    btnOK = Button(this, "btnOK", QStringLiteral("ОК"));
    btnOK->setDefault(true);
    btnCancel = Button(this, "btnCancel", QStringLiteral("Отмена"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int r = 0;
    auto *dates = new QHBoxLayout;
    dates->addWidget(edtDate);
    dates->addSpacing(16);
    dates->addWidget(lblDateTo);
    dates->addSpacing(4);
    dates->addWidget(edtDateTo);
    dates->addStretch(1);
    grid->addWidget(lblDate, r, 0);
    grid->addLayout(dates, r, 1, 1, 2);
    ++r;
    grid->addWidget(lblDescription, r, 0);
    grid->addWidget(edtDescription, r, 1, 1, 2);
    ++r;
    grid->addWidget(lblReturnDate, r, 0);
    grid->addWidget(edtReturnDate, r, 1, 1, 2, Qt::AlignLeft);
    ++r;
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
    for (const auto &[label, edit] : {std::pair<QLabel *, QLineEdit *>{lblArticle, edtArticle},
                                      {lblProject, edtProject},
                                      {lblContragent, edtContragent},
                                      {lblAccount, edtAccount}}) {
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1, 1, 2);
        ++r;
    }
    grid->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(buttons);

    QWidget *order[] = {edtDescription, edtReturnDate->Edit, edtSum, edtRate, edtPercent,
                        edtFineSum,     btnOK,               btnCancel, edtDate, edtDateTo,
                        edtToPay,       edtArticle,          edtProject, edtContragent, edtAccount};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    edtRate->installEventFilter(this);
    connect(edtReturnDate->Edit, &QLineEdit::textChanged, this, &TLiquidateDebtForm::edtReturnDateChange);
    connect(edtRate, &QLineEdit::editingFinished, this, &TLiquidateDebtForm::edtRateEditingDone);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(FormatFixed(GetCurrencyRate(2), 4));
    edtSum->setText(FormatFixed(0, 2));
    edtPercent->setText(FormatFixed(0, 2));
    edtFineSum->setText(FormatFixed(0, 2));

    setFixedSize(sizeHint().expandedTo(QSize(422, 358)));
}

void TLiquidateDebtForm::LoadRow(const DebtRow &row, double rate)
{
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
    edtSum->setText(FormatFixed(row.principal(), 2));
    edtRate->setText(FormatFixed(rate, 4));
    lblCurrency->setText(GetCurrencyUnit(DebtRateCurrency(row.currency())));
    Percent = row.percent;
    PeriodKind = row.inPeriod;
    FinePerDay = row.fine;
}

DebtAmounts TLiquidateDebtForm::Compute() const
{
    return DebtAmountsAt(DateFromText(edtDate->text()), DateFromText(edtDateTo->text()), edtReturnDate->date(),
                         ParseNumberOr(edtSum->text(), 0.0), Percent, PeriodKind, FinePerDay);
}

void TLiquidateDebtForm::Recompute()
{
    const DebtAmounts a = Compute();
    edtPercent->setText(FormatFixed(a.interest, 2));
    edtFineSum->setText(FormatFixed(a.fine, 2));
    edtToPay->setText(FormatFixed(a.toPay, 2));
}

void TLiquidateDebtForm::edtReturnDateChange()
{
    if (edtReturnDate->text().isEmpty() || edtDate->text().isEmpty() || edtDateTo->text().isEmpty())
        return;
    const QDate pay = edtReturnDate->date();
    const QDate issue = DateFromText(edtDate->text());
    if (pay.isValid() && issue.isValid() && pay < issue) {
        edtReturnDate->setText(edtDate->text()); // runs this step again
        return;
    }
    Recompute();
}

void TLiquidateDebtForm::edtRateEditingDone()
{
    Normalise(edtRate, 4);
}

bool TLiquidateDebtForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            return NumericKeyPress(field, static_cast<QKeyEvent *>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void TLiquidateDebtForm::done(int r)
{
    if (r == QDialog::Accepted) {
        const auto rate = AmountOf(edtRate->text());
        if (!rate || *rate == 0.0) {
            ui().message(this, state().msgInputRate);
            edtRate->setFocus();
            return;
        }
    }
    QDialog::done(r);
}

void TLiquidateDebtForm::showEvent(QShowEvent *e)
{
    if (!m_shown) {
        m_shown = true;
        Recompute();
        SetTranslate();
    }
    QDialog::showEvent(e);
}

void TLiquidateDebtForm::SetTranslate()
{
    if (!state().isEnglish())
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
