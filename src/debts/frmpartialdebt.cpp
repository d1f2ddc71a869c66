#include "frmpartialdebt.h"

#include "choicelists.h"
#include "common.h"
#include "dateedit.h"
#include "debtdialogparts.h"
#include "frmoperation.h"
#include "numbers.h"
#include "programstate.h"
#include "refbooks.h"
#include "textutil.h"
#include "uiseam.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace debtui;

namespace {
void FillBook(QComboBox *list, ChoiceBook book, qint64 id)
{
    FillChoiceList(list, book);
    TOperationForm::ChooseItem(list, id > 0 ? id : 1);
}

QHBoxLayout *Row(std::initializer_list<QWidget *> widgets)
{
    auto *h = new QHBoxLayout;
    for (QWidget *w : widgets)
        h->addWidget(w);
    h->addStretch(1);
    return h;
}
} // namespace

TPartialDebtForm::TPartialDebtForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PartialDebtForm"));
    setWindowTitle(QStringLiteral("Частичное погашение долга"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    lblSumToPay1 = BlueLabel(QStringLiteral("Всего внесено:"), this, "lblSumToPay1");
    edtPaySum = Edit(this, "edtPaySum", true);
    lblCurr5 = BlueLabel(QString(), this, "lblCurr5");
    lblReturnDate = BlueLabel(QStringLiteral("Дата оплаты:"), this, "lblReturnDate");
    edtReturnDate = PickOnlyDate(this, "edtReturnDate");
    lblNewDateTo = BlueLabel(QStringLiteral("Продлено до:"), this, "lblNewDateTo");
    edtNewDateTo = PickOnlyDate(this, "edtNewDateTo");
    lblDate = BlueLabel(QStringLiteral("Дата:"), this, "lblDate");
    edtDate = PickOnlyDate(this, "edtDate");
    lblDateTo = BlueLabel(QStringLiteral("Выдано до:"), this, "lblDateTo");
    edtDateTo = PickOnlyDate(this, "edtDateTo");
    lblDescription = BlueLabel(QStringLiteral("Описание:"), this, "lblDescription");
    edtDescription = Edit(this, "edtDescription", false);
    lbSum = BlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = Edit(this, "edtSum", true);
    lblCurr4 = BlueLabel(QString(), this, "lblCurr4");
    lbRate = BlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    edtRate = Edit(this, "edtRate", true);
    lblCurrency = BlueLabel(QString(), this, "lblCurrency");
    lblPercent = BlueLabel(QStringLiteral("Ставка:"), this, "lblPercent");
    edtPercent = Edit(this, "edtPercent", true);
    lblP = BlueLabel(QStringLiteral("%"), this, "lblP");
    cmbPeriod = List(this, "cmbPeriod");
    cmbPeriod->setMinimumContentsLength(9);
    lblFine = BlueLabel(QStringLiteral("Штраф:"), this, "lblFine");
    edtFine = Edit(this, "edtFine", true);
    lblSumInDay = BlueLabel(QString(), this, "lblSumInDay");
    lblArticle = BlueLabel(QStringLiteral("Статья:"), this, "lblArticle");
    cmbArticles = List(this, "cmbArticles");
    btnRef1 = PickButton(this, "btnRef1", QStringLiteral("Выбрать статью"));
    lblProject = BlueLabel(QStringLiteral("Проект:"), this, "lblProject");
    cmbProjects = List(this, "cmbProjects");
    btnRef2 = PickButton(this, "btnRef2", QStringLiteral("Выбрать проект"));
    lblContragent = BlueLabel(QStringLiteral("Контрагент:"), this, "lblContragent");
    cmbContragents = List(this, "cmbContragents");
    btnRef3 = PickButton(this, "btnRef3", QStringLiteral("Выбрать контрагента"));
    lblAccount = BlueLabel(QStringLiteral("Счет:"), this, "lblAccount");
    cmbAccounts = List(this, "cmbAccounts");
    btnRef4 = PickButton(this, "btnRef4", QStringLiteral("Выбрать счет"));
    lblPercentForPeriod = BlueLabel(QStringLiteral("Проценты:"), this, "lblPercentForPeriod");
    edtPercentSum = Edit(this, "edtPercentSum", true);
    lblCurr1 = BlueLabel(QString(), this, "lblCurr1");
    lblFineSum = BlueLabel(QStringLiteral("Штраф:"), this, "lblFineSum");
    edtFineSum = Edit(this, "edtFineSum", true);
    lblCurr2 = BlueLabel(QString(), this, "lblCurr2");
    lblSumToPay = BlueLabel(QStringLiteral("Итого к оплате:"), this, "lblSumToPay");
    edtToPay = Edit(this, "edtToPay", true);
    lblCurr3 = BlueLabel(QString(), this, "lblCurr3");
    lbNewSum = BlueLabel(QStringLiteral("Сумма нового долга:"), this, "lbNewSum");
    edtNewSum = Edit(this, "edtNewSum", true);
    lblCurr6 = BlueLabel(QString(), this, "lblCurr6");
    btnOK = Button(this, "btnOK", QStringLiteral("ОК"));
    btnOK->setDefault(true);
    btnCancel = Button(this, "btnCancel", QStringLiteral("Отмена"));

    // Two columns: the current debt on the left, the payment and the new
    // debt's terms on the right.
    auto *left = new QGridLayout;
    left->setHorizontalSpacing(8);
    left->setVerticalSpacing(6);
    int r = 0;
    left->addWidget(lblDate, r, 0);
    auto *dates = Row({edtDate});
    dates->insertSpacing(1, 12);
    dates->insertWidget(2, lblDateTo);
    dates->insertSpacing(3, 4);
    dates->insertWidget(4, edtDateTo);
    left->addLayout(dates, r++, 1, 1, 2);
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
    left->setRowStretch(r, 1);

    auto *right = new QGridLayout;
    right->setHorizontalSpacing(8);
    right->setVerticalSpacing(6);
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
    columns->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addLayout(columns);
    outer->addSpacing(8);
    outer->addLayout(buttons);

    QWidget *order[] = {edtPaySum,     edtReturnDate->Edit, edtNewDateTo->Edit, edtDate->Edit, edtDateTo->Edit,
                        edtDescription, edtSum,            edtRate,            edtPercent,    cmbPeriod,
                        edtFine,       cmbArticles,         cmbProjects,        cmbContragents, cmbAccounts,
                        edtPercentSum, edtFineSum,          edtToPay,           edtNewSum,     btnOK,
                        btnCancel};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    for (QLineEdit *e : {edtPaySum, edtRate, edtPercent, edtFine, edtSum})
        e->installEventFilter(this);
    connect(edtDate->Edit, &QLineEdit::textChanged, this, &TPartialDebtForm::edtDateChange);
    connect(edtDateTo->Edit, &QLineEdit::textChanged, this, &TPartialDebtForm::edtDateToChange);
    connect(edtReturnDate->Edit, &QLineEdit::textChanged, this, &TPartialDebtForm::edtReturnDateChange);
    connect(edtNewDateTo->Edit, &QLineEdit::textChanged, this, &TPartialDebtForm::edtReturnDateChange);
    connect(edtPaySum, &QLineEdit::textChanged, this, &TPartialDebtForm::edtPaySumChange);
    connect(edtPaySum, &QLineEdit::editingFinished, this, &TPartialDebtForm::edtPaySumEditingDone);
    connect(edtRate, &QLineEdit::editingFinished, this, &TPartialDebtForm::edtRateEditingDone);
    connect(edtSum, &QLineEdit::editingFinished, this, &TPartialDebtForm::edtSumEditingDone);
    connect(btnRef1, &QPushButton::clicked, this, &TPartialDebtForm::btnRef1Click);
    connect(btnRef2, &QPushButton::clicked, this, &TPartialDebtForm::btnRef2Click);
    connect(btnRef3, &QPushButton::clicked, this, &TPartialDebtForm::btnRef3Click);
    connect(btnRef4, &QPushButton::clicked, this, &TPartialDebtForm::btnRef4Click);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillAccounts(1);
    FillPeriod(1);
    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(FormatFixed(GetCurrencyRate(2), 4));
    for (QLineEdit *e : {edtSum, edtPercent, edtFine, edtToPay, edtNewSum, edtPaySum})
        e->setText(FormatFixed(0, 2));

    setFixedSize(sizeHint().expandedTo(QSize(676, 291)));
}

void TPartialDebtForm::FillArticles(qint64 id) { FillBook(cmbArticles, ChoiceBook::Articles, id); }
void TPartialDebtForm::FillProjects(qint64 id) { FillBook(cmbProjects, ChoiceBook::Projects, id); }
void TPartialDebtForm::FillContragents(qint64 id) { FillBook(cmbContragents, ChoiceBook::Contragents, id); }
void TPartialDebtForm::FillAccounts(qint64 id) { FillBook(cmbAccounts, ChoiceBook::Accounts, id); }
void TPartialDebtForm::FillPeriod(qint64 id) { debtui::FillPeriod(cmbPeriod, id); }

void TPartialDebtForm::LoadRow(const DebtRow &row, double rate)
{
    edtDescription->setText(row.shownDescription());
    TOperationForm::ChooseItem(cmbArticles, row.articleId);
    TOperationForm::ChooseItem(cmbProjects, row.projectId);
    TOperationForm::ChooseItem(cmbContragents, row.contragentId);
    TOperationForm::ChooseItem(cmbAccounts, row.accountId);
    TOperationForm::ChooseItem(cmbPeriod, row.inPeriod);
    edtDate->setText(DateText(row.operDate));
    edtDateTo->setText(DateText(row.dateTo));
    edtSum->setText(FormatFixed(row.principal(), 2));
    edtPercent->setText(FormatFixed(row.percent, 2));
    edtFine->setText(FormatFixed(row.fine, 2));
    edtRate->setText(FormatFixed(rate, 4));
    lblCurrency->setText(GetCurrencyUnit(DebtRateCurrency(row.currency())));
    const QString code = GetDescriptionByID(QStringLiteral("OCURRENCY"), row.currency());
    lblSumInDay->setText(PerDayText(code));
    for (QLabel *l : {lblCurr1, lblCurr2, lblCurr3, lblCurr4, lblCurr5, lblCurr6})
        l->setText(code);
    Percent = row.percent;
    PeriodKind = row.inPeriod;
    FinePerDay = row.fine;
}

void TPartialDebtForm::MakeView()
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             edtDate, edtDateTo, edtDescription, edtSum, edtPercentSum, edtFineSum, edtToPay, edtNewSum,
             edtReturnDate, edtPaySum, edtRate, edtPercent, edtFine, cmbAccounts, cmbArticles, cmbProjects,
             cmbContragents, cmbPeriod})
        w->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{btnRef1, btnRef2, btnRef3, btnRef4, edtNewDateTo,
                                                         lblNewDateTo})
        w->hide();
}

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

void TPartialDebtForm::edtDateChange()
{
    if (edtDateTo->text().isEmpty())
        return;
    const QDate issue = edtDate->date();
    const QDate due = edtDateTo->date();
    if (issue.isValid() && due.isValid() && issue > due)
        edtDateTo->setText(DateText(issue.addDays(7)));
}

void TPartialDebtForm::edtDateToChange()
{
    const QDate issue = edtDate->date();
    const QDate due = edtDateTo->date();
    if (issue.isValid() && due.isValid() && due < issue)
        edtDateTo->setText(edtDate->text());
}

void TPartialDebtForm::edtReturnDateChange()
{
    if (edtReturnDate->text().isEmpty() || edtDate->text().isEmpty() || edtDateTo->text().isEmpty())
        return;
    const QDate pay = edtReturnDate->date();
    const QDate issue = edtDate->date();
    if (pay.isValid() && issue.isValid() && pay < issue) {
        edtReturnDate->setText(edtDate->text()); // runs this step again
        return;
    }
    const DebtAmounts a = Compute();
    ShowAmounts(a);
    edtPaySum->setText(FormatFixed(0, 2));
    edtNewSum->setText(FormatFixed(a.toPay, 2));
}

void TPartialDebtForm::edtPaySumChange()
{
    const QString t = edtPaySum->text();
    if (t.isEmpty() || t == QLatin1String(".")) {
        edtPaySum->setText(FormatFixed(0, 2)); // runs this step again
        return;
    }
    const double toPay = ParseNumberOr(edtToPay->text(), 0.0);
    const auto paid = AmountOf(t);
    if (paid && *paid >= toPay && t != FormatFixed(0, 2)) {
        edtPaySum->setText(FormatFixed(0, 2));
        return;
    }
    edtNewSum->setText(FormatFixed(toPay - paid.value_or(0.0), 2));
}

void TPartialDebtForm::edtPaySumEditingDone() { Normalise(edtPaySum, 2); }
void TPartialDebtForm::edtRateEditingDone() { Normalise(edtRate, 4); }
void TPartialDebtForm::edtSumEditingDone() { Normalise(edtSum, 2); }

void TPartialDebtForm::btnRef1Click()
{
    const qint64 previous = TOperationForm::ChosenId(cmbArticles);
    const auto picked = PickArticle(this, previous);
    FillArticles(picked ? *picked : previous);
    cmbArticles->setFocus();
}

void TPartialDebtForm::btnRef2Click()
{
    const qint64 previous = TOperationForm::ChosenId(cmbProjects);
    const auto picked = PickProject(this, previous);
    FillProjects(picked ? *picked : previous);
    cmbProjects->setFocus();
}

void TPartialDebtForm::btnRef3Click()
{
    const qint64 previous = TOperationForm::ChosenId(cmbContragents);
    const auto picked = PickContragent(this, previous);
    FillContragents(picked ? *picked : previous);
    cmbContragents->setFocus();
}

void TPartialDebtForm::btnRef4Click()
{
    const qint64 previous = TOperationForm::ChosenId(cmbAccounts);
    const auto picked = PickAccount(this, previous);
    FillAccounts(picked ? *picked : previous);
    cmbAccounts->setFocus();
}

bool TPartialDebtForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            return NumericKeyPress(field, static_cast<QKeyEvent *>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void TPartialDebtForm::done(int r)
{
    if (r == QDialog::Accepted) {
        const ProgramState &s = state();
        const auto paid = AmountOf(edtPaySum->text());
        if (!paid || *paid == 0.0) {
            ui().message(this, s.msgInputDebtSum);
            edtPaySum->setFocus();
            return;
        }
        const auto rate = AmountOf(edtRate->text());
        if (!rate || *rate == 0.0) {
            ui().message(this, s.msgInputRate);
            edtRate->setFocus();
            return;
        }
        // The new debt's interest rate and fine keep their text as typed; one
        // that is no number is refused here rather than failing after OK.
        // A locked view has nothing of them to store.
        if (edtPercent->isEnabled()) {
            for (QLineEdit *f : {edtPercent, edtFine}) {
                const QString t = f->text().trimmed();
                if (t.isEmpty() || t == QLatin1String(".") || !ParseNumber(t)) {
                    ui().message(this, s.msgInputSum);
                    f->setFocus();
                    return;
                }
            }
        }
    }
    QDialog::done(r);
}

void TPartialDebtForm::showEvent(QShowEvent *e)
{
    if (!m_shown) {
        m_shown = true;
        const DebtAmounts a = Compute();
        ShowAmounts(a);
        edtPaySum->setText(FormatFixed(PaidSum, 2));
        edtNewSum->setText(FormatFixed(a.toPay - ParseNumberOr(edtPaySum->text(), 0.0), 2));
        SetTranslate();
        edtPaySum->setFocus();
    }
    QDialog::showEvent(e);
}

void TPartialDebtForm::SetTranslate()
{
    if (!state().isEnglish())
        return;
    setWindowTitle(QStringLiteral("Partial liquidate debt"));
    lblDescription->setText(QStringLiteral("Description:"));
    lblDate->setText(QStringLiteral("Date:"));
    lblDateTo->setText(QStringLiteral("End date:"));
    lbSum->setText(QStringLiteral("Sum:"));
    lbRate->setText(QStringLiteral("Rate:"));
    lblPercent->setText(QStringLiteral("Interest rate:"));
    lblFine->setText(QStringLiteral("Fine:"));
    lblFineSum->setText(QStringLiteral("Fine sum:"));
    lblArticle->setText(QStringLiteral("Item:"));
    lblProject->setText(QStringLiteral("Project:"));
    lblContragent->setText(QStringLiteral("Contractor:"));
    lblAccount->setText(QStringLiteral("Account:"));
    btnRef1->setToolTip(QStringLiteral("Select item"));
    btnRef2->setToolTip(QStringLiteral("Select project"));
    btnRef3->setToolTip(QStringLiteral("Select contractor"));
    btnRef4->setToolTip(QStringLiteral("Select account"));
    lblReturnDate->setText(QStringLiteral("Pay date:"));
    lblPercentForPeriod->setText(QStringLiteral("Percent sum:"));
    lblNewDateTo->setText(QStringLiteral("Date of new debt:"));
    lblSumToPay1->setText(QStringLiteral("Pay:"));
    lbNewSum->setText(QStringLiteral("Sum of new debt:"));
    lblSumToPay->setText(QStringLiteral("Total to pay:"));
}

PartialValues TPartialDebtForm::values() const
{
    PartialValues v;
    v.payDate = edtReturnDate->date();
    v.rate = AmountOf(edtRate->text()).value_or(0.0);
    v.paySum = AmountOf(edtPaySum->text()).value_or(0.0);
    v.description = edtDescription->text();
    v.accountId = TOperationForm::ChosenId(cmbAccounts);
    v.articleId = TOperationForm::ChosenId(cmbArticles);
    v.projectId = TOperationForm::ChosenId(cmbProjects);
    v.periodKind = static_cast<int>(TOperationForm::ChosenId(cmbPeriod));
    v.contragentId = TOperationForm::ChosenId(cmbContragents);
    v.newDueDate = edtNewDateTo->date();
    v.newSum = AmountOf(edtNewSum->text()).value_or(0.0);
    v.percent = ParseNumber(edtPercent->text()).value_or(0.0);
    v.fine = ParseNumber(edtFine->text()).value_or(0.0);
    return v;
}
