#include "frmform.h"

#include "common.h"
#include "frmbuttons.h"
#include "frmrefcard.h"
#include "uiseam.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFormForm::TFormForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormForm"));
    setWindowTitle(QStringLiteral("Форма приложения"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    lblDescription = new QLabel(QStringLiteral("Заголовок:"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    lblDescription1 = new QLabel(QStringLiteral("Имя формы:"), this);
    lblDescription1->setObjectName(QStringLiteral("lblDescription1"));
    edtFormName = new QLineEdit(this);
    edtFormName->setObjectName(QStringLiteral("edtFormName"));
    for (QLabel *l : {lblDescription, lblDescription1})
        MakeBlue(l);
    lblDescription->setBuddy(edtDescription);
    lblDescription1->setBuddy(edtFormName);

    auto *fields = new QGridLayout;
    fields->addWidget(lblDescription, 0, 0);
    fields->addWidget(edtDescription, 0, 1);
    fields->addWidget(lblDescription1, 1, 0);
    fields->addWidget(edtFormName, 1, 1);
    fields->setColumnStretch(1, 1);

    auto *main = new QVBoxLayout(this);
    main->addLayout(fields);
    main->addStretch(1);
    main->addLayout(MakeOkCancelRow(this, btnOK, btnCancel));
    setFixedSize(325, 127);
}

void TFormForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormForm::FormShow()
{
    OriginalDescription = edtDescription->text();
}

bool TFormForm::FormCloseQuery()
{
    const QString description = edtDescription->text();
    if (description.isEmpty()) {
        ui().message(this, QStringLiteral("Следует ввести наименование !!!"));
        return false;
    }
    if (description.trimmed() != OriginalDescription.trimmed() &&
        DescriptionExists(QStringLiteral("FORM"), description)) {
        ui().message(this, QStringLiteral("Такая запись уже есть в базе !!!"));
        edtDescription->setText(OriginalDescription);
        return false;
    }
    return true;
}

void TFormForm::done(int result)
{
    if (result == QDialog::Accepted && !FormCloseQuery())
        return;
    QDialog::done(result);
}
