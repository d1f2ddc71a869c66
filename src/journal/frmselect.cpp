#include "frmselect.h"
#include "choicelists.h"
#include "frmbuttons.h"
#include "dateedit.h"
#include "dmunit.h"
#include "encoding.h"
#include "programstate.h"
#include "statement.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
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
    c->setEditable(false);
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

void SelectItemById(QComboBox *box, qint64 id, int fallbackPosition)
{
    const int i = box->findData(id);
    if (i >= 0)
        box->setCurrentIndex(i);
    else
        box->setCurrentIndex(fallbackPosition < box->count() ? fallbackPosition : -1);
}

TSelectForm::TSelectForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectForm"));
    setWindowTitle(QStringLiteral("Выборка"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Interval = check(this, "Interval", "Интервал с:");
    IsDescription = check(this, "IsDescription", "Описание:");
    IsArticle = check(this, "IsArticle", "Статья:");
    IsProject = check(this, "IsProject", "Проект:");
    IsContragent = check(this, "IsContragent", "Контрагент:");
    IsOperType = check(this, "IsOperType", "Тип операции:");
    IsOperKind = check(this, "IsOperKind", "Вид операции:");
    IsCurrency = check(this, "IsCurrency", "Валюта:");

    DateFrom = new TDateEdit(QStringLiteral("DateFrom"), this);
    DateTo = new TDateEdit(QStringLiteral("DateTo"), this);
    lbl = new QLabel(QStringLiteral("по:"), this);
    lbl->setObjectName(QStringLiteral("lbl"));
    edtOperDesc = new QLineEdit(this);
    edtOperDesc->setObjectName(QStringLiteral("edtOperDesc"));
    cmbArticles = list(this, "cmbArticles");
    cmbProjects = list(this, "cmbProjects");
    cmbContragents = list(this, "cmbContragents");
    cmbOperTypes = list(this, "cmbOperTypes");
    cmbOperTypes->addItems({QStringLiteral("Приход"), QStringLiteral("Расход"), QStringLiteral("Конвертация"),
                            QStringLiteral("Перевод")});
    cmbOperKindes = list(this, "cmbOperKindes");
    cmbOperKindes->addItems({QStringLiteral("Не учитывать планируемые"), QStringLiteral("Только планируемые")});
    cmbCurrencies = list(this, "cmbCurrencies");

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
    grid->addWidget(IsDescription, row, 0);
    grid->addWidget(edtOperDesc, row++, 1);
    grid->addWidget(IsArticle, row, 0);
    grid->addWidget(cmbArticles, row++, 1);
    grid->addWidget(IsProject, row, 0);
    grid->addWidget(cmbProjects, row++, 1);
    grid->addWidget(IsContragent, row, 0);
    grid->addWidget(cmbContragents, row++, 1);
    grid->addWidget(IsOperType, row, 0);
    grid->addWidget(cmbOperTypes, row++, 1);
    grid->addWidget(IsOperKind, row, 0);
    grid->addWidget(cmbOperKindes, row++, 1);
    grid->addWidget(IsCurrency, row, 0);
    grid->addWidget(cmbCurrencies, row++, 1);
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addSpacing(8);
    v->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    for (QCheckBox *c : {Interval, IsDescription, IsArticle, IsProject, IsContragent, IsOperType, IsOperKind, IsCurrency})
        connect(c, &QCheckBox::toggled, this, &TSelectForm::EnableInputs);
    connect(btnOK, &QPushButton::clicked, this, &TSelectForm::btnOKClick);

    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillCurrencies(1);
    EnableInputs();
}

void TSelectForm::FillArticles(qint64 id)
{
    fill(cmbArticles, ChoiceBook::Articles, id);
}

void TSelectForm::FillProjects(qint64 id)
{
    fill(cmbProjects, ChoiceBook::Projects, id);
}

void TSelectForm::FillContragents(qint64 id)
{
    fill(cmbContragents, ChoiceBook::Contragents, id);
}

void TSelectForm::FillCurrencies(qint64 id)
{
    fill(cmbCurrencies, ChoiceBook::CurrenciesByName, id);
}

void TSelectForm::EnableInputs()
{
    DateFrom->setEnabled(Interval->isChecked());
    DateTo->setEnabled(Interval->isChecked());
    edtOperDesc->setEnabled(IsDescription->isChecked());
    cmbArticles->setEnabled(IsArticle->isChecked());
    cmbProjects->setEnabled(IsProject->isChecked());
    cmbContragents->setEnabled(IsContragent->isChecked());
    cmbOperTypes->setEnabled(IsOperType->isChecked());
    cmbOperKindes->setEnabled(IsOperKind->isChecked());
    cmbCurrencies->setEnabled(IsCurrency->isChecked());
}

void TSelectForm::SetValues(const TJournalFilter &f, const QString &readableDescription)
{
    Interval->setChecked(f.ISINTERVAL == 1);
    IsDescription->setChecked(f.ISDESCRIPTION == 1);
    IsArticle->setChecked(f.ISARTICLE == 1);
    IsProject->setChecked(f.ISPROJECT == 1);
    IsContragent->setChecked(f.ISCONTRAGENT == 1);
    IsCurrency->setChecked(f.ISCURRENCY == 1);
    IsOperType->setChecked(f.ISOPERTYPE == 1);
    IsOperKind->setChecked(f.ISOPERKIND == 1);
    DateFrom->setText(f.DATEFROM);
    DateTo->setText(f.DATETO);
    edtOperDesc->setText(readableDescription);
    SelectItemById(cmbArticles, f.ARTICLEID, 1);
    SelectItemById(cmbProjects, f.PROJECTID, 2);
    SelectItemById(cmbContragents, f.CONTRAGENTID, 0);
    SelectItemById(cmbCurrencies, f.CURRENCYID, 0);
    cmbOperTypes->setCurrentIndex(f.OPERTYPE >= 0 && f.OPERTYPE < cmbOperTypes->count() ? f.OPERTYPE : -1);
    cmbOperKindes->setCurrentIndex(f.OPERKIND >= 0 && f.OPERKIND < cmbOperKindes->count() ? f.OPERKIND : -1);
    EnableInputs();
}

TJournalFilter TSelectForm::Values() const
{
    auto id = [](const QComboBox *c) { return c->currentIndex() >= 0 ? int(c->currentData().toLongLong()) : 0; };
    TJournalFilter f;
    f.ISINTERVAL = Interval->isChecked() ? 1 : 0;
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
    f.ISCURRENCY = IsCurrency->isChecked() ? 1 : 0;
    f.CURRENCYID = id(cmbCurrencies);
    f.ISOPERTYPE = IsOperType->isChecked() ? 1 : 0;
    f.OPERTYPE = qMax(0, cmbOperTypes->currentIndex());
    f.ISOPERKIND = IsOperKind->isChecked() ? 1 : 0;
    f.OPERKIND = qMax(0, cmbOperKindes->currentIndex());
    return f;
}

void TSelectForm::SetEnglish()
{
    setWindowTitle(QStringLiteral("Filter"));
    Interval->setText(QStringLiteral("Period from:"));
    lbl->setText(QStringLiteral("to:"));
    IsDescription->setText(QStringLiteral("Description:"));
    IsArticle->setText(QStringLiteral("Item:"));
    IsProject->setText(QStringLiteral("Project:"));
    IsContragent->setText(QStringLiteral("Contractor:"));
    IsCurrency->setText(QStringLiteral("Currency:"));
    IsOperType->setText(QStringLiteral("Operation type:"));
    IsOperKind->setText(QStringLiteral("Operation kind:"));
}

void TSelectForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TSelectForm::FormShow()
{
    EnableInputs();
    if (state().CurrentLanguageID == 2) {
        const int type = cmbOperTypes->currentIndex();
        const int kind = cmbOperKindes->currentIndex();
        cmbOperTypes->clear();
        cmbOperTypes->addItems({QStringLiteral("Income"), QStringLiteral("Outlay"), QStringLiteral("Convert"),
                                QStringLiteral("Transfer")});
        cmbOperTypes->setCurrentIndex(type);
        cmbOperKindes->clear();
        cmbOperKindes->addItems({QStringLiteral("Show only not plan"), QStringLiteral("Show only plan")});
        cmbOperKindes->setCurrentIndex(kind);
    }
    if (cmbOperTypes->currentIndex() < 0)
        cmbOperTypes->setCurrentIndex(0);
    if (cmbOperKindes->currentIndex() < 0)
        cmbOperKindes->setCurrentIndex(0);
}

void TSelectForm::btnOKClick()
{
    if (Interval->isChecked() && (DateFrom->text().trimmed().isEmpty() || DateTo->text().trimmed().isEmpty())) {
        ui().message(this, state().CurrentLanguageID == 1 ? QStringLiteral("Введите период !")
                                                          : QStringLiteral("Input period !"));
        DateFrom->setFocus();
        return;
    }
    if (IsDescription->isChecked() && edtOperDesc->text().isEmpty()) {
        ui().message(this, state().msgInputDescription);
        edtOperDesc->setFocus();
        return;
    }
    accept();
}
