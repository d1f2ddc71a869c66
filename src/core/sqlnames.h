#pragma once
// Guards for names that callers paste into SQL text: a table or an
// OPERATION column outside the fixed lists is refused with a DbError.
#include <QString>

bool IsKnownTable(const QString &table);
bool IsKnownOperationColumn(const QString &column);
const QString &CheckedTable(const QString &table);
const QString &CheckedOperationColumn(const QString &column);
