/*
 * Collects, row by row in column 0, the Qt::UserRole id of each item whose check state is exactly
 * Qt::Checked.
 */
#include "checklist.h"

#include <QAbstractItemModel>

QList<qint64> TickedItemIds(const QAbstractItemModel &list)
{
    QList<qint64> ids;
    for (int i = 0; i < list.rowCount(); ++i) {
        const QModelIndex item = list.index(i, 0);
        if (list.data(item, Qt::CheckStateRole).toInt() == Qt::Checked)
            ids.append(list.data(item, Qt::UserRole).toLongLong());
    }
    return ids;
}
