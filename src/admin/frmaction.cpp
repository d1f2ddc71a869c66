#include "frmaction.h"
#include "rightsdata.h"

#include "common.h"
#include "frmbuttons.h"
#include "frmrefcard.h"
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
    const QSignalBlocker block(combo);
    combo->clear();
    for (const RegistryRow &f : RegistryForms())
        combo->addItem(f.description, f.id);
    combo->setCurrentIndex(selectId > 0 ? combo->findData(selectId) : -1);
}

TActionForm::TActionForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ActionForm"));
    setWindowTitle(QStringLiteral("Действие формы"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    lblForm = new QLabel(QStringLiteral("Форма:"), this);
    lblForm->setObjectName(QStringLiteral("lblForm"));
    cmbForms = new QComboBox(this);
    cmbForms->setObjectName(QStringLiteral("cmbForms"));
    lblDescription = new QLabel(QStringLiteral("Наименование:"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    lblActionName = new QLabel(QStringLiteral("Имя действия:"), this);
    lblActionName->setObjectName(QStringLiteral("lblActionName"));
    edtActionName = new QLineEdit(this);
    edtActionName->setObjectName(QStringLiteral("edtActionName"));
    for (QLabel *l : {lblForm, lblDescription, lblActionName})
        MakeBlue(l);
    lblForm->setBuddy(cmbForms);
    lblDescription->setBuddy(edtDescription);
    lblActionName->setBuddy(edtActionName);

    auto *fields = new QGridLayout;
    fields->addWidget(lblForm, 0, 0);
    fields->addWidget(cmbForms, 0, 1);
    fields->addWidget(lblDescription, 1, 0);
    fields->addWidget(edtDescription, 1, 1);
    fields->addWidget(lblActionName, 2, 0);
    fields->addWidget(edtActionName, 2, 1);
    fields->setColumnStretch(1, 1);

    auto *main = new QVBoxLayout(this);
    main->addLayout(fields);
    main->addStretch(1);
    main->addLayout(MakeOkCancelRow(this, btnOK, btnCancel));
    setFixedSize(296, 147);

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
    const QString description = edtDescription->text();
    if (description.isEmpty()) {
        ui().message(this, QStringLiteral("Следует ввести наименование !!!"));
        return false;
    }
    // The registry's forms are what a command caption must not repeat;
    // captions of other commands may.
    if (description.trimmed() != OriginalDescription.trimmed() &&
        DescriptionExists(QStringLiteral("FORM"), description)) {
        ui().message(this, QStringLiteral("Такая запись уже есть в базе !!!"));
        edtDescription->setText(OriginalDescription);
        return false;
    }
    return true;
}

void TActionForm::done(int result)
{
    if (result == QDialog::Accepted && !FormCloseQuery())
        return;
    QDialog::done(result);
}
