/*
 * Text helpers where the program's text meets fixed forms: UTF-8 byte limits, message boxes, the
 * dd.MM.yyyy date and XML 1.0. DateText writes common dates through DateChars without a format
 * string and leaves other years to QDate. XmlCharsOnly scans once through HasNonXmlChars and
 * copies only when some character must go.
 */
#include "textutil.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstring>

QString CutUtf8(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t cp = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()
            ? QChar::surrogateToUcs4(text[i], text[i + 1])
            : text[i].unicode();
        // UTF-8 width of the code point: U+044F takes 2 bytes, U+20AC takes 3, one beyond U+FFFF
        // takes 4 and two QChars. An unpaired surrogate counts as 3 bytes and one QChar.
        const int width = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        // Stops before the character that would overflow, so "a" + U+044F + U+20AC with maxBytes 3
        // keeps the first two (3 bytes).
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += cp >= 0x10000 ? 2 : 1;
    }
    return text.left(i);
}

QString QuotedText(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // Room for the ellipsis, then back to where a character begins.
    QTextBoundaryFinder chars(QTextBoundaryFinder::Grapheme, text);
    // With maxChars 120 the search starts at 119, so the ellipsis is the 120th character. A
    // position inside a grapheme moves back to its start.
    chars.setPosition(std::max(0, maxChars - 1));
    if (!chars.isAtBoundary())
        chars.toPreviousBoundary();
    // A failed search for an earlier boundary is clamped to 0, which leaves the ellipsis alone.
    qsizetype end = std::max<qsizetype>(0, chars.position());
    // Trailing blanks would stand between the text and its ellipsis.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end) + QChar(0x2026);
}

bool DateChars(const QDate &d, char *out)
{
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    // Years outside 1000 to 9999 need other padding or a sign, so they fall back to QDate's
    // format.
    if (!d.isValid() || year < 1000 || year > 9999)
        return false;
    const char text[10] = {char('0' + day / 10),   char('0' + day % 10),         '.',
                           char('0' + month / 10), char('0' + month % 10),       '.',
                           char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                           char('0' + year % 10)};
    std::memcpy(out, text, sizeof text);
    return true;
}

QString DateText(const QDate &d)
{
    if (!d.isValid())
        return {};
    // Every date a list or a report shows passes through here: no format
    // string to parse per call.
    char text[10];
    if (DateChars(d, text))
        return QString::fromLatin1(text, 10);
    return d.toString(QStringLiteral("dd.MM.yyyy")); // its own padding and sign
}

QDate DateFromText(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

QString EditDateNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString EditDateToday()
{
    return DateText(QDate::currentDate());
}

bool HasNonXmlChars(const QString &text)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        if ((p[i] < 0x20 || p[i] >= 0xD800) && NotXmlChar(p, i, n))
            return true;
    return false;
}

QString XmlCharsOnly(const QString &text)
{
    if (!HasNonXmlChars(text))
        return text;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        if (!NotXmlChar(p, i, n))
            out.append(QChar(p[i]));
    return out;
}
