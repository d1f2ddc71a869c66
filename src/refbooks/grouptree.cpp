/*
 * Fills a QTreeWidget with a table's groups, one node per group. The group's id is kept in column
 * 0 under Qt::UserRole, and NodeId reads it back. FindGroupNode searches the nodes depth-first,
 * each node before its children.
 */
#include "grouptree.h"
#include "contragentdata.h"

#include "dmunit.h"

#include <QSignalBlocker>
#include <QTreeWidget>

namespace {
const int kGroupIcon = 38;

// Checks the node itself before its children, so the first hit in pre-order wins.
QTreeWidgetItem *findIn(QTreeWidgetItem *node, qint64 id)
{
    if (NodeId(node) == id)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *hit = findIn(node->child(i), id))
            return hit;
    return nullptr;
}
} // namespace

QTreeWidgetItem *AddGroupNode(QTreeWidget *tree, QTreeWidgetItem *parent, qint64 id, const QString &name)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, name);
    node->setData(0, Qt::UserRole, id);
    if (dm)
        node->setIcon(0, dm->ImageList.icon(kGroupIcon));
    return node;
}

void FillGroupTree(QTreeWidget *tree, const QString &table)
{
    const std::vector<GroupTreeNode> nodes = BuildGroupTree(LoadGroupRows(table));
    // Emptying the tree is no choice of the user: no change handler runs.
    const QSignalBlocker block(tree);
    tree->clear();
    std::vector<QTreeWidgetItem *> items;
    items.reserve(nodes.size());
    for (const GroupTreeNode &n : nodes)
        items.push_back(AddGroupNode(tree, n.parent >= 0 ? items[size_t(n.parent)] : nullptr, n.id, n.name));
}

qint64 NodeId(const QTreeWidgetItem *node)
{
    // Gives 0 for a null node, and for a node without an id, since an empty QVariant converts to
    // 0.
    return node ? node->data(0, Qt::UserRole).toLongLong() : 0;
}

QTreeWidgetItem *FindGroupNode(QTreeWidget *tree, qint64 id)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *hit = findIn(tree->topLevelItem(i), id))
            return hit;
    return nullptr;
}
