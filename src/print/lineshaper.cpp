#include "lineshaper.h"

#include <QChar>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The script classes of the characters placed here; a text takes at most
// one besides the common characters (digits, blanks, punctuation), since
// the text engine shapes a change of script as a text of its own.
enum : quint8 { kCommon = 0, kLatin = 1, kCyrillic = 2, kGreek = 3, kElsewhere = 0xFF };

// A pair seen to stand apart differently in two texts: never placed here.
constexpr qint32 kConflict = std::numeric_limits<qint32>::min();
// The pair of a text's last character, with no one after it.
constexpr quint32 kEnd = 0x3FFF;

quint8 classOf(char16_t c)
{
    const QChar ch(c);
    // Below the general punctuation and the letter-like symbols ("№")
    // only the first scripts.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x590 && c < 0x2000))
        return kElsewhere;
    switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_NotAssigned:
        return kElsewhere;
    default:
        break;
    }
    switch (ch.script()) {
    case QChar::Script_Common: return kCommon;
    case QChar::Script_Latin: return kLatin;
    case QChar::Script_Cyrillic: return kCyrillic;
    case QChar::Script_Greek: return kGreek;
    default: return kElsewhere;
    }
}

size_t slot(quint32 key, size_t mask)
{
    return size_t((quint64(key) * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

// A position of the engine's, in 1/64 pixel; false when it is not on
// that grid.
bool toGrid(double v, qint64 &out)
{
    const double scaled = v * 64;
    out = std::llround(scaled);
    return std::fabs(scaled - double(out)) < 1e-6;
}

} // namespace

TLineShaper::TLineShaper()
{
    for (char16_t c = 0; c < kLimit; ++c)
        m_class[c] = classOf(c);
    m_glyph.fill(kNone);
}

// A pair's key: the text's script class, whether only common characters
// stand before it (the engine may give them the script of what follows or
// keep them apart), and the two characters.
bool TLineShaper::keys(QStringView text, std::vector<quint32> &pairs) const
{
    const qsizetype n = text.size();
    if (n == 0 || text.front().isSpace() || text.back().isSpace())
        return false;
    quint32 script = kCommon;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= kLimit)
            return false;
        const quint8 k = m_class[c];
        if (k == kElsewhere)
            return false;
        if (k != kCommon) {
            if (script != kCommon && script != k)
                return false;
            script = k;
        }
    }
    pairs.resize(size_t(n));
    quint32 lead = 1;
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 a = text[i].unicode();
        if (m_class[a] != kCommon)
            lead = 0;
        const quint32 b = i + 1 < n ? quint32(text[i + 1].unicode()) : kEnd;
        pairs[size_t(i)] = script << 29 | lead << 28 | a << 14 | b;
    }
    return true;
}

bool TLineShaper::step(quint32 key, qint32 &value) const
{
    if (m_table.empty())
        return false;
    const size_t mask = m_table.size() - 1;
    for (size_t at = slot(key, mask);; at = (at + 1) & mask) {
        const quint32 k = quint32(m_table[at] >> 32);
        if (k == key) {
            value = qint32(quint32(m_table[at]));
            return value != kConflict;
        }
        if (k == kNone)
            return false;
    }
}

void TLineShaper::put(quint32 key, qint32 value)
{
    if ((m_used + 1) * 2 > m_table.size()) {
        std::vector<quint64> old(std::max<size_t>(1024, m_table.size() * 2), quint64(kNone) << 32);
        old.swap(m_table);
        m_used = 0;
        for (const quint64 e : old)
            if (quint32(e >> 32) != kNone)
                put(quint32(e >> 32), qint32(quint32(e)));
    }
    const size_t mask = m_table.size() - 1;
    for (size_t at = slot(key, mask);; at = (at + 1) & mask) {
        const quint32 k = quint32(m_table[at] >> 32);
        if (k == key) {
            if (qint32(quint32(m_table[at])) != value)
                m_table[at] = quint64(key) << 32 | quint32(kConflict);
            return;
        }
        if (k == kNone) {
            m_table[at] = quint64(key) << 32 | quint32(value);
            ++m_used;
            return;
        }
    }
}

bool TLineShaper::learnable(QStringView text) const
{
    return keys(text, m_keys);
}

bool TLineShaper::width(QStringView text, double &width) const
{
    if (!m_known || !keys(text, m_keys))
        return false;
    qint64 x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qint32 advance = 0;
        if (m_glyph[text[i].unicode()] == kNone || !step(m_keys[size_t(i)], advance))
            return false;
        x += advance;
    }
    width = double(x) / 64;
    return true;
}

bool TLineShaper::shape(QStringView text, Glyphs &out, double &width) const
{
    return place(text, 0, text.size(), out, &width);
}

bool TLineShaper::shapeLine(QStringView text, qsizetype from, qsizetype length, Glyphs &out) const
{
    return from >= 0 && length > 0 && from + length <= text.size() && place(text, from, length, out, nullptr);
}

// The glyphs of text[from, from + length) as they stand in the whole
// text: the pairs are the whole text's, and the pen starts at `from`.
bool TLineShaper::place(QStringView text, qsizetype from, qsizetype length, Glyphs &out, double *width) const
{
    if (!m_known || !keys(text, m_keys))
        return false;
    const size_t first = size_t(from), n = size_t(length);
    out.Ids.resize(n);
    out.Positions.resize(n);
    qint64 x = 0;
    for (size_t i = 0; i < n; ++i) {
        const quint32 glyph = m_glyph[text[qsizetype(first + i)].unicode()];
        qint32 advance = 0;
        if (glyph == kNone || ((width || i + 1 < n) && !step(m_keys[first + i], advance)))
            return false;
        out.Ids[i] = glyph;
        out.Positions[i] = QPointF(double(x) / 64, m_baseline);
        x += advance;
    }
    out.Font = m_font;
    if (width)
        *width = double(x) / 64;
    return true;
}

void TLineShaper::learn(QStringView text, const QList<QGlyphRun> &runs, double width, double height)
{
    qint64 end = 0;
    if (!toGrid(width, end))
        return;
    if (!m_known && runs.size() == 1 && !runs.front().positions().isEmpty()) {
        // The first text learnt sets the font, the baseline and the height.
        m_font = runs.front().rawFont();
        m_baseline = runs.front().positions().front().y();
        m_height = height;
        if (!teach(text, 0, text.size(), runs, QPointF(0, 0), &end)) {
            m_font = QRawFont();
            return;
        }
        m_known = true;
        return;
    }
    if (m_known && height == m_height)
        teach(text, 0, text.size(), runs, QPointF(0, 0), &end);
}

void TLineShaper::learnLine(QStringView text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs,
                            const QPointF &lineStart)
{
    if (m_known && from >= 0 && length > 0 && from + length <= text.size())
        teach(text, from, length, runs, lineStart, nullptr);
}

// Learns the glyphs of text[from, from + length), drawn from `start` by
// `runs`, and the pairs they show: each but the last, whose neighbour is
// not in sight unless the text's width (`end`, 1/64 pixel) is known.
bool TLineShaper::teach(QStringView text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs,
                        const QPointF &start, const qint64 *end)
{
    if (runs.size() != 1 || !keys(text, m_keys))
        return false;
    const QGlyphRun &run = runs.front();
    const QList<quint32> ids = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const qsizetype n = length;
    if (ids.size() != n || positions.size() != n || !(run.rawFont() == m_font))
        return false;
    std::vector<qint64> x(size_t(n) + 1);
    for (qsizetype i = 0; i < n; ++i)
        if (positions[i].y() - start.y() != m_baseline || !toGrid(positions[i].x() - start.x(), x[size_t(i)]))
            return false;
    if (x[0] != 0)
        return false;
    if (end)
        x[size_t(n)] = *end;
    // Each glyph the font's own for its character: no ligature, no form
    // chosen by the neighbours.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[from + i].unicode();
        quint32 glyph = m_glyph[c];
        if (glyph == kNone) {
            const QChar ch(c);
            int count = 1;
            if (!m_font.glyphIndexesForChars(&ch, 1, &glyph, &count) || count != 1)
                return false;
        }
        if (glyph != ids[i] || glyph == 0)
            return false;
    }
    for (qsizetype i = 0; i < n; ++i) {
        m_glyph[text[from + i].unicode()] = ids[i];
        if (i + 1 == n && !end)
            break;
        const qint64 advance = x[size_t(i) + 1] - x[size_t(i)];
        put(m_keys[size_t(from + i)], std::abs(advance) < (qint64(1) << 30) ? qint32(advance) : kConflict);
    }
    return true;
}
