/*
 * The dialog of a single-currency operation: sum, currency, commission percent and amount, rate,
 * and the article, project and counterparty lists. The constructor builds the widgets into one
 * grid, sets the tab order, installs a key filter on the four amount fields and connects the user
 * signals, then fills the lists and defaults. While the user edits, a changed sum or percent
 * recomputes the commission amount, and a typed amount recomputes the percent. CommissionSumTyped
 * ties eventFilter, edtCommissionSumEditingDone and edtCommissionChange together, so that a
 * percent change following a typed amount skips one recalculation. done runs FormClose on OK
 * unless m_view is set, and values() reads the fields back.
 */
#include "frmoperation.h"
#include "entryfields.h"

#include "common.h"
#include "convertbookings.h"
#include "frmbuttons.h"
#include "dmunit.h"
#include "numbers.h"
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


TOperationForm::TOperationForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OperationForm"));
    setWindowTitle(QStringLiteral("Операция"));
    // A plain dialog frame: title bar, system menu and close button, with no other window buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    lblDate = MakeBlueLabel(QStringLiteral("Дата:"), this, "lblDate");
    edtDate = new TCalendarDateEdit(this, QStringLiteral("edtDate"));
    CheckBoxPlan = MakeBlueCheckBox(QStringLiteral("планируемая операция"), this, "CheckBoxPlan");
    lblOperNumber = MakeBlueLabel(QStringLiteral("№:"), this, "lblOperNumber");
    edtOperNumber = MakeEntryField(this, "edtOperNumber", false);
    // The operation number takes at most 25 characters.
    edtOperNumber->setMaxLength(25);
    lblDescription = MakeBlueLabel(QStringLiteral("Описание:"), this, "lblDescription");
    edtDescription = MakeEntryField(this, "edtDescription", false);
    lbSum = MakeBlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = MakeEntryField(this, "edtSum", true);
    cmbCurrency = MakeChoiceBox(this, "cmbCurrency", 24);
    btnRef = MakePickButton(this, "btnRef", QStringLiteral("Выбрать валюту"));
    lblCommission = MakeBlueLabel(QStringLiteral("Комиссия:"), this, "lblCommission");
    edtCommission = MakeEntryField(this, "edtCommission", true);
    lblPersent = MakeBlueLabel(QStringLiteral("%"), this, "lblPersent");
    IsSign = MakeBlueCheckBox(QStringLiteral("расходовать со счета"), this, "IsSign");
    lblCommissionSum = MakeBlueLabel(QStringLiteral("Сумма комиссии:"), this, "lblCommissionSum");
    edtCommissionSum = MakeEntryField(this, "edtCommissionSum", true);
    lblCurrencyCommissionSum = MakeBlueLabel(QString(), this, "lblCurrencyCommissionSum");
    lbRate = MakeBlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    edtRate = MakeEntryField(this, "edtRate", true);
    lblCurrency = MakeBlueLabel(QString(), this, "lblCurrency");
    lblArticle = MakeBlueLabel(QStringLiteral("Статья:"), this, "lblArticle");
    cmbArticles = MakeChoiceBox(this, "cmbArticles", 24);
    btnRef1 = MakePickButton(this, "btnRef1", QStringLiteral("Выбрать статью"));
    lblProject = MakeBlueLabel(QStringLiteral("Проект:"), this, "lblProject");
    cmbProjects = MakeChoiceBox(this, "cmbProjects", 24);
    btnRef2 = MakePickButton(this, "btnRef2", QStringLiteral("Выбрать проект"));
    lblContragent = MakeBlueLabel(QStringLiteral("Контрагент:"), this, "lblContragent");
    cmbContragents = MakeChoiceBox(this, "cmbContragents", 24);
    btnRef3 = MakePickButton(this, "btnRef3", QStringLiteral("Выбрать контрагента"));
    QHBoxLayout *buttons = MakeOkCancelRow(this, btnOK, btnCancel);
    // Both buttons are at least 90 pixels wide.
    for (QPushButton *b : {btnOK, btnCancel})
        b->setMinimumWidth(90);

    // Layout: one grid, labels in the first column.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(edtDate);
    top->addSpacing(12);
    top->addWidget(CheckBoxPlan);
    top->addStretch(1);
    top->addSpacing(12);
    top->addWidget(lblOperNumber);
    edtOperNumber->setFixedWidth(110);
    top->addWidget(edtOperNumber);
    // r counts the grid rows. Column 0 holds labels, column 1 the fields, and columns 2 and 3 the
    // currency, unit labels and pick buttons.
    int r = 0;
    grid->addWidget(lblDate, r, 0);
    grid->addLayout(top, r, 1, 1, 3);
    ++r;
    grid->addWidget(lblDescription, r, 0);
    grid->addWidget(edtDescription, r, 1, 1, 3);
    ++r;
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
    ++r;
    grid->addWidget(lblArticle, r, 0);
    grid->addWidget(cmbArticles, r, 1, 1, 2);
    grid->addWidget(btnRef1, r, 3);
    ++r;
    grid->addWidget(lblProject, r, 0);
    grid->addWidget(cmbProjects, r, 1, 1, 2);
    grid->addWidget(btnRef2, r, 3);
    ++r;
    grid->addWidget(lblContragent, r, 0);
    grid->addWidget(cmbContragents, r, 1, 1, 2);
    grid->addWidget(btnRef3, r, 3);
    // Only column 2 stretches when the grid gets wider.
    grid->setColumnStretch(2, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(buttons);

    // Tab order: description first, the date, plan and number last.
    QWidget *order[] = {edtDescription, edtSum,  cmbCurrency, edtCommission,  IsSign,
                        edtCommissionSum, edtRate, cmbArticles, cmbProjects,   cmbContragents,
                        btnOK,          btnCancel, edtDate,   CheckBoxPlan,   edtOperNumber};
    // Each widget is chained to the next, so the loop stops one short of the end; edtOperNumber is
    // last in the chain.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    edtDescription->setFocus();

    // Key presses in these four fields pass through eventFilter first, which may swallow them.
    for (QLineEdit *e : {edtSum, edtCommission, edtCommissionSum, edtRate})
        e->installEventFilter(this);
    // User choices only: presets by the caller do not run the change steps.
    connect(cmbCurrency, &QComboBox::activated, this, &TOperationForm::cmbCurrencyChange);
    // Choosing a project in the list sets the commission percent to that project's commission.
    connect(cmbProjects, &QComboBox::activated, this, &TOperationForm::cmbProjectsChange);
    connect(edtSum, &QLineEdit::textChanged, this, &TOperationForm::edtSumChange);
    connect(edtCommission, &QLineEdit::textChanged, this, &TOperationForm::edtCommissionChange);
    connect(edtSum, &QLineEdit::editingFinished, this, &TOperationForm::edtSumEditingDone);
    connect(edtCommission, &QLineEdit::editingFinished, this, &TOperationForm::edtCommissionEditingDone);
    connect(edtCommissionSum, &QLineEdit::editingFinished, this, &TOperationForm::edtCommissionSumEditingDone);
    connect(edtRate, &QLineEdit::editingFinished, this, &TOperationForm::edtRateEditingDone);
    connect(btnRef, &QPushButton::clicked, this, &TOperationForm::btnRefClick);
    connect(btnRef1, &QPushButton::clicked, this, &TOperationForm::btnRef1Click);
    connect(btnRef2, &QPushButton::clicked, this, &TOperationForm::btnRef2Click);
    connect(btnRef3, &QPushButton::clicked, this, &TOperationForm::btnRef3Click);

    // Creation: lists on id 1, currency 2's rate and label, zero figures.
    // A database error here ends the creation; the caller shows it.
    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillCurrency(1);
    // Rates are shown with 4 decimals and amounts with 2.
    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(FormatFixed(GetCurrencyRate(2), 4));
    edtSum->setText(FormatFixed(0, 2));
    edtCommission->setText(FormatFixed(0, 2));
    edtCommissionSum->setText(FormatFixed(0, 2));
    // The flag starts clear, so the first change of the percent recomputes the amount.
    CommissionSumTyped = false;

    // The height comes from the size hint, and the width is at least 470 pixels; the user cannot
    // resize the dialog.
    setFixedSize(sizeHint().expandedTo(QSize(470, 0)));
}

void TOperationForm::FillArticles(qint64 id)
{
    // Each Fill refills its list from the book and chooses the item carrying id.
    FillChoosing(cmbArticles, ChoiceBook::Articles, id);
}

void TOperationForm::FillProjects(qint64 id)
{
    FillChoosing(cmbProjects, ChoiceBook::Projects, id);
}

void TOperationForm::FillContragents(qint64 id)
{
    FillChoosing(cmbContragents, ChoiceBook::Contragents, id);
}

void TOperationForm::FillCurrency(qint64 id)
{
    // The currency list is keyed by currency id.
    FillChoosing(cmbCurrency, ChoiceBook::CurrenciesById, id);
}

void TOperationForm::CalculateCommissionSum()
{
    CommissionSumFromPercent(edtSum, edtCommission, edtCommissionSum);
}

void TOperationForm::edtSumChange()
{
    // This runs on every text change of the sum, including the constructor's and a caller's
    // setText, so presets also recompute the amount.
    CalculateCommissionSum();
}

void TOperationForm::edtCommissionChange()
{
    // A set flag means the amount was typed. The next percent change is taken as derived from it,
    // so the flag is cleared and that one recalculation is skipped, leaving the typed amount in
    // place.
    if (CommissionSumTyped) {
        CommissionSumTyped = false;
        return;
    }
    CalculateCommissionSum();
}

void TOperationForm::cmbCurrencyChange()
{
    // The commission label takes the list's text. The unit and the rate (4 decimals) come from the
    // currency the chosen one's rate is kept in.
    lblCurrencyCommissionSum->setText(cmbCurrency->currentText());
    const qint64 c = ChosenId(cmbCurrency);
    const qint64 rateOf = RateCurrencyOf(c);
    lblCurrency->setText(GetCurrencyUnit(rateOf));
    edtRate->setText(FormatFixed(GetCurrencyRate(rateOf), 4));
}

void TOperationForm::cmbProjectsChange()
{
    edtCommission->setText(FormatFixed(GetProjectCommission(ChosenId(cmbProjects)), 2));
}

void TOperationForm::edtSumEditingDone()
{
    // On leaving the field the sum is normalised to 2 decimals; the rate is normalised to 4.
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
    // The flag goes in so that the percent set from the typed amount does not recompute the
    // amount.
    CommissionPercentFromSum(edtCommissionSum, edtSum, edtCommission, CommissionSumTyped);
}

bool TOperationForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the watched line edits are handled. A true result from NumericKeyRefused
    // swallows the key, and every other event goes on to QDialog.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (field) {
            // Any character key marks a typed commission sum, also one the
            // numeric filter then refuses.
            if (field == edtCommissionSum && TypesCharacter(key))
                CommissionSumTyped = true;
            return NumericKeyRefused(field, key);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOperationForm::btnRefClick()
{
    // If the picker is cancelled, the list is refilled on the previous id. Because activated fires
    // only on a choice in the list itself, cmbCurrencyChange is called here by hand after a pick.
    const qint64 previous = ChosenId(cmbCurrency);
    const auto picked = PickCurrency(this, previous);
    if (picked) {
        FillCurrency(*picked);
        cmbCurrencyChange();
    } else {
        FillCurrency(previous);
    }
    cmbCurrency->setFocus();
}

void TOperationForm::btnRef1Click()
{
    const qint64 previous = ChosenId(cmbArticles);
    const auto picked = PickArticle(this, previous);
    FillArticles(picked ? *picked : previous);
    cmbArticles->setFocus();
}

void TOperationForm::btnRef2Click()
{
    const qint64 previous = ChosenId(cmbProjects);
    const auto picked = PickProject(this, previous);
    if (picked) {
        FillProjects(*picked);
        // A picked project sets the commission percent, just as choosing it in the list does.
        edtCommission->setText(FormatFixed(GetProjectCommission(*picked), 2));
    } else {
        FillProjects(previous);
    }
    cmbProjects->setFocus();
}

void TOperationForm::btnRef3Click()
{
    const qint64 previous = ChosenId(cmbContragents);
    const auto picked = PickContragent(this, previous);
    FillContragents(picked ? *picked : previous);
    cmbContragents->setFocus();
}

bool TOperationForm::FormClose()
{
    // The checks run in order: description, sum, rate, then both commission figures. The first
    // failure shows its message, focuses that field and keeps the dialog open. A sum of "0.00"
    // parses to 0 and fails like a sum that is no number.
    const ProgramState &s = state();
    if (edtDescription->text().isEmpty()) {
        ui().message(this, s.msgInputDescription);
        edtDescription->setFocus();
        return false;
    }
    const auto sum = AmountOf(edtSum->text());
    if (!sum || *sum == 0.0) {
        ui().message(this, s.msgInputSum);
        edtSum->setFocus();
        return false;
    }
    const auto rate = AmountOf(edtRate->text());
    if (!rate || *rate == 0.0) {
        ui().message(this, s.msgInputRate);
        edtRate->setFocus();
        return false;
    }
    // The commission figures may be 0, but never a text that is no number.
    for (QLineEdit *f : {edtCommission, edtCommissionSum}) {
        if (!AmountOf(f->text())) {
            ui().message(this, s.msgInputSum);
            f->setFocus();
            return false;
        }
    }
    return true;
}

void TOperationForm::done(int r)
{
    // The read-only view writes nothing, so it has nothing to validate.
    if (r == QDialog::Accepted && !m_view && !FormClose())
        return;
    // Reached on Cancel, in the view, or once FormClose passes; a failed check returns above and
    // leaves the dialog open.
    QDialog::done(r);
}

void TOperationForm::showEvent(QShowEvent *e)
{
    // Runs once, on the first show. A virtual call from the constructor would not reach a derived
    // class's SetTranslate, but showEvent does.
    if (!m_translated) {
        m_translated = true;
        SetTranslate();
    }
    QDialog::showEvent(e);
}

void TOperationForm::SetTranslate()
{
    // Outside English the Russian texts set by the constructor stay.
    if (!state().isEnglish())
        return;
    lblDate->setText(QStringLiteral("Date:"));
    CheckBoxPlan->setText(QStringLiteral("plan operation"));
    lblDescription->setText(QStringLiteral("Description:"));
    lbSum->setText(QStringLiteral("Sum:"));
    btnRef->setToolTip(QStringLiteral("Select currency"));
    lblCommission->setText(QStringLiteral("Commission:"));
    lblCommissionSum->setText(QStringLiteral("Commission sum:"));
    lbRate->setText(QStringLiteral("Rate:"));
    lblArticle->setText(QStringLiteral("Item:"));
    btnRef1->setToolTip(QStringLiteral("Select item"));
    lblProject->setText(QStringLiteral("Project:"));
    btnRef2->setToolTip(QStringLiteral("Select project"));
    lblContragent->setText(QStringLiteral("Contractor:"));
    btnRef3->setToolTip(QStringLiteral("Select contractor"));
}

// Amount texts that do not parse become 0.0 through value_or; FormClose has refused them earlier
// only when OK went through validation.
OperationValues TOperationForm::values() const
{
    OperationValues v;
    v.date = edtDate->date();
    v.number = edtOperNumber->text();
    v.description = edtDescription->text();
    v.articleId = ChosenId(cmbArticles);
    v.projectId = ChosenId(cmbProjects);
    v.contragentId = ChosenId(cmbContragents);
    v.currencyId = ChosenId(cmbCurrency);
    v.sum = AmountOf(edtSum->text()).value_or(0.0);
    v.rate = AmountOf(edtRate->text()).value_or(0.0);
    v.commission = AmountOf(edtCommission->text()).value_or(0.0);
    v.commissionSum = AmountOf(edtCommissionSum->text()).value_or(0.0);
    v.plan = CheckBoxPlan->isChecked();
    v.isSign = IsSign->isChecked();
    return v;
}

// Both date accessors pass straight through to the calendar date field.
QString TOperationForm::dateText() const
{
    return edtDate->dateText();
}

void TOperationForm::setDateText(const QString &text)
{
    edtDate->setDateText(text);
}

void TOperationForm::MakeCommissionView()
{
    // With m_view set, OK closes without FormClose. The fields are disabled and the pick buttons
    // and IsSign hidden, so nothing can be changed in the view.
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
