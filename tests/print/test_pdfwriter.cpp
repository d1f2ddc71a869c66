// A page's glyph runs are kept in a compact form between being drawn and
// being written into the page: ids in two bytes, x as floats, one y for a
// line, each only where it holds the run exactly. The runs that do not fit
// it must come out where they were drawn all the same.
#include "pdfcontents.h"
#include "pdfwriter.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFont>
#include <QRawFont>
#include <QRegularExpression>
#include <memory>
#include <random>
#include <string_view>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace {

struct Placed {
    quint32 Id;
    QPointF At;
};

std::string Glyph(unsigned id)
{
    return {char((id >> 8) & 0xFF), char(id & 0xFF)};
}

TEST(PdfWriter, GlyphRunsOutOfTheCompactFormAreWrittenWhereTheyWereDrawn)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    // At 72 dots an inch a pixel is a point; y counts up from the foot of
    // the page, 1000 points high.
    const struct {
        const char *What;
        std::vector<Placed> Run;
        std::string Want;
    } cases[] = {
        {"x a float holds", {{36, {10.5, 100}}}, "10.5 900 Td (" + Glyph(36) + ") Tj\n"},
        {"x a float does not hold", {{36, {20000.3, 100}}}, "20000.3 900 Td (" + Glyph(36) + ") Tj\n"},
        {"two baselines",
         {{36, {10, 100}}, {37, {10, 120.25}}},
         "10 900 Td (" + Glyph(36) + ") Tj\n0 -20.25 Td (" + Glyph(37) + ") Tj\n"},
        {"two baselines, x a float does not hold",
         {{36, {20000.3, 100}}, {37, {20000.3, 120}}},
         "20000.3 900 Td (" + Glyph(36) + ") Tj\n0 -20 Td (" + Glyph(37) + ") Tj\n"},
        {"an id beyond two bytes", {{0x10026, {10, 100}}}, "10 900 Td (" + Glyph(0x26) + ") Tj\n"},
    };
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        TPdfWriter pdf(out, 72, QStringLiteral("t"), QStringLiteral("t"));
        for (const auto &c : cases) {
            std::vector<quint32> ids;
            std::vector<QPointF> at;
            for (const Placed &g : c.Run) {
                ids.push_back(g.Id);
                at.push_back(g.At);
            }
            pdf.beginPage(QSizeF(800, 1000));
            pdf.drawGlyphs(raw, ids.data(), at.data(), ids.size(), QPointF(0, 0));
            pdf.endPage();
        }
        ASSERT_TRUE(pdf.finish());
    }
    const std::vector<std::string> pages = PageContents(out.data());
    ASSERT_EQ(pages.size(), std::size(cases));
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i], "BT\n/F1 12 Tf\n" + cases[i].Want + "ET\n") << cases[i].What;
    // The font's widths name the glyphs the pages used, and none that an id
    // beyond two bytes only looks like.
    const QRegularExpressionMatch widths =
        QRegularExpression(QStringLiteral("/W \\[([^]]*\\] )*\\]")).match(QString::fromLatin1(out.data()));
    ASSERT_TRUE(widths.hasMatch());
    EXPECT_TRUE(widths.captured().contains(QStringLiteral(" 36 [")) ||
                widths.captured().startsWith(QStringLiteral("/W [36 [")));
    EXPECT_FALSE(widths.captured().contains(QStringLiteral("38 ["))) << widths.captured().toStdString();
}

// A device that takes so many bytes and refuses the rest, as a full disk does.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 n) override
    {
        if (n > m_room)
            return -1;
        m_room -= n;
        return n;
    }

private:
    qint64 m_room;
};

// Pages of more than the writer gathers before it writes (so that the
// first write happens while pages are still being drawn, on the packer's
// thread) and a font, written into `out`.
bool WriteLongDocument(QIODevice &out, const QRawFont &raw)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 800);
    TPdfWriter pdf(out, 72, QStringLiteral("t"), QStringLiteral("t"));
    const quint32 ids[] = {36, 37, 38};
    const QPointF places[] = {{10, 100}, {20, 100}, {30, 100}};
    for (int page = 0; page < 500; ++page) {
        pdf.beginPage(QSizeF(800, 1000));
        for (int r = 0; r < 400; ++r)
            pdf.fillRect(QRectF(at(random), at(random), at(random), at(random)), Qt::gray);
        pdf.drawGlyphs(raw, ids, places, std::size(ids), QPointF(0, 0));
        pdf.endPage();
    }
    return pdf.finish();
}

TEST(PdfWriter, AFileTheDeviceRefusesAnywhereIsNotWhole)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteLongDocument(whole, raw));
    const qint64 size = whole.size();
    ASSERT_GT(size, qint64(2) << 20) << "the first writes must come while pages are drawn";
    const struct {
        const char *What;
        qint64 Room;
        bool Whole;
    } cases[] = {
        {"no room: refused at the first write, on the packer's thread", 0, false},
        {"room for a megabyte and a byte: refused while pages are drawn", (qint64(1) << 20) + 1, false},
        {"room for all but one byte: refused at the last write, after the fonts", size - 1, false},
        {"room for all of it", size, true},
    };
    for (const auto &c : cases) {
        FillingDevice out(c.Room);
        EXPECT_EQ(WriteLongDocument(out, raw), c.Whole) << c.What;
    }
}

// A font file made of `raw`'s tables, its header's modification date
// changed: a face that bears the family and style of `raw` and is another.
QByteArray OtherFaceOf(const QRawFont &raw)
{
    const char *const tags[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                "hmtx", "loca", "maxp", "name", "post", "prep"};
    std::vector<std::pair<const char *, QByteArray>> tables;
    for (const char *tag : tags) {
        QByteArray t = raw.fontTable(tag);
        if (std::string_view(tag) == "head")
            t[35] = char(t[35] ^ 1);
        if (!t.isEmpty())
            tables.emplace_back(tag, t);
    }
    const auto put32 = [](QByteArray &to, quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            to += char((v >> shift) & 0xFF);
    };
    const auto put16 = [](QByteArray &to, unsigned v) {
        to += char((v >> 8) & 0xFF);
        to += char(v & 0xFF);
    };
    QByteArray file;
    put32(file, 0x00010000);
    put16(file, unsigned(tables.size()));
    put16(file, 0), put16(file, 0), put16(file, 0);
    quint32 at = quint32(12 + 16 * tables.size());
    for (const auto &[tag, t] : tables) {
        file += QByteArray(tag, 4);
        put32(file, 0);
        put32(file, at);
        put32(file, quint32(t.size()));
        at += quint32(t.size() + 3) / 4 * 4;
    }
    for (const auto &[tag, t] : tables)
        file += t + QByteArray((4 - t.size() % 4) % 4, '\0');
    return file;
}

QRawFont Face(const char *family, bool bold, bool italic, int pixels)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return QRawFont::fromFont(font);
}

// A document drawn alike into whichever writer, a page at a time: shades
// in changing colours, borders of two widths and a line of glyphs in each
// of its faces per page, and a part of its first page drawn at the end.
struct Document {
    int Pages;
    int Rects; // shades and borders a page
    std::vector<QRawFont> Faces;
    quint32 FirstGlyph;
    double Dpi;

    void page(TPdfWriter &pdf, int n, int &later) const
    {
        std::mt19937 random(unsigned(n) * 31 + FirstGlyph);
        std::uniform_real_distribution<double> at(0, 800);
        pdf.beginPage(QSizeF(800, 1000));
        for (int r = 0; r < Rects; ++r) {
            const QRectF rect(at(random), at(random), at(random) / 4, at(random) / 8);
            if (r % 3 == 0)
                pdf.strokeRect(rect, r % 2 ? 1.0 : 2.5);
            else
                pdf.fillRect(rect, QColor::fromRgb(quint8(random()), quint8(random()), r % 5 ? 0 : 255));
        }
        for (size_t f = 0; f < Faces.size(); ++f) {
            std::vector<quint32> ids;
            std::vector<QPointF> places;
            for (quint32 g = 0; g < 30; ++g) {
                ids.push_back(FirstGlyph + (g * 7 + quint32(n) + quint32(f)) % 60);
                places.emplace_back(10 + 9.5 * g, 20 + 14 * double(f));
            }
            pdf.drawGlyphs(Faces[f], ids.data(), places.data(), ids.size(), QPointF(0, 0));
        }
        if (n == 0)
            later = pdf.later();
        pdf.endPage();
    }
    void end(TPdfWriter &pdf, int later) const
    {
        pdf.beginLater(later);
        const quint32 ids[] = {FirstGlyph + 1, FirstGlyph + 2};
        const QPointF places[] = {{700, 980}, {708, 980}};
        pdf.drawGlyphs(Faces.back(), ids, places, std::size(ids), QPointF(0, 0));
        pdf.endLater();
    }
    bool write(QIODevice &out) const
    {
        TPdfWriter pdf(out, Dpi, QStringLiteral("t"), QStringLiteral("t"));
        int later = 0;
        for (int n = 0; n < Pages; ++n)
            page(pdf, n, later);
        end(pdf, later);
        return pdf.finish();
    }
    QByteArray written() const
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(write(out));
        return out.data();
    }
};

// Other glyphs of one of the big document's faces and of another face, a
// face named as one of the big one's that is not that face, at another
// resolution; its fonts loaded on the calling thread.
Document SmallDocument()
{
    const QRawFont otherSans(OtherFaceOf(Face("DejaVu Sans", false, false, 12)), 12);
    return {2, 5, {Face("DejaVu Sans", true, false, 12), Face("DejaVu Serif", false, true, 12), otherSans}, 70, 96};
}

// `d` as a writer that starts afresh writes it: one made while another is
// alive finds no room kept, as the other took it.
QByteArray WrittenAfresh(const Document &d)
{
    QBuffer elsewhere;
    elsewhere.open(QIODevice::WriteOnly);
    const TPdfWriter holding(elsewhere, 72, QStringLiteral("t"), QStringLiteral("t"));
    return d.written();
}

// The documents of the tests below, and each as a writer that starts afresh
// writes it.
struct PdfFiles : ::testing::Test {
    const QRawFont Sans = Face("DejaVu Sans", false, false, 12);
    // More pages than the writer gathers before it writes and more faces
    // than are kept; one face at two sizes.
    const Document Big{150,
                       900,
                       {Sans, Face("DejaVu Sans", true, false, 12), Face("DejaVu Serif", false, false, 14),
                        Face("DejaVu Sans Mono", false, false, 10), Face("DejaVu Serif", true, false, 11),
                        Face("DejaVu Sans", false, false, 20)},
                       36,
                       72};
    const Document Small = SmallDocument();
    QByteArray BigFile, SmallFile;

    void SetUp() override
    {
        for (const Document *d : {&Big, &Small})
            for (const QRawFont &f : d->Faces)
                ASSERT_TRUE(f.isValid());
        const QRawFont &otherSans = Small.Faces.back();
        ASSERT_EQ(otherSans.familyName(), Sans.familyName());
        ASSERT_EQ(otherSans.styleName(), Sans.styleName());
        ASSERT_NE(otherSans.fontTable("head"), Sans.fontTable("head"));
        BigFile = WrittenAfresh(Big);
        SmallFile = WrittenAfresh(Small);
        ASSERT_GT(BigFile.size(), qint64(3) << 19) << "the big file is written while its pages are drawn";
        ASSERT_TRUE(BigFile.endsWith("%%EOF\n"));
        ASSERT_TRUE(SmallFile.endsWith("%%EOF\n"));
        ASSERT_NE(BigFile, SmallFile);
    }
};

// Each writer works in the room the one before it kept (its buffers, its
// compressor, its spare drawings, its fonts): nothing of an earlier file
// may show in the next.
TEST_F(PdfFiles, FilesWrittenOneAfterAnotherAreTheFilesFreshWritersMake)
{
    const struct {
        const char *What;
        const Document &Doc;
        const QByteArray &Want;
    } steps[] = {
        {"big after the small one written afresh", Big, BigFile},
        {"small after big", Small, SmallFile},
        {"big after small", Big, BigFile},
        {"big after big", Big, BigFile},
        {"small after big again", Small, SmallFile},
    };
    for (const auto &s : steps)
        EXPECT_TRUE(s.Doc.written() == s.Want) << s.What;
}

TEST_F(PdfFiles, TwoWritersAliveAtOnceWriteTheirOwnFiles)
{
    Big.written(); // a room is kept
    QBuffer big, small;
    big.open(QIODevice::WriteOnly);
    small.open(QIODevice::WriteOnly);
    {
        auto first = std::make_unique<TPdfWriter>(big, Big.Dpi, QStringLiteral("t"), QStringLiteral("t"));
        auto second = std::make_unique<TPdfWriter>(small, Small.Dpi, QStringLiteral("t"), QStringLiteral("t"));
        int bigLater = 0, smallLater = 0;
        for (int n = 0; n < Big.Pages; ++n) {
            Big.page(*first, n, bigLater);
            if (n < Small.Pages)
                Small.page(*second, n, smallLater);
        }
        Small.end(*second, smallLater);
        EXPECT_TRUE(second->finish());
        Big.end(*first, bigLater);
        // The small one's room is given back while the big one is still
        // written; the big one's, given back after, is kept.
        second.reset();
        EXPECT_TRUE(first->finish());
    }
    EXPECT_TRUE(big.data() == BigFile);
    EXPECT_TRUE(small.data() == SmallFile);
    EXPECT_TRUE(Small.written() == SmallFile);
    EXPECT_TRUE(Big.written() == BigFile);
}

// The long printout writes on a thread of its own while the program may
// write another file: each writer has a room of its own, and the fonts kept
// are read through the thread's own font.
TEST_F(PdfFiles, WritersOnTwoThreadsWriteTheirOwnFiles)
{
    std::vector<QByteArray> smalls;
    std::thread other([&smalls] {
        const Document small = SmallDocument();
        for (int i = 0; i < 6; ++i)
            smalls.push_back(small.written());
    });
    std::vector<QByteArray> bigs;
    for (int i = 0; i < 3; ++i)
        bigs.push_back(Big.written());
    other.join();
    for (const QByteArray &b : bigs)
        EXPECT_TRUE(b == BigFile);
    ASSERT_EQ(smalls.size(), 6u);
    for (const QByteArray &s : smalls)
        EXPECT_TRUE(s == SmallFile);
}

// A file that failed or was given up halfway gives its room back for the
// next all the same.
TEST_F(PdfFiles, AWriteThatFailedLeavesTheNextFilesWhole)
{
    const struct {
        const char *What;
        qint64 Room; // the device's; -1 the file given up after a few pages
    } cases[] = {
        {"refused at the first write", 0},
        {"refused after a megabyte, while pages are drawn", (qint64(1) << 20) + 1},
        {"refused at the last write", BigFile.size() - 1},
        {"given up with pages waiting to be written", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Room >= 0) {
            FillingDevice out(c.Room);
            EXPECT_FALSE(Big.write(out));
        } else {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            TPdfWriter pdf(out, Big.Dpi, QStringLiteral("t"), QStringLiteral("t"));
            int later = 0;
            for (int n = 0; n < 7; ++n)
                Big.page(pdf, n, later);
        }
        EXPECT_TRUE(Small.written() == SmallFile);
        EXPECT_TRUE(Big.written() == BigFile);
    }
}

} // namespace

namespace {

// The text pdftotext gives back of a PDF file.
QString TextOf(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

} // namespace

// The characters behind each glyph drawn: a ligature gives back the letters
// it joins, a character past the Basic Multilingual Plane both halves of
// its UTF-16 form.
TEST(PdfWriter, TheTextBehindEachGlyphIsGivenBackWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    const struct {
        const char *Family;
        bool Bold;
        QString Drawn;  // each character drawn by its own glyph, as the face maps it
        QString Given;  // what the file's text gives back
    } cases[] = {
        {"DejaVu Sans", false, QStringLiteral("of\uFB01ce \uFB02ow"), QStringLiteral("office flow")},
        {"DejaVu Sans", false, QStringLiteral("a\U0001F600b"), QStringLiteral("a\U0001F600b")},
        {"DejaVu Serif", true, QStringLiteral("x\U0001D400y"), QStringLiteral("x\U0001D400y")},
        {"DejaVu Sans", false, QStringLiteral("Ёлка"), QStringLiteral("Ёлка")},
    };
    for (const auto &c : cases) {
        QFont font(QLatin1String(c.Family));
        font.setPixelSize(12);
        font.setBold(c.Bold);
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid());
        QList<quint32> ids = raw.glyphIndexesForString(c.Drawn);
        ASSERT_FALSE(ids.contains(0u)) << c.Family << " lacks a character of " << c.Drawn.toStdString();
        std::vector<QPointF> at;
        double x = 0;
        for (const QPointF &advance : raw.advancesForGlyphIndexes(ids)) {
            at.emplace_back(x, 0);
            x += advance.x();
        }
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            TPdfWriter pdf(out, 72, QStringLiteral("t"), QStringLiteral("t"));
            pdf.beginPage(QSizeF(400, 100));
            pdf.drawGlyphs(raw, ids.constData(), at.data(), size_t(ids.size()), QPointF(10, 50));
            pdf.endPage();
            ASSERT_TRUE(pdf.finish());
        }
        EXPECT_EQ(TextOf(out.data()).toStdString(), c.Given.toStdString());
    }
}
