#pragma once
// The page numbers in prepared texts, inside the printing layer: they are
// known only when the pages are, so the texts carry these marks in their
// place.
#include <QChar>
#include <QString>

inline const QChar kPageMark(0xE000);
inline const QChar kPagesMark(0xE001);

// Whether a text holds either mark, in one look at its characters.
inline bool HasPageMarks(const QString &text)
{
    for (const QChar c : text)
        if ((c.unicode() & 0xFFFE) == 0xE000)
            return true;
    return false;
}
