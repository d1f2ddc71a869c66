/*
 * Builds the shared parts of the registry's form and command dialogs. These are byte-limited line
 * edits, blue buddy labels in a two-column grid, the fixed-size layout with its OK / Cancel row,
 * and the caption check run on OK.
 */
#include "registrycard.h"

#include "common.h"
#include "frmbuttons.h"
#include "frmrefcard.h"
#include "qttextlimit.h"
#include "registrydata.h"
#include "uiseam.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QLineEdit *MakeRegistryEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The limit counts UTF-8 bytes against the registry's column length, so typed text fits what
    // the store keeps.
    LimitTextBytes(e, RegistryTextBytes());
    return e;
}

QLabel *AddRegistryField(QGridLayout *fields, int row, const QString &caption, const char *labelName, QWidget *field)
{
    auto *l = new QLabel(caption, field->parentWidget());
    l->setObjectName(QString::fromLatin1(labelName));
    MakeBlue(l);
    l->setBuddy(field);
    fields->addWidget(l, row, 0);
    fields->addWidget(field, row, 1);
    return l;
}

void LayOutRegistryCard(QDialog *dialog, QGridLayout *fields, QPushButton *&btnOK, QPushButton *&btnCancel,
                        const QSize &size)
{
    // Column 1 takes the spare width, and the stretch below the grid keeps the fields at the top.
    fields->setColumnStretch(1, 1);
    auto *main = new QVBoxLayout(dialog);
    main->addLayout(fields);
    main->addStretch(1);
    main->addLayout(MakeOkCancelRow(dialog, btnOK, btnCancel));
    dialog->setFixedSize(size);
}

bool RegistryCaptionAccepted(QWidget *dialog, QLineEdit *edtDescription, const QString &originalDescription)
{
    const QString description = edtDescription->text();
    if (description.isEmpty()) {
        ui().message(dialog, QStringLiteral("Следует ввести наименование !!!"));
        return false;
    }
    // The captions are compared trimmed, so "Orders " against "Orders" counts as unchanged and is
    // not looked up. A caption of blanks alone passes the empty test above, because that test uses
    // the untrimmed text.
    if (description.trimmed() != originalDescription.trimmed() &&
        DescriptionExists(QStringLiteral("FORM"), description)) {
        ui().message(dialog, QStringLiteral("Такая запись уже есть в базе !!!"));
        edtDescription->setText(originalDescription);
        return false;
    }
    return true;
}
