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

// "%needle%" for LikeContainsCondition: '%', '_' and the escape character
// of the needle match only themselves. Stored descriptions need it even for
// needles the user typed without them: their encoded form turns letters
// into '_' and '%' ("С" holds a "_").
inline QString LikeContains(const QString &needle)
{
    QString p;
    p.reserve(needle.size() + 8);
    p += u'%';
    for (QChar c : needle) {
        if (c == u'\\' || c == u'%' || c == u'_')
            p += u'\\';
        p += c;
    }
    p += u'%';
    return p;
}

// "(COLUMN LIKE :PARAM ESCAPE '\')" to be bound to LikeContains(needle). The
// comparison is exact on both kinds, letter case included (the desktop
// session turns SQLite's ASCII case folding off).
inline QString LikeContainsCondition(const QString &column, const QString &param)
{
    return QStringLiteral("(%1 LIKE :%2 ESCAPE '\\')").arg(column, param);
}
