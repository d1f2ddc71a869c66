// The fonts a PDF embeds: tables read from the face's file are the text
// engine's own bytes, and the cut-down font keeps exactly the outlines the
// pages use (with the glyphs they are made of), each as the font has it.
#include "fontsubset.h"

#include <QFont>
#include <QRawFont>
#include <QString>

#include <algorithm>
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

// The subset against the font it is cut from: every glyph the pages use
// and every glyph a kept composite names keeps its outline byte for byte,
// every other glyph is empty, and the other tables are the font's.
void expectSubsetOf(const QRawFont &raw, const TFontTables &tables)
{
    Outlines font;
    font.Glyf = raw.fontTable("glyf");
    font.Loca = raw.fontTable("loca");
    font.Long = u16(raw.fontTable("head"), 50) == 1;
    font.Count = u16(raw.fontTable("maxp"), 4);
    ASSERT_GT(font.Count, 100u);
    const std::vector<bool> used = usedGlyphs(raw, font.Count);
    std::set<size_t> kept = {0};
    std::vector<size_t> todo;
    for (size_t g = 0; g < font.Count; ++g)
        if (used[g])
            todo.push_back(g);
    size_t composites = 0;
    while (!todo.empty()) {
        const size_t g = todo.back();
        todo.pop_back();
        kept.insert(g);
        const std::vector<size_t> parts = font.parts(g);
        composites += parts.empty() ? 0 : 1;
        for (const size_t p : parts)
            if (p < font.Count && !kept.count(p))
                todo.push_back(p);
    }
    EXPECT_GT(composites, 0u) << "the text names no composite glyph: the test shows nothing of them";

    auto subset = tablesOf(tables.subset(used));
    Outlines cut;
    cut.Glyf = subset["glyf"];
    cut.Loca = subset["loca"];
    cut.Long = true;
    ASSERT_EQ(cut.Loca.size(), qsizetype(font.Count + 1) * 4);
    for (size_t g = 0; g < font.Count; ++g) {
        const QByteArray mine = cut.of(g), theirs = font.of(g);
        if (!kept.count(g)) {
            EXPECT_TRUE(mine.isEmpty()) << "glyph " << g << " kept though unused";
            continue;
        }
        EXPECT_EQ(mine.left(theirs.size()), theirs) << "glyph " << g;
        EXPECT_EQ(mine.mid(theirs.size()), QByteArray((4 - theirs.size() % 4) % 4, '\0')) << "glyph " << g;
    }
    for (const char *tag : {"cvt ", "fpgm", "hhea", "hmtx", "maxp", "prep"})
        EXPECT_EQ(subset[tag], raw.fontTable(tag)) << tag;
    QByteArray head = raw.fontTable("head");
    head.replace(8, 4, QByteArray(4, '\0'));
    head[50] = 0;
    head[51] = 1;
    EXPECT_EQ(subset["head"], head);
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
        expectSubsetOf(raw, tables);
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
    std::vector<std::pair<std::string, QByteArray>> parts;
    for (const char *tag : {"OS/2", "GPOS", "GSUB", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx",
                            "kern", "loca", "maxp", "name", "post", "prep"}) {
        QByteArray t = file.fontTable(tag);
        if (std::string(tag) == "head")
            t[35] = char(t[35] ^ 1);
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

    const QRawFont other(data, 100);
    ASSERT_TRUE(other.isValid());
    ASSERT_EQ(other.familyName(), file.familyName());
    const TFontTables tables(other);
    EXPECT_FALSE(tables.fromFile());
    EXPECT_EQ(tables.table("head"), other.fontTable("head"));
    expectSubsetOf(other, tables);
}

} // namespace
