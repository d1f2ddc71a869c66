#include "printreport.h"
#include "lineshaper.h"
#include "numbers.h"
#include "pdfwriter.h"
#include "textutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QHash>
#include <QTextLayout>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iterator>
#include <malloc.h>
#include <sched.h>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {

// Page numbers are known only when the pages are: prepared texts carry
// these marks in their place.
const QChar kPageMark(0xE000);
const QChar kPagesMark(0xE001);

// Whether a text holds either mark, in one look at its characters.
bool HasPageMarks(const QString &text)
{
    for (const QChar c : text)
        if ((c.unicode() & 0xFFFE) == 0xE000)
            return true;
    return false;
}

// Inner space of table cells and of static lines, in mm.
constexpr double kCellPadX = 1.0;
constexpr double kCellPadY = 0.6;
constexpr double kLinePadY = 0.3;
// Between the page header or footer and the body.
constexpr double kBandGap = 2.0;

} // namespace

WrappedText::WrappedText(const QString &text, const QFont &font, const QPaintDevice *device, double width,
                         Qt::Alignment align)
    : m_layout(text, font, device)
{
    // Without the cache the layout drops its glyphs at endLayout() and
    // shapes the text again every time it is drawn: a date or an account
    // shaped once would be shaped anew for every cell that shows it.
    m_layout.setCacheEnabled(true);
    // Words stay whole where they fit the box; a longer one (a reference
    // number, a run without blanks) breaks anywhere instead of running out
    // of its box or being clipped.
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    const double leading = QFontMetricsF(font, device).leading();
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        if (line.lineNumber() > 0)
            m_height += std::max(0.0, leading);
        line.setPosition(QPointF(0, m_height));
        m_height += line.height();
        m_width = std::max(m_width, line.naturalTextWidth());
        m_advance = std::max(m_advance, line.horizontalAdvance());
    }
    m_layout.endLayout();
}

void WrappedText::draw(QPainter &painter, const QPointF &topLeft) const
{
    m_layout.draw(&painter, topLeft);
}

int TReportCursor::Record(const QString &dataSet) const
{
    const auto it = m_records.find(dataSet);
    return it == m_records.end() ? -1 : it->second;
}

// ---- Values ------------------------------------------------------------------------

namespace {

std::optional<double> asNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return v.toDouble();
    case QMetaType::QString:
        return ParseNumber(v.toString());
    default:
        return std::nullopt;
    }
}

QString plainNumber(double d)
{
    if (!std::isfinite(d))
        return QString::number(d);
    if (std::fabs(d) < 1e15 && d == std::trunc(d))
        return QString::number(qint64(d));
    QString s = QString::number(d, 'f', 10);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QDate asDate(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = DateFromText(s);
    return d;
}

} // namespace

QString FormatReportValue(const QVariant &value, const TTextPiece &piece)
{
    if (!value.isValid() || value.isNull())
        return {};
    using F = TTextPiece::Format;
    switch (piece.Fmt) {
    case F::Money:
    case F::MoneyOrBlank:
    case F::Fixed: {
        const std::optional<double> d = asNumber(value);
        if (!d)
            return value.toString();
        if (piece.Fmt == F::Fixed)
            return FormatFixed(*d, piece.Decimals);
        const QString s = FormatGrouped(*d);
        return s.isEmpty() && piece.Fmt == F::Money ? QStringLiteral("0.00") : s;
    }
    case F::Date: {
        const QDate d = asDate(value);
        return d.isValid() ? DateText(d) : value.toString();
    }
    case F::Default:
        break;
    }
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return DateText(value.toDate());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return plainNumber(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

QString TReportRecords::Text(int column, const TTextPiece &piece)
{
    return FormatReportValue(Value(column), piece);
}

// ---- Preparing -------------------------------------------------------------------------

namespace {

class Preparer {
public:
    Preparer(const TReportTemplate &tpl, const TReportSource &source, TProgressStep going)
        : m_tpl(tpl), m_source(source), m_going(std::move(going))
    {
    }

    TPreparedReport run()
    {
        TPreparedReport rep;
        rep.Template = m_tpl;
        const QDateTime now = QDateTime::currentDateTime();
        rep.PrintDate = DateText(now.date());
        rep.PrintTime = now.time().toString(QStringLiteral("hh:mm"));
        m_date = rep.PrintDate;
        m_time = rep.PrintTime;

        for (const TTemplateBlock &b : m_tpl.Body)
            if (b.Kind == TTemplateBlock::Type::Table && !m_source.DataSets.count(b.DataSet))
                throw TPrintError(TPrintError::Kind::UnknownDataSet, m_tpl.File,
                                  QStringLiteral("data set \"%1\" (line %2)").arg(b.DataSet).arg(b.Line), b.Line);

        staticRows(rep.Template.PageHeader, kPageHeaderBlock, rep.PageHeader);
        staticRows(rep.Template.PageFooter, kPageFooterBlock, rep.PageFooter);
        for (size_t i = 0; i < rep.Template.Body.size(); ++i) {
            const TTemplateBlock &b = rep.Template.Body[i];
            if (b.Kind == TTemplateBlock::Type::Band) {
                const size_t first = rep.Body.size();
                staticRows(b.Rows, int(i), rep.Body);
                // A heading band stays on the page of the table under it.
                const bool tableNext = i + 1 < rep.Template.Body.size() &&
                                       rep.Template.Body[i + 1].Kind == TTemplateBlock::Type::Table;
                for (size_t r = first; r < rep.Body.size(); ++r)
                    rep.Body[r].KeepWithNext = tableNext;
            } else {
                table(b, int(i), rep.Body);
            }
        }
        for (const TPreparedRow &r : rep.Body)
            if (r.Type == TPreparedRow::Kind::TableRecords) {
                rep.Records = std::make_shared<TRecordTexts>(m_tpl, m_source, m_date, m_time);
                break;
            }
        return rep;
    }

    // The texts of one record of a table, its data set standing on it.
    TPreparedRow record(const TTemplateBlock &b, int block, int r)
    {
        m_cursor.Set(b.DataSet, r);
        TPreparedRow row;
        row.Type = TPreparedRow::Kind::TableRow;
        row.Block = block;
        for (const TTemplateCell &c : b.Columns)
            row.Cells << eval(c.Content, b.DataSet, c.Line);
        m_cursor.Set(b.DataSet, -1);
        return row;
    }

    void setMoment(const QString &date, const QString &time)
    {
        m_date = date;
        m_time = time;
    }

    // A reserved name of the layer itself: its text (the page numbers as
    // marks); nothing for any other name.
    std::optional<QString> reserved(const QString &name) const
    {
        if (name == QLatin1String("PAGE"))
            return QString(kPageMark);
        if (name == QLatin1String("PAGES"))
            return QString(kPagesMark);
        if (name == QLatin1String("DATE"))
            return m_date;
        if (name == QLatin1String("TIME"))
            return m_time;
        return std::nullopt;
    }

    // A name's text asked of the get-value event, then of the data set on
    // its current record.
    QString asked(const TTextPiece &p, const QString &dataSet, int line)
    {
        std::optional<QVariant> v;
        if (m_source.GetValue)
            v = m_source.GetValue(p.Text, m_cursor);
        if (!v && !dataSet.isEmpty()) {
            const TReportDataSet &ds = m_source.DataSets.at(dataSet);
            if (ds.Field)
                v = ds.Field(m_cursor.Record(dataSet), p.Text);
        }
        if (!v)
            throw TPrintError(TPrintError::Kind::UnknownName, m_tpl.File,
                              QStringLiteral("[%1] (line %2)").arg(p.Text).arg(line), line);
        return FormatReportValue(*v, p);
    }

    void stand(const QString &dataSet, int record) { m_cursor.Set(dataSet, record); }

private:
    QString eval(const TTextExpr &expr, const QString &dataSet, int line)
    {
        QString out;
        for (const TTextPiece &p : expr) {
            if (!p.IsName) {
                out += p.Text;
                continue;
            }
            if (const std::optional<QString> r = reserved(p.Text)) {
                out += *r;
                continue;
            }
            out += asked(p, dataSet, line);
        }
        return out;
    }

    void staticRows(const std::vector<TTemplateRow> &rows, int block, std::vector<TPreparedRow> &out)
    {
        for (size_t i = 0; i < rows.size(); ++i) {
            const TTemplateRow &r = rows[i];
            TPreparedRow p;
            p.Block = block;
            p.RowIndex = int(i);
            if (r.Cells.empty()) {
                p.Type = TPreparedRow::Kind::Space;
                p.Space = r.Space;
            } else {
                p.Type = TPreparedRow::Kind::Static;
                for (const TTemplateCell &c : r.Cells)
                    p.Cells << eval(c.Content, {}, c.Line);
            }
            out.push_back(std::move(p));
        }
    }

    void table(const TTemplateBlock &b, int block, std::vector<TPreparedRow> &out)
    {
        m_cursor.Set(b.DataSet, -1);
        if (b.HeaderMode != TTemplateBlock::Header::None) {
            TPreparedRow h;
            h.Type = TPreparedRow::Kind::TableHeader;
            h.Block = block;
            for (const TTemplateCell &c : b.Columns)
                h.Cells << eval(c.Title, {}, c.Line);
            out.push_back(std::move(h));
        }
        const TReportDataSet &ds = m_source.DataSets.at(b.DataSet);
        const int count = ds.Count ? ds.Count() : 0;
        if (ds.AsLaidOut && count > 0) {
            // A name nobody answers is found here, on the first record,
            // rather than pages later.
            record(b, block, 0);
            TPreparedRow all;
            all.Type = TPreparedRow::Kind::TableRecords;
            all.Block = block;
            all.Records = count;
            out.push_back(std::move(all));
        }
        for (int r = 0; r < count && !ds.AsLaidOut; ++r) {
            if (m_going && !m_going(r, count))
                throw TPrintStopped{};
            out.push_back(record(b, block, r));
        }
        if (count == 0 && !b.Empty.empty()) {
            TPreparedRow e;
            e.Type = TPreparedRow::Kind::TableEmpty;
            e.Block = block;
            e.Cells << eval(b.Empty, {}, b.Line);
            out.push_back(std::move(e));
        }
    }

    const TReportTemplate &m_tpl;
    const TReportSource &m_source;
    const TProgressStep m_going;
    TReportCursor m_cursor;
    QString m_date, m_time;
};

} // namespace

// The source and template of a prepared report whose records are read as
// laid out: the texts of a record are asked for when its page is. A table
// whose data set offers a reader has the names of its cells looked up
// once: its records' texts are then made from the reader's columns, and
// only the names the reader leaves are asked record by record.
class TRecordTexts {
public:
    TRecordTexts(const TReportTemplate &tpl, const TReportSource &source, const QString &date, const QString &time)
        : m_tpl(tpl), m_source(source), m_preparer(m_tpl, m_source, {})
    {
        m_preparer.setMoment(date, time);
    }

    // A walk through the records in order begins: its number, for row().
    int beginWalk() { return ++m_walks; }

    void endWalk(int walk)
    {
        for (auto &[block, t] : m_tables)
            if (t.Reader && t.Walk == walk) {
                t.Walk = 0;
                t.Reader->EndWalk();
            }
    }

    // The texts of a record; `walk`: the walk asking (0: none).
    TPreparedRow row(int block, int record, int walk)
    {
        const TTemplateBlock &b = m_tpl.Body[size_t(block)];
        Table &t = table(block);
        if (!t.Reader)
            return m_preparer.record(b, block, record);
        // Records in order within a walk may come from one read of the
        // list; a walk starts at the first record.
        if (walk && record == 0)
            t.Walk = walk;
        const bool walked = walk && t.Walk == walk && (record == 0 || record == t.Last + 1);
        if (walked)
            t.Last = record;
        t.Reader->Read(record, walked);
        // Only the names left to the get-value event ask where the table stands.
        if (t.Asks)
            m_preparer.stand(b.DataSet, record);
        TPreparedRow row;
        row.Type = TPreparedRow::Kind::TableRow;
        row.Block = block;
        row.Cells.reserve(qsizetype(t.Cells.size()));
        for (size_t c = 0; c < t.Cells.size(); ++c) {
            QString out;
            for (const Piece &p : t.Cells[c]) {
                switch (p.Type) {
                case Piece::Kind::Text: out += p.Src->Text; break;
                case Piece::Kind::Fixed: out += p.Fixed; break;
                case Piece::Kind::Column: out += t.Reader->Text(p.Column, *p.Src); break;
                case Piece::Kind::Asked: out += m_preparer.asked(*p.Src, b.DataSet, b.Columns[c].Line); break;
                }
            }
            row.Cells.append(std::move(out));
        }
        if (t.Asks)
            m_preparer.stand(b.DataSet, -1);
        return row;
    }

private:
    // A piece of a cell's text as worked out for every record.
    struct Piece {
        enum class Kind { Text, Fixed, Column, Asked };
        Kind Type = Kind::Text;
        const TTextPiece *Src = nullptr;
        QString Fixed; // a reserved name's text
        int Column = -1;
    };
    struct Table {
        std::unique_ptr<TReportRecords> Reader;
        std::vector<std::vector<Piece>> Cells;
        int Walk = 0;  // the walk reading its records in order
        int Last = -1; // the record that walk read last
        bool Asks = false; // a name is asked of the get-value event
    };

    Table &table(int block)
    {
        const auto known = m_tables.find(block);
        if (known != m_tables.end())
            return known->second;
        Table &t = m_tables[block];
        const TTemplateBlock &b = m_tpl.Body[size_t(block)];
        const TReportDataSet &ds = m_source.DataSets.at(b.DataSet);
        if (!ds.Records)
            return t;
        t.Reader = ds.Records();
        if (!t.Reader)
            return t;
        for (const TTemplateCell &c : b.Columns) {
            std::vector<Piece> &cell = t.Cells.emplace_back();
            for (const TTextPiece &tp : c.Content) {
                Piece p;
                p.Src = &tp;
                if (tp.IsName) {
                    if (std::optional<QString> r = m_preparer.reserved(tp.Text)) {
                        p.Type = Piece::Kind::Fixed;
                        p.Fixed = std::move(*r);
                    } else if ((p.Column = t.Reader->Column(tp.Text)) >= 0) {
                        p.Type = Piece::Kind::Column;
                    } else {
                        p.Type = Piece::Kind::Asked;
                        t.Asks = true;
                    }
                }
                cell.push_back(std::move(p));
            }
        }
        return t;
    }

    const TReportTemplate m_tpl;
    const TReportSource m_source;
    Preparer m_preparer;
    std::map<int, Table> m_tables;
    int m_walks = 0;
};

TPreparedReport PrepareReport(const TReportTemplate &tpl, const TReportSource &source, const TProgressStep &going)
{
    return Preparer(tpl, source, going).run();
}

TPreparedRow RecordRow(const TPreparedReport &report, int block, int record, int walk)
{
    return report.Records->row(block, record, walk);
}

// ---- Laying out ---------------------------------------------------------------------------

QFont PrintFont(const TPrintFont &f)
{
    QFont q(f.Family);
    q.setPointSizeF(f.Size > 0 ? f.Size : 9);
    q.setBold(f.Bold == 1);
    q.setItalic(f.Italic == 1);
    // The same line breaks on the preview and on paper.
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

namespace {

// A text every script of which runs left to right without joining or
// reordering (Latin, Greek, Cyrillic, Armenian) and without control
// characters: on one line it looks the same wherever it stands, so one
// shaping of it serves every cell that shows it.
bool plainLine(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x590)
            return false;
    }
    return true;
}

// Whether a text is a plain line and whether it holds a page mark (which
// no plain line does), in one look at its characters.
struct TTextKind {
    bool Plain = false;
    bool Marks = false;
};
TTextKind KindOf(const QString &text)
{
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x590) {
            if ((u & 0xFFFE) == 0xE000)
                return {false, true};
            plain = false;
        }
    }
    return {plain, false};
}

// Wider than any box on paper, within what the text engine's fixed-point
// widths can hold.
constexpr double kUnboundedWidth = 1e7;

// A box a one-line text is taken to fit only with this much room to
// spare (device pixels), so that rounding inside the text engine never
// decides between one line and two.
constexpr double kFitSlack = 1.0;

// The layout and the painter work a box's width out apart, to within this
// (in 1/64 pixel).
constexpr double kGridMargin = 1e-4;

} // namespace

namespace {

// What was used lately, within a bound: when the newer half is full it
// becomes the older one and the older is let go; an entry found in the
// older half moves to the newer. The texts of the page being laid out and
// painted stay while a long printout's thousands of others pass through.
template <typename K, typename V>
class TRecentCache {
public:
    explicit TRecentCache(qsizetype half) : m_half(half) {}

    const V *find(const K &key)
    {
        const auto it = m_newer.constFind(key);
        if (it != m_newer.constEnd())
            return &*it;
        const auto old = m_older.find(key);
        if (old == m_older.end())
            return nullptr;
        V value = std::move(*old);
        m_older.erase(old);
        return &insert(key, std::move(value));
    }

    const V &insert(const K &key, V value)
    {
        if (m_newer.size() >= m_half) {
            m_older = std::move(m_newer);
            m_newer = QHash<K, V>();
        }
        return *m_newer.insert(key, std::move(value));
    }

private:
    qsizetype m_half;
    QHash<K, V> m_newer, m_older;
};

// A wrapped text is kept by its text, box width and alignment.
struct WrapKey {
    QString Text;
    double Width = 0;
    int Align = 0;
    bool operator==(const WrapKey &o) const { return Width == o.Width && Align == o.Align && Text == o.Text; }
};

size_t qHash(const WrapKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.Text, k.Width, k.Align);
}

} // namespace

// A plain one-line text as shaped once: its size and its glyphs, placed
// from the top-left corner of its line (device pixels).
struct TShapedLine {
    double Width = 0, Height = 0;
    std::vector<TLineShaper::Glyphs> Runs;
};

// What the layout found of a text it measured for a page it lays out to
// paint: the glyphs of the text on one line, or its lines wrapped into a
// box, placed from pairs. The painter takes them instead of placing the
// text again. A cell's text is a copy of the row's, so the painter finds it
// by the address of its characters, which the copy kept here holds for it;
// the same characters, so the same glyphs.
struct TFoundText {
    QString Text;
    int Font = -1;
    bool Placed = false; // Line holds the text on one line
    TShapedLine Line;
    qint64 Box = -1; // the box Wrapped and Glyphs were wrapped into (1/64 pixel, cut); -1: none
    TLineShaper::Wrapped Wrapped;
    TLineShaper::Glyphs Glyphs;
};

// The texts found are kept in sets of two by the address of their
// characters and their font; a text takes the place of the older of its
// set. A text whose place was taken is placed again by the painter.
struct TFoundSets {
    static constexpr size_t kSets = 512;
    std::array<TFoundText, kSets * 2> Entries;
    std::array<quint8, kSets> Older{};

    // Empty for the next printout, whose texts may come at the addresses
    // of this one's: each text let go, so that no address finds it.
    void forget()
    {
        for (TFoundText &e : Entries)
            if (e.Font >= 0) // the others are empty already
                e = TFoundText();
        Older.fill(0);
    }
};

// A font as a device measures it and what the text engine showed of it:
// its glyphs, the pairs of its characters, how far glyphs reach and how
// lines stack. All of it depends on the device only through its logical
// resolution (pairs are in 1/64 device pixel).
struct TFontShapes {
    TFontShapes(const TPrintFont &wanted, const QPaintDevice &device)
        : Wanted(wanted), DpiX(device.logicalDpiX()), DpiY(device.logicalDpiY()), Font(PrintFont(wanted)),
          Metrics(Font, &device), LineHeight(Metrics.height())
    {
        Pairs.setLineMetrics(Metrics.leading(), Metrics.minRightBearing());
        Pairs.setRightBearing(u' ', Metrics.rightBearing(u' '));
    }
    bool serves(const TPrintFont &wanted, const QPaintDevice &device) const
    {
        return Wanted == wanted && DpiX == device.logicalDpiX() && DpiY == device.logicalDpiY();
    }
    TPrintFont Wanted;
    int DpiX, DpiY;
    QFont Font;
    QFontMetricsF Metrics;
    double LineHeight; // asked of the metrics once: they find their font engine anew on every call
    // Most texts placed from the glyphs and pairs the engine showed.
    TLineShaper Pairs;
};

// What the fonts learnt, kept on the application's thread from one
// printout to the next: a preview's pages, its "Save as PDF" and the next
// print command measure the same fonts, and learning them again through the
// text engine was much of a short printout's time. Between printouts the
// program holds, per font and resolution used lately (at most kFonts): the
// font, its metrics and its line shaper (a glyph and a reach per character,
// ~70 KB, and the pairs seen, at most kMostPairs); and one room of found
// texts, emptied (~200 KB): about 1 MB after a journal's printout. The
// texts measured (sizes, shaped lines, wrapped
// layouts) stay a printout's own: a long printout's thousands would stay
// behind it. Printouts alive at once on the thread share a font's shapes:
// the shaper only ever adds what the engine showed. Qt's font engines are
// the thread's own, so another thread (a long printout's pages) learns
// afresh; and all of it is let go with the application, before its fonts.
class TKeptShapes {
public:
    // The thread's store; none on a thread other than the application's.
    static TKeptShapes *ofThisThread()
    {
        const QCoreApplication *app = QCoreApplication::instance();
        if (!app || QCoreApplication::closingDown() || QThread::currentThread() != app->thread())
            return nullptr;
        return &store();
    }

    std::shared_ptr<TFontShapes> font(const TPrintFont &wanted, const QPaintDevice &device)
    {
        const auto known = std::find_if(m_fonts.begin(), m_fonts.end(),
                                        [&](const auto &f) { return f->serves(wanted, device); });
        std::shared_ptr<TFontShapes> found;
        if (known != m_fonts.end()) {
            found = std::move(*known);
            m_fonts.erase(known);
        } else {
            found = std::make_shared<TFontShapes>(wanted, device);
        }
        if (m_fonts.size() >= kFonts)
            m_fonts.erase(m_fonts.begin()); // the one used longest ago
        m_fonts.push_back(found);
        keepUntilTheEnd();
        return found;
    }

    // A room for found texts, empty: the one kept, or a new one.
    std::unique_ptr<TFoundSets> takeFound()
    {
        return m_found ? std::move(m_found) : std::make_unique<TFoundSets>();
    }
    // A printout ends: its room for found texts comes back, emptied, kept
    // for the next if none is. A font whose pairs grew past the bound (the
    // pairs of texts seen once, free text and names, add up over long
    // printouts) is not kept: the next printout learns it afresh.
    void ended(std::unique_ptr<TFoundSets> found)
    {
        std::erase_if(m_fonts, [](const auto &f) { return f->Pairs.pairCount() > kMostPairs; });
        if (m_found || !found)
            return;
        found->forget();
        m_found = std::move(found);
        keepUntilTheEnd();
    }

private:
    static constexpr size_t kFonts = 16;
    // A journal's or a debt list's font learns a few hundred pairs.
    static constexpr size_t kMostPairs = size_t(1) << 14;

    TKeptShapes() = default;
    static TKeptShapes &store()
    {
        // Never destroyed: what it holds is let go with the application,
        // and a process that ends without ending it leaves no font to be
        // destroyed after Qt's own.
        static TKeptShapes &kept = *new TKeptShapes;
        return kept;
    }
    // Let go while the application's font engines still are, from its end.
    void keepUntilTheEnd()
    {
        if (!m_registered) {
            qAddPostRoutine(&TKeptShapes::letGo);
            m_registered = true;
        }
    }
    static void letGo()
    {
        TKeptShapes &kept = store();
        kept.m_fonts.clear();
        kept.m_found.reset();
        kept.m_registered = false; // a new application registers anew
    }

    std::vector<std::shared_ptr<TFontShapes>> m_fonts; // the one used last at the back
    std::unique_ptr<TFoundSets> m_found;
    bool m_registered = false;
};

// Fonts of a printout and the shapes of its texts, for one device: the
// layout measures a text and the painter draws the glyphs of that same
// shaping. A journal repeats dates, accounts and currencies on every page:
// each is shaped once instead of once per cell.
class TPrintShapes {
public:
    explicit TPrintShapes(const QPaintDevice &device) : m_device(device), m_kept(TKeptShapes::ofThisThread()) {}
    ~TPrintShapes()
    {
        if (m_kept && m_kept == TKeptShapes::ofThisThread())
            m_kept->ended(std::move(m_found));
    }
    TPrintShapes(const TPrintShapes &) = delete;
    TPrintShapes &operator=(const TPrintShapes &) = delete;

    int font(const TPrintFont &f)
    {
        // A page's cells come in runs of one font.
        if (m_last >= 0 && m_fonts[size_t(m_last)]->Wanted == f)
            return m_last;
        for (size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i]->Wanted == f)
                return m_last = int(i);
        m_fonts.push_back(std::make_unique<Slot>(m_kept ? m_kept->font(f, m_device)
                                                        : std::make_shared<TFontShapes>(f, m_device)));
        return m_last = int(m_fonts.size()) - 1;
    }
    const QFont &qFont(int f) const { return m_fonts[size_t(f)]->Font; }
    const QFontMetricsF &metrics(int f) const { return m_fonts[size_t(f)]->Metrics; }
    // The font's line height (device pixels): asked of its metrics once,
    // which find their font engine anew on every call.
    double lineHeight(int f) const { return m_fonts[size_t(f)]->LineHeight; }
    const QPaintDevice &device() const { return m_device; }

    // Width and height of a plain one-line text, in device pixels. Only the
    // size is kept of a text measured while the pages are found; of one
    // measured for a page the glyphs are kept for painting it.
    QSizeF lineSize(int f, const QString &text, bool forPainting)
    {
        Slot &slot = *m_fonts[size_t(f)];
        double width = 0;
        if (slot.Pairs.width(text, width))
            return QSizeF(width, slot.Pairs.height());
        if (const QSizeF *size = slot.Sizes.find(text))
            return *size;
        if (const auto *line = slot.Lines.find(text))
            return QSizeF((*line)->Width, (*line)->Height);
        if (forPainting) {
            const TShapedLine &shaped = line(f, text);
            return QSizeF(shaped.Width, shaped.Height);
        }
        const WrappedText measured(text, slot.Font, &m_device, kUnboundedWidth, Qt::AlignLeft);
        if (slot.Pairs.learnable(text))
            slot.Pairs.learn(text, measured.glyphRuns(), measured.width(), measured.height(), measured.advance());
        return slot.Sizes.insert(text, QSizeF(measured.width(), measured.height()));
    }

    // The one-line text placed from its pairs, when they are known. Valid
    // until the next call.
    const TShapedLine *placed(int f, const QString &text) { return place(f, text, m_placed) ? &m_placed : nullptr; }

    // The shaped plain one-line text. Valid until the next call.
    const TShapedLine &line(int f, const QString &text)
    {
        if (const TShapedLine *pairs = placed(f, text))
            return *pairs;
        Slot &slot = *m_fonts[size_t(f)];
        if (const auto *known = slot.Lines.find(text))
            return **known;
        const WrappedText shaped(text, slot.Font, &m_device, kUnboundedWidth, Qt::AlignLeft);
        const QList<QGlyphRun> runs = shaped.glyphRuns();
        slot.Pairs.learn(text, runs, shaped.width(), shaped.height(), shaped.advance());
        auto line = std::make_shared<TShapedLine>();
        line->Width = shaped.width();
        line->Height = shaped.height();
        for (const QGlyphRun &run : runs) {
            const QList<quint32> ids = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            line->Runs.push_back({run.rawFont(), {ids.begin(), ids.end()}, {positions.begin(), positions.end()}});
        }
        slot.Sizes.insert(text, QSizeF(line->Width, line->Height));
        return *slot.Lines.insert(text, std::move(line));
    }

    // The glyphs of a line of a wrapped text, text[from, from + length),
    // placed from the line's start; false when the engine must tell.
    bool lineGlyphs(int f, const QString &text, qsizetype from, qsizetype length, TLineShaper::Glyphs &out)
    {
        return m_fonts[size_t(f)]->Pairs.shapeLine(text, from, length, out);
    }
    void learnLine(int f, const QString &text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs,
                   const QPointF &lineStart)
    {
        m_fonts[size_t(f)]->Pairs.learnLine(text, from, length, runs, lineStart);
    }

    // The lines of a text wrapped into a box of `width` pixels, placed from
    // pairs as the engine would break and place them, and with `glyphs`
    // their glyphs; false when the engine must tell. A character whose
    // reach past its advance is not known yet is learnt alone first.
    bool wrappedLines(int f, const QString &text, double width, TLineShaper::Wrapped &out, TLineShaper::Glyphs *glyphs)
    {
        Slot &slot = *m_fonts[size_t(f)];
        if (slot.Pairs.wrap(text, width, out, glyphs))
            return true;
        // What the text lacks is learnt from the engine once: its pairs
        // from the text on one line, the reach of a character from the
        // character alone.
        bool learnt = false;
        double known = 0;
        if (slot.Pairs.learnable(text) && !slot.Pairs.width(text, known) && !slot.Sizes.find(text)) {
            const WrappedText shaped(text, slot.Font, &m_device, kUnboundedWidth, Qt::AlignLeft);
            slot.Pairs.learn(text, shaped.glyphRuns(), shaped.width(), shaped.height(), shaped.advance());
            slot.Sizes.insert(text, QSizeF(shaped.width(), shaped.height()));
            learnt = true;
        }
        for (const QChar c : slot.Pairs.unknownReaches(text)) {
            const QString alone(c);
            const WrappedText shaped(alone, slot.Font, &m_device, kUnboundedWidth, Qt::AlignLeft);
            slot.Pairs.learn(alone, shaped.glyphRuns(), shaped.width(), shaped.height(), shaped.advance());
            learnt = true;
        }
        return learnt && slot.Pairs.wrap(text, width, out, glyphs);
    }

    // The height of a text wrapped into a box of `width` pixels; painting
    // it soon (`forPainting`) keeps the engine's layout of a text whose
    // lines are not placed from pairs. `pairsTried`: the pairs were just
    // found not to wrap it into this box (what they lacked was learnt then).
    double wrappedHeight(int f, const QString &text, double width, Qt::Alignment align, bool forPainting,
                         bool pairsTried)
    {
        if (!pairsTried && wrappedLines(f, text, width, m_wrapping, nullptr))
            return m_wrapping.Height;
        if (forPainting)
            return wrapped(f, text, width, align).height();
        return WrappedText(text, qFont(f), &m_device, width, Qt::AlignLeft).height();
    }

    // A text wrapped into a box as a page measured it, for painting that
    // page. Valid until the next call.
    const WrappedText &wrapped(int f, const QString &text, double width, Qt::Alignment align)
    {
        Slot &slot = *m_fonts[size_t(f)];
        // The layout and the painter work the box's width out apart: the
        // same box to a thousandth of a pixel.
        const WrapKey key{text, std::round(width * 1024) / 1024, int(align & Qt::AlignHorizontal_Mask)};
        if (const auto *known = slot.Wrapped.find(key))
            return **known;
        return *slot.Wrapped.insert(key, std::make_shared<const WrappedText>(text, slot.Font, &m_device, width, align));
    }

    using Found = TFoundText;
    // The text on one line placed from its pairs, kept for the painter;
    // nothing when the pairs do not place it.
    const TShapedLine *placedForPainting(int f, const QString &text)
    {
        Found &found = foundFor(f, text);
        if (!found.Placed) {
            if (!place(f, text, found.Line))
                return nullptr;
            found.Placed = true;
        }
        return &found.Line;
    }
    // The height of the text wrapped into `width` pixels from its pairs,
    // its lines and glyphs kept for the painter; false when the engine
    // must tell.
    bool wrappedForPainting(int f, const QString &text, double width, double &height)
    {
        Found &found = foundFor(f, text);
        const qint64 box = WrapBox(width);
        if (found.Box != box) {
            found.Box = -1;
            if (!wrappedLines(f, text, width, found.Wrapped, &found.Glyphs))
                return false;
            found.Box = box;
        }
        height = found.Wrapped.Height;
        return true;
    }
    // What the layout found of this very text in this font, if it is still
    // kept.
    const Found *found(int f, const QString &text) const { return kept(*this, f, text); }
    // Whether the painter places wrapped lines from pairs (the PDF's does;
    // a printer's draws them through the engine): only then are they kept
    // for it.
    void placeWrappedLines() { m_placesWrapped = true; }
    bool placesWrappedLines() const { return m_placesWrapped; }
    // The texts the found ones let go are kept until taken, to be let go
    // by the thread that made them.
    void keepLetGo() { m_keepLetGo = true; }
    QStringList takeLetGo() { return std::exchange(m_letGo, {}); }
    // The box a text is wrapped into, as the line shaper takes a width.
    static qint64 WrapBox(double width) { return qint64(std::max(1.0, width) * 64); }

private:
    // The room for found texts is taken when the first text is measured
    // for painting: the walk that finds a preview's pages needs none.
    static size_t FoundSet(const QChar *chars, int f)
    {
        return size_t(((quint64(quintptr(chars)) ^ quint64(f)) * 0x9E3779B97F4A7C15ull) >> 40) &
               (TFoundSets::kSets - 1);
    }
    // The one-line text placed from its pairs into `out`; false when they
    // do not place it.
    bool place(int f, const QString &text, TShapedLine &out)
    {
        const Slot &slot = *m_fonts[size_t(f)];
        out.Runs.resize(1);
        if (!slot.Pairs.shape(text, out.Runs.front(), out.Width))
            return false;
        out.Height = slot.Pairs.height();
        return true;
    }
    // The entry of this very text in this font, if it is still kept.
    template <typename Shapes, typename Entry = std::conditional_t<std::is_const_v<Shapes>, const Found, Found>>
    static Entry *kept(Shapes &shapes, int f, const QString &text)
    {
        if (!shapes.m_found)
            return nullptr;
        const size_t set = FoundSet(text.constData(), f);
        for (size_t way = 0; way < 2; ++way) {
            Entry &known = shapes.m_found->Entries[set * 2 + way];
            if (known.Font == f && known.Text.constData() == text.constData() && known.Text.size() == text.size())
                return &known;
        }
        return nullptr;
    }
    // The entry of a text, a new one taking the place of the older of its
    // set.
    Found &foundFor(int f, const QString &text)
    {
        if (Found *known = kept(*this, f, text))
            return *known;
        if (!m_found)
            m_found = m_kept ? m_kept->takeFound() : std::make_unique<TFoundSets>();
        const size_t set = FoundSet(text.constData(), f);
        quint8 &older = m_found->Older[set];
        Found &entry = m_found->Entries[set * 2 + older];
        older ^= 1;
        if (m_keepLetGo)
            m_letGo.append(std::move(entry.Text));
        entry.Text = text;
        entry.Font = f;
        entry.Placed = false;
        entry.Box = -1;
        return entry;
    }

    // Bounds: a long printout's distinct texts pass through and are not
    // kept; a page's stay from its layout to its painting.
    static constexpr qsizetype kSizes = 16384;
    static constexpr qsizetype kLines = 4096;
    static constexpr qsizetype kWrapped = 256;
    // A font of this printout: its shapes, perhaps kept from printouts
    // before, and the caches of what they do not place.
    struct Slot {
        explicit Slot(std::shared_ptr<TFontShapes> shapes)
            : Shapes(std::move(shapes)), Wanted(Shapes->Wanted), Font(Shapes->Font), Metrics(Shapes->Metrics),
              LineHeight(Shapes->LineHeight), Pairs(Shapes->Pairs)
        {
        }
        std::shared_ptr<TFontShapes> Shapes;
        const TPrintFont &Wanted;
        const QFont &Font;
        const QFontMetricsF &Metrics;
        const double LineHeight;
        TLineShaper &Pairs;
        // What the pairs do not place: this printout's alone.
        TRecentCache<QString, QSizeF> Sizes{kSizes};
        TRecentCache<QString, std::shared_ptr<const TShapedLine>> Lines{kLines};
        TRecentCache<WrapKey, std::shared_ptr<const WrappedText>> Wrapped{kWrapped};
    };
    const QPaintDevice &m_device;
    TKeptShapes *m_kept; // none: this printout learns alone
    std::vector<std::unique_ptr<Slot>> m_fonts;
    int m_last = -1; // the font asked for last
    // A few pages' texts as the layout found them.
    std::unique_ptr<TFoundSets> m_found;
    bool m_keepLetGo = false;
    QStringList m_letGo;
    bool m_placesWrapped = false;
    TShapedLine m_placed; // the last line placed from its pairs
    TLineShaper::Wrapped m_wrapping; // the last text wrapped for its height
};

namespace {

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

// The rows of the records read as laid out, handed from the thread that
// reads them (the caller's: the program's data and the progress window
// stay there) to the one that lays out and paints the pages, a batch at a
// time, so that the two go on side by side. At most a few batches wait:
// memory stays flat.
class TRowFeed {
public:
    // ---- The reading side
    // Hands a row on; false when the laying out has ended (it failed):
    // nothing more is wanted.
    bool put(size_t index, TPreparedRow row)
    {
        m_filling.push_back({index, std::move(row)});
        return m_filling.size() < kBatch || hand(false);
    }
    // Every row was handed on (`whole`: the pages are to be finished), or
    // the reading stopped or failed: the laying out stops too.
    void close(bool whole)
    {
        if (whole)
            hand(true);
        const std::lock_guard lock(m_mutex);
        m_state = whole ? kWhole : kStopped;
        m_changed.notify_all();
    }
    bool abandoned() const { return m_state.load() == kAbandoned; }

    // ---- The laying-out side
    // The next row read, in the order read: its index among the body's
    // rows and its texts. TPrintStopped once the reading stopped.
    std::pair<size_t, TPreparedRow> take()
    {
        if (m_next == m_taking.size()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_batches.empty() || m_state.load() != kReading; });
            const int state = m_state.load();
            if (state == kStopped || (m_batches.empty() && state != kWhole))
                throw TPrintStopped();
            // The reading ended whole: a record asked for after it means the
            // layout and the reading disagree on which rows are records.
            if (m_batches.empty())
                throw std::logic_error("a record row asked for after the last one read");
            m_taking = std::move(m_batches.front());
            m_batches.pop_front();
            m_next = 0;
            m_changed.notify_all();
        }
        Fed &fed = m_taking[m_next++];
        return {fed.Index, std::move(fed.Row)};
    }
    // Throws TPrintStopped when the reading stopped or failed; never waits
    // (whole() waits for the verdict).
    void goOn()
    {
        if (m_state.load() == kStopped)
            throw TPrintStopped();
    }
    bool whole()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state.load() != kReading; });
        return m_state.load() == kWhole;
    }
    // Rows and texts the laying out is done with, handed back to be let go
    // on the reading side, which made them: memory freed on the thread that
    // took it goes back to that thread's own store, where it is found
    // again at once for the next rows.
    void giveBack(std::vector<TPreparedRow> &rows, QStringList &texts)
    {
        if (rows.empty() && texts.isEmpty())
            return;
        const std::lock_guard lock(m_mutex);
        std::move(rows.begin(), rows.end(), std::back_inserter(m_backRows));
        rows.clear();
        m_backTexts.append(std::move(texts));
        texts.clear();
    }
    // The laying out failed: the reading ends.
    void abandon()
    {
        const std::lock_guard lock(m_mutex);
        m_state = kAbandoned;
        m_changed.notify_all();
    }

private:
    struct Fed {
        size_t Index = 0;
        TPreparedRow Row;
    };
    bool hand(bool last)
    {
        std::vector<TPreparedRow> rows;
        QStringList texts;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_batches.size() < kWaiting || m_state.load() != kReading; });
        if (m_state.load() != kReading)
            return false;
        if (!m_filling.empty())
            m_batches.push_back(std::move(m_filling));
        m_filling = {};
        if (!last)
            m_filling.reserve(kBatch);
        m_changed.notify_all();
        rows.swap(m_backRows);
        texts.swap(m_backTexts);
        lock.unlock();
        return true; // what was handed back is let go here, outside the lock
    }
    static constexpr size_t kBatch = 64, kWaiting = 4;
    enum : int { kReading, kWhole, kStopped, kAbandoned };
    std::atomic<int> m_state{kReading};
    std::vector<Fed> m_filling; // the reading side's
    std::deque<std::vector<Fed>> m_batches;
    std::vector<Fed> m_taking; // the laying-out side's
    size_t m_next = 0;
    std::vector<TPreparedRow> m_backRows; // handed back
    QStringList m_backTexts;
    std::mutex m_mutex;
    std::condition_variable m_changed;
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
                m_rows.m_walk = m_rows.m_rep.Records->beginWalk();
        }
        ~Walk()
        {
            if (m_rows.m_walk)
                m_rows.m_rep.Records->endWalk(m_rows.m_walk);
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

} // namespace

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

TReportPages::TReportPages(const TPreparedReport &report, const QSizeF &paperMm, const QPaintDevice &device,
                           const TProgressStep &going)
    : m_layout(std::make_unique<TPageLayout>(report, paperMm, device, going))
{
    m_layout->find();
}

TReportPages::~TReportPages() = default;

int TReportPages::count() const
{
    return m_layout->count();
}

QSizeF TReportPages::paperMm() const
{
    return m_layout->paper();
}

TPrintPage TReportPages::page(int n)
{
    return m_layout->page(n);
}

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

// The text engine places glyphs in 1/64 of a pixel from where a text
// starts, that start itself taken to the grid: the glyphs of a shaped line
// drawn from a start on the grid stand where the engine would draw them.
QPointF OnTextGrid(const QPointF &at)
{
    return QPointF(std::trunc(at.x() * 64) / 64, std::trunc(at.y() * 64) / 64);
}

} // namespace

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

    void shade(const QRectF &r) { m_p.fillRect(r, kShade); }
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

    static inline const QColor kShade{225, 225, 225};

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

    void shade(const QRectF &r) { m_pdf.fillRect(r, TPainterCanvas::kShade); }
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

// Shades, then every border, then the texts: the page looks as if each
// cell were drawn whole, without the pen and font changing back and forth
// for every cell.
template <typename Canvas>
void PaintPage(Canvas &out, TPrintShapes &shapes, double kx, double ky, const TPrintPage &page)
{
    auto px = [kx, ky](const QRectF &mm) {
        return QRectF(mm.x() * kx, mm.y() * ky, mm.width() * kx, mm.height() * ky);
    };
    for (const TPrintItem &i : page.Items)
        if (i.Shade)
            out.shade(px(i.Rect));
    for (const TPrintItem &i : page.Items)
        if (i.Border)
            out.border(px(i.Rect), 0.2 * kx); // 0.2 mm
    for (const TPrintItem &i : page.Items) {
        if (i.Text.isEmpty())
            continue;
        const int f = shapes.font(i.Font);
        const QRectF box = px(i.TextRect);
        const bool middle = i.Band == QLatin1String("header");
        // A plain text that fits its box shows on one line, the same in
        // every cell, wrapped or not: one shaping serves them all, and its
        // glyphs are drawn as they are.
        const TPrintShapes::Found *found = shapes.found(f, i.Text);
        // A text the layout placed on one line is a plain one.
        if ((found && found->Placed) || plainLine(i.Text)) {
            const TShapedLine *line = found && found->Placed ? &found->Line : shapes.placed(f, i.Text);
            if (!line && shapes.lineSize(f, i.Text, true).width() <= box.width() - kFitSlack)
                line = &shapes.line(f, i.Text);
            if (line && line->Width <= box.width() - kFitSlack) {
                const double room = box.width() - line->Width;
                const double x = (i.Align & Qt::AlignRight) ? room : (i.Align & Qt::AlignHCenter) ? room / 2 : 0;
                const double top = middle ? box.top() + (box.height() - line->Height) / 2 : box.top();
                out.line(f, *line, OnTextGrid(QPointF(box.left() + x, top)));
                continue;
            }
        }
        if (i.Wrap) {
            // A left-aligned text's lines placed from pairs, where the box's
            // width is not so near the engine's 1/64 pixel grid that the
            // layout's own reckoning of it could land on the other side.
            if constexpr (Canvas::kPlacesWrappedLines) {
                const double w = box.width() * 64;
                const bool placed = !(i.Align & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) &&
                                    std::floor(w - kGridMargin) == std::floor(w + kGridMargin);
                if (placed && found && found->Box >= 0 && found->Box == TPrintShapes::WrapBox(box.width())) {
                    const double top = middle ? box.top() + (box.height() - found->Wrapped.Height) / 2 : box.top();
                    out.wrappedLines(found->Wrapped, found->Glyphs, QPointF(box.left(), top));
                    continue;
                }
                if (placed && shapes.wrappedLines(f, i.Text, box.width(), out.wrapping(), &out.wrappedGlyphs())) {
                    const double top = middle ? box.top() + (box.height() - out.wrapping().Height) / 2 : box.top();
                    out.wrappedLines(QPointF(box.left(), top));
                    continue;
                }
            }
            const WrappedText &wrapped = shapes.wrapped(f, i.Text, box.width(), i.Align);
            const double top = middle ? box.top() + (box.height() - wrapped.height()) / 2 : box.top();
            out.wrapped(f, wrapped, QPointF(box.left(), top));
            continue;
        }
        // A single line that does not fit ends in "…".
        const Qt::Alignment v = middle ? Qt::AlignVCenter : Qt::AlignTop;
        out.elided(f, box, int(i.Align | v), shapes.metrics(f).elidedText(i.Text, Qt::ElideRight, box.width()));
    }
}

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
// heap is handed back.
class TKeptHeap {
public:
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
TPaintResult WritePages(const TPreparedReport &report, const QPagedPaintDevice &measure, QIODevice &file,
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
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return CPU_COUNT(&cpus) >= 3;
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
