#pragma once
// What a check list shows as ticked, read the way the windows read it: the
// id each item carries (Qt::UserRole), in list order.
#include <QList>

class QAbstractItemModel;

QList<qint64> TickedItemIds(const QAbstractItemModel &list);
