/*
 * Builds the contragent card on the parent card. It adds a note box between the name box and the
 * buttons, and wires the "..." button to the group picker. The group chosen there goes back into
 * the card through setParentItem, and parentId() reads it later.
 */
#include "frmcontragent.h"
#include "frmselectgroup.h"

#include "uiseam.h"

#include <QGroupBox>
#include <QLayout>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TContragentForm::TContragentForm(QWidget *parent)
    : TParentCardForm(QStringLiteral("ContragentForm"), QStringLiteral("CONTRAGENT"), QStringLiteral("Контрагент"),
                      QStringLiteral("Contractor"), QStringLiteral("Группа:"), parent)
{
    GroupBoxInfo = new QGroupBox(QStringLiteral("Дополнительная информация"), this);
    GroupBoxInfo->setObjectName(QStringLiteral("GroupBoxInfo"));
    memInfo = new QPlainTextEdit(GroupBoxInfo);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    // Lines are not wrapped, and both scroll bars are always shown.
    memInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *info = new QVBoxLayout(GroupBoxInfo);
    info->addWidget(memInfo);
    // Between the name box and the buttons, taking the free height.
    if (auto *main = qobject_cast<QVBoxLayout *>(layout())) {
        // Index 1 of the layout is the spacer under the name box. Removing it lets the note box,
        // inserted with stretch 1, take the spare height. This happens only when the card's layout
        // is a QVBoxLayout.
        delete main->takeAt(1); // the spacer below the name box
        main->insertWidget(1, GroupBoxInfo, 1);
    }
    connect(btnRef, &QToolButton::clicked, this, &TContragentForm::btnRefClick);
    resize(380, 296);
}

void TContragentForm::btnRefClick()
{
    TSelectGroupForm picker(this);
    picker.TableName = TableName;
    // The picker opens on the card's current group. If it is cancelled, the card keeps that group.
    picker.GroupID = parentId();
    if (ui().execDialog(&picker) != QDialog::Accepted)
        return;
    setParentItem(picker.GroupName, picker.GroupID);
}
