/*
 * Builds the name dialog of the contragent search: a blue "Name" label and a line edit in a group
 * box, with an OK / Cancel row below. The edit accepts no more bytes than a stored name can hold.
 * Callers read the text from edtDescription after OK.
 */
#include "frmsearch.h"
#include "language.h"
#include "frmbuttons.h"
#include "frmrefcard.h"
#include "qttextlimit.h"
#include "refbookdata.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The title and label go through UiText with a Russian and an English text. The edit stretches
// with factor 1, so it takes all the row's width the label leaves.
TSearchForm::TSearchForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(UiText(QStringLiteral("Введите наименование"), QStringLiteral("Enter the name")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    lblDescription = new QLabel(UiText(QStringLiteral("Наименование:"), QStringLiteral("Name:")), GroupBox1);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    MakeBlue(lblDescription);
    edtDescription = new QLineEdit(GroupBox1);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    // No name holds more, so no longer text can find one.
    LimitTextBytes(edtDescription, StoredNameBytes());
    auto *row = new QHBoxLayout(GroupBox1);
    row->addWidget(lblDescription);
    row->addWidget(edtDescription, 1);

    QHBoxLayout *buttons = MakeOkCancelRow(this, btnOK, btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addLayout(buttons);
    resize(360, 120);
}
