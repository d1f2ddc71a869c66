#include "xmlexchangewriter.h"
#include "xmlexchange.h"
#include "textutil.h"

namespace XmlExport {

QByteArray LinkText(const char *attribute, const QByteArray &number)
{
    return QByteArray(" ") + attribute + "=\"" + number + '"';
}

// Writes one value as the document holds it from `d` on, which has room for
// six bytes a unit of the value: UTF-8, with tab, line feed, carriage
// return, quote, ampersand and angle brackets as references, and without
// the characters XML 1.0 cannot carry (NotXmlChar, textutil.h). Gives the
// end of what was written.
char *WriteValue(char *d, const QString &v)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(v.constData());
    const qsizetype n = v.size();
    const auto put = [&d](const char *text, size_t size) {
        std::memcpy(d, text, size);
        d += size;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // Amounts, dates and Latin names: plain ASCII with nothing to escape.
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '&' && c != '<' && c != '>') {
            *d++ = char(c);
            continue;
        }
        switch (c) {
        case '\t': put("&#x9;", 5); continue;
        case '\n': put("&#xA;", 5); continue;
        case '\r': put("&#xD;", 5); continue;
        case '"': put("&quot;", 6); continue;
        case '&': put("&amp;", 5); continue;
        case '<': put("&lt;", 4); continue;
        case '>': put("&gt;", 4); continue;
        default: break;
        }
        if (NotXmlChar(p, i, n))
            continue;
        if (c < 0x80) {
            *d++ = char(c);
        } else if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c)) {
            const char32_t u = QChar::surrogateToUcs4(c, p[++i]);
            *d++ = char(0xF0 | (u >> 18));
            *d++ = char(0x80 | ((u >> 12) & 0x3F));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        } else {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    return d;
}

// Room for the longest form of every unit (a reference of six bytes; a
// surrogate pair's four bytes take two units).
qsizetype ValueRoom(const QString &v)
{
    return 6 * v.size();
}

// The value's bytes as the document holds them.
QByteArray ValueBytes(const QString &v)
{
    QByteArray out(ValueRoom(v), Qt::Uninitialized);
    out.resize(WriteValue(out.data(), v) - out.data());
    return out;
}

} // namespace XmlExport
