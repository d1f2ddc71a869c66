#include "frmselectdebt.h"

#include "choicelists.h"
#include "dateedit.h"
#include "encoding.h"
#include "frmbuttons.h"
#include "frmselect.h" // SelectItemById
#include "programstate.h"
#include "textutil.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QComboBox *list(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // Typed text completes from the items; only items can be chosen.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(260);
    return c;
}

QCheckBox *check(QWidget *parent, const char *name, const char *caption)
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

void fill(QComboBox *box, ChoiceBook book, qint64 id)
{
    FillChoiceList(box, book);
    box->setCurrentIndex(box->findData(id > 0 ? id : 1));
}

} // namespace

TSelectDebtForm::TSelectDebtForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectDebtForm"));
    setWindowTitle(QStringLiteral("Выборка"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Interval = check(this, "Interval", "Интервал с:");
    IsDescription = check(this, "IsDescription", "Описание:");
    IsArticle = check(this, "IsArticle", "Статья:");
    IsProject = check(this, "IsProject", "Проект:");
    IsContragent = check(this, "IsContragent", "Контрагент:");
    IsAccount = check(this, "IsAccount", "Счет:");
    DateFrom = new TDateEdit(QStringLiteral("DateFrom"), this);
    DateTo = new TDateEdit(QStringLiteral("DateTo"), this);
    lbl = new QLabel(QStringLiteral("по:"), this);
    lbl->setObjectName(QStringLiteral("lbl"));
    edtOperDesc = new QLineEdit(this);
    edtOperDesc->setObjectName(QStringLiteral("edtOperDesc"));
    cmbArticles = list(this, "cmbArticles");
    cmbProjects = list(this, "cmbProjects");
    cmbContragents = list(this, "cmbContragents");
    cmbAccounts = list(this, "cmbAccounts");
    QHBoxLayout *buttons = MakeOkCancelRow(this, btnOK, btnCancel, false);

    auto *grid = new QGridLayout;
    auto *dates = new QHBoxLayout;
    dates->addWidget(DateFrom);
    dates->addSpacing(8);
    dates->addWidget(lbl);
    dates->addWidget(DateTo);
    dates->addStretch(1);
    int row = 0;
    grid->addWidget(Interval, row, 0);
    grid->addLayout(dates, row++, 1);
    const std::pair<QCheckBox *, QWidget *> rows[] = {{IsDescription, edtOperDesc}, {IsArticle, cmbArticles},
                                                      {IsProject, cmbProjects},     {IsContragent, cmbContragents},
                                                      {IsAccount, cmbAccounts}};
    for (const auto &[box, input] : rows) {
        grid->addWidget(box, row, 0);
        grid->addWidget(input, row++, 1);
    }
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addSpacing(8);
    v->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    for (QCheckBox *c : {IsDescription, IsArticle, IsProject, IsContragent, IsAccount})
        connect(c, &QCheckBox::toggled, this, &TSelectDebtForm::EnableInputs);
    connect(Interval, &QCheckBox::toggled, this, &TSelectDebtForm::IntervalChange);
    connect(btnOK, &QPushButton::clicked, this, &TSelectDebtForm::btnOKClick);

    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillAccounts(1);
    EnableInputs();
}

void TSelectDebtForm::FillArticles(qint64 id) { fill(cmbArticles, ChoiceBook::Articles, id); }
void TSelectDebtForm::FillProjects(qint64 id) { fill(cmbProjects, ChoiceBook::Projects, id); }
void TSelectDebtForm::FillContragents(qint64 id) { fill(cmbContragents, ChoiceBook::Contragents, id); }
void TSelectDebtForm::FillAccounts(qint64 id) { fill(cmbAccounts, ChoiceBook::Accounts, id); }

void TSelectDebtForm::EnableInputs()
{
    DateFrom->setEnabled(Interval->isChecked());
    DateTo->setEnabled(Interval->isChecked());
    edtOperDesc->setEnabled(IsDescription->isChecked());
    cmbArticles->setEnabled(IsArticle->isChecked());
    cmbProjects->setEnabled(IsProject->isChecked());
    cmbContragents->setEnabled(IsContragent->isChecked());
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
    setWindowTitle(QStringLiteral("Filter"));
    Interval->setText(QStringLiteral("Period from:"));
    lbl->setText(QStringLiteral("to:"));
    IsDescription->setText(QStringLiteral("Description:"));
    IsArticle->setText(QStringLiteral("Item:"));
    IsProject->setText(QStringLiteral("Project:"));
    IsContragent->setText(QStringLiteral("Contractor:"));
    IsAccount->setText(QStringLiteral("Account:"));
}

void TSelectDebtForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    EnableInputs();
}

void TSelectDebtForm::btnOKClick()
{
    if (IsDescription->isChecked() && edtOperDesc->text().isEmpty()) {
        ui().message(this, state().msgInputDescription);
        edtOperDesc->setFocus();
        return;
    }
    accept();
}
