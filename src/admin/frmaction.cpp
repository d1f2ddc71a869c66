/*
 * Builds the registry's command dialog and the shared fill of a form drop-down. The constructor
 * lays out the form choice, caption and name edits, then fills the forms with none selected. The
 * list window sets FormID before exec, and the show handler reselects that form and records the
 * caption the dialog opened with. Accepting runs FormCloseQuery through done(), which keeps the
 * dialog open until a form is chosen and the caption passes the registry check.
 */
#include "frmaction.h"
#include "registrycard.h"
#include "rightsdata.h"

#include "errormessage.h"
#include "uiseam.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

void FillFormChoices(QComboBox *combo, qint64 selectId)
{
    // Blocked so that clearing and refilling fire no index changes into a connected filter, which
    // would otherwise reload the list at each step.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const RegistryRow &f : RegistryForms())
        combo->addItem(f.description, f.id);
    // findData gives -1 for an id that no form carries, so selectId 0 and an unknown id such as 7
    // both leave nothing selected.
    combo->setCurrentIndex(selectId > 0 ? combo->findData(selectId) : -1);
}

TActionForm::TActionForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ActionForm"));
    setWindowTitle(QStringLiteral("Действие формы"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    cmbForms = new QComboBox(this);
    cmbForms->setObjectName(QStringLiteral("cmbForms"));
    edtDescription = MakeRegistryEdit(this, "edtDescription");
    edtActionName = MakeRegistryEdit(this, "edtActionName");
    auto *fields = new QGridLayout;
    lblForm = AddRegistryField(fields, 0, QStringLiteral("Форма:"), "lblForm", cmbForms);
    lblDescription = AddRegistryField(fields, 1, QStringLiteral("Наименование:"), "lblDescription", edtDescription);
    lblActionName = AddRegistryField(fields, 2, QStringLiteral("Имя действия:"), "lblActionName", edtActionName);
    LayOutRegistryCard(this, fields, btnOK, btnCancel, QSize(296, 147));

    FillForms(0);
}

void TActionForm::FillForms(qint64 id)
{
    try {
        FillFormChoices(cmbForms, id);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

qint64 TActionForm::GetFormID() const
{
    return cmbForms->currentIndex() >= 0 ? cmbForms->currentData().toLongLong() : -1;
}

void TActionForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows that are not spontaneous, such as exec's, run FormShow; a reshow by the window
    // system keeps the edited state.
    if (!event->spontaneous())
        FormShow();
}

void TActionForm::FormShow()
{
    OriginalDescription = edtDescription->text();
    const QSignalBlocker block(cmbForms);
    cmbForms->setCurrentIndex(FormID > 0 ? cmbForms->findData(FormID) : -1);
}

bool TActionForm::FormCloseQuery()
{
    if (GetFormID() <= 0) {
        ui().message(this, QStringLiteral("Следует ввести форму !!!"));
        return false;
    }
    // The registry's forms are what a command caption must not repeat;
    // captions of other commands may.
    return RegistryCaptionAccepted(this, edtDescription, OriginalDescription);
}

void TActionForm::done(int result)
{
    if (result == QDialog::Accepted && !FormCloseQuery())
        return;
    QDialog::done(result);
}
