/*
 * Converts between readable text and the form stored in the database, and between text and Windows
 * code-page bytes. Readable text becomes stored text through three steps: take its UTF-8 bytes,
 * replace each byte b with (256 − b) mod 256, then read those bytes as characters of the
 * configured code page. Decoding runs the same steps backwards, and code page 1251 uses a fixed
 * table in both directions instead of a Qt codec. Two byte-shifting transforms sit beside these:
 * one with the configured key for older descriptions, one for exchange text.
 */
#include "encoding.h"
#include "programsettings.h"

#include <array>
#include <optional>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Windows-1251, bytes 0x80..0xFF. 0x98 has no character in the code page;
// it maps to U+0098 so that the table stays one-to-one.
const char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Characters of the upper half back to their bytes, 0 for none. A table
// rather than a hash: stored descriptions consist of such characters, and
// every list, export and import decodes them.
constexpr char16_t kCp1251Top = 0x2200;
// Built on the first call and kept for the rest of the run; indexing it by a character below
// kCp1251Top gives that character's byte directly.
const std::array<unsigned char, kCp1251Top> &cp1251Reverse()
{
    static const std::array<unsigned char, kCp1251Top> table = [] {
        std::array<unsigned char, kCp1251Top> t{};
        // Each of the 128 upper-half characters gets its byte; every other index stays 0, which
        // EncodeCodePage turns into "?".
        for (int i = 0; i < 128; ++i)
            t[kCp1251High[i]] = static_cast<unsigned char>(0x80 + i);
        return t;
    }();
    return table;
}

} // namespace

namespace {

void NegateInPlace(QByteArray &bytes)
{
    for (char &c : bytes)
        c = static_cast<char>((256 - static_cast<unsigned char>(c)) & 0xFF);
}

} // namespace

QByteArray NegateText(const QByteArray &text)
{
    QByteArray out = text;
    NegateInPlace(out);
    return out;
}

QString DecodeCodePage(const QByteArray &bytes, int codePage)
{
    if (codePage == 1251) {
        // One byte gives one character, so the size is known in advance and the buffer is filled
        // directly.
        QString out(bytes.size(), Qt::Uninitialized);
        QChar *d = out.data();
        for (char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            *d++ = b < 0x80 ? QChar(b) : QChar(kCp1251High[b - 0x80]);
        }
        return out;
    }
    // Other code pages go through the Qt codec named "windows-N"; a name Qt does not know falls
    // back to Latin-1.
    QStringDecoder dec(QStringLiteral("windows-%1").arg(codePage).toLatin1().constData());
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec(bytes);
}

QByteArray EncodeCodePage(const QString &text, int codePage)
{
    if (codePage == 1251) {
        const auto &rev = cp1251Reverse();
        QByteArray out(text.size(), Qt::Uninitialized);
        char *d = out.data();
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // Below 0x80 a character is its own byte, NUL included. A higher character with no
            // byte in the table, or one at or above kCp1251Top, becomes "?".
            const unsigned char b = u < 0x80 ? static_cast<unsigned char>(u) : u < kCp1251Top ? rev[u] : 0;
            *d++ = static_cast<char>(u < 0x80 || b ? b : '?');
        }
        return out;
    }
    QStringEncoder enc(QStringLiteral("windows-%1").arg(codePage).toLatin1().constData());
    if (!enc.isValid())
        return text.toLatin1();
    return enc(text);
}

bool CodePageCarries(const QString &text, int codePage)
{
    // True when the text survives a round trip; a character the code page lacks comes back as "?",
    // and the comparison fails.
    return DecodeCodePage(EncodeCodePage(text, codePage), codePage) == text;
}

std::optional<QByteArray> EncodeCodePageExactly(const QString &text, int codePage)
{
    QByteArray bytes = EncodeCodePage(text, codePage);
    // The same round-trip test as CodePageCarries, but it keeps the bytes so the text is encoded
    // only once.
    if (DecodeCodePage(bytes, codePage) != text)
        return std::nullopt;
    return bytes;
}

qsizetype LoneSurrogateAt(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0xD800 || c > 0xDFFF)
            continue;
        // A high surrogate followed by a low one is a pair, and both are skipped. "a" followed by
        // U+D83D U+DE00 gives -1, while a lone U+D800 at index 1 gives 1.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

void EncodeStoredText(const QString &readable, QString &stored)
{
    const int codePage = programSettings().codePage;
    if (LoneSurrogateAt(readable) < 0) {
        // With no lone surrogate, the whole text goes through in one piece.
        stored = DecodeCodePage(NegateText(readable.toUtf8()), codePage);
        return;
    }
    // UTF-8 has no form for half a surrogate pair (toUtf8 would put "?" in
    // its place): the half stays as it is, a character no code page maps, so
    // the stored column's check refuses the text instead of storing it altered.
    stored.clear();
    qsizetype from = 0;
    // `at` is counted from `from`: the text before the half is encoded, the half itself is copied,
    // and the search resumes just past it.
    for (qsizetype at; (at = LoneSurrogateAt(readable.mid(from))) >= 0;) {
        stored += DecodeCodePage(NegateText(readable.mid(from, at).toUtf8()), codePage);
        stored += readable[from + at];
        from += at + 1;
    }
    stored += DecodeCodePage(NegateText(readable.mid(from).toUtf8()), codePage);
}

void DecodeStoredText(const QString &stored, QString &readable)
{
    // Every list and export decodes its descriptions: one buffer, negated in place.
    QByteArray bytes = EncodeCodePage(stored, programSettings().codePage);
    NegateInPlace(bytes);
    // NegateInPlace undoes the negation done by EncodeStoredText, which gives back the original
    // UTF-8 bytes.
    readable = QString::fromUtf8(bytes);
}

QString EncodeStoredText(const QString &readable)
{
    QString s;
    EncodeStoredText(readable, s);
    return s;
}

QString DecodeStoredText(const QString &stored)
{
    QString s;
    DecodeStoredText(stored, s);
    return s;
}

bool DecodeStoredUtf8(std::string_view stored, int codePage, std::string &readable)
{
    readable.clear();
    // Only code page 1251 is handled; for any other the caller gets false and an empty result.
    if (codePage != 1251)
        return false;
    const auto &rev = cp1251Reverse();
    const auto *p = reinterpret_cast<const unsigned char *>(stored.data());
    const size_t n = stored.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        unsigned u;
        if (c < 0x80) {
            u = c;
            i += 1;
        } else if (c < 0xE0 && i + 1 < n) {
            u = (c & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
            i += 2;
        } else if (c < 0xF0 && i + 2 < n) {
            u = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
            i += 3;
        } else {
            return false;
        }
        // As EncodeCodePage: a character the code page has no byte for is "?".
        const unsigned char b = u < 0x80 ? static_cast<unsigned char>(u) : u < kCp1251Top && rev[u] ? rev[u] : '?';
        // The byte is negated as in NegateText, so `readable` ends up holding the UTF-8 bytes of
        // the original text.
        readable.push_back(static_cast<char>((256 - b) & 0xFF));
    }
    return true;
}

QString DecodeStoredTextOrEmpty(const QString &stored)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString readable = utf8(NegateText(EncodeCodePage(stored, programSettings().codePage)));
    // Bytes that are not valid UTF-8 after negation give an empty text instead of replacement
    // characters.
    return utf8.hasError() ? QString() : readable;
}

void ShiftScramble(QByteArray &text, const QByteArray &key, bool toStored)
{
    // An empty key leaves the text as it is.
    if (key.isEmpty())
        return;
    const qsizetype klen = key.size();
    for (qsizetype i = 1; i <= text.size(); ++i) {
        // The byte at position i − 1 uses key byte i mod the key length, so with a 3-byte key the
        // text bytes use key bytes 1, 2, 0, 1, and so on. Subtracting stores and adding restores,
        // both modulo 256.
        const int k = static_cast<unsigned char>(key[(i % klen)]);
        const int t = static_cast<unsigned char>(text[i - 1]);
        text[i - 1] = static_cast<char>((toStored ? t - k : t + k) & 0xFF);
    }
}

QString StoredTextOfOldDescription(QByteArray bytes)
{
    // With toStored false, the key bytes are added back.
    ShiftScramble(bytes, programSettings().credentialKey, false);
    qsizetype from = 0, to = bytes.size();
    // After unshifting, bytes below 33 are trimmed from both ends. Negation and decoding then give
    // stored text, not readable text.
    while (from < to && static_cast<unsigned char>(bytes[from]) < 33)
        ++from;
    while (to > from && static_cast<unsigned char>(bytes[to - 1]) < 33)
        --to;
    return DecodeCodePage(NegateText(bytes.mid(from, to - from)), programSettings().codePage);
}

void ScrambleExchangeText(const QByteArray &text, bool toExchange, QByteArray &result)
{
    // For a 3-byte text the key starts at 9. With toExchange, 'A' (65) becomes 65 − 9 = 56, and
    // the next key is (2 × 1 + 9) & 127 = 11.
    const int len = static_cast<int>(text.size() % 256);
    int k = (len * len) % 256;
    result.clear();
    result.reserve(len);
    for (int i = 1; i <= len; ++i) {
        const int c = static_cast<unsigned char>(text[i - 1]);
        int w = c;
        // Bytes up to 32 are copied unchanged, though the key still advances. A stored result
        // below 33 gets 223 added, and a restored result above 255 gets 223 subtracted.
        if (c > 32) {
            if (toExchange) {
                w = c - k;
                if (w < 33)
                    w += 223;
            } else {
                w = c + k;
                if (w > 255)
                    w -= 223;
            }
        }
        result.append(static_cast<char>(w & 0xFF));
        k = (2 * i + k) & 127;
    }
}

QByteArray ScrambleExchangeText(const QByteArray &text, bool toExchange)
{
    QByteArray r;
    ScrambleExchangeText(text, toExchange, r);
    return r;
}
