// One-line texts placed from learnt glyphs and pairs against the text
// engine laying the same texts out itself.
#include "lineshaper.h"
#include "printreport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPrinter>
#include <QTextLayout>
#include <map>
#include <random>
#include <gtest/gtest.h>

namespace {

// What the text engine gives for a text on one line, from its top-left
// corner.
struct EngineLine {
    QList<QGlyphRun> Runs;
    double Width = 0, Height = 0;
};

EngineLine ByEngine(const QString &text, const QFont &font, const QPaintDevice &device)
{
    QTextLayout layout(text, font, &device);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    line.setPosition(QPointF(0, 0));
    EngineLine out;
    out.Width = line.naturalTextWidth();
    out.Height = line.height();
    layout.endLayout();
    out.Runs = layout.glyphRuns();
    return out;
}

// Empty when the shaper's glyphs are the engine's, else what differs.
std::string Differences(const TLineShaper::Glyphs &fast, double width, double height, const EngineLine &engine)
{
    if (engine.Runs.size() != 1)
        return "the engine drew " + std::to_string(engine.Runs.size()) + " runs";
    const QGlyphRun &run = engine.Runs.front();
    const QList<quint32> ids = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (!(run.rawFont() == fast.Font))
        return "another font";
    if (width != engine.Width || height != engine.Height)
        return "size " + std::to_string(width) + " x " + std::to_string(height) + ", the engine's " +
               std::to_string(engine.Width) + " x " + std::to_string(engine.Height);
    if (size_t(ids.size()) != fast.Ids.size())
        return "glyph count " + std::to_string(fast.Ids.size()) + ", the engine's " + std::to_string(ids.size());
    for (size_t i = 0; i < fast.Ids.size(); ++i)
        if (fast.Ids[i] != ids[qsizetype(i)] || fast.Positions[i] != positions[qsizetype(i)])
            return "glyph " + std::to_string(i) + ": " + std::to_string(fast.Ids[i]) + " at " +
                   std::to_string(fast.Positions[i].x()) + ", the engine's " + std::to_string(ids[qsizetype(i)]) +
                   " at " + std::to_string(positions[qsizetype(i)].x());
    return {};
}

// The fonts of the shipped templates and a heading's.
std::vector<QFont> TemplateFonts()
{
    std::vector<QFont> out;
    for (const auto &[size, bold, italic] : std::vector<std::tuple<double, int, int>>{
             {7, 0, 1}, {7.5, 0, 0}, {7.5, 1, 0}, {8, 0, 0}, {8, 1, 0}, {10, 1, 0}, {14, 1, 0}, {9, 1, 1}}) {
        TPrintFont f;
        f.Family = QStringLiteral("DejaVu Sans");
        f.Size = size;
        f.Bold = bold;
        f.Italic = italic;
        out.push_back(PrintFont(f));
    }
    return out;
}

// The texts of a journal's and a debt page's cells: kerned pairs ("AV",
// "Ту", "Г."), blanks, money, dates, punctuation.
const QStringList kCells = {
    QStringLiteral("13.01.2016"), QStringLiteral("31.12.2025"), QStringLiteral("9 999 999 999 999.99"),
    QStringLiteral("250 886.80"), QStringLiteral("0.00"), QStringLiteral("-1 234.50"), QStringLiteral("3973"),
    QStringLiteral("Приход"), QStringLiteral("Расход"), QStringLiteral("Перевод"), QStringLiteral("Конвертация"),
    QStringLiteral("Статья 8"), QStringLiteral("Основной проект"), QStringLiteral("Контрагент 94"),
    QStringLiteral("Счет 018"), QStringLiteral("RUB"), QStringLiteral("USD"), QStringLiteral("AVATAR To Yes"),
    QStringLiteral("Тут Гуляй, ТУ-134. Г. Уфа"), QStringLiteral("«Ёлки» - ёж: 5%; (итого) [план] {я}"),
    QStringLiteral("Tobrix Pro, 16.12.2026 07:29"), QStringLiteral("Страница 1 из 391"),
    QStringLiteral("Wallet: Payment, 12/2025 - VAT 20%!"), QStringLiteral("ΑΒΓ Δελτα 12"), QStringLiteral("a  b   c"),
    QStringLiteral("Ltd. \"Tyre\" & Co's"), QStringLiteral("Итого по валютам"), QStringLiteral("счет №58244 — «Т»"),
    // Two scripts: each item shaped apart, the common characters with the
    // script before them, or the first after them at the start.
    QStringLiteral("Счет invoice"), QStringLiteral("услуги invoice №80871"), QStringLiteral("Ёлки, Tree. Ёж!"),
    QStringLiteral("12 Тут To 34"), QStringLiteral("«Ёж» AV «Te» Уф"), QStringLiteral("T.Ёж"), QStringLiteral("(Ёж)Tea"),
    QStringLiteral("№5 AVATAR Г. Уфа ΑΒΓ"), QStringLiteral("«Tea» Уфа -Yes"), QStringLiteral("Ёж -Yes «Tea»"),
};

// Texts the engine shapes beyond glyphs and pairs, or lays out otherwise:
// never placed from pairs, even once learnt.
const QStringList kEngineOnly = {
    QStringLiteral("office ﬁ fix"),        // a ligature
    QStringLiteral("e\u0301te"),          // a combining accent
    QStringLiteral(" leading"), QStringLiteral("trailing "), QStringLiteral("soft\u00ADhyphen"),
    QStringLiteral("zero\u200Bwidth"), QStringLiteral("שלום 5"),   // a format character, a script written right to left
};

class LineShaperOn : public ::testing::TestWithParam<int> {};

const QPaintDevice &Device(int which)
{
    // The PDF's measuring device, and a screen-like one.
    static QPrinter *printer = [] {
        auto *p = new QPrinter(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        return p;
    }();
    static QImage screen = [] {
        QImage i(10, 10, QImage::Format_RGB32);
        i.setDotsPerMeterX(3937);
        i.setDotsPerMeterY(3937);
        return i;
    }();
    return which == 0 ? static_cast<const QPaintDevice &>(*printer) : screen;
}

} // namespace

TEST_P(LineShaperOn, PlacesTheTextsOfCellsAsTheEngineDoes)
{
    const QPaintDevice &device = Device(GetParam());
    for (const QFont &font : TemplateFonts()) {
        SCOPED_TRACE(font.toString().toStdString());
        TLineShaper shaper;
        TLineShaper::Glyphs fast;
        double width = 0;
        for (const QString &text : kCells) {
            // Placed already when its pairs were in texts before.
            const EngineLine engine = ByEngine(text, font, device);
            if (shaper.shape(text, fast, width)) {
                EXPECT_EQ(Differences(fast, width, shaper.height(), engine), "") << text.toStdString();
            }
            shaper.learn(text, engine.Runs, engine.Width, engine.Height);
        }
        for (const QString &text : kCells) {
            SCOPED_TRACE(text.toStdString());
            double measured = -1;
            ASSERT_TRUE(shaper.shape(text, fast, width));
            ASSERT_TRUE(shaper.width(text, measured));
            EXPECT_EQ(measured, width);
            EXPECT_EQ(Differences(fast, width, shaper.height(), ByEngine(text, font, device)), "");
        }
        for (const QString &text : kEngineOnly) {
            const EngineLine engine = ByEngine(text, font, device);
            shaper.learn(text, engine.Runs, engine.Width, engine.Height);
            EXPECT_FALSE(shaper.shape(text, fast, width)) << text.toStdString();
            EXPECT_FALSE(shaper.width(text, width)) << text.toStdString();
        }
    }
}

TEST_P(LineShaperOn, PlacesNewTextsOfLearntPairsAsTheEngineDoes)
{
    // Texts never seen whole, of the characters of the cells above: once
    // every pair of a text is learnt from other texts, it is placed as
    // the engine places it.
    const QPaintDevice &device = Device(GetParam());
    // Characters of the cells by script, some digits, blanks and
    // punctuation with each: few enough for a few thousand short texts to
    // hold most of their pairs.
    std::map<QChar::Script, QString> alphabets;
    QString common;
    for (const QString &t : kCells)
        for (const QChar c : t) {
            QString &a = c.script() == QChar::Script_Common ? common : alphabets[c.script()];
            if (!a.contains(c) && a.size() < 12)
                a += c;
        }
    std::mt19937 random(7);
    const auto some = [&](int length) {
        auto script = alphabets.begin();
        std::advance(script, random() % alphabets.size());
        const QString alphabet = script->second + common;
        QString t;
        for (int i = 0; i < length; ++i)
            t += alphabet[qsizetype(random() % alphabet.size())];
        return t;
    };
    for (const QFont &font : TemplateFonts()) {
        SCOPED_TRACE(font.toString().toStdString());
        TLineShaper shaper;
        for (int i = 0; i < 3000; ++i) {
            const QString text = some(2 + int(random() % 3));
            const EngineLine engine = ByEngine(text, font, device);
            shaper.learn(text, engine.Runs, engine.Width, engine.Height);
        }
        int placed = 0;
        TLineShaper::Glyphs fast;
        double width = 0;
        for (int i = 0; i < 1500; ++i) {
            const QString text = some(3 + int(random() % 20));
            if (!shaper.shape(text, fast, width))
                continue;
            ++placed;
            EXPECT_EQ(Differences(fast, width, shaper.height(), ByEngine(text, font, device)), "") << text.toStdString();
        }
        // The learnt pairs do place texts never seen.
        EXPECT_GT(placed, 100);
    }
}

TEST_P(LineShaperOn, PlacesTheLinesOfWrappedTextsAsTheEngineDoes)
{
    // Cells' texts run together and wrapped at several widths: each line's
    // glyphs, placed from pairs learnt from lines before, are those the
    // engine draws for that line of the whole text.
    const QPaintDevice &device = Device(GetParam());
    const QFont font = TemplateFonts().at(1);
    TLineShaper shaper;
    {
        const EngineLine first = ByEngine(kCells.front(), font, device);
        shaper.learn(kCells.front(), first.Runs, first.Width, first.Height);
    }
    int placed = 0;
    for (int round = 0; round < 2; ++round)
        for (qsizetype at = 0; at + 3 <= kCells.size(); ++at) {
            const QString text = kCells.mid(at, 3).join(u' ');
            for (const double share : {0.3, 0.45, 0.7}) {
                QTextLayout layout(text, font, &device);
                layout.setCacheEnabled(true);
                QTextOption option(Qt::AlignLeft);
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                const double width = ByEngine(text, font, device).Width * share;
                double y = 0;
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(width);
                    line.setPosition(QPointF(0, y));
                    y += line.height();
                }
                layout.endLayout();
                for (int n = 0; n < layout.lineCount(); ++n) {
                    const QTextLine line = layout.lineAt(n);
                    qsizetype length = line.textLength();
                    while (length > 0 && text[line.textStart() + length - 1] == u' ')
                        --length;
                    SCOPED_TRACE(text.mid(line.textStart(), length).toStdString());
                    const QList<QGlyphRun> runs = line.glyphRuns();
                    TLineShaper::Glyphs fast;
                    if (!shaper.shapeLine(text, line.textStart(), length, fast)) {
                        shaper.learnLine(text, line.textStart(), length, runs, QPointF(line.x(), line.y()));
                        continue;
                    }
                    ++placed;
                    ASSERT_EQ(runs.size(), 1);
                    const QList<quint32> ids = runs.front().glyphIndexes();
                    const QList<QPointF> positions = runs.front().positions();
                    ASSERT_EQ(size_t(ids.size()), fast.Ids.size());
                    for (size_t i = 0; i < fast.Ids.size(); ++i) {
                        EXPECT_EQ(fast.Ids[i], ids[qsizetype(i)]) << i;
                        EXPECT_EQ(fast.Positions[i] + QPointF(line.x(), line.y()), positions[qsizetype(i)]) << i;
                    }
                }
            }
        }
    EXPECT_GT(placed, 20);
}

namespace {

// What the engine gives for a text wrapped into a box as the pages wrap
// it: each line's characters drawn (without the blanks it ends with),
// their glyphs placed from the text's top-left corner, and the height of
// the lines stacked with the font's leading.
struct EngineWrap {
    struct Line {
        qsizetype From = 0, Length = 0;
        std::vector<quint32> Ids;
        std::vector<QPointF> Positions;
    };
    std::vector<Line> Lines;
    double Height = 0;
};

EngineWrap WrappedByEngine(const QString &text, const QFont &font, const QPaintDevice &device, double width)
{
    QTextLayout layout(text, font, &device);
    layout.setCacheEnabled(true);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double leading = QFontMetricsF(font, &device).leading();
    EngineWrap out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        if (line.lineNumber() > 0)
            out.Height += std::max(0.0, leading);
        line.setPosition(QPointF(0, out.Height));
        out.Height += line.height();
    }
    layout.endLayout();
    for (int n = 0; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        EngineWrap::Line l{line.textStart(), line.textLength(), {}, {}};
        while (l.Length > 0 && text[l.From + l.Length - 1] == u' ')
            --l.Length;
        for (const QGlyphRun &run : line.glyphRuns()) {
            for (const quint32 g : run.glyphIndexes())
                l.Ids.push_back(g);
            for (const QPointF &p : run.positions())
                l.Positions.push_back(p);
        }
        out.Lines.push_back(std::move(l));
    }
    return out;
}

// Empty when the shaper's lines are the engine's, else the first that
// differs.
std::string WrapDifferences(const TLineShaper::Wrapped &fast, const TLineShaper::Glyphs &glyphs, const EngineWrap &engine)
{
    if (fast.Lines.size() != engine.Lines.size())
        return std::to_string(fast.Lines.size()) + " lines, the engine's " + std::to_string(engine.Lines.size());
    if (fast.Height != engine.Height)
        return "height " + std::to_string(fast.Height) + ", the engine's " + std::to_string(engine.Height);
    for (size_t n = 0; n < fast.Lines.size(); ++n) {
        const TLineShaper::Line &a = fast.Lines[n];
        const EngineWrap::Line &b = engine.Lines[n];
        const std::string line = "line " + std::to_string(n) + ": ";
        if (a.From != b.From || a.Length != b.Length)
            return line + "characters " + std::to_string(a.From) + "+" + std::to_string(a.Length) + ", the engine's " +
                   std::to_string(b.From) + "+" + std::to_string(b.Length);
        if (size_t(a.Length) != b.Ids.size())
            return line + "the engine drew " + std::to_string(b.Ids.size()) + " glyphs";
        for (size_t i = 0; i < b.Ids.size(); ++i)
            if (glyphs.Ids[a.First + i] != b.Ids[i] || glyphs.Positions[a.First + i] != b.Positions[i])
                return line + "glyph " + std::to_string(i) + ": " + std::to_string(glyphs.Ids[a.First + i]) + " at " +
                       std::to_string(glyphs.Positions[a.First + i].x()) + ", " +
                       std::to_string(glyphs.Positions[a.First + i].y()) + ", the engine's " + std::to_string(b.Ids[i]) +
                       " at " + std::to_string(b.Positions[i].x()) + ", " + std::to_string(b.Positions[i].y());
    }
    return {};
}

// A shaper for a font as a printout sets it up: the font's leading and
// bearings, and `texts` learnt from the engine, each on one line and each
// character alone.
void Learn(TLineShaper &shaper, const QFont &font, const QPaintDevice &device, const QStringList &texts)
{
    const QFontMetricsF metrics(font, &device);
    shaper.setLineMetrics(metrics.leading(), metrics.minRightBearing());
    shaper.setRightBearing(u' ', metrics.rightBearing(u' '));
    for (const QString &text : texts) {
        QStringList all{text};
        for (const QChar c : text)
            all << QString(c);
        for (const QString &t : all) {
            QTextLayout layout(t, font, &device);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(1e7);
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            shaper.learn(t, layout.glyphRuns(), line.naturalTextWidth(), line.height(), line.horizontalAdvance());
        }
    }
}

// Texts of cells that wrap: two scripts, the journal's descriptions, wide
// letters whose glyphs reach past their advance, several blanks, a word
// longer than most boxes, a lone letter.
const QStringList kWrapped = {
    QStringLiteral("услуги invoice №80871"), QStringLiteral("Продажа офис №26895"), QStringLiteral("invoice Продажа №30160"),
    QStringLiteral("AVATAR Тут Yes ΑΒΓ Δελτα"), QStringLiteral("Основной    проект  счет"),
    QStringLiteral("Supercalifragilisticexpialidocious word"), QStringLiteral("Ш W Ш W Ш W jf"),
    QStringLiteral("№80871 №5 услуги"), QStringLiteral("ёж ЁЖ jf 12345678901234567890"),
    QStringLiteral("Wallet Payment VAT 20 Co Ltd"), QStringLiteral("i"), QStringLiteral("Ж"),
};

// Texts whose lines the engine breaks where more than blanks allow (after
// a hyphen or a point, between two "№"), a word of two scripts, blanks at
// an end, a ligature: left to the engine.
const QStringList kNotWrappedHere = {
    QStringLiteral("Ёлки-палки лес"), QStringLiteral("12.05.2025 счет"), QStringLiteral("№№5 счет"),
    QStringLiteral("trailing "), QStringLiteral(" leading"), QStringLiteral("abcгде xyz"), QStringLiteral("a/b c"),
    QStringLiteral("счет, invoice"), QStringLiteral("staff office"),
};

// Widths of boxes for a text: shares of its width, each word's width and
// advance exactly and 1/64 pixel either side, a pixel.
std::vector<double> BoxWidths(const QString &text, const QFont &font, const QPaintDevice &device)
{
    std::vector<double> out{1};
    const EngineLine whole = ByEngine(text, font, device);
    for (const double share : {0.12, 0.25, 0.4, 0.55, 0.7, 0.85, 1.0})
        out.push_back(whole.Width * share);
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        QTextLayout layout(word, font, &device);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e7);
        layout.endLayout();
        for (const double w : {line.naturalTextWidth(), line.horizontalAdvance()})
            for (const double apart : {-1.0 / 64, 0.0, 1.0 / 64})
                out.push_back(w + apart);
    }
    return out;
}

} // namespace

TEST_P(LineShaperOn, WrapsTextsAsTheEngineDoes)
{
    const QPaintDevice &device = Device(GetParam());
    for (const QFont &font : TemplateFonts()) {
        SCOPED_TRACE(font.toString().toStdString());
        TLineShaper shaper;
        Learn(shaper, font, device, kWrapped + kNotWrappedHere);
        TLineShaper::Wrapped fast;
        TLineShaper::Glyphs glyphs;
        for (const QString &text : kWrapped)
            for (const double width : BoxWidths(text, font, device)) {
                SCOPED_TRACE(text.toStdString() + " in " + std::to_string(width));
                ASSERT_TRUE(shaper.wrap(text, width, fast, &glyphs));
                EXPECT_EQ(WrapDifferences(fast, glyphs, WrappedByEngine(text, font, device, width)), "");
                // Measured alone, the same lines.
                TLineShaper::Wrapped measured;
                ASSERT_TRUE(shaper.wrap(text, width, measured, nullptr));
                EXPECT_EQ(measured.Height, fast.Height);
                EXPECT_EQ(measured.Lines.size(), fast.Lines.size());
            }
        for (const QString &text : kNotWrappedHere)
            EXPECT_FALSE(shaper.wrap(text, 50, fast, &glyphs)) << text.toStdString();
    }
}

TEST_P(LineShaperOn, WrapsNewTextsOfLearntPairsAsTheEngineDoes)
{
    // Texts never seen whole, of the journal's words and random words of
    // the three scripts: once learnt from other texts, each is placed on
    // one line and wrapped into boxes as the engine does it.
    const QPaintDevice &device = Device(GetParam());
    const QStringList words = {QStringLiteral("офис"),   QStringLiteral("invoice"), QStringLiteral("счет"),
                               QStringLiteral("Продажа"), QStringLiteral("услуги"), QStringLiteral("Перевод"),
                               QStringLiteral("AVATAR"), QStringLiteral("Δελτα"),   QStringLiteral("№80871")};
    const QString letters = QStringLiteral("aftvyWTLPАВТУГДЖШЁгуюαβΓΩ0123456789№");
    std::mt19937 random(11);
    const auto some = [&] {
        QString t;
        for (int n = 1 + int(random() % 5); n > 0; --n) {
            if (!t.isEmpty())
                t += QString(random() % 5 == 0 ? 2 : 1, u' ');
            if (random() % 2)
                t += words[qsizetype(random() % words.size())];
            else
                for (int i = 1 + int(random() % 10); i > 0; --i)
                    t += letters[qsizetype(random() % letters.size())];
        }
        return t.replace(QStringLiteral("№№"), QStringLiteral("№"));
    };
    for (const QFont &font : {TemplateFonts().at(1), TemplateFonts().at(6)}) {
        SCOPED_TRACE(font.toString().toStdString());
        TLineShaper shaper;
        QStringList taught;
        for (int i = 0; i < 1500; ++i)
            taught << some().left(2 + int(random() % 6)).trimmed();
        taught.removeAll(QString());
        Learn(shaper, font, device, taught);
        int placed = 0, wrapped = 0;
        TLineShaper::Glyphs glyphs;
        TLineShaper::Wrapped fast;
        double width = 0;
        for (int i = 0; i < 500; ++i) {
            const QString text = some();
            SCOPED_TRACE(text.toStdString());
            const EngineLine whole = ByEngine(text, font, device);
            if (shaper.shape(text, glyphs, width)) {
                ++placed;
                EXPECT_EQ(Differences(glyphs, width, shaper.height(), whole), "");
            }
            for (const double share : {0.2, 0.5, 0.8}) {
                const double box = whole.Width * share + double(random() % 64) / 64;
                if (!shaper.wrap(text, box, fast, &glyphs))
                    continue;
                ++wrapped;
                EXPECT_EQ(WrapDifferences(fast, glyphs, WrappedByEngine(text, font, device, box)), "") << box;
            }
        }
        EXPECT_GT(placed, 50);
        EXPECT_GT(wrapped, 150);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, LineShaperOn, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param == 0 ? "Pdf" : "Screen"; });
