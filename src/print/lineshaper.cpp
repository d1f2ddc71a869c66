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
// A glyph seen to reach past its advance by two different lengths.
constexpr qint32 kReachConflict = -2;
// The pair of a text's last character, with no one after it: how far the
// text reaches (its last glyph's reach past its advance included).
constexpr quint32 kEnd = 0x3FFF;
// The pair of the last character of an item: its advance alone.
constexpr quint32 kItemEnd = 0x3FFE;
constexpr quint32 kSecond = 0x3FFF; // the second character's bits of a key

// Characters a wrapped text may hold for its lines to be broken here:
// among them the engine finds a place to break only at blanks (and
// between two "№", which wrap() leaves to the engine).
bool wrapsAtBlanks(char16_t c)
{
    if (c == u' ' || c == u'\u2116' || (c >= u'0' && c <= u'9'))
        return true;
    const QChar ch(c);
    switch (ch.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Other:
        break;
    default:
        return false;
    }
    return ch.script() == QChar::Script_Latin || ch.script() == QChar::Script_Cyrillic ||
           ch.script() == QChar::Script_Greek;
}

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

TLineShaper::Characters::Characters()
{
    for (char16_t c = 0; c < kLimit; ++c) {
        Class[c] = classOf(c);
        Wraps[c] = Class[c] != kElsewhere && wrapsAtBlanks(c);
    }
}

const TLineShaper::Characters &TLineShaper::characters()
{
    static const Characters all;
    return all;
}

TLineShaper::TLineShaper() : m_class(characters().Class), m_wraps(characters().Wraps)
{
    m_glyph.fill(kNone);
    m_reach.fill(-1);
}

void TLineShaper::setLineMetrics(double leading, double minRightBearing)
{
    m_leading = leading;
    // As the engine holds it: in 1/64 pixel, cut toward zero.
    m_minReach = -std::min<qint64>(0, qint64(minRightBearing * 64));
    m_stacked = true;
}

void TLineShaper::setRightBearing(QChar c, double rightBearing)
{
    // The engine takes the bearing in 1/64 pixel, cut toward zero, and
    // only the part past the advance.
    if (c.unicode() < kLimit)
        m_reach[c.unicode()] = qint32(-std::min<qint64>(0, qint64(rightBearing * 64)));
}

// A pair's key: the script of its item, whether only common characters
// stand before it in the text, and the two characters; the second is
// kItemEnd when the engine shapes it in another item (no kerning across),
// kEnd after the text's last character. The engine splits a text into
// items where a letter of another script begins; the common characters
// (digits, blanks, punctuation) stay in the item before them, and those
// that begin the text join the first script after them.
bool TLineShaper::keys(QStringView text) const
{
    const qsizetype n = text.size();
    // Beyond this the engine splits an item of one script too.
    constexpr qsizetype kLongest = 4000;
    if (n == 0 || n > kLongest || text.front().isSpace() || text.back().isSpace())
        return false;
    quint32 first = kCommon;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= kLimit)
            return false;
        const quint8 k = m_class[c];
        if (k == kElsewhere)
            return false;
        if (first == kCommon)
            first = k;
    }
    // One pass: a character's item is known once the one before it is,
    // and whether the next begins another from its own class.
    const char16_t *chars = text.utf16();
    std::vector<quint32> &pairs = m_keys;
    pairs.resize(size_t(n));
    m_items.resize(size_t(n));
    quint32 script = first, start = 0, lead = 1;
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 a = chars[i];
        const quint8 k = m_class[a];
        if (k != kCommon) {
            lead = 0;
            if (k != script) {
                script = k;
                start = quint32(i);
            }
        }
        m_items[size_t(i)] = start;
        quint32 b = kEnd;
        if (i + 1 < n) {
            const quint8 next = m_class[chars[i + 1]];
            b = next != kCommon && next != script ? kItemEnd : quint32(chars[i + 1]);
        }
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
    return keys(text);
}

bool TLineShaper::width(QStringView text, double &width) const
{
    if (!m_known || !keys(text))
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
    if (!m_known || !keys(text))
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

void TLineShaper::learn(QStringView text, const QList<QGlyphRun> &runs, double width, double height, double advance)
{
    qint64 end = 0, alone = -1;
    if (!toGrid(width, end))
        return;
    if (advance >= 0 && !toGrid(advance, alone))
        alone = -1;
    const qint64 *advanced = alone >= 0 ? &alone : nullptr;
    if (!m_known && runs.size() == 1 && !runs.front().positions().isEmpty()) {
        // The first text learnt sets the font, the baseline and the height.
        m_font = runs.front().rawFont();
        m_baseline = runs.front().positions().front().y();
        m_height = height;
        if (!teach(text, 0, text.size(), runs, QPointF(0, 0), &end, advanced)) {
            m_font = QRawFont();
            return;
        }
        m_known = true;
        return;
    }
    if (m_known && height == m_height)
        teach(text, 0, text.size(), runs, QPointF(0, 0), &end, advanced);
}

void TLineShaper::learnLine(QStringView text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs,
                            const QPointF &lineStart)
{
    if (m_known && from >= 0 && length > 0 && from + length <= text.size())
        teach(text, from, length, runs, lineStart, nullptr, nullptr);
}

// Learns the glyphs of text[from, from + length), drawn from `start` by
// `runs`, and the pairs they show: each but the last, whose neighbour is
// not in sight unless the text's width (`end`, 1/64 pixel) is known. With
// the text's advance too, the last glyph's advance alone and its reach
// past it.
bool TLineShaper::teach(QStringView text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs,
                        const QPointF &start, const qint64 *end, const qint64 *advance)
{
    if (runs.size() != 1 || !keys(text))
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
    if (end && advance) {
        const qsizetype last = from + n - 1;
        const qint64 alone = *advance - x[size_t(n) - 1], reach = *end - *advance;
        put((m_keys[size_t(last)] & ~kSecond) | kItemEnd,
            alone >= 0 && alone < (qint64(1) << 30) ? qint32(alone) : kConflict);
        qint32 &known = m_reach[text[last].unicode()];
        if (reach < 0 || reach >= (qint64(1) << 30) || (known >= 0 && known != reach))
            known = kReachConflict;
        else if (known == -1)
            known = qint32(reach);
    }
    return true;
}

QString TLineShaper::unknownReaches(QStringView text) const
{
    QString out;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < kLimit && m_wraps[c] && m_glyph[c] != kNone && m_reach[c] == -1 && c != u' ' && !out.contains(ch))
            out += ch;
    }
    return out;
}

// The text engine lays a line out word by word: a word goes on the line
// when the line, the blanks before the word and the word fit the box, the
// word's last glyph's reach past its advance included (worked out only
// when the font's widest reach could cross the box's edge). The first word
// of a line goes on even when too wide; a line that then does not fit is
// laid out again character by character. When a word does not go on, the
// line ends with the reach of the glyph before it, as the engine finds
// that glyph: at the place the character before the word has in its own
// item, counted in the word's item (the blank before the word, or when the
// word begins an item, whatever stands there in the new item).
bool TLineShaper::breakLine(QStringView text, qsizetype from, qint64 width, bool anywhere, qsizetype &length,
                            qsizetype &blanks) const
{
    constexpr qint64 kNotYet = -1; // the reach not worked out
    const qsizetype n = text.size();
    const auto reach = [this, &text](qsizetype at, qint64 &out) {
        const qint32 r = m_reach[text[at].unicode()];
        out = r;
        return r >= 0;
    };
    qint64 line = 0, word = 0, gap = 0, bearing = kNotYet;
    qsizetype lineLength = 0, wordLength = 0, gapLength = 0;
    bool blank = false;
    qsizetype at = from;
    while (at < n) {
        bearing = kNotYet;
        const qsizetype end = m_ends[size_t(at)];
        if (text[at] == u' ') {
            blank = true;
            while (at < end && text[at] == u' ') {
                gap += m_advances[size_t(at)];
                ++gapLength;
                ++at;
            }
            if (gap > width)
                break; // blanks wider than the box end the line
            continue;
        }
        blank = false;
        qsizetype before = -1;
        if (at > 0) {
            const qsizetype item = m_items[size_t(at)], place = at - 1 - qsizetype(m_items[size_t(at) - 1]);
            if (qsizetype(m_items[size_t(at) - 1]) == item)
                before = at - 1;
            else if (place < end - item)
                before = item + place;
        }
        bool ended = false;
        do {
            word += m_advances[size_t(at)];
            ++wordLength;
            ++at;
            if (at >= n || text[at] == u' ') {
                ended = true;
                break;
            }
        } while (!anywhere && at < end);
        if (!ended && !anywhere)
            return false; // a word running on into another item
        qint64 r = 0;
        if (line + word + gap + m_minReach > width) {
            if (!reach(at - 1, r))
                return false;
            bearing = r;
        }
        if (lineLength > 0 && line + word + gap + std::max<qint64>(bearing, 0) > width) {
            if (before >= 0) {
                if (!reach(before, r))
                    return false;
                bearing = r;
            }
            break;
        }
        line += word + gap;
        lineLength += wordLength + gapLength;
        word = gap = 0;
        wordLength = gapLength = 0;
    }
    if (bearing == kNotYet && !blank) {
        qint64 r = 0;
        if (!reach(at - 1, r))
            return false;
        bearing = r;
    }
    line += std::max<qint64>(bearing, 0);
    if (lineLength == 0) {
        line += word;
        lineLength = wordLength;
    }
    if (!anywhere && line > width)
        return breakLine(text, from, width, true, length, blanks);
    length = lineLength;
    blanks = gapLength;
    return true;
}

bool TLineShaper::wrap(QStringView text, double width, Wrapped &out, Glyphs *glyphs) const
{
    out.Lines.clear();
    out.Height = 0;
    if (!m_known || !m_stacked || !keys(text))
        return false;
    const qsizetype n = text.size();
    m_advances.resize(size_t(n));
    m_ends.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!m_wraps[c] || m_glyph[c] == kNone)
            return false;
        if (c == u'\u2116' && i > 0 && text[i - 1] == QChar(u'\u2116'))
            return false; // the engine may break between two of them
        quint32 key = m_keys[size_t(i)];
        if ((key & kSecond) == kEnd)
            key = (key & ~kSecond) | kItemEnd; // its advance alone: the reach is the line's
        else if ((key & kSecond) == kItemEnd && c != u' ')
            return false; // a word of two scripts
        qint32 advance = 0;
        if (!step(key, advance))
            return false;
        m_advances[size_t(i)] = advance;
    }
    for (qsizetype i = n; i-- > 0;)
        m_ends[size_t(i)] = i + 1 == n || m_items[size_t(i) + 1] != m_items[size_t(i)] ? quint32(i + 1)
                                                                                     : m_ends[size_t(i) + 1];
    // As the engine takes a line's width: in 1/64 pixel, cut.
    const qint64 box = qint64(std::max(1.0, width) * 64);
    if (glyphs) {
        glyphs->Font = m_font;
        glyphs->Ids.clear();
        glyphs->Positions.clear();
    }
    double height = 0;
    for (qsizetype from = 0; from < n;) {
        qsizetype length = 0, blanks = 0;
        if (!breakLine(text, from, box, false, length, blanks) || length <= 0)
            return false;
        if (!out.Lines.empty())
            height += std::max(0.0, m_leading);
        // A line's top as the engine keeps it: in 1/64 pixel, cut.
        const double top = double(qint64(height * 64)) / 64;
        out.Lines.push_back({from, length, glyphs ? glyphs->Ids.size() : 0, top});
        height += m_height;
        if (glyphs) {
            qint64 x = 0;
            for (qsizetype i = from; i < from + length; ++i) {
                glyphs->Ids.push_back(m_glyph[text[i].unicode()]);
                glyphs->Positions.push_back(QPointF(double(x) / 64, m_baseline) + QPointF(0, top));
                x += m_advances[size_t(i)];
            }
        }
        from += length + blanks;
    }
    out.Height = height;
    return true;
}
