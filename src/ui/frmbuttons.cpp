/*
 * Builds the button parts that the program's dialogs share: an OK/Cancel row for a dialog's own
 * layout, and a whole layout that puts a grid over a centred OK panel. Both hand the created
 * buttons back through reference parameters. The buttons are parented to the dialog or the panel,
 * so Qt deletes them with it.
 */
#include "frmbuttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QHBoxLayout *MakeOkCancelRow(QDialog *dialog, QPushButton *&btnOK, QPushButton *&btnCancel, bool connectAccept)
{
    btnOK = new QPushButton(QStringLiteral("ОК"), dialog);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    if (connectAccept)
        QObject::connect(btnOK, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(btnCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The row is created without a parent and belongs to whichever layout the caller adds it to.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    return row;
}

void ArrangeGridOverOkPanel(QDialog *dialog, QWidget *grid, QWidget *&panel, QPushButton *&btnOK)
{
    panel = new QWidget(dialog);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFixedHeight(54);
    // Unlike the Cyrillic "ОК" of the row, this caption is the Latin "OK".
    btnOK = new QPushButton(QStringLiteral("OK"), panel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    QObject::connect(btnOK, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *ph = new QHBoxLayout(panel);
    ph->addStretch(1);
    ph->addWidget(btnOK);
    ph->addStretch(1);

    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(grid, 1);
    v->addWidget(panel);
}
