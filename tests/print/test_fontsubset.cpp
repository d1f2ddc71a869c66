// The fonts a PDF embeds: tables read from the face's file are the text
// engine's own bytes, and the cut-down font keeps exactly the outlines the
// pages use (with the glyphs they are made of), each as the font has it.
#include "fontsubset.h"

#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

// The templates' faces: their font at its plain, bold and italic styles.
std::vector<QRawFont> templateFaces()
{
    std::vector<QRawFont> faces;
    for (const auto &[bold, italic] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(100);
        font.setBold(bold);
        font.setItalic(italic);
        faces.push_back(QRawFont::fromFont(font));
    }
    return faces;
}

unsigned u16(const QByteArray &t, qsizetype at)
{
    if (at < 0 || at + 2 > t.size())
        return 0;
    return (unsigned(quint8(t[at])) << 8) | quint8(t[at + 1]);
}

quint32 u32(const QByteArray &t, qsizetype at)
{
    return (quint32(u16(t, at)) << 16) | u16(t, at + 2);
}

// A font file's glyph outlines by id, read from its tables.
struct Outlines {
    QByteArray Glyf, Loca;
    bool Long = false;
    size_t Count = 0;

    quint32 at(size_t g) const { return Long ? u32(Loca, qsizetype(g) * 4) : u16(Loca, qsizetype(g) * 2) * 2; }
    QByteArray of(size_t g) const
    {
        const quint32 from = at(g), to = std::min<quint32>(at(g + 1), quint32(Glyf.size()));
        return to > from ? Glyf.mid(qsizetype(from), qsizetype(to - from)) : QByteArray();
    }
    // The glyphs a composite outline names.
    std::vector<size_t> parts(size_t g) const
    {
        std::vector<size_t> out;
        const QByteArray o = of(g);
        if (o.size() < 10 || qint16(u16(o, 0)) >= 0)
            return out;
        for (qsizetype p = 10; p + 4 <= o.size();) {
            const unsigned flags = u16(o, p);
            out.push_back(u16(o, p + 2));
            p += (flags & 1) ? 8 : 6;
            p += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
            if (!(flags & 0x20))
                break;
        }
        return out;
    }
};

// The tables of a font file, by tag.
std::map<std::string, QByteArray> tablesOf(const std::string &file)
{
    const QByteArray f(file.data(), qsizetype(file.size()));
    std::map<std::string, QByteArray> tables;
    for (unsigned i = 0; i < u16(f, 4); ++i) {
        const qsizetype e = 12 + qsizetype(i) * 16;
        tables[file.substr(size_t(e), 4)] = f.mid(qsizetype(u32(f, e + 8)), qsizetype(u32(f, e + 12)));
    }
    return tables;
}

// The sum of the big-endian words of `bytes`, a short last one filled with zeros.
quint32 wordSum(QByteArray bytes)
{
    bytes += QByteArray((4 - bytes.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 4)
        sum += u32(bytes, at);
    return sum;
}

// A font file made of the face's tables as the engine gives them, `change`d.
QByteArray fontFileOf(const QRawFont &raw, const std::function<void(const std::string &, QByteArray &)> &change)
{
    std::vector<std::pair<std::string, QByteArray>> parts;
    for (const char *tag : {"OS/2", "GPOS", "GSUB", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx",
                            "kern", "loca", "maxp", "name", "post", "prep"}) {
        QByteArray t = raw.fontTable(tag);
        change(tag, t);
        if (!t.isEmpty())
            parts.emplace_back(tag, t);
    }
    QByteArray data;
    const auto put16 = [&data](unsigned v) { data += char(v >> 8), data += char(v & 0xFF); };
    const auto put32 = [&](quint32 v) { put16(v >> 16), put16(v & 0xFFFF); };
    put32(0x00010000);
    put16(unsigned(parts.size()));
    put16(0), put16(0), put16(0);
    quint32 at = 12 + 16 * quint32(parts.size());
    for (const auto &[tag, t] : parts) {
        data += QByteArray(tag.data(), 4);
        put32(0);
        put32(at);
        put32(quint32(t.size()));
        at += quint32(t.size() + 3) / 4 * 4;
    }
    for (const auto &[tag, t] : parts)
        data += t + QByteArray((4 - t.size() % 4) % 4, '\0');
    return data;
}

// A face of the font as the engine reads it from `file`, without hinting,
// so that two files of the same outlines draw the same paths.
QRawFont unhinted(const QByteArray &file)
{
    return QRawFont(file, 100, QFont::PreferNoHinting);
}

// The glyph count the font file names.
size_t glyphCount(const QRawFont &raw)
{
    return u16(raw.fontTable("maxp"), 4);
}

// The font's outlines as the engine gives them.
Outlines outlinesOf(const QRawFont &raw)
{
    Outlines font;
    font.Glyf = raw.fontTable("glyf");
    font.Loca = raw.fontTable("loca");
    font.Long = u16(raw.fontTable("head"), 50) == 1;
    font.Count = glyphCount(raw);
    return font;
}

// The glyphs kept for `used`: those, the glyph of a missing character, and
// every glyph a kept composite names, to any depth.
std::set<size_t> keptFor(const Outlines &font, const std::vector<bool> &used)
{
    std::set<size_t> kept;
    std::vector<size_t> todo = {0};
    for (size_t g = 0; g < used.size(); ++g)
        if (used[g])
            todo.push_back(g);
    while (!todo.empty()) {
        const size_t g = todo.back();
        todo.pop_back();
        if (!kept.insert(g).second)
            continue;
        for (const size_t p : font.parts(g))
            if (p < font.Count)
                todo.push_back(p);
    }
    return kept;
}

// Glyph ids from the ends and the middle of the font, and the glyphs of a
// text with accented (composite) letters.
std::vector<bool> usedGlyphs(const QRawFont &raw, size_t count)
{
    std::vector<bool> used(count, false);
    const QString text = QStringLiteral("Долг № 12 345,67 ₽ – Ёлка, йод; café, naïve, Ångström, Œuvre ǅ ẞ");
    for (const quint32 g : raw.glyphIndexesForString(text))
        if (g < count)
            used[g] = true;
    for (const size_t g : {size_t(1), size_t(3), count / 3, count / 2, count / 2 + 1, count - 2, count - 1})
        used[g] = true;
    return used;
}

// The subset against the font it is cut from: it ends at the highest glyph
// kept; every glyph the pages use and every glyph a kept composite names
// keeps its outline byte for byte, every other glyph is empty; the index's
// form fits the outlines' size; the glyph count, metrics and header say so
// and the checksums add up; the other tables are the font's. And the font
// engine, reading the file, draws every kept glyph as the whole font does.
void expectSubsetOf(const QRawFont &raw, const TFontTables &tables, const std::vector<bool> &used)
{
    const Outlines font = outlinesOf(raw);
    ASSERT_GT(font.Count, 100u);
    const std::set<size_t> kept = keptFor(font, used);
    const size_t count = *kept.rbegin() + 1;
    size_t glyfSize = 0;
    for (const size_t g : kept)
        glyfSize += size_t(font.of(g).size() + 3) / 4 * 4;

    const std::string file = tables.subset(used);
    auto subset = tablesOf(file);
    Outlines cut;
    cut.Glyf = subset["glyf"];
    cut.Loca = subset["loca"];
    cut.Long = glyfSize >= 0x20000;
    EXPECT_EQ(u16(subset["head"], 50), cut.Long ? 1u : 0u);
    ASSERT_EQ(cut.Loca.size(), qsizetype(count + 1) * (cut.Long ? 4 : 2));
    EXPECT_EQ(cut.at(count), glyfSize);
    for (size_t g = 0; g < count; ++g) {
        const QByteArray mine = cut.of(g), theirs = font.of(g);
        if (!kept.count(g)) {
            EXPECT_TRUE(mine.isEmpty()) << "glyph " << g << " kept though unused";
            continue;
        }
        EXPECT_EQ(mine.left(theirs.size()), theirs) << "glyph " << g;
        EXPECT_EQ(mine.mid(theirs.size()), QByteArray((4 - theirs.size() % 4) % 4, '\0')) << "glyph " << g;
    }

    for (const char *tag : {"cvt ", "fpgm", "prep"})
        EXPECT_EQ(subset[tag], raw.fontTable(tag)) << tag;
    QByteArray maxp = raw.fontTable("maxp"), hhea = raw.fontTable("hhea"), head = raw.fontTable("head");
    maxp[4] = char(count >> 8), maxp[5] = char(count & 0xFF);
    EXPECT_EQ(subset["maxp"], maxp);
    const size_t metrics = std::min<size_t>(u16(hhea, 34), count);
    hhea[34] = char(metrics >> 8), hhea[35] = char(metrics & 0xFF);
    EXPECT_EQ(subset["hhea"], hhea);
    EXPECT_EQ(subset["hmtx"], raw.fontTable("hmtx").left(qsizetype(metrics * 4 + (count - metrics) * 2)));
    head.replace(8, 4, subset["head"].mid(8, 4)); // the whole file's checksum, checked below
    head[50] = 0;
    head[51] = cut.Long ? 1 : 0;
    EXPECT_EQ(subset["head"], head);
    const QByteArray whole(file.data(), qsizetype(file.size()));
    EXPECT_EQ(wordSum(whole), 0xB1B0AFBAu);
    for (unsigned i = 0; i < u16(whole, 4); ++i) {
        const qsizetype e = 12 + qsizetype(i) * 16;
        QByteArray t = whole.mid(qsizetype(u32(whole, e + 8)), qsizetype(u32(whole, e + 12)));
        if (whole.mid(e, 4) == "head")
            t.replace(8, 4, QByteArray(4, '\0'));
        EXPECT_EQ(u32(whole, e + 4), wordSum(t)) << whole.mid(e, 4).constData();
    }

    const QRawFont drawn = unhinted(whole), original = unhinted(fontFileOf(raw, [](auto &&, auto &&) {}));
    ASSERT_TRUE(drawn.isValid());
    ASSERT_TRUE(original.isValid());
    const QList<quint32> ids(kept.begin(), kept.end());
    EXPECT_EQ(drawn.advancesForGlyphIndexes(ids), original.advancesForGlyphIndexes(ids));
    for (const quint32 g : ids)
        EXPECT_EQ(drawn.pathForGlyph(g), original.pathForGlyph(g)) << "glyph " << g;
}

TEST(FontTables, TheTemplatesFacesAreReadFromTheirFilesAsTheEngineGivesThem)
{
    for (const QRawFont &raw : templateFaces()) {
        SCOPED_TRACE(qPrintable(raw.familyName() + QLatin1Char(' ') + raw.styleName()));
        const TFontTables tables(raw);
        EXPECT_TRUE(tables.fromFile());
        for (const char *tag : {"head", "hhea", "hmtx", "maxp", "loca", "glyf", "cmap", "cvt ", "fpgm", "prep",
                                "name", "post", "OS/2", "GSUB", "GPOS", "kern", "none"})
            EXPECT_EQ(tables.table(tag), raw.fontTable(tag)) << tag;
        expectSubsetOf(raw, tables, usedGlyphs(raw, glyphCount(raw)));
    }
}

// A face that names the family and style of a file but is not its font
// (here the file's bytes with another date in the header) is read from the
// engine, and cut the same way.
TEST(FontTables, AFaceThatIsNotItsFilesFontIsReadFromTheEngine)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(100);
    const QRawFont file = QRawFont::fromFont(font);
    ASSERT_TRUE(TFontTables(file).fromFile());

    // The whole font file from its tables, its header's modification date changed.
    const QByteArray data = fontFileOf(file, [](const std::string &tag, QByteArray &t) {
        if (tag == "head")
            t[35] = char(t[35] ^ 1);
    });
    const QRawFont other(data, 100);
    ASSERT_TRUE(other.isValid());
    ASSERT_EQ(other.familyName(), file.familyName());
    const TFontTables tables(other);
    EXPECT_FALSE(tables.fromFile());
    EXPECT_EQ(tables.table("head"), other.fontTable("head"));
    expectSubsetOf(other, tables, usedGlyphs(other, glyphCount(other)));
}

// The glyph at which the outlines of the glyphs from the first on (and
// those they are made of) no longer fit offsets of two bytes.
size_t firstPastShortOffsets(const Outlines &font)
{
    std::set<size_t> kept;
    size_t size = 0;
    for (size_t g = 0; g < font.Count; ++g) {
        std::vector<size_t> todo = {g};
        while (!todo.empty()) {
            const size_t k = todo.back();
            todo.pop_back();
            if (!kept.insert(k).second)
                continue;
            size += size_t(font.of(k).size() + 3) / 4 * 4;
            for (const size_t p : font.parts(k))
                if (p < font.Count)
                    todo.push_back(p);
        }
        if (size >= 0x20000)
            return g;
    }
    return font.Count;
}

// Where ending the font at its highest kept glyph can go wrong: a part of a
// composite above every glyph used, metrics whose long entries stop before
// or after the new end, and the index's offsets on both sides of what two
// bytes can hold.
TEST(FontTables, TheCutFontEndsAtItsHighestKeptGlyph)
{
    const auto ofText = [](const QString &text) {
        return [text](const QRawFont &raw, const Outlines &font) {
            std::vector<bool> used(font.Count, false);
            for (const quint32 g : raw.glyphIndexesForString(text))
                used[g] = true;
            return used;
        };
    };
    const auto upTo = [](bool oneMore) {
        return [oneMore](const QRawFont &, const Outlines &font) {
            std::vector<bool> used(font.Count, false);
            const size_t past = firstPastShortOffsets(font);
            for (size_t g = 0; g < past + (oneMore ? 1 : 0) && g < font.Count; ++g)
                used[g] = true;
            return used;
        };
    };
    const auto glyfSize = [](const Outlines &font, const std::set<size_t> &kept) {
        size_t size = 0;
        for (const size_t g : kept)
            size += size_t(font.of(g).size() + 3) / 4 * 4;
        return size;
    };
    struct Case {
        const char *What;
        const char *Family;
        bool Bold;
        std::function<std::vector<bool>(const QRawFont &, const Outlines &)> Used;
        // Whether the case shows what it is named for.
        std::function<bool(const QRawFont &, const Outlines &, const std::vector<bool> &, const std::set<size_t> &)>
            Shows;
    };
    const std::vector<Case> cases = {
        {"a composite named alone, a part of it after it", "DejaVu Sans", false,
         [](const QRawFont &, const Outlines &font) {
             std::vector<bool> used(font.Count, false);
             for (size_t g = 0; g < font.Count; ++g) {
                 const std::vector<size_t> parts = font.parts(g);
                 if (std::any_of(parts.begin(), parts.end(), [g](size_t p) { return p > g; })) {
                     used[g] = true;
                     break;
                 }
             }
             return used;
         },
         [](const QRawFont &, const Outlines &, const std::vector<bool> &used, const std::set<size_t> &kept) {
             const auto last = std::find(used.rbegin(), used.rend(), true);
             return last != used.rend() && *kept.rbegin() > size_t(used.rend() - last - 1);
         }},
        {"a text of the monospaced face, its long metrics only the first four", "DejaVu Sans Mono", false,
         ofText(QStringLiteral("Итого: 1 234,50 ₽; Ёж, naïve")),
         [](const QRawFont &raw, const Outlines &, const std::vector<bool> &, const std::set<size_t> &kept) {
             return u16(raw.fontTable("hhea"), 34) <= *kept.rbegin();
         }},
        {"a text of the bold face, cut well before its long metrics end", "DejaVu Sans", true,
         ofText(QStringLiteral("Долг 12 345,67 – café")),
         [](const QRawFont &raw, const Outlines &, const std::vector<bool> &, const std::set<size_t> &kept) {
             return u16(raw.fontTable("hhea"), 34) > *kept.rbegin() + 1;
         }},
        {"every glyph", "DejaVu Sans", false,
         [](const QRawFont &, const Outlines &font) { return std::vector<bool>(font.Count, true); },
         [&](const QRawFont &, const Outlines &font, const std::vector<bool> &, const std::set<size_t> &kept) {
             return glyfSize(font, kept) >= 0x20000;
         }},
        {"the glyphs from the first as far as offsets of two bytes reach", "DejaVu Sans", false, upTo(false),
         [&](const QRawFont &, const Outlines &font, const std::vector<bool> &, const std::set<size_t> &kept) {
             return glyfSize(font, kept) < 0x20000 && glyfSize(font, kept) > 0x20000 - 1024;
         }},
        {"one glyph more", "DejaVu Sans", false, upTo(true),
         [&](const QRawFont &, const Outlines &font, const std::vector<bool> &, const std::set<size_t> &kept) {
             return glyfSize(font, kept) >= 0x20000;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        QFont font(QString::fromLatin1(c.Family));
        font.setPixelSize(100);
        font.setBold(c.Bold);
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_EQ(raw.familyName(), QString::fromLatin1(c.Family));
        const Outlines outlines = outlinesOf(raw);
        const std::vector<bool> used = c.Used(raw, outlines);
        ASSERT_TRUE(c.Shows(raw, outlines, used, keptFor(outlines, used)));
        const TFontTables tables(raw);
        EXPECT_TRUE(tables.fromFile());
        expectSubsetOf(raw, tables, used);
    }
}

} // namespace
