#pragma once
// Column names that differ by database kind. Parameter names stay the same
// on both kinds (:PLAN, :RIGHT).
#include "programstate.h"
#include <QString>

inline QString PlanColumn()
{
    return state().isServer() ? QStringLiteral("OPLAN") : QStringLiteral("PLAN");
}
inline QString FormRightColumn()
{
    return state().isServer() ? QStringLiteral("FRIGHT") : QStringLiteral("RIGHT");
}
inline QString ActionRightColumn()
{
    return state().isServer() ? QStringLiteral("ARIGHT") : QStringLiteral("RIGHT");
}

// A column that holds raw bytes (scrambled credentials), as an expression
// that reads and compares them byte for byte. On the desktop kind a value
// an older program stored as text is cast to its bytes, so it compares equal
// to bytes bound with Statement::bindBytes and reads back without a text
// decoder. The server kind keeps such columns as binary blobs already.
inline QString RawBytesColumn(const QString &column)
{
    return state().isServer() ? column : QStringLiteral("CAST(%1 AS BLOB)").arg(column);
}
