/*
 * Group picker over a tree of a table's groups. Callers set TableName and GroupID, then show the
 * dialog. Each non-spontaneous show rebuilds the tree, expands it and makes the GroupID node
 * current. A double click on the tree's viewport writes the current node's id and name into
 * GroupID and GroupName and closes with Accepted.
 */
#include "frmselectgroup.h"
#include "grouptree.h"

#include "errormessage.h"
#include "textutil.h"

#include <QEvent>
#include <QHeaderView>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

TSelectGroupForm::TSelectGroupForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectGroupForm"));
    setWindowTitle(QStringLiteral("Выбрать группу..."));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse events arrive at the viewport, not at the tree itself, so the filter watches the
    // viewport.
    TreeView->viewport()->installEventFilter(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(TreeView);
    resize(365, 318);
}

void TSelectGroupForm::FillGroups()
{
    FillGroupTree(TreeView, TableName);
}

void TSelectGroupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program asks for reload the tree; a show that comes from the window system
    // keeps the tree and its current node.
    if (event->spontaneous())
        return;
    try {
        FillGroups();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
    TreeView->expandAll();
    // With no node for GroupID, nothing is current, and a double click then chooses nothing.
    if (QTreeWidgetItem *node = FindGroupNode(TreeView, GroupID)) {
        TreeView->setCurrentItem(node);
        TreeView->setFocus();
    } else {
        TreeView->setCurrentItem(nullptr);
    }
}

void TSelectGroupForm::GetCurrentID()
{
    QTreeWidgetItem *node = TreeView->currentItem();
    if (!node)
        return;
    GroupID = NodeId(node);
    // The name is cut to 255 UTF-8 bytes.
    GroupName = CutUtf8(node->text(0), 255);
    done(QDialog::Accepted);
}

void TSelectGroupForm::TreeViewDblClick()
{
    GetCurrentID();
}

bool TSelectGroupForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        TreeViewDblClick();
        // Consuming the double click keeps the tree from also expanding or collapsing the node.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
