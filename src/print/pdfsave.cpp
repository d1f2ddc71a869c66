#include "language.h"
#include "pagelayout.h"
#include "pagepaint.h"
#include "pdfwriter.h"
#include "rowfeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>
#ifdef TOBRIX_HAVE_SCHED_GETAFFINITY
#include <sched.h>
#endif
#include <vector>

namespace {

// Writes into a PDF file the glyphs the page was shaped with.
class TPdfCanvas {
public:
    static constexpr bool kPlacesWrappedLines = true;

    TPdfCanvas(TPdfWriter &pdf, TPrintShapes &shapes) : m_pdf(pdf), m_shapes(shapes) {}

    // Where a wrapped text's lines and glyphs are placed before drawing.
    TLineShaper::Wrapped &wrapping() { return m_wrapping; }
    TLineShaper::Glyphs &wrappedGlyphs() { return m_glyphs; }
    // Draws the lines placed there, each from the text's top-left corner.
    void wrappedLines(const QPointF &topLeft) { wrappedLines(m_wrapping, m_glyphs, topLeft); }
    void wrappedLines(const TLineShaper::Wrapped &wrapping, const TLineShaper::Glyphs &glyphs, const QPointF &topLeft)
    {
        for (const TLineShaper::Line &line : wrapping.Lines)
            m_pdf.drawGlyphs(glyphs.Font, glyphs.Ids.data() + line.First, glyphs.Positions.data() + line.First,
                             size_t(line.Length), topLeft);
    }

    void shade(const QRectF &r) { m_pdf.fillRect(r, kHeaderShade); }
    void border(const QRectF &r, double width) { m_pdf.strokeRect(r, width); }
    void line(int, const TShapedLine &line, const QPointF &at)
    {
        for (const TLineShaper::Glyphs &run : line.Runs)
            m_pdf.drawGlyphs(run.Font, run.Ids.data(), run.Positions.data(), run.Ids.size(), at);
    }
    // Line by line: a left-aligned line starts at the line's own start,
    // its glyphs placed from the pairs where they are known.
    void wrapped(int f, const WrappedText &text, const QPointF &topLeft)
    {
        const QTextLayout &layout = text.layout();
        const QString s = layout.text();
        const bool left = !(layout.textOption().alignment() & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
        for (int n = 0; n < layout.lineCount(); ++n) {
            const QTextLine line = layout.lineAt(n);
            const qsizetype from = line.textStart();
            qsizetype length = line.textLength();
            while (length > 0 && s[from + length - 1] == u' ')
                --length; // the blanks the line ends with are not drawn
            const QPointF start(line.x(), line.y());
            if (left && length > 0 && !s[from + length - 1].isSpace() &&
                m_shapes.lineGlyphs(f, s, from, length, m_glyphs)) {
                for (QPointF &p : m_glyphs.Positions)
                    p += start;
                m_pdf.drawGlyphs(m_glyphs.Font, m_glyphs.Ids.data(), m_glyphs.Positions.data(), m_glyphs.Ids.size(),
                                 topLeft);
                continue;
            }
            const QList<QGlyphRun> runs = line.glyphRuns();
            if (left && length > 0)
                m_shapes.learnLine(f, s, from, length, runs, start);
            // The line's runs of one font (its scripts) drawn as one, as
            // the whole layout's glyph runs are.
            const bool oneFont = std::all_of(runs.begin(), runs.end(),
                                             [&runs](const QGlyphRun &r) { return r.rawFont() == runs.front().rawFont(); });
            if (runs.size() < 2 || !oneFont) {
                for (const QGlyphRun &run : runs)
                    m_pdf.drawGlyphs(run, topLeft);
                continue;
            }
            m_glyphs.Ids.clear();
            m_glyphs.Positions.clear();
            for (const QGlyphRun &run : runs) {
                const QList<quint32> ids = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                m_glyphs.Ids.insert(m_glyphs.Ids.end(), ids.begin(), ids.end());
                m_glyphs.Positions.insert(m_glyphs.Positions.end(), positions.begin(), positions.end());
            }
            m_pdf.drawGlyphs(runs.front().rawFont(), m_glyphs.Ids.data(), m_glyphs.Positions.data(),
                             std::min(m_glyphs.Ids.size(), m_glyphs.Positions.size()), topLeft);
        }
    }
    // Placed in its box as a painter places a text drawn into a box.
    void elided(int f, const QRectF &box, int flags, const QString &text)
    {
        const WrappedText &shaped = m_shapes.wrapped(f, text, kUnboundedWidth, Qt::AlignLeft);
        const double room = box.width() - shaped.width();
        const double x = (flags & Qt::AlignRight) ? room : (flags & Qt::AlignHCenter) ? room / 2 : 0;
        const double y = (flags & Qt::AlignVCenter) ? (box.height() - shaped.height()) / 2 : 0;
        wrapped(f, shaped, OnTextGrid(box.topLeft() + QPointF(x, y)));
    }

private:
    TPdfWriter &m_pdf;
    TPrintShapes &m_shapes;
    TLineShaper::Glyphs m_glyphs;
    TLineShaper::Wrapped m_wrapping;
};

} // namespace

namespace {

bool SameItem(const TPrintItem &a, const TPrintItem &b)
{
    return a.Rect == b.Rect && a.TextRect == b.TextRect && a.Text == b.Text && a.Font == b.Font &&
           a.Align == b.Align && a.Wrap == b.Wrap && a.Border == b.Border && a.Shade == b.Shade && a.Band == b.Band;
}

// The texts that show the total of pages, kept until it is known: their
// boxes (a page footer's, mostly the same on every page) once for as long
// as they stay the same, and for each page where they are drawn.
class TTotalTexts {
public:
    void keep(std::vector<TPrintItem> items, int page, int form)
    {
        const bool same = !m_kinds.empty() && std::equal(items.begin(), items.end(), m_kinds.back().begin(),
                                                         m_kinds.back().end(), SameItem);
        if (!same)
            m_kinds.push_back(std::move(items));
        m_pages.push_back({page, form, int(m_kinds.size()) - 1});
    }

    // Each page's texts with the page's number and the total in them.
    template <typename F>
    void each(int total, F &&draw) const
    {
        for (const Page &p : m_pages) {
            TPrintPage page;
            page.Items = m_kinds[size_t(p.Kind)];
            for (TPrintItem &i : page.Items)
                i.Text.replace(kPageMark, QString::number(p.Number + 1)).replace(kPagesMark, QString::number(total));
            draw(p.Form, page);
        }
    }

private:
    struct Page {
        int Number, Form, Kind;
    };
    std::vector<std::vector<TPrintItem>> m_kinds;
    std::vector<Page> m_pages;
};

// The resolution of a PDF printer made for high resolution, which the
// PDF's pages have always been measured for.
constexpr int kPdfDpi = 1200;

} // namespace

namespace {

// The pages of a prepared report written into a PDF writer on `file`,
// each as the walk through the rows fills it; the texts that show the total
// of pages are drawn at the end, each page naming them where they stand.
// With a feed the records' rows come from it (another thread reads them)
// and the pages are finished only when the reading says so; without one,
// the walk reads them and `going` is asked. Refused: a write failed.
// Whatever ends the walk, the writer is gone (and so is its packer) on
// return.
TPaintResult WritePagesOf(const TPreparedReport &report, const QPagedPaintDevice &measure, QIODevice &file,
                          const TProgressStep &going, TRowFeed *feed)
{
    TPageLayout layout(report, DevicePaperMm(measure), measure, going, feed);
    TPrintShapes &shapes = *layout.shapes();
    if constexpr (TPdfCanvas::kPlacesWrappedLines)
        shapes.placeWrappedLines();
    const double kx = measure.logicalDpiX() / 25.4, ky = measure.logicalDpiY() / 25.4;
    TPdfWriter pdf(file, measure.logicalDpiX(), report.Template.Title, QStringLiteral("Tobrix Pro"));
    TPdfCanvas canvas(pdf, shapes);
    const QSizeF paperPt = measure.pageLayout().fullRectPoints().size();
    TTotalTexts totals;
    layout.stream([&](TPrintPage &page, int n) {
        if (feed)
            feed->goOn();
        pdf.beginPage(paperPt);
        // The texts that show the total are taken out in their order; they
        // stand at the page's foot, so the others mostly stay where they are.
        std::vector<TPrintItem> later;
        size_t kept = 0;
        for (size_t n = 0; n < page.Items.size(); ++n) {
            TPrintItem &i = page.Items[n];
            if (i.Text.contains(kPagesMark)) {
                later.push_back(std::move(i));
                continue;
            }
            if (kept != n)
                page.Items[kept] = std::move(i);
            ++kept;
        }
        page.Items.erase(page.Items.begin() + qsizetype(kept), page.Items.end());
        PaintPage(canvas, shapes, kx, ky, page);
        // Drawn over the page's shades and borders, as the painter draws
        // every text after them.
        if (!later.empty())
            totals.keep(std::move(later), n, pdf.later());
        pdf.endPage();
    });
    const int count = layout.count();
    totals.each(count, [&](int form, const TPrintPage &page) {
        pdf.beginLater(form);
        PaintPage(canvas, shapes, kx, ky, page);
        pdf.endLater();
    });
    const bool go = feed ? feed->whole() : !going || going(layout.rowCount(), layout.rowCount());
    if (!go)
        return TPaintResult::Stopped;
    return pdf.finish() ? TPaintResult::Done : TPaintResult::Refused;
}

// The same; a face that cannot be embedded is refused as the template's.
TPaintResult WritePages(const TPreparedReport &report, const QPagedPaintDevice &measure, QIODevice &file,
                        const TProgressStep &going, TRowFeed *feed)
{
    try {
        return WritePagesOf(report, measure, file, going, feed);
    } catch (const TPdfFontRefused &refused) {
        using R = TPdfFontRefused::Reason;
        const QString why =
            refused.Why == R::Forbidden     ? UiText(QStringLiteral("лицензия шрифта запрещает встраивать его"),
                                                     QStringLiteral("the font's licence forbids embedding it"))
            : refused.Why == R::BitmapsOnly ? UiText(QStringLiteral("лицензия шрифта позволяет встраивать только его растровые образы"),
                                                     QStringLiteral("the font's licence allows embedding its bitmaps only"))
                                            : UiText(QStringLiteral("у шрифта нет контуров"),
                                                     QStringLiteral("the font has no outlines"));
        throw TPrintError(TPrintError::Kind::Font, report.Template.File,
                          QStringLiteral("\"%1\" (%2)").arg(refused.Font, why));
    }
}

// From this many body rows on, the rows are read on the caller's thread
// while another lays out and paints the pages; below it the thread's own
// start (its fonts loaded anew, its memory taken fresh) costs more than it
// saves (measured: slower at 10 000 rows on two cores and on four; at
// 100 000 rows slower on two cores, about even to faster on four).
constexpr size_t kRowsReadBeside = 50000;

// The pages' thread is a third busy one beside the caller's and the
// writer's packer: with fewer than three cores to run on, the three take
// turns and the thread's own costs make the file slower, not faster.
bool CoresForThreePdfThreads()
{
#ifdef TOBRIX_HAVE_SCHED_GETAFFINITY
    // The cores this process may run on, which a container or a taskset
    // narrows below the machine's.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return CPU_COUNT(&cpus) >= 3;
#endif
    return std::thread::hardware_concurrency() >= 3;
}

} // namespace

bool WriteReportPdf(const TPreparedReport &report, const QString &path, const TProgressStep &going)
{
    const bool beside = BodyRows(report).size() >= kRowsReadBeside && CoresForThreePdfThreads();
    return WriteReportPdf(report, path, going, beside ? TPdfThreads::Two : TPdfThreads::One);
}

bool WriteReportPdf(const TPreparedReport &report, const QString &path, const TProgressStep &going,
                    TPdfThreads threads)
{
    // The new file beside the target, under a name of its own; it takes the
    // target's place only when every page is in it.
    const QFileInfo target(path);
    const QString part = target.dir().filePath(QStringLiteral(".%1.%2.part")
                                                   .arg(target.fileName())
                                                   .arg(QCoreApplication::applicationPid()));
    const auto refused = [&path, &part] {
        QFile::remove(part);
        return TPrintError(TPrintError::Kind::Output, path, QStringLiteral("the file cannot be written"));
    };
    // The pages are measured as for a PDF printer: the same pages, breaks
    // and texts as the preview's "Save as PDF" has always given. Its
    // measures are the PDF engine's (its resolution, the paper), which a
    // PDF device that is never painted on gives without a printer: making
    // one asks the print system for its printers first.
    QPdfWriter measure{QString()};
    measure.setResolution(kPdfDpi);
    ApplyTemplatePage(report.Template, measure);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw refused();
    const auto stopped = [&file, &part] {
        file.close();
        QFile::remove(part);
        return false;
    };
    if (going && !going(0, 0))
        return stopped();
    bool whole = false, halted = false;
    std::exception_ptr failed;
    if (threads == TPdfThreads::One) {
        try {
            const TPaintResult written = WritePages(report, measure, file, going, nullptr);
            halted = written == TPaintResult::Stopped;
            whole = written == TPaintResult::Done;
        } catch (const TPrintStopped &) {
            halted = true;
        } catch (...) {
            // A record that cannot be read, or a writer that cannot start,
            // ends the file too: no part of it stays beside the target.
            failed = std::current_exception();
        }
    } else {
        // The records are read here, in the walk's order, and handed to
        // the thread that lays out and paints; fonts and glyphs are that
        // thread's alone from the first measuring to the fonts written.
        TRowFeed feed;
        TPaintResult paged = TPaintResult::Stopped;
        std::exception_ptr pagesFailed;
        // A thread that cannot be started ends the file as a failed read
        // does: no part of it stays beside the target.
        std::thread pages;
        try {
            pages = std::thread([&] {
                try {
                    paged = WritePages(report, measure, file, {}, &feed);
                } catch (const TPrintStopped &) {
                    paged = TPaintResult::Stopped;
                } catch (...) {
                    pagesFailed = std::current_exception();
                }
                if (pagesFailed)
                    feed.abandon();
            });
        } catch (...) {
            failed = std::current_exception();
        }
        if (pages.joinable()) {
            try {
                BodyRows rows(report);
                const BodyRows::Walk walk(rows);
                const size_t count = rows.size();
                for (size_t i = 0; i < count && !feed.abandoned(); ++i) {
                    if (going && !going(int(i), int(count))) {
                        halted = true;
                        break;
                    }
                    if (rows.isRecord(i) && !feed.put(i, rows.at(i)))
                        break;
                }
                if (!halted && !feed.abandoned())
                    halted = going && !going(int(count), int(count));
            } catch (...) {
                failed = std::current_exception();
            }
            feed.close(!halted && !failed);
            pages.join();
        }
        if (!failed && pagesFailed)
            failed = pagesFailed;
        halted = halted || (!failed && paged == TPaintResult::Stopped);
        whole = paged == TPaintResult::Done;
    }
    if (halted && !failed)
        return stopped();
    if (failed) {
        stopped();
        std::rethrow_exception(failed);
    }
    whole = file.flush() && whole;
    file.close();
    if (!whole || file.error() != QFileDevice::NoError)
        throw refused();
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        throw refused();
    return true;
}
