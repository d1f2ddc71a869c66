#pragma once
// The group tree of a tree widget: one node per group with icon 38, the
// group's id in the node.
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// Rebuilds the tree from the table's groups. Throws DbError.
void FillGroupTree(QTreeWidget *tree, const QString &table);
QTreeWidgetItem *AddGroupNode(QTreeWidget *tree, QTreeWidgetItem *parent, qint64 id, const QString &name);
qint64 NodeId(const QTreeWidgetItem *node);
// The first node carrying the id, searched depth-first from the top.
QTreeWidgetItem *FindGroupNode(QTreeWidget *tree, qint64 id);
