/*
 * Builds the registry's form dialog, with caption and name edits laid out by the shared registry
 * card helpers. The show handler records the caption the dialog opened with. On OK, done() runs
 * the caption check and keeps the dialog open when the check fails.
 */
#include "frmform.h"
#include "registrycard.h"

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

    edtDescription = MakeRegistryEdit(this, "edtDescription");
    edtFormName = MakeRegistryEdit(this, "edtFormName");
    auto *fields = new QGridLayout;
    lblDescription = AddRegistryField(fields, 0, QStringLiteral("Заголовок:"), "lblDescription", edtDescription);
    lblDescription1 = AddRegistryField(fields, 1, QStringLiteral("Имя формы:"), "lblDescription1", edtFormName);
    LayOutRegistryCard(this, fields, btnOK, btnCancel, QSize(325, 127));
}

void TFormForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only exec's own show records the caption, so a reshow by the window system cannot overwrite
    // it with already edited text.
    if (!event->spontaneous())
        FormShow();
}

void TFormForm::FormShow()
{
    OriginalDescription = edtDescription->text();
}

bool TFormForm::FormCloseQuery()
{
    return RegistryCaptionAccepted(this, edtDescription, OriginalDescription);
}

void TFormForm::done(int result)
{
    if (result == QDialog::Accepted && !FormCloseQuery())
        return;
    QDialog::done(result);
}
