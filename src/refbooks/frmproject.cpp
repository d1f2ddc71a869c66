#include "frmproject.h"
#include "numbers.h"
#include "qtnumberfield.h"
#include "refbookdata.h"
#include "storedtable.h"
#include "uiseam.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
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
    auto *row = new QHBoxLayout;
    row->addWidget(edtCommission);
    row->addWidget(lblPersent);
    row->addStretch(1);
    m_fields->addWidget(lblCommission, 1, 0);
    m_fields->addLayout(row, 1, 1, 1, 3);
    // The commission may be negative; nothing corrects the text when the
    // field is left, so an unfinished number fails when the list reads it.
    LimitNumberField(edtCommission,
                     LimitsOf(ProjectBook().storedTable().column(QStringLiteral("COMMISSION")), true));
    edtCommission->setText(QStringLiteral("0.00"));
    resize(380, 123);
}

bool TProjectForm::extraCheck()
{
    // The commission its column holds, and no other; a text that is no
    // number is told by the list after OK.
    const auto v = ParseNumber(edtCommission->text());
    if (!v)
        return true;
    const QString label = lblCommission->text().chopped(lblCommission->text().endsWith(u':') ? 1 : 0);
    if (const auto refusal =
            ColumnRefusal(ProjectBook().storedTable().column(QStringLiteral("COMMISSION")), *v, label, label)) {
        ui().message(this, refusal->text());
        return false;
    }
    return true;
}
