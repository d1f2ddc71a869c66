/*
 * Builds the filter dialogs on one frame. TFilterDialog creates the shared switches and inputs,
 * lays them out with a dialog's own rows after them, and moves values between those controls and a
 * saved filter. TSelectForm adds the operation type, kind and currency rows, and its OK check
 * accepts only a usable period and description. A subclass must call MakeSharedSwitches, its own
 * MakeSwitch calls, MakeSharedInputs, its own lists and then Arrange, in that order. Qt's default
 * Tab order follows creation order, and Arrange uses the controls the Make steps created.
 */
#include "frmselect.h"
#include "bookingrows.h"
#include "choicelists.h"
#include "frmbuttons.h"
#include "dateedit.h"
#include "dmunit.h"
#include "encoding.h"
#include "programstate.h"
#include "qtelide.h"
#include "qttextlimit.h"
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

// findData returns -1 for a missing id, and then the fallback applies. Example: with id 9 absent
// and fallback 2, a list of three items chooses item 2, while a list of two items chooses none
// (-1).
void SelectItemById(QComboBox *box, qint64 id, int fallbackPosition)
{
    const int i = box->findData(id);
    if (i >= 0)
        box->setCurrentIndex(i);
    else
        box->setCurrentIndex(fallbackPosition < box->count() ? fallbackPosition : -1);
}

// ---- the frame -------------------------------------------------------------------

TFilterDialog::TFilterDialog(QWidget *parent, const QString &name, bool editableLists)
    : QDialog(parent), m_editableLists(editableLists)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral("Выборка"));
    // Clearing the context-help hint leaves the title bar without its "?" button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

QCheckBox *TFilterDialog::MakeSwitch(const char *name, const char *caption)
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), this);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QComboBox *TFilterDialog::MakeList(const char *name)
{
    auto *c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    // NoInsert means typing into an editable list never adds an item, so only existing items, and
    // their ids, can be chosen.
    c->setEditable(m_editableLists);
    if (m_editableLists)
        c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(260);
    return c;
}

void TFilterDialog::MakeSharedSwitches()
{
    Interval = MakeSwitch("Interval", "Интервал с:");
    IsDescription = MakeSwitch("IsDescription", "Описание:");
    IsArticle = MakeSwitch("IsArticle", "Статья:");
    IsProject = MakeSwitch("IsProject", "Проект:");
    IsContragent = MakeSwitch("IsContragent", "Контрагент:");
}

void TFilterDialog::MakeSharedInputs()
{
    // The date edits are created before the description and the lists, so they come earlier in Tab
    // order.
    DateFrom = new TDateEdit(QStringLiteral("DateFrom"), this);
    DateTo = new TDateEdit(QStringLiteral("DateTo"), this);
    lbl = new QLabel(QStringLiteral("по:"), this);
    lbl->setObjectName(QStringLiteral("lbl"));
    edtOperDesc = new QLineEdit(this);
    edtOperDesc->setObjectName(QStringLiteral("edtOperDesc"));
    // The filter stores what it searches for in OPERDESC.
    LimitTextBytes(edtOperDesc, SavedDescriptionWidth());
    ElideAtEnd(edtOperDesc);
    cmbArticles = MakeList("cmbArticles");
    cmbProjects = MakeList("cmbProjects");
    cmbContragents = MakeList("cmbContragents");
}

void TFilterDialog::Arrange(std::initializer_list<std::pair<QCheckBox *, QWidget *>> rows)
{
    // The OK and Cancel buttons are built first, so btnOK exists when the connect at the end of
    // this method runs.
    QHBoxLayout *buttons = MakeOkCancelRow(this, btnOK, btnCancel, false);

    auto *grid = new QGridLayout;
    auto *dates = new QHBoxLayout;
    dates->addWidget(DateFrom);
    dates->addSpacing(8);
    dates->addWidget(lbl);
    dates->addWidget(DateTo);
    dates->addStretch(1);
    // The period is always row 0. The four shared rows take rows 1 to 4 and the dialog's own rows
    // follow, so TSelectForm fills rows 0 to 7.
    int row = 0;
    grid->addWidget(Interval, row, 0);
    grid->addLayout(dates, row++, 1);
    const std::pair<QCheckBox *, QWidget *> shared[] = {{IsDescription, edtOperDesc},
                                                        {IsArticle, cmbArticles},
                                                        {IsProject, cmbProjects},
                                                        {IsContragent, cmbContragents}};
    for (const auto &[box, input] : shared) {
        grid->addWidget(box, row, 0);
        grid->addWidget(input, row++, 1);
    }
    for (const auto &[box, input] : rows) {
        grid->addWidget(box, row, 0);
        grid->addWidget(input, row++, 1);
    }
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addSpacing(8);
    v->addLayout(buttons);
    // layout() is the vertical layout created above with this dialog as parent. Because its size
    // is fixed, the window follows its contents and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOK, &QPushButton::clicked, this, &TFilterDialog::btnOKClick);
    DateFrom->setLabel(Interval);
    DateTo->setLabel(lbl);
}

void TFilterDialog::FillList(QComboBox *list, ChoiceBook book, qint64 id)
{
    FillChoiceList(list, book);
    // findData gives -1 when no item carries the id, so the list is left with no choice rather
    // than the first item. Example: for id 0, id 1 is looked up.
    list->setCurrentIndex(list->findData(id > 0 ? id : 1));
}

void TFilterDialog::FillArticles(qint64 id)
{
    FillList(cmbArticles, ChoiceBook::Articles, id);
}

void TFilterDialog::FillProjects(qint64 id)
{
    FillList(cmbProjects, ChoiceBook::Projects, id);
}

void TFilterDialog::FillContragents(qint64 id)
{
    FillList(cmbContragents, ChoiceBook::Contragents, id);
}

void TFilterDialog::FillSharedLists()
{
    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
}

void TFilterDialog::EnableSharedInputs()
{
    // Each input is enabled only while its switch is checked. Both dates share the Interval
    // switch.
    DateFrom->setEnabled(Interval->isChecked());
    DateTo->setEnabled(Interval->isChecked());
    edtOperDesc->setEnabled(IsDescription->isChecked());
    cmbArticles->setEnabled(IsArticle->isChecked());
    cmbProjects->setEnabled(IsProject->isChecked());
    cmbContragents->setEnabled(IsContragent->isChecked());
}

void TFilterDialog::SetSharedValues(const TSavedFilter &f, const QString &readableDescription)
{
    // The saved dates first, so that checking the switch keeps them.
    DateFrom->setText(f.DATEFROM);
    DateTo->setText(f.DATETO);
    // Only a stored 1 checks a switch, so any other value leaves it unchecked.
    Interval->setChecked(f.ISINTERVAL == 1);
    IsDescription->setChecked(f.ISDESCRIPTION == 1);
    edtOperDesc->setText(readableDescription);
    IsArticle->setChecked(f.ISARTICLE == 1);
    // A saved id missing from a list falls back to a fixed position: 1 for articles, 2 for
    // projects and 0 for contragents. The list is left with no choice when it is shorter than that
    // position.
    SelectItemById(cmbArticles, f.ARTICLEID, 1);
    IsProject->setChecked(f.ISPROJECT == 1);
    SelectItemById(cmbProjects, f.PROJECTID, 2);
    IsContragent->setChecked(f.ISCONTRAGENT == 1);
    SelectItemById(cmbContragents, f.CONTRAGENTID, 0);
}

void TFilterDialog::SharedValues(TSavedFilter &f) const
{
    // The ids are stored even when their switch is unchecked, so the next SetSharedValues restores
    // the choice.
    f.ISINTERVAL = Interval->isChecked() ? 1 : 0;
    f.DATEFROM = DateFrom->text().trimmed();
    f.DATETO = DateTo->text().trimmed();
    f.ISDESCRIPTION = IsDescription->isChecked() ? 1 : 0;
    // The text is stored encoded. SetSharedValues takes the readable form, so callers decode it
    // before showing it again.
    f.OPERDESC = EncodeStoredText(edtOperDesc->text());
    f.ISARTICLE = IsArticle->isChecked() ? 1 : 0;
    f.ARTICLEID = ChosenId(cmbArticles);
    f.ISPROJECT = IsProject->isChecked() ? 1 : 0;
    f.PROJECTID = ChosenId(cmbProjects);
    f.ISCONTRAGENT = IsContragent->isChecked() ? 1 : 0;
    f.CONTRAGENTID = ChosenId(cmbContragents);
}

qint64 TFilterDialog::ChosenId(const QComboBox *list)
{
    // With no item chosen, 0 is stored, whatever id the list was last asked for.
    return list->currentIndex() >= 0 ? list->currentData().toLongLong() : 0;
}

void TFilterDialog::TranslateShared()
{
    // Only texts set here change. The OK and Cancel captions stay as MakeOkCancelRow set them.
    setWindowTitle(QStringLiteral("Filter"));
    Interval->setText(QStringLiteral("Period from:"));
    lbl->setText(QStringLiteral("to:"));
    IsDescription->setText(QStringLiteral("Description:"));
    IsArticle->setText(QStringLiteral("Item:"));
    IsProject->setText(QStringLiteral("Project:"));
    IsContragent->setText(QStringLiteral("Contractor:"));
}

bool TFilterDialog::DescriptionGiven()
{
    // Only an empty text is refused. A description of spaces passes.
    if (IsDescription->isChecked() && edtOperDesc->text().isEmpty()) {
        ui().message(this, state().msgInputDescription);
        edtOperDesc->setFocus();
        return false;
    }
    return true;
}

// ---- the journal filter ------------------------------------------------------------

TSelectForm::TSelectForm(QWidget *parent) : TFilterDialog(parent, QStringLiteral("SelectForm"), false)
{
    MakeSharedSwitches();
    IsOperType = MakeSwitch("IsOperType", "Тип операции:");
    IsOperKind = MakeSwitch("IsOperKind", "Вид операции:");
    IsCurrency = MakeSwitch("IsCurrency", "Валюта:");

    MakeSharedInputs();
    cmbOperTypes = MakeList("cmbOperTypes");
    // The item positions are the stored OPERTYPE and OPERKIND values, so FormShow's English items
    // must keep the same order.
    cmbOperTypes->addItems({QStringLiteral("Приход"), QStringLiteral("Расход"), QStringLiteral("Конвертация"),
                            QStringLiteral("Перевод")});
    cmbOperKindes = MakeList("cmbOperKindes");
    cmbOperKindes->addItems({QStringLiteral("Не учитывать планируемые"), QStringLiteral("Только планируемые")});
    cmbCurrencies = MakeList("cmbCurrencies");
    Arrange({{IsOperType, cmbOperTypes}, {IsOperKind, cmbOperKindes}, {IsCurrency, cmbCurrencies}});

    // Each switch change re-runs the enabling, so an input follows its switch as soon as it is
    // clicked.
    for (QCheckBox *c : {Interval, IsDescription, IsArticle, IsProject, IsContragent, IsOperType, IsOperKind, IsCurrency})
        connect(c, &QCheckBox::toggled, this, &TSelectForm::EnableInputs);

    FillSharedLists();
    FillCurrencies(1);
    // Every switch starts unchecked, so this call leaves every input disabled until a switch is
    // checked.
    EnableInputs();
}

void TSelectForm::FillCurrencies(qint64 id)
{
    FillList(cmbCurrencies, ChoiceBook::CurrenciesByName, id);
}

void TSelectForm::EnableInputs()
{
    EnableSharedInputs();
    cmbOperTypes->setEnabled(IsOperType->isChecked());
    cmbOperKindes->setEnabled(IsOperKind->isChecked());
    cmbCurrencies->setEnabled(IsCurrency->isChecked());
}

void TSelectForm::SetValues(const TJournalFilter &f, const QString &readableDescription)
{
    SetSharedValues(f, readableDescription);
    IsCurrency->setChecked(f.ISCURRENCY == 1);
    SelectItemById(cmbCurrencies, f.CURRENCYID, 0);
    IsOperType->setChecked(f.ISOPERTYPE == 1);
    // An index out of range chooses nothing (-1). FormShow then chooses item 0 when the dialog is
    // shown.
    cmbOperTypes->setCurrentIndex(f.OPERTYPE >= 0 && f.OPERTYPE < cmbOperTypes->count() ? f.OPERTYPE : -1);
    IsOperKind->setChecked(f.ISOPERKIND == 1);
    cmbOperKindes->setCurrentIndex(f.OPERKIND >= 0 && f.OPERKIND < cmbOperKindes->count() ? f.OPERKIND : -1);
    // Called even though toggled already triggers it, because setChecked emits nothing when a
    // switch's state does not change.
    EnableInputs();
}

TJournalFilter TSelectForm::Values() const
{
    TJournalFilter f;
    SharedValues(f);
    f.ISCURRENCY = IsCurrency->isChecked() ? 1 : 0;
    f.CURRENCYID = ChosenId(cmbCurrencies);
    f.ISOPERTYPE = IsOperType->isChecked() ? 1 : 0;
    // When no item is chosen, qMax stores 0, the first item.
    f.OPERTYPE = qMax(0, cmbOperTypes->currentIndex());
    f.ISOPERKIND = IsOperKind->isChecked() ? 1 : 0;
    f.OPERKIND = qMax(0, cmbOperKindes->currentIndex());
    return f;
}

void TSelectForm::SetEnglish()
{
    TranslateShared();
    IsCurrency->setText(QStringLiteral("Currency:"));
    IsOperType->setText(QStringLiteral("Operation type:"));
    IsOperKind->setText(QStringLiteral("Operation kind:"));
}

void TSelectForm::showEvent(QShowEvent *event)
{
    // FormShow runs on every show, so the language and the default choices are applied after
    // SetValues, not only once.
    QDialog::showEvent(event);
    FormShow();
}

void TSelectForm::FormShow()
{
    EnableInputs();
    if (state().language() == Language::English) {
        // clear() resets the chosen index, so both indexes are saved first and restored after the
        // English items replace the Russian ones.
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
    // A checked period needs both dates. This check comes before the date and description checks,
    // and any failed check returns and leaves the dialog open.
    if (Interval->isChecked() && (DateFrom->text().trimmed().isEmpty() || DateTo->text().trimmed().isEmpty())) {
        ui().message(this, UiText(QStringLiteral("Введите период !"), QStringLiteral("Input period !")));
        DateFrom->setFocus();
        return;
    }
    if (!TypedDatesValid(this) || !DescriptionGiven())
        return;
    accept();
}
