#include "frmdebt.h"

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
#include <QVBoxLayout>

using namespace debtui;

namespace {
void FillBook(QComboBox *list, ChoiceBook book, qint64 id)
{
    FillChoiceList(list, book);
    TOperationForm::ChooseItem(list, id > 0 ? id : 1);
}
} // namespace

TDebtForm::TDebtForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DebtForm"));
    setWindowTitle(QStringLiteral("Долг"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    lblDate = BlueLabel(QStringLiteral("Дата:"), this, "lblDate");
    edtDate = PickOnlyDate(this, "edtDate");
    lblDateTo = BlueLabel(QStringLiteral("Выдано до:"), this, "lblDateTo");
    edtDateTo = PickOnlyDate(this, "edtDateTo");
    lblDescription = BlueLabel(QStringLiteral("Описание:"), this, "lblDescription");
    edtDescription = Edit(this, "edtDescription", false);
    lbSum = BlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = Edit(this, "edtSum", true);
    cmbCurrency = List(this, "cmbCurrency");
    cmbCurrency->setMinimumContentsLength(6);
    btnRef = PickButton(this, "btnRef", QStringLiteral("Выбрать валюту"));
    lbRate = BlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    edtRate = Edit(this, "edtRate", true);
    lblCurrency = BlueLabel(QString(), this, "lblCurrency");
    lblPercent = BlueLabel(QStringLiteral("Ставка:"), this, "lblPercent");
    edtPercent = Edit(this, "edtPercent", true);
    lblP = BlueLabel(QStringLiteral("%"), this, "lblP");
    cmbPeriod = List(this, "cmbPeriod");
    cmbPeriod->setMinimumContentsLength(9);
    lblFineSum = BlueLabel(QStringLiteral("Штраф:"), this, "lblFineSum");
    edtFineSum = Edit(this, "edtFineSum", true);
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
    lblAccount = BlueLabel(QStringLiteral("Выдать со счета:"), this, "lblAccount");
    cmbAccounts = List(this, "cmbAccounts");
    btnRef4 = PickButton(this, "btnRef4", QStringLiteral("Выбрать счет"));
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
    grid->addLayout(dates, r, 1, 1, 3);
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
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(buttons);

    QWidget *order[] = {edtDate->Edit, edtDateTo->Edit, edtDescription, edtSum,        cmbCurrency,
                        edtRate,       edtPercent,      cmbPeriod,      edtFineSum,    cmbArticles,
                        cmbProjects,   cmbContragents,  cmbAccounts,    btnOK,         btnCancel};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    for (QLineEdit *e : {edtSum, edtRate, edtPercent, edtFineSum})
        e->installEventFilter(this);
    // The user's choices only: presets by the caller do not replace the rate.
    connect(cmbCurrency, &QComboBox::activated, this, &TDebtForm::cmbCurrencyChange);
    connect(cmbPeriod, &QComboBox::activated, this, &TDebtForm::cmbCurrencyChange);
    connect(edtDate->Edit, &QLineEdit::textChanged, this, &TDebtForm::edtDateChange);
    connect(edtDateTo->Edit, &QLineEdit::textChanged, this, &TDebtForm::edtDateToChange);
    connect(edtSum, &QLineEdit::editingFinished, this, &TDebtForm::edtSumEditingDone);
    connect(edtRate, &QLineEdit::editingFinished, this, &TDebtForm::edtRateEditingDone);
    connect(btnRef, &QPushButton::clicked, this, &TDebtForm::btnRefClick);
    connect(btnRef1, &QPushButton::clicked, this, &TDebtForm::btnRef1Click);
    connect(btnRef2, &QPushButton::clicked, this, &TDebtForm::btnRef2Click);
    connect(btnRef3, &QPushButton::clicked, this, &TDebtForm::btnRef3Click);
    connect(btnRef4, &QPushButton::clicked, this, &TDebtForm::btnRef4Click);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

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

    setFixedSize(sizeHint().expandedTo(QSize(446, 313)));
}

void TDebtForm::FillArticles(qint64 id) { FillBook(cmbArticles, ChoiceBook::Articles, id); }
void TDebtForm::FillProjects(qint64 id) { FillBook(cmbProjects, ChoiceBook::Projects, id); }
void TDebtForm::FillContragents(qint64 id) { FillBook(cmbContragents, ChoiceBook::Contragents, id); }
void TDebtForm::FillAccounts(qint64 id) { FillBook(cmbAccounts, ChoiceBook::Accounts, id); }
void TDebtForm::FillCurrency(qint64 id) { FillBook(cmbCurrency, ChoiceBook::CurrenciesById, id); }
void TDebtForm::FillPeriod(qint64 id) { debtui::FillPeriod(cmbPeriod, id); }

void TDebtForm::cmbCurrencyChange()
{
    const qint64 c = TOperationForm::ChosenId(cmbCurrency);
    const qint64 rateOf = DebtRateCurrency(c);
    lblCurrency->setText(GetCurrencyUnit(rateOf));
    edtRate->setText(FormatFixed(GetCurrencyRate(rateOf), 4));
    lblSumInDay->setText(PerDayText(GetDescriptionByID(QStringLiteral("OCURRENCY"), c)));
}

void TDebtForm::edtDateChange()
{
    if (edtDateTo->text().isEmpty())
        return;
    const QDate issue = edtDate->date();
    const QDate due = edtDateTo->date();
    if (issue.isValid() && due.isValid() && issue > due)
        edtDateTo->setText(DateText(issue.addDays(7)));
}

void TDebtForm::edtDateToChange()
{
    const QDate issue = edtDate->date();
    const QDate due = edtDateTo->date();
    if (issue.isValid() && due.isValid() && due < issue)
        edtDateTo->setText(edtDate->text());
}

void TDebtForm::edtSumEditingDone() { Normalise(edtSum, 2); }
void TDebtForm::edtRateEditingDone() { Normalise(edtRate, 4); }

void TDebtForm::btnRefClick()
{
    const qint64 previous = TOperationForm::ChosenId(cmbCurrency);
    const auto picked = PickCurrency(this, previous);
    FillCurrency(picked ? *picked : previous);
    if (picked)
        cmbCurrencyChange();
    cmbCurrency->setFocus();
}

void TDebtForm::btnRef1Click()
{
    const qint64 previous = TOperationForm::ChosenId(cmbArticles);
    const auto picked = PickArticle(this, previous);
    FillArticles(picked ? *picked : previous);
    cmbArticles->setFocus();
}

void TDebtForm::btnRef2Click()
{
    const qint64 previous = TOperationForm::ChosenId(cmbProjects);
    const auto picked = PickProject(this, previous);
    FillProjects(picked ? *picked : previous);
    cmbProjects->setFocus();
}

void TDebtForm::btnRef3Click()
{
    const qint64 previous = TOperationForm::ChosenId(cmbContragents);
    const auto picked = PickContragent(this, previous);
    FillContragents(picked ? *picked : previous);
    cmbContragents->setFocus();
}

void TDebtForm::btnRef4Click()
{
    const qint64 previous = TOperationForm::ChosenId(cmbAccounts);
    const auto picked = PickAccount(this, previous);
    FillAccounts(picked ? *picked : previous);
    cmbAccounts->setFocus();
}

bool TDebtForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            return NumericKeyPress(field, static_cast<QKeyEvent *>(event));
    }
    return QDialog::eventFilter(watched, event);
}

bool TDebtForm::FormClose()
{
    const ProgramState &s = state();
    if (edtDescription->text().isEmpty()) {
        ui().message(this, s.msgInputDescription);
        edtDescription->setFocus();
        return false;
    }
    const auto sum = AmountOf(edtSum->text());
    if (!sum || *sum == 0.0) {
        ui().message(this, s.msgInputDebtSum);
        edtSum->setFocus();
        return false;
    }
    const auto rate = AmountOf(edtRate->text());
    if (!rate || *rate == 0.0) {
        ui().message(this, s.msgInputRate);
        edtRate->setFocus();
        return false;
    }
    // The interest rate and the fine keep their text as typed; one that is
    // no number would only fail after OK, so it is refused here. Empty or a
    // lone separator stays refused as well: it is no figure to store.
    for (QLineEdit *f : {edtPercent, edtFineSum}) {
        const QString t = f->text().trimmed();
        if (t.isEmpty() || t == QLatin1String(".") || !ParseNumber(t)) {
            ui().message(this, s.msgInputSum);
            f->setFocus();
            return false;
        }
    }
    return true;
}

void TDebtForm::done(int r)
{
    if (r == QDialog::Accepted && !FormClose())
        return;
    QDialog::done(r);
}

void TDebtForm::showEvent(QShowEvent *e)
{
    if (!m_shown) {
        m_shown = true;
        lblSumInDay->setText(
            PerDayText(GetDescriptionByID(QStringLiteral("OCURRENCY"), TOperationForm::ChosenId(cmbCurrency))));
        SetTranslate();
    }
    QDialog::showEvent(e);
}

void TDebtForm::SetTranslate()
{
    if (!state().isEnglish())
        return;
    setWindowTitle(QStringLiteral("Debt"));
    lblDescription->setText(QStringLiteral("Description:"));
    lblDate->setText(QStringLiteral("Date:"));
    lblDateTo->setText(QStringLiteral("End date:"));
    lbSum->setText(QStringLiteral("Sum:"));
    lbRate->setText(QStringLiteral("Rate:"));
    lblPercent->setText(QStringLiteral("Interest rate:"));
    lblFineSum->setText(QStringLiteral("Fine:"));
    lblArticle->setText(QStringLiteral("Item:"));
    lblProject->setText(QStringLiteral("Project:"));
    lblContragent->setText(QStringLiteral("Contractor:"));
    lblAccount->setText(QStringLiteral("Account:"));
    btnRef->setToolTip(QStringLiteral("Select currency"));
    btnRef1->setToolTip(QStringLiteral("Select item"));
    btnRef2->setToolTip(QStringLiteral("Select project"));
    btnRef3->setToolTip(QStringLiteral("Select contractor"));
    btnRef4->setToolTip(QStringLiteral("Select account"));
}

void TDebtForm::LoadRow(const DebtRow &row)
{
    edtDescription->setText(row.shownDescription());
    TOperationForm::ChooseItem(cmbArticles, row.articleId);
    TOperationForm::ChooseItem(cmbProjects, row.projectId);
    TOperationForm::ChooseItem(cmbContragents, row.contragentId);
    TOperationForm::ChooseItem(cmbAccounts, row.accountId);
    TOperationForm::ChooseItem(cmbPeriod, row.inPeriod);
    TOperationForm::ChooseItem(cmbCurrency, row.currency());
    edtDate->setText(DateText(row.operDate));
    edtDateTo->setText(DateText(row.dateTo));
    edtSum->setText(FormatFixed(row.principal(), 2));
    edtPercent->setText(FormatFixed(row.percent, 2));
    edtFineSum->setText(FormatFixed(row.fine, 2));
    edtRate->setText(FormatFixed(row.rate(), 4));
    lblCurrency->setText(GetCurrencyUnit(DebtRateCurrency(row.currency())));
}

void TDebtForm::MakeView()
{
    for (QWidget *w : std::initializer_list<QWidget *>{edtDate, edtDateTo, edtDescription, edtSum, edtRate,
                                                         edtPercent, edtFineSum, cmbAccounts, cmbArticles,
                                                         cmbProjects, cmbPeriod, cmbContragents, cmbCurrency})
        w->setEnabled(false);
    for (QPushButton *b : {btnRef, btnRef1, btnRef2, btnRef3, btnRef4})
        b->hide();
}

DebtValues TDebtForm::values() const
{
    DebtValues v;
    v.issueDate = edtDate->date();
    v.dueDate = edtDateTo->date();
    v.description = edtDescription->text();
    v.accountId = TOperationForm::ChosenId(cmbAccounts);
    v.articleId = TOperationForm::ChosenId(cmbArticles);
    v.projectId = TOperationForm::ChosenId(cmbProjects);
    v.periodKind = static_cast<int>(TOperationForm::ChosenId(cmbPeriod));
    v.contragentId = TOperationForm::ChosenId(cmbContragents);
    v.currencyId = TOperationForm::ChosenId(cmbCurrency);
    v.sum = AmountOf(edtSum->text()).value_or(0.0);
    v.rate = AmountOf(edtRate->text()).value_or(0.0);
    v.percent = ParseNumber(edtPercent->text()).value_or(0.0);
    v.fine = ParseNumber(edtFineSum->text()).value_or(0.0);
    return v;
}
