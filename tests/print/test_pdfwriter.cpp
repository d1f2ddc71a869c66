// A page's glyph runs are kept in a compact form between being drawn and
// being written into the page: ids in two bytes, x as floats, one y for a
// line, each only where it holds the run exactly. The runs that do not fit
// it must come out where they were drawn all the same.
#include "pdfcontents.h"
#include "pdfwriter.h"

#include <QBuffer>
#include <QFont>
#include <QRawFont>
#include <QRegularExpression>
#include <random>
#include <string>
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

} // namespace
