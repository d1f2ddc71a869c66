#pragma once
// What the form and command dialogs of the registry (frmform.h, frmaction.h)
// share: their labelled fields, their OK / Cancel row, and the caption check
// on OK.
class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSize;
class QString;
class QWidget;

// A line edit named as callers and tests know it.
QLineEdit *MakeRegistryEdit(QWidget *parent, const char *name);
// A blue label for the field, its buddy, both in the grid's row.
QLabel *AddRegistryField(QGridLayout *fields, int row, const QString &caption, const char *labelName, QWidget *field);
// The fields above, the OK / Cancel row below; the dialog takes the fixed size.
void LayOutRegistryCard(QDialog *dialog, QGridLayout *fields, QPushButton *&btnOK, QPushButton *&btnCancel,
                        const QSize &size);

// OK's caption check: an empty caption is refused, and so is a changed
// caption that a form of the registry already carries (the caption the
// dialog opened with is put back). True when the caption may be stored.
bool RegistryCaptionAccepted(QWidget *dialog, QLineEdit *edtDescription, const QString &originalDescription);
