/*
 * Creates the widgets every booking dialog shares but leaves their placement to the subclass,
 * which calls AddHeaderRows and AddReferenceRows on its own grid, adds its money rows, and
 * finishes with LayOutDialog. On OK, done runs the subclass's FormClose and then the description
 * check, and the dialog stays open when either refuses. The pick buttons run a picker and refill
 * their list. The English captions are applied once, when the dialog is first shown.
 */
#include "entrydialog.h"

#include "bookingrows.h"
#include "frmbuttons.h"
#include "programstate.h"
#include "qttextlimit.h"
#include "refbooks.h"
#include "storedtable.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEntryDialog::TEntryDialog(QWidget *parent, int listContentsLength) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Every caption starts in Russian; SetTranslate swaps in the English ones on the first show.
    lblDate = MakeBlueLabel(QStringLiteral("Дата:"), this, "lblDate");
    edtDate = new TCalendarDateEdit(this, QStringLiteral("edtDate"));
    CheckBoxPlan = MakeBlueCheckBox(QStringLiteral("планируемая операция"), this, "CheckBoxPlan");
    lblOperNumber = MakeBlueLabel(QStringLiteral("№:"), this, "lblOperNumber");
    edtOperNumber = MakeEntryField(this, "edtOperNumber");
    LimitTextBytes(edtOperNumber, OperationNumberBytes());
    edtOperNumber->setFixedWidth(110);
    lblDescription = MakeBlueLabel(QStringLiteral("Описание:"), this, "lblDescription");
    edtDescription = MakeEntryField(this, "edtDescription");
    LimitTextBytes(edtDescription, OperationDescriptionBytes());
    lblArticle = MakeBlueLabel(QStringLiteral("Статья:"), this, "lblArticle");
    cmbArticles = MakeChoiceBox(this, "cmbArticles", listContentsLength);
    btnRef1 = MakePickButton(this, "btnRef1", QStringLiteral("Выбрать статью"));
    lblProject = MakeBlueLabel(QStringLiteral("Проект:"), this, "lblProject");
    cmbProjects = MakeChoiceBox(this, "cmbProjects", listContentsLength);
    btnRef2 = MakePickButton(this, "btnRef2", QStringLiteral("Выбрать проект"));
    lblContragent = MakeBlueLabel(QStringLiteral("Контрагент:"), this, "lblContragent");
    cmbContragents = MakeChoiceBox(this, "cmbContragents", listContentsLength);
    btnRef3 = MakePickButton(this, "btnRef3", QStringLiteral("Выбрать контрагента"));
    // Only the pick buttons are wired here; btnOK and btnCancel are set later, in LayOutDialog.
    connect(btnRef1, &QPushButton::clicked, this, &TEntryDialog::btnRef1Click);
    connect(btnRef2, &QPushButton::clicked, this, &TEntryDialog::btnRef2Click);
    connect(btnRef3, &QPushButton::clicked, this, &TEntryDialog::btnRef3Click);
}

int TEntryDialog::AddHeaderRows(QGridLayout *grid, int row)
{
    // Labels go in column 0 and the fields span columns 1 to 3; starting at row 0, the two rows
    // take 0 and 1, and 2 is returned.
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(edtDate);
    top->addSpacing(12);
    top->addWidget(CheckBoxPlan);
    top->addStretch(1);
    top->addSpacing(12);
    top->addWidget(lblOperNumber);
    top->addWidget(edtOperNumber);
    grid->addWidget(lblDate, row, 0);
    grid->addLayout(top, row, 1, 1, 3);
    ++row;
    grid->addWidget(lblDescription, row, 0);
    grid->addWidget(edtDescription, row, 1, 1, 3);
    return row + 1;
}

int TEntryDialog::AddReferenceRows(QGridLayout *grid, int row)
{
    // Each list spans columns 1 and 2 with its picker in column 3, and column 2 takes the stretch,
    // so the lists widen with the window. Starting at row 2, the rows are 2, 3 and 4, and 5 is
    // returned.
    const std::initializer_list<std::tuple<QLabel *, QComboBox *, QPushButton *>> rows = {
        {lblArticle, cmbArticles, btnRef1}, {lblProject, cmbProjects, btnRef2}, {lblContragent, cmbContragents, btnRef3}};
    for (const auto &[label, list, pick] : rows) {
        grid->addWidget(label, row, 0);
        grid->addWidget(list, row, 1, 1, 2);
        grid->addWidget(pick, row, 3);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    return row;
}

void TEntryDialog::LayOutDialog(QGridLayout *grid)
{
    // MakeOkCancelRow sets btnOK and btnCancel, which the loop below relies on.
    QHBoxLayout *buttons = MakeOkCancelRow(this, btnOK, btnCancel);
    for (QPushButton *b : {btnOK, btnCancel})
        b->setMinimumWidth(90);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(buttons);
}

void TEntryDialog::FillArticles(qint64 id)
{
    FillChoosing(cmbArticles, ChoiceBook::Articles, id);
}

void TEntryDialog::FillProjects(qint64 id)
{
    FillChoosing(cmbProjects, ChoiceBook::Projects, id);
}

void TEntryDialog::FillContragents(qint64 id)
{
    FillChoosing(cmbContragents, ChoiceBook::Contragents, id);
}

void TEntryDialog::setDateText(const QString &text)
{
    edtDate->setDateText(text);
}

void TEntryDialog::btnRef1Click()
{
    RepickList(this, cmbArticles, ChoiceBook::Articles, PickArticle);
}

void TEntryDialog::btnRef2Click()
{
    // Only the project picker reports back: ProjectPicked runs after the refill, and only when the
    // picker returned an id.
    RepickList(this, cmbProjects, ChoiceBook::Projects, PickProject, [this](qint64 id) { ProjectPicked(id); });
}

void TEntryDialog::btnRef3Click()
{
    RepickList(this, cmbContragents, ChoiceBook::Contragents, PickContragent);
}

bool TEntryDialog::Refuse(const QString &message, QWidget *focus)
{
    // Always returns false, so a check can end with return Refuse(...).
    ui().message(this, message);
    focus->setFocus();
    return false;
}

bool TEntryDialog::DescriptionRefused()
{
    // What the booking would store, checked as the booking checks it, so the
    // dialog stays open on a text its column cannot keep unaltered.
    QString label = lblDescription->text();
    // "Описание:" becomes "Описание" and "Description:" becomes "Description"; the same stripped
    // label is passed as both the Russian and the English name.
    while (label.endsWith(u':') || label.endsWith(u' '))
        label.chop(1);
    const auto refusal = ColumnRefusal(OperationTable().column(QStringLiteral("DESCRIPTION")),
                                       StoredOperationDescription(edtDescription->text()), label, label);
    // Refuse always returns false, so this is true exactly when ColumnRefusal found a problem,
    // once its message has been shown.
    return refusal && !Refuse(refusal->text(), edtDescription);
}

void TEntryDialog::done(int r)
{
    // A read-only view writes nothing, so it has nothing to validate.
    if (r == QDialog::Accepted && !m_view && (!FormClose() || DescriptionRefused()))
        return;
    QDialog::done(r);
}

void TEntryDialog::showEvent(QShowEvent *e)
{
    // The flag is set before FirstShow runs, so showing the dialog again, or a show triggered from
    // inside FirstShow, never translates twice.
    if (!m_translated) {
        m_translated = true;
        FirstShow();
    }
    QDialog::showEvent(e);
}

void TEntryDialog::SetTranslate()
{
    // Any language but English keeps the Russian captions set in the constructor.
    if (state().language() != Language::English)
        return;
    lblDate->setText(QStringLiteral("Date:"));
    CheckBoxPlan->setText(QStringLiteral("plan operation"));
    lblDescription->setText(QStringLiteral("Description:"));
    lblArticle->setText(QStringLiteral("Item:"));
    btnRef1->setToolTip(QStringLiteral("Select item"));
    lblProject->setText(QStringLiteral("Project:"));
    btnRef2->setToolTip(QStringLiteral("Select project"));
    lblContragent->setText(QStringLiteral("Contractor:"));
    btnRef3->setToolTip(QStringLiteral("Select contractor"));
}
