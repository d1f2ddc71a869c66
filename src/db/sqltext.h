#pragma once
// A statement's text with its named values, for readers that are handed a
// query built elsewhere (the journal's filter, the debt lists).
#include "sqldialect.h"

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

using TBindList = std::vector<std::pair<QString, QVariant>>;

struct TSqlText {
    QString Sql;
    TBindList Binds;
};

// "%needle%" for LikeContainsFilter: '%', '_' and the escape character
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

// Characters as a column counts them (a character outside the basic plane
// is one, not two halves).
inline qsizetype ColumnCharacters(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return n;
}

// "(COLUMN LIKE :PARAM ESCAPE '\')" with :PARAM bound to LikeContains(needle):
// the rows whose column holds the needle. The comparison is exact on both
// kinds, letter case included (the desktop session turns SQLite's ASCII
// case folding off).
//
// The server gives a parameter compared with a column the column's type, so
// a pattern longer than the column (its two '%' and escapes added to a
// needle that fills it) would be refused as a truncation; the cast gives it
// room for the longest pattern such a needle makes. A needle longer than the
// column (`columnChars` characters) can be in no row: it finds nothing on
// both kinds without reaching the engine, whose limits for a pattern differ.
//
// SQLite's LIKE ends a pattern at a NUL ("a\0b" would find every text
// holding "a"): on the desktop a needle holding one is looked for whole with
// instr(), which compares the texts' full lengths, letter case included.
inline TSqlText LikeContainsFilter(const QString &column, int columnChars, const QString &param,
                                   const QString &needle, const Dialect &dialect)
{
    TSqlText t;
    if (ColumnCharacters(needle) > columnChars) {
        t.Sql = QStringLiteral("(1=0)");
        return t;
    }
    if (dialect.likeStopsAtNul() && needle.contains(QChar(u'\0'))) {
        t.Sql = QStringLiteral("(instr(%1, :%2) > 0)").arg(column, param);
        t.Binds.emplace_back(param, QVariant(needle));
        return t;
    }
    const int patternChars = 2 * columnChars + 2;
    t.Sql = QStringLiteral("(%1 LIKE CAST(:%2 AS VARCHAR(%3)%4) ESCAPE '\\')")
                .arg(column, param)
                .arg(patternChars)
                .arg(dialect.textCastCharset());
    t.Binds.emplace_back(param, QVariant(LikeContains(needle)));
    return t;
}
