/*
 * Builds the three debt dialogs' shared parts. The debtui helpers make fields, buttons, grids, the
 * dates row and the period list. TDebtDialog is the frame: a subclass makes its fields, then
 * MakeButtons, then Arrange, which puts the content above OK/Cancel and chains Tab. showEvent runs
 * FirstShow once. Refuse, TermsRefused and BeyondColumn check input and return true when a field
 * is refused. TDebtTermsDialog builds the fields shared by the debt and partial repayment dialogs,
 * keeps the due date from falling before the issue date, and fills, locks or translates them.
 */
#include "debtdialogparts.h"
#include "taborder.h"

#include "bookingrows.h"
#include "common.h"
#include "dateedit.h"
#include "numbers.h"
#include "programstate.h"
#include "qtelide.h"
#include "qttextlimit.h"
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

namespace debtui {

QLineEdit *Edit(QWidget *parent, const char *name, const char *column)
{
    // Without a column this is a plain entry field. With one, it is a number field bound to that
    // column.
    if (!column)
        return MakeEntryField(parent, name);
    auto *e = MakeNumberField(parent, name, column);
    e->setFixedWidth(110); // the debt dialogs' rate and percent fields are narrower
    return e;
}

TDateEdit *PickOnlyDate(QWidget *parent, const char *name)
{
    auto *d = new TDateEdit(QString::fromLatin1(name), parent);
    // The text is read-only, so only the calendar or code can change the date. The placeholder is
    // cleared.
    d->Edit->setReadOnly(true);
    d->Edit->setPlaceholderText(QString());
    return d;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(90);
    return b;
}

QGridLayout *Grid()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    return grid;
}

QHBoxLayout *DatesRow(QWidget *date, QLabel *lblDateTo, QWidget *dateTo, int gap)
{
    auto *dates = new QHBoxLayout;
    dates->addWidget(date);
    dates->addSpacing(gap);
    dates->addWidget(lblDateTo);
    dates->addSpacing(4);
    dates->addWidget(dateTo);
    dates->addStretch(1);
    return dates;
}

// Clearing first lets a refill replace the four items rather than add to them.
void FillPeriod(QComboBox *list, qint64 id)
{
    list->clear();
    const char *ru[] = {"в день", "в неделю", "в месяц", "в год"};
    const char *enT[] = {"in day", "in week", "in month", "in year"};
    for (int i = 0; i < 4; ++i)
        list->addItem(UiText(QString::fromUtf8(ru[i]), QString::fromLatin1(enT[i])), QVariant(qint64(i + 1)));
    // Each item carries ids 1 to 4. An id of 0 or below selects id 1, the first period.
    ChooseListItem(list, id > 0 ? id : 1);
}

QString PerDayText(const QString &currencyCode)
{
    return currencyCode + UiText(QStringLiteral(" в день"), QStringLiteral(" in day"));
}

} // namespace debtui

// ---- the frame --------------------------------------------------------------------

TDebtDialog::TDebtDialog(QWidget *parent, const QString &name, const QString &title) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(title);
    // Only title, system menu and close hints are given.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // OK and Cancel are made last (in MakeButtons): the first field made
    // takes the focus when the dialog opens.
}

void TDebtDialog::MakeButtons()
{
    btnOK = debtui::Button(this, "btnOK", QStringLiteral("ОК"));
    // As the default button, OK is the one Enter presses.
    btnOK->setDefault(true);
    btnCancel = debtui::Button(this, "btnCancel", QStringLiteral("Отмена"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDebtDialog::Arrange(QLayout *content, std::initializer_list<QWidget *> order)
{
    // The stretch pushes OK and Cancel to the right. The outer layout becomes the dialog's own
    // layout. btnOK and btnCancel are used here, so MakeButtons must run first.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addLayout(content);
    outer->addSpacing(8);
    outer->addLayout(buttons);

    SetTabChain(QList<QWidget *>(order));
}

bool TDebtDialog::Refuse(const QString &message, QWidget *focus)
{
    ui().message(this, message);
    // Always false; callers write `return !Refuse(...)` to report a refusal as true.
    focus->setFocus();
    return false;
}

bool TDebtDialog::TermsRefused(std::initializer_list<QLineEdit *> terms)
{
    // Stops at the first bad field, leaving later ones unchecked. " 5 " passes after trimming,
    // while "" and "." are refused with the focus on that field.
    for (QLineEdit *f : terms) {
        const QString t = f->text().trimmed();
        if (t.isEmpty() || t == QLatin1String(".") || !ParseNumber(t))
            return !Refuse(state().msgInputSum, f);
    }
    return false;
}

bool TDebtDialog::BeyondColumn(std::initializer_list<LimitedField> fields)
{
    // The first field that ColumnFieldRefusal objects to is refused with its message; true means
    // refused.
    for (const LimitedField &f : fields)
        if (const auto refusal = ColumnFieldRefusal(f.field, f.label, QLatin1String(f.column)))
            return !Refuse(*refusal, f.field);
    return false;
}

void TDebtDialog::showEvent(QShowEvent *e)
{
    // The flag keeps FirstShow to the first show, even if the dialog is hidden and shown again. It
    // runs before QDialog's own handling.
    if (!m_shown) {
        m_shown = true;
        FirstShow();
    }
    QDialog::showEvent(e);
}


// ---- the debt's terms -------------------------------------------------------------

TDebtTermsDialog::TDebtTermsDialog(QWidget *parent, const QString &name, const QString &title)
    : TDebtDialog(parent, name, title)
{
    using namespace debtui;
    lblDate = MakeBlueLabel(QStringLiteral("Дата:"), this, "lblDate");
    edtDate = PickOnlyDate(this, "edtDate");
    lblDateTo = MakeBlueLabel(QStringLiteral("Выдано до:"), this, "lblDateTo");
    edtDateTo = PickOnlyDate(this, "edtDateTo");
    lblDescription = MakeBlueLabel(QStringLiteral("Описание:"), this, "lblDescription");
    edtDescription = Edit(this, "edtDescription");
    // The description's limit is counted in bytes, not characters.
    LimitTextBytes(edtDescription, OperationDescriptionBytes());
    lbSum = MakeBlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = MakeMoneyField(this, "edtSum");
    lbRate = MakeBlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    // The rate and the percent fields are tied to the RATETO and PERCENTDEBT columns.
    edtRate = Edit(this, "edtRate", "RATETO");
    lblCurrency = MakeBlueLabel(QString(), this, "lblCurrency");
    ElideAtEnd(lblCurrency, kNameLabelChars);
    lblPercent = MakeBlueLabel(QStringLiteral("Ставка:"), this, "lblPercent");
    edtPercent = Edit(this, "edtPercent", "PERCENTDEBT");
    lblP = MakeBlueLabel(QStringLiteral("%"), this, "lblP");
    cmbPeriod = MakeChoiceBox(this, "cmbPeriod", 9);
    lblSumInDay = MakeBlueLabel(QString(), this, "lblSumInDay");
    lblArticle = MakeBlueLabel(QStringLiteral("Статья:"), this, "lblArticle");
    cmbArticles = MakeChoiceBox(this, "cmbArticles", 20);
    btnRef1 = MakePickButton(this, "btnRef1", QStringLiteral("Выбрать статью"));
    lblProject = MakeBlueLabel(QStringLiteral("Проект:"), this, "lblProject");
    cmbProjects = MakeChoiceBox(this, "cmbProjects", 20);
    btnRef2 = MakePickButton(this, "btnRef2", QStringLiteral("Выбрать проект"));
    lblContragent = MakeBlueLabel(QStringLiteral("Контрагент:"), this, "lblContragent");
    cmbContragents = MakeChoiceBox(this, "cmbContragents", 20);
    btnRef3 = MakePickButton(this, "btnRef3", QStringLiteral("Выбрать контрагента"));
    lblAccount = MakeBlueLabel(QStringLiteral("Счет:"), this, "lblAccount");
    cmbAccounts = MakeChoiceBox(this, "cmbAccounts", 20);
    btnRef4 = MakePickButton(this, "btnRef4", QStringLiteral("Выбрать счет"));

    // Connected to the inner line edits' textChanged, so text set by code, as in LoadTerms,
    // triggers them too.
    connect(edtDate->Edit, &QLineEdit::textChanged, this, &TDebtTermsDialog::edtDateChange);
    connect(edtDateTo->Edit, &QLineEdit::textChanged, this, &TDebtTermsDialog::edtDateToChange);
    connect(btnRef1, &QPushButton::clicked, this, &TDebtTermsDialog::btnRef1Click);
    connect(btnRef2, &QPushButton::clicked, this, &TDebtTermsDialog::btnRef2Click);
    connect(btnRef3, &QPushButton::clicked, this, &TDebtTermsDialog::btnRef3Click);
    connect(btnRef4, &QPushButton::clicked, this, &TDebtTermsDialog::btnRef4Click);
}

void TDebtTermsDialog::FillArticles(qint64 id) { FillChoosing(cmbArticles, ChoiceBook::Articles, id); }
void TDebtTermsDialog::FillProjects(qint64 id) { FillChoosing(cmbProjects, ChoiceBook::Projects, id); }
void TDebtTermsDialog::FillContragents(qint64 id) { FillChoosing(cmbContragents, ChoiceBook::Contragents, id); }
void TDebtTermsDialog::FillAccounts(qint64 id) { FillChoosing(cmbAccounts, ChoiceBook::Accounts, id); }
void TDebtTermsDialog::FillPeriod(qint64 id) { debtui::FillPeriod(cmbPeriod, id); }

void TDebtTermsDialog::edtDateChange()
{
    // An empty due date is left alone. For example, with the due date on the 10th, moving the
    // issue date to the 15th sets the due date to the 22nd. Unparsable dates change nothing.
    if (edtDateTo->text().isEmpty())
        return;
    const QDate issue = edtDate->date();
    const QDate due = edtDateTo->date();
    if (issue.isValid() && due.isValid() && issue > due)
        edtDateTo->setText(DateText(issue.addDays(7)));
}

void TDebtTermsDialog::edtDateToChange()
{
    const QDate issue = edtDate->date();
    const QDate due = edtDateTo->date();
    // A due date before the issue date snaps to the issue date. The resulting textChanged sees
    // equal dates and stops.
    if (issue.isValid() && due.isValid() && due < issue)
        edtDateTo->setText(edtDate->text());
}

void TDebtTermsDialog::btnRef1Click() { RepickList(this, cmbArticles, ChoiceBook::Articles, PickArticle); }
void TDebtTermsDialog::btnRef2Click() { RepickList(this, cmbProjects, ChoiceBook::Projects, PickProject); }
void TDebtTermsDialog::btnRef3Click() { RepickList(this, cmbContragents, ChoiceBook::Contragents, PickContragent); }
void TDebtTermsDialog::btnRef4Click() { RepickList(this, cmbAccounts, ChoiceBook::Accounts, PickAccount); }

// The rate is a parameter because callers pass either row.rate() or row.repaymentRate(). For
// example, a rate of 1.5 shows as "1.5000".
void TDebtTermsDialog::LoadTerms(const DebtRow &row, double rate)
{
    edtDescription->setText(row.shownDescription());
    ChooseListItem(cmbArticles, row.articleId);
    ChooseListItem(cmbProjects, row.projectId);
    ChooseListItem(cmbContragents, row.contragentId);
    ChooseListItem(cmbAccounts, row.accountId);
    ChooseListItem(cmbPeriod, row.inPeriod);
    // The issue date is set before the due date. When the stored due date arrives, edtDateToChange
    // compares it with the loaded issue date, and a stored due date before it is snapped to it.
    edtDate->setText(DateText(row.operDate));
    edtDateTo->setText(DateText(row.dateTo));
    edtSum->setText(FormatFixed(row.principal(), 2));
    edtPercent->setText(FormatFixed(row.percent, 2));
    edtRate->setText(FormatFixed(rate, 4));
    lblCurrency->setText(GetCurrencyUnit(DebtRateCurrency(row.currency())));
}

void TDebtTermsDialog::LockTerms()
{
    // Also disables the rate field. The debt dialogs' own lockers list fields individually
    // instead.
    for (QWidget *w : std::initializer_list<QWidget *>{edtDate, edtDateTo, edtDescription, edtSum, edtRate,
                                                         edtPercent, cmbAccounts, cmbArticles, cmbProjects,
                                                         cmbPeriod, cmbContragents})
        w->setEnabled(false);
    // The pickers are hidden rather than disabled.
    for (QPushButton *b : {btnRef1, btnRef2, btnRef3, btnRef4})
        b->hide();
}

void TDebtTermsDialog::TranslateTerms()
{
    // lblCurrency, lblP and lblSumInDay are left as they are; their texts are set elsewhere.
    lblDescription->setText(QStringLiteral("Description:"));
    lblDate->setText(QStringLiteral("Date:"));
    lblDateTo->setText(QStringLiteral("End date:"));
    lbSum->setText(QStringLiteral("Sum:"));
    lbRate->setText(QStringLiteral("Rate:"));
    lblPercent->setText(QStringLiteral("Interest rate:"));
    lblArticle->setText(QStringLiteral("Item:"));
    lblProject->setText(QStringLiteral("Project:"));
    lblContragent->setText(QStringLiteral("Contractor:"));
    lblAccount->setText(QStringLiteral("Account:"));
    btnRef1->setToolTip(QStringLiteral("Select item"));
    btnRef2->setToolTip(QStringLiteral("Select project"));
    btnRef3->setToolTip(QStringLiteral("Select contractor"));
    btnRef4->setToolTip(QStringLiteral("Select account"));
}
