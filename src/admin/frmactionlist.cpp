/*
 * Runs the registry's command list with a form filter. The constructor inserts a filter row into
 * the base layout, wires the drop-down, picker and clear buttons, then fills the forms and loads
 * every command. Any filter change reloads through GetRecords with the current form id. New, edit
 * and delete arrive through the base list's overridden hooks, and each save reopens the list on
 * the saved row under the same filter.
 */
#include "frmactionlist.h"
#include "frmaction.h"
#include "frmformlist.h"
#include "registrydata.h"

#include "errormessage.h"
#include "frmrefcard.h"
#include "uiseam.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TActionListForm::TActionListForm(QWidget *parent)
    : TRegistryListForm(QStringLiteral("ActionListForm"),
                        {{QStringLiteral("FORMDESC"), 100, QStringLiteral("Форма"), QString()},
                         {QStringLiteral("DESCRIPTION"), 100, QStringLiteral("Заголовок"), QString()},
                         {QStringLiteral("ACTIONNAME"), 100, QStringLiteral("Имя действия"), QString()}},
                        parent)
{
    setWindowTitle(QStringLiteral("Действия форм"));

    GroupBoxFilter = new QGroupBox(this);
    GroupBoxFilter->setObjectName(QStringLiteral("GroupBoxFilter"));
    lblForm = new QLabel(QStringLiteral("Форма:"), GroupBoxFilter);
    lblForm->setObjectName(QStringLiteral("lblForm"));
    MakeBlue(lblForm);
    cmbForms = new QComboBox(GroupBoxFilter);
    cmbForms->setObjectName(QStringLiteral("cmbForms"));
    cmbForms->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lblForm->setBuddy(cmbForms);
    btnRef = new QToolButton(GroupBoxFilter);
    btnRef->setObjectName(QStringLiteral("btnRef"));
    btnRef->setText(QStringLiteral("..."));
    btnRef->setToolTip(QStringLiteral("Выбрать форму"));
    btnNull = new QToolButton(GroupBoxFilter);
    btnNull->setObjectName(QStringLiteral("btnNull"));
    btnNull->setText(QStringLiteral("X"));
    btnNull->setToolTip(QStringLiteral("Очистить форму"));
    auto *row = new QHBoxLayout(GroupBoxFilter);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(lblForm);
    row->addWidget(cmbForms, 1);
    row->addWidget(btnRef);
    row->addWidget(btnNull);
    // Index 1 puts the filter row in the second place of the base class's layout.
    m_layout->insertWidget(1, GroupBoxFilter);

    // This reacts to user picks; the index changes made in code elsewhere are wrapped in
    // QSignalBlocker so that they do not reload twice.
    connect(cmbForms, &QComboBox::currentIndexChanged, this, [this] { cmbFormsChange(); });
    connect(btnRef, &QToolButton::clicked, this, &TActionListForm::btnRefClick);
    connect(btnNull, &QToolButton::clicked, this, &TActionListForm::btnNullClick);
    // The double click edits; Enter edits (the list is never a picker).
    resize(330, 324);

    FillForms(0);
    GetRecords(0, 0);
}

void TActionListForm::showEvent(QShowEvent *event)
{
    TRegistryListForm::showEvent(event);
    if (!event->spontaneous())
        cmbForms->setFocus();
}

void TActionListForm::FillForms(qint64 id)
{
    try {
        FillFormChoices(cmbForms, id);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

qint64 TActionListForm::GetFormID() const
{
    return cmbForms->currentIndex() >= 0 ? cmbForms->currentData().toLongLong() : -1;
}

void TActionListForm::GetRecords(qint64 id, qint64 formId)
{
    loadRows(id, ActionListQuery(formId));
}

void TActionListForm::cmbFormsChange()
{
    GetRecords(0, GetFormID());
}

void TActionListForm::btnNullClick()
{
    {
        // Without the blocker, clearing would run cmbFormsChange and load with -1 before the
        // explicit load with 0 below.
        const QSignalBlocker block(cmbForms);
        cmbForms->setCurrentIndex(-1);
    }
    GetRecords(0, 0);
    cmbForms->setFocus();
}

void TActionListForm::btnRefClick()
{
    // Starts from the current filter, so cancelling the picker refills and reloads on the same
    // form.
    qint64 formId = GetFormID();
    {
        TFormListForm picker(this);
        picker.PrepareAsPicker(formId);
        if (ui().execDialog(&picker) == QDialog::Accepted)
            formId = picker.SelectedID;
    }
    // The combo is refilled, not just reselected, so forms added or renamed inside the picker
    // appear. The refill is signal-blocked, which is why the reload below is explicit.
    FillForms(formId);
    GetRecords(0, formId);
    cmbForms->setFocus();
}

void TActionListForm::newRecord()
{
    TActionForm card(this);
    // The card preselects the filter form. With no filter, GetFormID gives -1, the card opens with
    // no form, and OK is refused until one is picked.
    card.FormID = GetFormID();
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    // The command is saved under the card's form, but the list keeps its own filter, so a command
    // for another form may not be among the reloaded rows.
    const qint64 id = InsertAction(card.edtDescription->text(), card.edtActionName->text(), card.GetFormID());
    GetRecords(id, GetFormID());
}

void TActionListForm::editRecord(int row)
{
    const qint64 id = rows().id(row);
    const QString oldDescription = rows().text(row, QStringLiteral("DESCRIPTION"));
    const QString oldName = rows().text(row, QStringLiteral("ACTIONNAME"));
    TActionForm card(this);
    // FORMID is read from the row although it is not a shown column, so the list query has to
    // return it.
    card.FormID = rows().value(row, QStringLiteral("FORMID")).toLongLong();
    card.edtDescription->setText(oldDescription);
    card.edtActionName->setText(oldName);
    // A command keeps its form.
    card.cmbForms->setEnabled(false);
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    const QString description = card.edtDescription->text();
    const QString name = card.edtActionName->text();
    // Nothing is written when neither text changed; the form is locked and cannot change here.
    if (!RegistryChanged(oldDescription, oldName, description, name))
        return;
    UpdateAction(id, description, name);
    GetRecords(id, GetFormID());
}

void TActionListForm::deleteRecord(qint64 id)
{
    DeleteAction(id);
}
