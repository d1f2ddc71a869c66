#pragma once
// Rows written as they stand, for exchange fixtures of shapes the bookings
// would not write by themselves.
#include <QString>
#include <QVariantMap>

// Inserts the values (PLAN is the planned flag of either kind) and returns
// the new row's key.
qint64 Insert(const QString &table, const QVariantMap &values);
