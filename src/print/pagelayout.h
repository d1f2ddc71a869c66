#pragma once
// Inside the printing layer: the pages of a prepared report, found in one
// walk through its rows and each laid out again from where it starts.
#include "pagemarks.h"
#include "printshapes.h"
#include "rowfeed.h"

#include <QPaintDevice>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <vector>

// Inner space of table cells and of static lines, in mm.
// A walk through the records read as laid out, in order, begins (its
// number, for RecordRow) and ends (reportprepare.cpp).
int BeginRecordWalk(const TPreparedReport &report);
void EndRecordWalk(const TPreparedReport &report, int walk);

inline constexpr double kCellPadX = 1.0;
inline constexpr double kCellPadY = 0.6;
inline constexpr double kLinePadY = 0.3;
// Between the page header or footer and the body.
inline constexpr double kBandGap = 2.0;

// A cell of a laid-out row before it gets its place; its text is the
// prepared row's.
struct CellLayout {
    double Weight = 1;
    Qt::Alignment Align = Qt::AlignLeft;
    bool Wrap = true;
    TPrintFont Font;
    int FontSlot = 0;
};

// The cells of every row of one kind of one band or table: worked out once.
struct RowLayout {
    std::vector<CellLayout> Cells;
    double TotalWeight = 0;
};

// The body's rows as the layout walks them: the records read as laid out
// are asked for when they are reached (or taken from the thread that reads
// them, in the order read), and only the last few are kept for the look
// ahead and back of the page breaks (a row, the rows after a band).
class BodyRows {
public:
    explicit BodyRows(const TPreparedReport &rep, TRowFeed *feed = nullptr) : m_rep(rep), m_feed(feed)
    {
        size_t n = 0;
        for (const TPreparedRow &r : rep.Body) {
            m_first.push_back(n);
            const bool records = r.Type == TPreparedRow::Kind::TableRecords;
            m_lazy = m_lazy || records;
            n += records ? size_t(std::max(0, r.Records)) : 1;
        }
        m_size = n;
    }

    size_t size() const { return m_size; }

    const TPreparedRow &at(size_t i)
    {
        if (!m_lazy)
            return m_rep.Body[i];
        const size_t e = size_t(std::upper_bound(m_first.begin(), m_first.end(), i) - m_first.begin()) - 1;
        const TPreparedRow &r = m_rep.Body[e];
        if (r.Type != TPreparedRow::Kind::TableRecords)
            return r;
        for (Kept &k : m_kept)
            if (k.Index == i)
                return k.Row;
        if (m_feed)
            return fed(i);
        Kept &k = m_kept[m_next];
        m_next = (m_next + 1) % m_kept.size();
        k.Index = size_t(-1); // until the texts are there
        k.Row = RecordRow(m_rep, r.Block, int(i - m_first[e]), m_walk);
        k.Index = i;
        k.Height = -1;
        return k.Row;
    }

    // A walk through every row in order, from the first (finding the pages,
    // or laying out every page in one pass): while it lasts, the records
    // may be read one after another from one read of their list.
    class Walk {
    public:
        explicit Walk(BodyRows &rows) : m_rows(rows)
        {
            // Fed rows are read by a walk of the reading side's.
            if (m_rows.m_lazy && m_rows.m_rep.Records && !m_rows.m_feed)
                m_rows.m_walk = BeginRecordWalk(m_rows.m_rep);
        }
        ~Walk()
        {
            if (m_rows.m_walk)
                EndRecordWalk(m_rows.m_rep, m_rows.m_walk);
            m_rows.m_walk = 0;
        }
        Walk(const Walk &) = delete;
        Walk &operator=(const Walk &) = delete;

    private:
        BodyRows &m_rows;
    };

    // The height slot of a record's row kept here; nothing for the rows of
    // the prepared report itself.
    double *heightOf(const TPreparedRow *row)
    {
        for (Kept &k : m_kept)
            if (&k.Row == row)
                return &k.Height;
        return nullptr;
    }

    // A page is done: the fed rows let go since are handed back with
    // `texts`.
    void pageDone(QStringList texts)
    {
        if (m_feed)
            m_feed->giveBack(m_spent, texts);
    }

    // Whether body row `i` is a record read as laid out.
    bool isRecord(size_t i) const
    {
        if (!m_lazy)
            return false;
        const size_t e = size_t(std::upper_bound(m_first.begin(), m_first.end(), i) - m_first.begin()) - 1;
        return m_rep.Body[e].Type == TPreparedRow::Kind::TableRecords;
    }

private:
    struct Kept {
        size_t Index = size_t(-1);
        TPreparedRow Row;
        double Height = -1;
    };

    // Record row `i` from the feed: the layout asks for them in order,
    // looking a row or two ahead and back within what is kept.
    const TPreparedRow &fed(size_t i)
    {
        if (m_taken != size_t(-1) && i <= m_taken)
            throw std::logic_error("a record row asked for again after it was let go");
        for (;;) {
            auto [index, row] = m_feed->take();
            Kept &k = m_kept[m_next];
            m_next = (m_next + 1) % m_kept.size();
            if (k.Index != size_t(-1))
                m_spent.push_back(std::move(k.Row));
            k.Index = index;
            k.Row = std::move(row);
            k.Height = -1;
            m_taken = index;
            if (index == i)
                return k.Row;
            if (index > i)
                throw std::logic_error("a record row asked for out of order");
        }
    }

    const TPreparedReport &m_rep;
    TRowFeed *m_feed = nullptr;
    size_t m_taken = size_t(-1); // the last row taken from the feed
    std::vector<TPreparedRow> m_spent; // fed rows let go, to be handed back
    std::vector<size_t> m_first; // the first row of each entry of the body
    size_t m_size = 0;
    bool m_lazy = false;
    std::array<Kept, 16> m_kept;
    size_t m_next = 0;
    int m_walk = 0; // the walk under way, 0 for none
};

// Where a page starts: the body row it starts with, the header of the table
// it is in, and whether that header is repeated at its top.
struct PageStart {
    size_t Row = 0;
    long Header = -1;
    bool Repeat = false;
};

class TPageLayout {
public:
    // With a feed, the records' rows are taken from it as another thread
    // reads them.
    TPageLayout(const TPreparedReport &rep, const QSizeF &paper, const QPaintDevice &device, const TProgressStep &going,
                TRowFeed *feed = nullptr)
        : m_rep(rep), m_tpl(rep.Template), m_paper(paper), m_device(device), m_rows(rep, feed),
          m_shapes(std::make_shared<TPrintShapes>(device)), m_going(going)
    {
        if (feed)
            m_shapes->keepLetGo();
        m_pxPerMm = device.logicalDpiY() / 25.4;
        m_left = m_tpl.Margins.left();
        m_width = std::max(10.0, paper.width() - m_tpl.Margins.left() - m_tpl.Margins.right());
        m_headerH = staticHeight(m_rep.PageHeader);
        m_footerH = staticHeight(m_rep.PageFooter);
        m_top = m_tpl.Margins.top() + (m_headerH > 0 ? m_headerH + kBandGap : 0);
        m_bottom = m_paper.height() - m_tpl.Margins.bottom() - (m_footerH > 0 ? m_footerH + kBandGap : 0);
        if (m_bottom - m_top < 20)
            m_bottom = m_top + 20; // paper too small for its bands: keep going, overlapping
    }

    // One walk through the rows finds where each page starts.
    void find()
    {
        const BodyRows::Walk walk(m_rows);
        m_starts.assign(1, PageStart{});
        body(PageStart{});
        m_going = {};
    }

    // Every page laid out in one walk through the rows, each handed to
    // `done` as soon as it is full: the rows are read and their texts
    // shaped once. The total of pages is not known while they are: a text
    // that shows it keeps both marks, the page's number and the total.
    void stream(const std::function<void(TPrintPage &page, int n)> &done)
    {
        TPrintPage page;
        m_page = &page;
        m_done = &done;
        const BodyRows::Walk walk(m_rows);
        m_starts.assign(1, PageStart{});
        body(PageStart{});
        finish(page, count() - 1, false);
        done(page, count() - 1);
        m_page = nullptr;
        m_done = nullptr;
        m_going = {};
    }

    int count() const { return int(m_starts.size()); }
    int rowCount() const { return int(m_rows.size()); }
    QSizeF paper() const { return m_paper; }
    const std::shared_ptr<TPrintShapes> &shapes() const { return m_shapes; }

    // Page n laid out from its start.
    TPrintPage page(int n)
    {
        TPrintPage page;
        page.Items.reserve(m_itemsAPage + m_itemsAPage / 8);
        m_page = &page;
        body(m_starts[size_t(n)]);
        m_page = nullptr;
        finish(page, n, true);
        return page;
    }

private:
    // The page's header and footer, and the page numbers.
    void finish(TPrintPage &page, int n, bool totalKnown)
    {
        double y = m_tpl.Margins.top();
        for (const TPreparedRow &r : m_rep.PageHeader)
            y += place(&page, r, y, rowHeight(r), QStringLiteral("pageheader"));
        y = m_paper.height() - m_tpl.Margins.bottom() - m_footerH;
        for (const TPreparedRow &r : m_rep.PageFooter)
            y += place(&page, r, y, rowHeight(r), QStringLiteral("pagefooter"));
        for (TPrintItem &i : page.Items) {
            if (!HasPageMarks(i.Text) || (!totalKnown && i.Text.contains(kPagesMark)))
                continue;
            if (i.Text.contains(kPageMark))
                i.Text.replace(kPageMark, QString::number(n + 1));
            if (i.Text.contains(kPagesMark))
                i.Text.replace(kPagesMark, QString::number(count()));
        }
        m_itemsAPage = page.Items.size();
    }

private:
    // ---- The template behind a prepared row
    const TTemplateRow &templateRow(const TPreparedRow &r) const
    {
        const size_t i = size_t(r.RowIndex);
        if (r.Block == kPageHeaderBlock)
            return m_tpl.PageHeader[i];
        if (r.Block == kPageFooterBlock)
            return m_tpl.PageFooter[i];
        return m_tpl.Body[size_t(r.Block)].Rows[i];
    }

    TPrintFont bandFont(const TPreparedRow &r) const
    {
        if (r.Block == kPageHeaderBlock)
            return m_tpl.PageHeaderFont.over(m_tpl.Font);
        if (r.Block == kPageFooterBlock)
            return m_tpl.PageFooterFont.over(m_tpl.Font);
        return m_tpl.Body[size_t(r.Block)].Font.over(m_tpl.Font);
    }

    bool isTable(const TPreparedRow &r) const
    {
        return r.Type == TPreparedRow::Kind::TableHeader || r.Type == TPreparedRow::Kind::TableRow ||
               r.Type == TPreparedRow::Kind::TableEmpty;
    }

    double rowWidth(const TPreparedRow &r) const
    {
        return isTable(r) ? m_width * m_tpl.Body[size_t(r.Block)].WidthPercent / 100.0 : m_width;
    }

    // ---- Measuring
    // A page being laid out keeps the shapes it measures for its painting.
    double textHeight(const QString &text, int font, double widthMm, bool wrap, Qt::Alignment align)
    {
        const double lineHeight = m_shapes->lineHeight(font);
        if (!wrap || text.isEmpty())
            return lineHeight / m_pxPerMm;
        bool forPainting = m_page != nullptr;
        TTextKind kind = KindOf(text);
        QString numbered;
        if (kind.Marks) {
            numbered = QString(text).replace(kPageMark, QStringLiteral("999")).replace(kPagesMark, QStringLiteral("999"));
            kind = KindOf(numbered);
            forPainting = false; // painted with the numbers in
        }
        const QString &t = numbered.isNull() ? text : numbered;
        const double widthPx = widthMm * m_pxPerMm;
        if (kind.Plain) {
            // Placed now for the painter, when the pairs place it.
            const TShapedLine *placed = forPainting ? m_shapes->placedForPainting(font, t) : nullptr;
            const QSizeF line = placed ? QSizeF(placed->Width, placed->Height) : m_shapes->lineSize(font, t, forPainting);
            if (line.width() <= widthPx - kFitSlack)
                return std::max(lineHeight, line.height()) / m_pxPerMm;
        }
        double wrapped = 0;
        const bool keep = forPainting && m_shapes->placesWrappedLines();
        if (keep && m_shapes->wrappedForPainting(font, t, widthPx, wrapped))
            return std::max(lineHeight, wrapped) / m_pxPerMm;
        return std::max(lineHeight, m_shapes->wrappedHeight(font, t, widthPx, align, forPainting, keep)) / m_pxPerMm;
    }

    const RowLayout &cellLayouts(const TPreparedRow &r)
    {
        const auto key = std::make_tuple(r.Block, int(r.Type), r.RowIndex);
        // A table's rows come one after another.
        if (m_lastLayout && m_lastLayout->first == key)
            return m_lastLayout->second;
        const auto known = m_rowLayouts.find(key);
        if (known != m_rowLayouts.end()) {
            m_lastLayout = &*known;
            return known->second;
        }
        RowLayout out;
        const TPrintFont band = bandFont(r);
        if (r.Type == TPreparedRow::Kind::Static) {
            const TTemplateRow &row = templateRow(r);
            const TPrintFont rowFont = row.Font.over(band);
            for (const TTemplateCell &c : row.Cells)
                out.Cells.push_back({c.Weight, c.Align, c.Wrap, c.Font.over(rowFont)});
        } else if (r.Type == TPreparedRow::Kind::TableEmpty) {
            out.Cells.push_back({1, Qt::AlignLeft, true, band});
        } else {
            const TTemplateBlock &b = m_tpl.Body[size_t(r.Block)];
            for (const TTemplateCell &c : b.Columns) {
                CellLayout s{c.Weight, c.Align, c.Wrap, c.Font.over(band)};
                if (r.Type == TPreparedRow::Kind::TableHeader) {
                    s.Font.Bold = 1;
                    s.Wrap = true;
                }
                out.Cells.push_back(s);
            }
        }
        for (CellLayout &c : out.Cells) {
            c.FontSlot = m_shapes->font(c.Font);
            out.TotalWeight += c.Weight;
        }
        m_lastLayout = &*m_rowLayouts.emplace(key, std::move(out)).first;
        return m_lastLayout->second;
    }

    double rowHeight(const TPreparedRow &r)
    {
        if (r.Type == TPreparedRow::Kind::Space)
            return r.Space;
        double *kept = m_rows.heightOf(&r);
        if (kept && *kept >= 0)
            return *kept;
        const auto cached = m_heights.find(&r);
        if (!kept && cached != m_heights.end())
            return cached->second;
        const bool table = isTable(r);
        const double padX = table ? kCellPadX : 0;
        const double padY = table ? kCellPadY : kLinePadY;
        const RowLayout &cells = cellLayouts(r);
        const double width = rowWidth(r);
        double h = 0;
        for (size_t i = 0; i < cells.Cells.size(); ++i) {
            const CellLayout &c = cells.Cells[i];
            h = std::max(h, textHeight(cellText(r, i), c.FontSlot, width * c.Weight / cells.TotalWeight - 2 * padX,
                                       c.Wrap, c.Align));
        }
        if (kept)
            *kept = h + 2 * padY;
        else
            m_heights.emplace(&r, h + 2 * padY);
        return h + 2 * padY;
    }

    static const QString &cellText(const TPreparedRow &r, size_t i)
    {
        static const QString none;
        return i < size_t(r.Cells.size()) ? r.Cells[qsizetype(i)] : none;
    }

    double staticHeight(const std::vector<TPreparedRow> &rows)
    {
        double h = 0;
        for (const TPreparedRow &r : rows)
            h += rowHeight(r);
        return h;
    }

    // ---- Placing
    double place(TPrintPage *page, const TPreparedRow &r, double y, double height, const QString &band)
    {
        // The walk that finds the pages places nothing.
        if (r.Type == TPreparedRow::Kind::Space || !page)
            return height;
        const bool table = isTable(r);
        const double padX = table ? kCellPadX : 0;
        const double padY = table ? kCellPadY : kLinePadY;
        const bool borders = table && m_tpl.Body[size_t(r.Block)].Borders;
        const RowLayout &cells = cellLayouts(r);
        const double width = rowWidth(r);
        double x = m_left;
        for (size_t n = 0; n < cells.Cells.size(); ++n) {
            const CellLayout &c = cells.Cells[n];
            const double w = width * c.Weight / cells.TotalWeight;
            TPrintItem &item = page->Items.emplace_back();
            item.Rect = QRectF(x, y, w, height);
            item.TextRect = item.Rect.adjusted(padX, padY, -padX, -padY);
            item.Text = cellText(r, n);
            item.Font = c.Font;
            item.Align = c.Align;
            item.Wrap = c.Wrap;
            item.Border = borders;
            item.Shade = r.Type == TPreparedRow::Kind::TableHeader;
            item.Band = band;
            item.Block = r.Block;
            x += w;
        }
        return height;
    }

    bool pageHasBody() const { return m_y > m_top + 1e-9; }

    QString bandName(const TPreparedRow &r) const
    {
        switch (r.Type) {
        case TPreparedRow::Kind::TableHeader: return QStringLiteral("header");
        case TPreparedRow::Kind::TableRow: return QStringLiteral("detail");
        case TPreparedRow::Kind::TableEmpty: return QStringLiteral("empty");
        default: return m_tpl.Body[size_t(r.Block)].Name;
        }
    }

    void put(const TPreparedRow &r, double h)
    {
        m_y += place(m_page, r, m_y, h, bandName(r));
    }

    // A page ends before body row `row`. The walk that finds the pages
    // notes where the next one starts and goes on; laying out one page, it
    // is done.
    bool newPage(size_t row, long header, bool repeat)
    {
        if (m_done) {
            finish(*m_page, count() - 1, false);
            (*m_done)(*m_page, count() - 1);
            m_page->Items.clear();
            // What the page held of the rows read on another thread is
            // let go there.
            m_rows.pageDone(m_shapes->takeLetGo());
            m_starts.push_back(PageStart{row, header, repeat});
            m_y = m_top;
            return true;
        }
        if (m_page)
            return false;
        m_starts.push_back(PageStart{row, header, repeat});
        m_y = m_top;
        return true;
    }

    // The body from a page's start: through every row when the pages are
    // being found, else to the end of that page. A page starts afresh on
    // the row that did not fit the page before, so it is laid out the same
    // way whether it is reached by walking or asked for alone.
    void body(const PageStart start)
    {
        const size_t count = m_rows.size();
        const double bodyH = m_bottom - m_top;
        long header = start.Header; // of the table being printed
        double headerH = header >= 0 ? std::min(rowHeight(m_rows.at(size_t(header))), bodyH / 2) : 0;
        int headerBlock = header >= 0 ? m_rows.at(size_t(header)).Block : -1;
        m_y = m_top;
        if (start.Repeat && header >= 0)
            put(m_rows.at(size_t(header)), headerH);
        for (size_t i = start.Row; i < count; ++i) {
            if ((!m_page || m_done) && m_going && !m_going(int(i), int(count)))
                throw TPrintStopped();
            const TPreparedRow &r = m_rows.at(i);
            if (header >= 0 && r.Block != headerBlock)
                header = -1;
            if (r.Type == TPreparedRow::Kind::TableHeader) {
                header = long(i);
                headerBlock = r.Block;
                headerH = std::min(rowHeight(r), bodyH / 2);
                // A header never stands alone at the foot of a page.
                double need = headerH;
                if (i + 1 < count && m_rows.at(i + 1).Block == r.Block)
                    need += std::min(rowHeight(m_rows.at(i + 1)), bodyH - headerH);
                if (m_y + need > m_bottom && pageHasBody() && !newPage(i, -1, false))
                    return;
                put(m_rows.at(i), headerH);
                continue;
            }
            if (isTable(r)) {
                const TTemplateBlock &b = m_tpl.Body[size_t(r.Block)];
                const bool repeat = header >= 0 && b.HeaderMode == TTemplateBlock::Header::EveryPage;
                const double repeatH = repeat ? headerH : 0;
                // A row taller than a page is cut at the page's foot.
                const double h = std::min(rowHeight(r), bodyH - repeatH);
                if (m_y + h > m_bottom + 1e-9 && pageHasBody()) {
                    if (!newPage(i, header, repeat))
                        return;
                    if (repeat)
                        put(m_rows.at(size_t(header)), headerH);
                }
                put(m_rows.at(i), h);
                continue;
            }
            // A static band goes whole onto one page when it fits there,
            // together with the start of the table it heads.
            const bool firstOfBand = i == 0 || m_rows.at(i - 1).Block != r.Block;
            const int block = r.Block;
            const bool keepWithNext = r.KeepWithNext;
            if (firstOfBand) {
                double need = 0;
                size_t j = i;
                for (; j < count && m_rows.at(j).Block == block; ++j)
                    need += rowHeight(m_rows.at(j));
                if (keepWithNext && j < count) {
                    const int next = m_rows.at(j).Block;
                    for (size_t k = j; k < count && k < j + 2 && m_rows.at(k).Block == next; ++k)
                        need += rowHeight(m_rows.at(k));
                }
                if (m_y + need > m_bottom && pageHasBody() && need <= bodyH && !newPage(i, -1, false))
                    return;
            }
            const TPreparedRow &line = m_rows.at(i);
            const double h = std::min(rowHeight(line), bodyH);
            if (m_y + h > m_bottom + 1e-9 && pageHasBody() && !newPage(i, -1, false))
                return;
            put(m_rows.at(i), h);
        }
    }

    const TPreparedReport &m_rep;
    const TReportTemplate &m_tpl;
    QSizeF m_paper;
    const QPaintDevice &m_device;
    double m_pxPerMm = 1;
    double m_left = 0, m_width = 0, m_top = 0, m_bottom = 0, m_y = 0;
    double m_headerH = 0, m_footerH = 0;
    BodyRows m_rows;
    std::vector<PageStart> m_starts;
    TPrintPage *m_page = nullptr; // the page being laid out; none while the pages are found
    const std::function<void(TPrintPage &, int)> *m_done = nullptr; // laying out every page in one walk
    size_t m_itemsAPage = 0;
    std::shared_ptr<TPrintShapes> m_shapes;
    std::map<std::tuple<int, int, int>, RowLayout> m_rowLayouts;
    const std::pair<const std::tuple<int, int, int>, RowLayout> *m_lastLayout = nullptr;
    std::unordered_map<const TPreparedRow *, double> m_heights; // of the prepared report's own rows
    TProgressStep m_going;
};
