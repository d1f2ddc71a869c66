#include "pagelayout.h"
#include "pagepaint.h"

#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <algorithm>
#include <cstdlib>
#include <vector>
#ifdef TOBRIX_HAVE_MALLOC_TRIM
#include <malloc.h>
#endif

// ---- Paper and painting ----------------------------------------------------------------------

void ApplyTemplatePage(const TReportTemplate &tpl, QPagedPaintDevice &device)
{
    // The margins are the layout's own: the device prints the whole paper.
    device.setPageLayout(QPageLayout(QPageSize(tpl.PageSize), tpl.Orientation, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
}

QSizeF DevicePaperMm(const QPagedPaintDevice &device)
{
    return device.pageLayout().fullRect(QPageLayout::Millimeter).size();
}

TPagePainter::TPagePainter(TReportPages &pages)
    : m_shapes(pages.m_layout->shapes()), m_kx(m_shapes->device().logicalDpiX() / 25.4),
      m_ky(m_shapes->device().logicalDpiY() / 25.4)
{
}

TPagePainter::~TPagePainter() = default;

namespace {

// Paints on a painter: the one-line texts that follow each other in one
// font are drawn at once, since a writer puts each draw into a text object
// of its own with its state, once for a run of cells instead of once per
// cell. The texts stay in the order of the page.
class TPainterCanvas {
public:
    // A printer or the preview draws wrapped texts through the engine.
    static constexpr bool kPlacesWrappedLines = false;

    TPainterCanvas(QPainter &p, TPrintShapes &shapes) : m_p(p), m_shapes(shapes) {}
    ~TPainterCanvas() { flush(); }

    void shade(const QRectF &r) { m_p.fillRect(r, kHeaderShade); }
    void border(const QRectF &r, double width)
    {
        if (!m_pen) {
            QPen border(Qt::black);
            border.setWidthF(width);
            m_p.setPen(border);
            m_p.setBrush(Qt::NoBrush);
            m_pen = true;
        }
        m_p.drawRect(r);
    }
    void line(int f, const TShapedLine &line, const QPointF &at)
    {
        textPen();
        if (f != m_pending)
            flush();
        m_pending = f;
        for (const TLineShaper::Glyphs &run : line.Runs)
            add(run, at);
    }
    void wrapped(int f, const WrappedText &text, const QPointF &topLeft)
    {
        setFont(f);
        text.draw(m_p, topLeft);
    }
    void elided(int f, const QRectF &box, int flags, const QString &text)
    {
        setFont(f);
        m_p.drawText(box, flags, text);
    }

private:
    struct FontGlyphs {
        QRawFont Font;
        QList<quint32> Indexes;
        QList<QPointF> Positions;
    };

    void textPen()
    {
        if (!m_text) {
            m_p.setPen(Qt::black);
            m_text = true;
        }
    }
    void add(const TLineShaper::Glyphs &run, const QPointF &at)
    {
        const QRawFont &font = run.Font;
        auto same = std::find_if(m_glyphs.begin(), m_glyphs.end(), [&font](const FontGlyphs &g) { return g.Font == font; });
        if (same == m_glyphs.end())
            same = m_glyphs.insert(m_glyphs.end(), FontGlyphs{font, {}, {}});
        for (const quint32 g : run.Ids)
            same->Indexes << g;
        for (const QPointF &g : run.Positions)
            same->Positions << at + g;
    }
    void flush()
    {
        for (const FontGlyphs &g : m_glyphs) {
            QGlyphRun run;
            run.setRawFont(g.Font);
            run.setGlyphIndexes(g.Indexes);
            run.setPositions(g.Positions);
            m_p.drawGlyphRun(QPointF(0, 0), run);
        }
        m_glyphs.clear();
        m_pending = -1;
    }
    void setFont(int f)
    {
        flush();
        textPen();
        if (f != m_current) {
            m_p.setFont(m_shapes.qFont(f));
            m_current = f;
        }
    }

    QPainter &m_p;
    TPrintShapes &m_shapes;
    std::vector<FontGlyphs> m_glyphs;
    int m_pending = -1; // the font of the texts gathered
    int m_current = -1; // the painter's font
    bool m_pen = false, m_text = false;
};
} // namespace

void TPagePainter::paint(QPainter &p, const TPrintPage &page)
{
    TPainterCanvas canvas(p, *m_shapes);
    PaintPage(canvas, *m_shapes, m_kx, m_ky, page);
}

namespace {

// glibc maps a block of 128 KB or more by itself and unmaps it when it is
// freed, and hands the free top of its heap back to the system; the next
// allocation faults the pages in again. Qt's PDF writer allocates and frees
// such blocks for every page, and a long printout paints thousands. glibc's
// own rule raises the size from which it maps to the largest mapped block
// freed (up to 32 MB) and keeps twice that of free heap top: one large
// block freed before the pages raises both at once. Nothing of the
// allocator is set, so its rules go on as they were; afterwards the free
// heap is handed back. Both are glibc's alone: with another C library the
// heap is left to its own rules.
class TKeptHeap {
public:
#ifdef TOBRIX_HAVE_MALLOC_TRIM
    TKeptHeap()
    {
        if (s_depth++ == 0)
            s_release(s_allocate(kLargest));
    }
    ~TKeptHeap()
    {
        if (--s_depth == 0)
            malloc_trim(0);
    }
#else
    TKeptHeap() = default;
#endif
    TKeptHeap(const TKeptHeap &) = delete;
    TKeptHeap &operator=(const TKeptHeap &) = delete;

private:
    static constexpr size_t kLargest = size_t(30) << 20; // below glibc's 32 MB bound on 64 bits
    // Called through pointers the compiler cannot see through, so that the
    // pair is not left out as doing nothing.
    static inline void *(*volatile s_allocate)(size_t) = std::malloc;
    static inline void (*volatile s_release)(void *) = std::free;
    static inline int s_depth = 0;
};

} // namespace

TPaintResult PaintReport(TReportPages &pages, QPagedPaintDevice &device, const TProgressStep &going)
{
    const TKeptHeap heap;
    QPainter p;
    if (!p.begin(&device))
        return TPaintResult::Refused;
    const int count = pages.count();
    TPagePainter painter(pages);
    for (int n = 0; n < count; ++n) {
        if (n > 0 && !device.newPage()) {
            p.end();
            return TPaintResult::Refused;
        }
        painter.paint(p, pages.page(n));
        if (going && !going(n + 1, count)) {
            // The preview paints on its printer through a recording engine,
            // whose abort deletes the pages recorded so far but keeps them
            // listed: they would be deleted again with the printer. Its
            // painting just ends; a print run is aborted.
            auto *printer = dynamic_cast<QPrinter *>(&device);
            if (printer && printer->paintEngine() && printer->paintEngine()->type() != QPaintEngine::Picture)
                printer->abort();
            p.end();
            return TPaintResult::Stopped;
        }
    }
    return p.end() ? TPaintResult::Done : TPaintResult::Refused;
}
