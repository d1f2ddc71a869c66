#include "frmselectdebt.h"

#include "choicelists.h"
#include "dateedit.h"
#include "encoding.h"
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
    // The saved dates first, so checking the switch keeps them.
    DateFrom->setText(f.DATEFROM);
    DateTo->setText(f.DATETO);
    Interval->setChecked(f.INTERVAL == 1);
    IsDescription->setChecked(f.ISDESCRIPTION == 1);
    edtOperDesc->setText(readableDescription);
    IsArticle->setChecked(f.ISARTICLE == 1);
    SelectItemById(cmbArticles, f.ARTICLEID, 1);
    IsProject->setChecked(f.ISPROJECT == 1);
    SelectItemById(cmbProjects, f.PROJECTID, 2);
    IsContragent->setChecked(f.ISCONTRAGENT == 1);
    SelectItemById(cmbContragents, f.CONTRAGENTID, 0);
    IsAccount->setChecked(f.ISACCOUNT == 1);
    SelectItemById(cmbAccounts, f.ACCOUNTID, 0);
    EnableInputs();
}

TDebtFilter TSelectDebtForm::Values() const
{
    auto id = [](const QComboBox *c) { return c->currentIndex() >= 0 ? c->currentData().toLongLong() : 0; };
    TDebtFilter f;
    f.INTERVAL = Interval->isChecked() ? 1 : 0;
    f.DATEFROM = DateFrom->text().trimmed();
    f.DATETO = DateTo->text().trimmed();
    f.ISDESCRIPTION = IsDescription->isChecked() ? 1 : 0;
    f.OPERDESC = EncodeStoredText(edtOperDesc->text());
    f.ISARTICLE = IsArticle->isChecked() ? 1 : 0;
    f.ARTICLEID = id(cmbArticles);
    f.ISPROJECT = IsProject->isChecked() ? 1 : 0;
    f.PROJECTID = id(cmbProjects);
    f.ISCONTRAGENT = IsContragent->isChecked() ? 1 : 0;
    f.CONTRAGENTID = id(cmbContragents);
    f.ISACCOUNT = IsAccount->isChecked() ? 1 : 0;
    f.ACCOUNTID = id(cmbAccounts);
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
    EnableInputs();
}

void TSelectDebtForm::btnOKClick()
{
    if (!TypedDatesValid(this) || !DescriptionGiven())
        return;
    accept();
}
