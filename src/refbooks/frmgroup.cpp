/*
 * TParentCardForm moves the card's name row down to row 1 and puts a group row above it. The group
 * row holds a label, a disabled one-item combo and a "..." button. setParentItem fills the combo
 * with one named item that carries an id, and parentId reads that id back. TGroupForm hides the
 * button and supplies its own texts for an empty and a duplicate name.
 */
#include "frmgroup.h"
#include "contragentdata.h"
#include "qtelide.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TParentCardForm::TParentCardForm(const QString &objectName, const QString &table, const QString &caption,
                                 const QString &captionEn, const QString &parentCaption, QWidget *parent)
    : TRefCardForm(objectName, table, caption, captionEn, parent)
{
    lblParent = new QLabel(parentCaption, GroupBox);
    lblParent->setObjectName(QStringLiteral("lblParent"));
    MakeBlue(lblParent);
    cmbParent = new QComboBox(GroupBox);
    cmbParent->setObjectName(QStringLiteral("cmbParent"));
    // The user cannot pick from the list; only setParentItem changes what it shows.
    cmbParent->setEnabled(false);
    ElideAtEnd(cmbParent); // group names are stored uncut
    btnRef = new QToolButton(GroupBox);
    btnRef->setObjectName(QStringLiteral("btnRef"));
    btnRef->setText(QStringLiteral("..."));
    btnRef->setFixedSize(21, 21);
    btnRef->setFocusPolicy(Qt::NoFocus);

    // The group row goes above the name.
    m_fields->removeWidget(lblDescription);
    // Both widgets stay children of GroupBox, so taking them out of the grid only frees row 0 for
    // the group row.
    m_fields->removeWidget(edtDescription);
    auto *row = new QHBoxLayout;
    row->addWidget(cmbParent, 1);
    row->addWidget(btnRef);
    m_fields->addWidget(lblParent, 0, 0);
    // The group row spans columns 1 to 3, the same as the name row below it.
    m_fields->addLayout(row, 0, 1, 1, 3);
    m_fields->addWidget(lblDescription, 1, 0);
    m_fields->addWidget(edtDescription, 1, 1, 1, 3);
}

void TParentCardForm::setParentItem(const QString &name, qint64 id)
{
    cmbParent->clear();
    // The id rides as the item's data, which parentId reads back through currentData.
    cmbParent->addItem(name, id);
    cmbParent->setCurrentIndex(0);
}

qint64 TParentCardForm::parentId() const
{
    // An empty combo has index -1, so a card never given an item reports 0.
    return cmbParent->currentIndex() >= 0 ? cmbParent->currentData().toLongLong() : 0;
}

TGroupForm::TGroupForm(QWidget *parent)
    : TParentCardForm(QStringLiteral("GroupForm"), QString(), QStringLiteral("Группа"), QStringLiteral("Группа"),
                      QStringLiteral("Родитель:"), parent)
{
    btnRef->hide();
    resize(355, 135);
}

QString TGroupForm::emptyNameText() const
{
    return GroupText::InputName;
}

QString TGroupForm::duplicateText() const
{
    return GroupText::Duplicate;
}
