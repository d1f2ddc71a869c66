#pragma once
// Shortcuts to the program connection's dialect (Connection::dialect()) for
// the columns that differ by database kind; the connection alone answers.
#include "dmunit.h"
#include <QString>

inline QString PlanColumn() { return conn().dialect().planColumn(); }
inline QString FormRightColumn() { return conn().dialect().formRightColumn(); }
inline QString ActionRightColumn() { return conn().dialect().actionRightColumn(); }
inline QString RawBytesColumn(const QString &column) { return conn().dialect().rawBytesColumn(column); }
