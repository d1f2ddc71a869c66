#pragma once
// A statement's text with its named values, for readers that are handed a
// query built elsewhere (the journal's filter, the debt lists).
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

using TBindList = std::vector<std::pair<QString, QVariant>>;

struct TSqlText {
    QString Sql;
    TBindList Binds;
};
