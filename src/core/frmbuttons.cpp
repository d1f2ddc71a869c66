/*
 * Builds a dialog's OK and Cancel row: both buttons belong to the dialog, OK is the default
 * button, Cancel always rejects, and a stretch pushes them right. The layout comes back without a
 * parent for the caller to place.
 */
#include "frmbuttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *MakeOkCancelRow(QDialog *dialog, QPushButton *&btnOK, QPushButton *&btnCancel, bool connectAccept)
{
    btnOK = new QPushButton(QStringLiteral("ОК"), dialog);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without connectAccept the caller must connect OK itself, or it closes nothing.
    if (connectAccept)
        QObject::connect(btnOK, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(btnCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    return row;
}
