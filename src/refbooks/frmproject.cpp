#include "frmproject.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TProjectForm::TProjectForm(QWidget *parent)
    : TRefCardForm(QStringLiteral("ProjectForm"), QStringLiteral("PROJECT"), QStringLiteral("Проект"),
                   QStringLiteral("Project"), parent)
{
    lblCommission = new QLabel(QStringLiteral("Комиссия:"), GroupBox);
    lblCommission->setObjectName(QStringLiteral("lblCommission"));
    MakeBlue(lblCommission);
    edtCommission = new QLineEdit(GroupBox);
    edtCommission->setObjectName(QStringLiteral("edtCommission"));
    edtCommission->setAlignment(Qt::AlignRight);
    edtCommission->setFixedWidth(80);
    lblPersent = new QLabel(QStringLiteral("%"), GroupBox);
    lblPersent->setObjectName(QStringLiteral("lblPersent"));
    MakeBlue(lblPersent);
    lblCommission->setBuddy(edtCommission);
    m_fields->addWidget(lblCommission, 1, 0);
    m_fields->addWidget(edtCommission, 1, 1, Qt::AlignLeft);
    m_fields->addWidget(lblPersent, 1, 2, Qt::AlignLeft);
    // The commission may be negative; nothing corrects the text when the
    // field is left, so an unfinished number fails when the list reads it.
    new NumberKeyFilter(edtCommission, true);
    edtCommission->setText(QStringLiteral("0.00"));
    resize(380, 123);
}
