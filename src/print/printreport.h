#pragma once
// Printing a template: the program offers data sets and answers named
// values; preparing asks for every value once and keeps the texts; laying
// out breaks the prepared report into pages for one page size (again when
// the person changes the paper in the preview, without asking anew);
// painting draws the pages on a printer or into a PDF file.
#include "printtemplate.h"
#include "uiseam.h"

#include <QFont>
#include <QGlyphRun>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QPrinter;

// The records of a data set read as laid out, for its table: each name of
// the table's cells is looked up once, and a record's values are then read
// by the column found, straight from the record. A walk through every
// record (finding the pages, writing a file in one pass) asks for them in
// order and may read them one after another from one read of the list;
// other records (a page asked for alone) are read by themselves.
class TReportRecords {
public:
    virtual ~TReportRecords() = default;
    // The column of a name the reader answers on every record, exactly as
    // the get-value event would and else the data set's Field would; -1
    // leaves the name to them, record by record.
    virtual int Column(const QString &name) = 0;
    // Stands on a record. `walked`: the record follows the one read before
    // in the same walk (a walk starts at record 0).
    virtual void Read(int record, bool walked) = 0;
    // A column's value on the record stood on.
    virtual QVariant Value(int column) = 0;
    // Its text in a placeholder's format: what FormatReportValue makes of
    // Value(). A reader may give it without the value in between (a text
    // it holds, one it made for the same value on a record before).
    virtual QString Text(int column, const TTextPiece &piece);
    // The walk is over (or stopped): what it kept open is let go.
    virtual void EndWalk() = 0;
};

// A data set a table runs over: its record count and, optionally, the
// columns of a record by name (nothing when it has no such column).
// A data set of a list that may be long is read as its pages are laid out
// (`AsLaidOut`): its records are asked for in order, once to find the
// pages and again for each page painted or shown, and none is kept; such a
// data set may offer a reader of its records (`Records`, made once for the
// prepared report).
struct TReportDataSet {
    std::function<int()> Count;
    std::function<std::optional<QVariant>(int record, const QString &field)> Field;
    bool AsLaidOut = false;
    std::function<std::unique_ptr<TReportRecords>()> Records = {};
};

// Where the tables stand while values are asked: the current record of
// each data set, -1 outside its table.
class TReportCursor {
public:
    int Record(const QString &dataSet) const;
    void Set(const QString &dataSet, int record) { m_records[dataSet] = record; }

private:
    std::map<QString, int> m_records;
};

// The get-value event: the value of a name, or nothing to leave the name
// to the current record of the table being printed.
using TGetValue = std::function<std::optional<QVariant>(const QString &name, const TReportCursor &cursor)>;

struct TReportSource {
    std::map<QString, TReportDataSet> DataSets;
    TGetValue GetValue;
};

constexpr int kPageHeaderBlock = -1;
constexpr int kPageFooterBlock = -2;

// A prepared report: every text evaluated, no geometry yet. The page
// numbers stay as marks until the pages are known.
struct TPreparedRow {
    // TableRecords: the records of a data set read as laid out, `Records`
    // of them; their texts are asked for when the pages are laid out.
    enum class Kind { Static, Space, TableHeader, TableRow, TableEmpty, TableRecords };
    Kind Type = Kind::Static;
    int Block = -1;    // index into the template's body; kPageHeaderBlock, kPageFooterBlock
    int RowIndex = -1; // static rows: the row of the band in the template
    QStringList Cells;
    double Space = 0;
    bool KeepWithNext = false; // a static band line that belongs above the table after it
    int Records = 0;
};

class TRecordTexts;

struct TPreparedReport {
    TReportTemplate Template;
    std::vector<TPreparedRow> Body;
    std::vector<TPreparedRow> PageHeader, PageFooter;
    QString PrintDate; // the moment of preparing, "dd.MM.yyyy"
    QString PrintTime;
    // Asks the texts of the records read as laid out; shared by copies.
    std::shared_ptr<TRecordTexts> Records;
};

// The texts of one record of a table whose records are read as laid out
// (`block`: the TableRecords row's). `walk`: the layout's walk through the
// records in order that asks for it (0: the record is asked for alone).
TPreparedRow RecordRow(const TPreparedReport &report, int block, int record, int walk = 0);

// Thrown when the progress of preparing asked to stop: nothing was prepared.
struct TPrintStopped {};

// Asks the source for every value of the template. Throws TPrintError for a
// data set the source does not offer or a name that nobody answers. Each
// record of a table is a step of `going` (of the table's records); when it
// answers false, TPrintStopped is thrown. The records of a data set read as
// laid out are not asked here: the source, and what its functions refer
// to, must then outlive the prepared report's pages.
TPreparedReport PrepareReport(const TReportTemplate &tpl, const TReportSource &source,
                              const TProgressStep &going = {});

// The page model: text boxes in mm from the paper's top-left corner.
struct TPrintItem {
    QRectF Rect;       // the cell, borders drawn on it
    QRectF TextRect;   // the text inside the padding
    QString Text;
    TPrintFont Font;   // resolved
    Qt::Alignment Align = Qt::AlignLeft;
    bool Wrap = true;
    bool Border = false;
    bool Shade = false;
    QString Band;      // "pageheader", "pagefooter", "title", "header", "detail", "empty", ...
    int Block = -1;
};

struct TPrintPage {
    std::vector<TPrintItem> Items;
};

struct TPrintDocument {
    QSizeF PaperMm;
    std::vector<TPrintPage> Pages;
};

class TPageLayout;

// The pages of a report for one paper size, laid out as they are asked
// for; text is measured for the device that will be painted on. The rows
// are walked once to find where each page starts (each body row a step of
// `going`, of the rows; when it answers false, TPrintStopped is thrown),
// and only that is kept; a page asked for is laid out again from its
// start. `report` must outlive the pages.
class TReportPages {
public:
    TReportPages(const TPreparedReport &report, const QSizeF &paperMm, const QPaintDevice &device,
                 const TProgressStep &going = {});
    ~TReportPages();
    TReportPages(const TReportPages &) = delete;
    TReportPages &operator=(const TReportPages &) = delete;
    int count() const;
    QSizeF paperMm() const;
    TPrintPage page(int n);

private:
    friend class TPagePainter;
    std::unique_ptr<TPageLayout> m_layout;
};

// The font a text of the page model is measured and painted in.
QFont PrintFont(const TPrintFont &f);

// A text wrapped into a box of the given width (device pixels) as the
// pages show it: at word boundaries, and inside a word only where the word
// alone is wider than the box. Measured and painted by the same layout.
class WrappedText {
public:
    WrappedText(const QString &text, const QFont &font, const QPaintDevice *device, double width,
                Qt::Alignment align);
    double height() const { return m_height; }
    double width() const { return m_width; } // of the widest line
    // Of the widest line without its last glyph's reach past its advance.
    double advance() const { return m_advance; }
    int lineCount() const { return m_layout.lineCount(); }
    void draw(QPainter &painter, const QPointF &topLeft) const;
    // Its glyphs, placed from its top-left corner.
    QList<QGlyphRun> glyphRuns() const { return m_layout.glyphRuns(); }
    // Its lines.
    const QTextLayout &layout() const { return m_layout; }

private:
    QTextLayout m_layout;
    double m_height = 0;
    double m_width = 0;
    double m_advance = 0;
};

// Puts the template's paper on a printer or PDF writer (margins are ours).
void ApplyTemplatePage(const TReportTemplate &tpl, QPagedPaintDevice &device);
// The paper size a device is set to, in mm.
QSizeF DevicePaperMm(const QPagedPaintDevice &device);

class TPrintShapes;

// Paints pages with a painter, text shaped for the device the pages were
// laid out for, from the shapes their layout measured. Fonts and the shapes
// of texts that repeat are kept from page to page.
class TPagePainter {
public:
    // Paints the pages of `pages` with the shapes their layout measured.
    explicit TPagePainter(TReportPages &pages);
    ~TPagePainter();
    TPagePainter(const TPagePainter &) = delete;
    TPagePainter &operator=(const TPagePainter &) = delete;
    void paint(QPainter &painter, const TPrintPage &page);

private:
    std::shared_ptr<TPrintShapes> m_shapes;
    double m_kx = 1, m_ky = 1; // device pixels per mm
};

enum class TPaintResult { Done, Refused, Stopped };
// Lays out and paints page by page while `going` agrees, each page let go
// once painted. Stopped on a printer, the print run is aborted, so nothing
// reaches the printer.
TPaintResult PaintReport(TReportPages &pages, QPagedPaintDevice &device, const TProgressStep &going);

// Writes the prepared report as a PDF file, page by page while `going`
// agrees (an empty `going` always does). The pages go to a new file beside
// the target that replaces it only when whole: stopped, nothing is written
// and a file that was there stays as it was. False when stopped; a file that
// cannot be written throws TPrintError (Output).
bool WriteReportPdf(const TPreparedReport &report, const QString &path, const TProgressStep &going);
// The same, on one thread or with the records read on the caller's while
// another lays out and paints (what the call above picks for a long
// printout): the same file either way.
enum class TPdfThreads { One, Two };
bool WriteReportPdf(const TPreparedReport &report, const QString &path, const TProgressStep &going,
                    TPdfThreads threads);

// Formats one value as a placeholder of the given format shows it.
QString FormatReportValue(const QVariant &value, const TTextPiece &piece);
