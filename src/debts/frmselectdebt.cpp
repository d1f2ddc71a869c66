/*
 * Filter dialog for a debt page, built on the shared filter dialog: the shared switches and inputs
 * plus an account switch and its list. Any switch toggle re-runs EnableInputs, which enables each
 * input only while its switch is checked. The interval switch also proposes dates. SetValues loads
 * a saved filter, Values reads the controls back, and OK closes only when the typed dates are
 * valid and DescriptionGiven passes.
 */
#include "frmselectdebt.h"

#include "choicelists.h"
#include "dateedit.h"
#include "frmselect.h"
#include "programstate.h"
#include "textutil.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>

TSelectDebtForm::TSelectDebtForm(QWidget *parent) : TFilterDialog(parent, QStringLiteral("SelectDebtForm"), true)
{
    MakeSharedSwitches();
    IsAccount = MakeSwitch("IsAccount", "Счет:");
    MakeSharedInputs();
    cmbAccounts = MakeList("cmbAccounts");
    // Adds the account switch and list as one more row after the shared ones.
    Arrange({{IsAccount, cmbAccounts}});

    for (QCheckBox *c : {IsDescription, IsArticle, IsProject, IsContragent, IsAccount})
        connect(c, &QCheckBox::toggled, this, &TSelectDebtForm::EnableInputs);
    connect(Interval, &QCheckBox::toggled, this, &TSelectDebtForm::IntervalChange);

    FillSharedLists();
    FillAccounts(1);
    EnableInputs();
}

void TSelectDebtForm::FillAccounts(qint64 id)
{
    FillList(cmbAccounts, ChoiceBook::Accounts, id);
}

void TSelectDebtForm::EnableInputs()
{
    EnableSharedInputs();
    cmbAccounts->setEnabled(IsAccount->isChecked());
}

void TSelectDebtForm::IntervalChange()
{
    // Checking the switch proposes the last 30 days; typed dates stay.
    if (Interval->isChecked()) {
        const QDate today = QDate::currentDate();
        if (DateFrom->text().trimmed().isEmpty())
            DateFrom->setText(DateText(today.addDays(-30)));
        if (DateTo->text().trimmed().isEmpty())
            DateTo->setText(DateText(today));
    }
    EnableInputs();
}

void TSelectDebtForm::SetValues(const TDebtFilter &f, const QString &readableDescription)
{
    SetSharedValues(f, readableDescription);
    // The saved filter keeps each switch as the integer 1 or 0.
    IsAccount->setChecked(f.ISACCOUNT == 1);
    SelectItemById(cmbAccounts, f.ACCOUNTID, 0);
    EnableInputs();
}

TDebtFilter TSelectDebtForm::Values() const
{
    TDebtFilter f;
    SharedValues(f);
    f.ISACCOUNT = IsAccount->isChecked() ? 1 : 0;
    f.ACCOUNTID = ChosenId(cmbAccounts);
    return f;
}

void TSelectDebtForm::SetEnglish()
{
    TranslateShared();
    IsAccount->setText(QStringLiteral("Account:"));
}

void TSelectDebtForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Re-applies the enabled states on every show, after any SetValues call made before it.
    EnableInputs();
}

void TSelectDebtForm::btnOKClick()
{
    if (!TypedDatesValid(this) || !DescriptionGiven())
        return;
    accept();
}
