#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// Cuts text to at most maxBytes of UTF-8 without splitting a character.
QString CutUtf8(const QString &text, int maxBytes);

// A user's text quoted in a question or a message: whole when it is short
// enough to read in a message box, else cut at a character boundary (never
// between a letter and its marks or inside a surrogate pair) and ended with
// "…", so a shortened text shows that it is.
constexpr int kQuotedChars = 120;
QString QuotedText(const QString &text, int maxChars = kQuotedChars);

// Dates at the user-facing edge are "dd.MM.yyyy" whatever the locale says.
QString DateText(const QDate &d);
// DateText's ten characters ("dd.MM.yyyy") of a date of a four-digit year
// into `out`; false for any other date, whose form DateText gives.
bool DateChars(const QDate &d, char *out);
QDate DateFromText(const QString &text);

// EDITDATE: local date and time of the moment of writing.
QString EditDateNow();
// The date alone, as commission rows and edited groups store it.
QString EditDateToday();

// Characters XML 1.0 cannot carry: controls other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, and a half of a surrogate pair without
// its other half. Every file an export writes leaves them out, so that each
// is well-formed whatever a user typed or a file brought in.
inline bool NotXmlChar(const char16_t *p, qsizetype i, qsizetype n)
{
    const char16_t c = p[i];
    if (c < 0x20)
        return c != '\t' && c != '\n' && c != '\r';
    if (c < 0xD800)
        return false;
    if (c == 0xFFFE || c == 0xFFFF)
        return true;
    if (QChar::isHighSurrogate(c))
        return !(i + 1 < n && QChar::isLowSurrogate(p[i + 1]));
    if (QChar::isLowSurrogate(c))
        return !(i > 0 && QChar::isHighSurrogate(p[i - 1]));
    return false;
}
bool HasNonXmlChars(const QString &text);
// The text without those characters.
QString XmlCharsOnly(const QString &text);
