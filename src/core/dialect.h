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
