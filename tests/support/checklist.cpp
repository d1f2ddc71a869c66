#include "checklist.h"

#include <QListWidget>

QList<qint64> TickedItemIds(const QListWidget &list)
{
    QList<qint64> ids;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem *item = list.item(i);
        if (item->checkState() == Qt::Checked)
            ids.append(item->data(Qt::UserRole).toLongLong());
    }
    return ids;
}
