#pragma once
// Printout templates: a small XML format of our own (described in
// README.md beside this file). A template says how a page looks and where
// each value goes; the values themselves come from the program while the
// report is prepared. Loading checks the whole file, so a faulty template is
// refused with its line and column before anything is asked or printed.
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <stdexcept>
#include <vector>

// Every failure of the printing layer: a template that is missing, unreadable
// or faulty, a name nobody answers, an output that cannot be written.
class TPrintError : public std::runtime_error {
public:
    // Font: a font of the template cannot be embedded in a PDF file
    // (`detail`: the font and why).
    enum class Kind { MissingFile, UnreadableFile, Syntax, UnknownName, UnknownDataSet, Output, Font };
    TPrintError(Kind kind, const QString &file, const QString &detail, int line = 0, int column = 0);

    Kind kind() const { return m_kind; }
    const QString &file() const { return m_file; }
    const QString &detail() const { return m_detail; }
    int line() const { return m_line; }
    int column() const { return m_column; }

private:
    Kind m_kind;
    QString m_file;
    QString m_detail;
    int m_line;
    int m_column;
};

// The message a person reads, in the program's language.
QString PrintErrorText(const TPrintError &e);

// Font of a band, row or cell; an unset part is inherited from the level
// above (page, band, row).
struct TPrintFont {
    QString Family;
    double Size = 0; // points; 0: inherited
    int Bold = -1;   // -1 inherited, 0 no, 1 yes
    int Italic = -1;
    TPrintFont over(const TPrintFont &parent) const; // this, with gaps from parent
    bool operator==(const TPrintFont &) const = default;
};

// A text with placeholders: literal pieces and [Name] / [Name;format].
struct TTextPiece {
    enum class Format { Default, Money, MoneyOrBlank, Fixed, Date };
    bool IsName = false;
    QString Text; // literal text, or the name asked for
    Format Fmt = Format::Default;
    int Decimals = 2; // for Fixed
};
using TTextExpr = std::vector<TTextPiece>;

// One cell of a row, or one column of a table.
struct TTemplateCell {
    double Weight = 1; // share of the row's width
    Qt::Alignment Align = Qt::AlignLeft;
    bool Wrap = true;
    TPrintFont Font;
    TTextExpr Content;
    TTextExpr Title; // the column header of a table
    int Line = 0;    // where it stands in the file, for messages
};

// A line of a static band: cells side by side, or an empty space.
struct TTemplateRow {
    std::vector<TTemplateCell> Cells;
    double Space = 0; // mm; a <space/> row has no cells
    TPrintFont Font;
};

// A body block: a static band printed once, or a table over a data set.
struct TTemplateBlock {
    enum class Type { Band, Table };
    Type Kind = Type::Band;
    QString Name; // "title", "summary" or "band"; "table" for tables
    TPrintFont Font;
    std::vector<TTemplateRow> Rows; // static band
    // Table
    QString DataSet;
    enum class Header { EveryPage, Once, None };
    Header HeaderMode = Header::EveryPage;
    bool Borders = true;
    double WidthPercent = 100; // of the width between the margins, from the left margin
    TTextExpr Empty; // printed as one row when the data set has no records
    std::vector<TTemplateCell> Columns;
    int Line = 0;
};

struct TReportTemplate {
    QString File; // where it was read from, for messages
    QString Title;
    QPageSize::PageSizeId PageSize = QPageSize::A4;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QMarginsF Margins{10, 10, 10, 10}; // mm: left, top, right, bottom
    TPrintFont Font{QStringLiteral("DejaVu Sans"), 9, 0, 0};
    std::vector<TTemplateRow> PageHeader; // on every page, above the body
    std::vector<TTemplateRow> PageFooter; // on every page, at the bottom
    TPrintFont PageHeaderFont, PageFooterFont;
    std::vector<TTemplateBlock> Body;
};

// Parses template text; `file` only names it in errors. Throws TPrintError.
TReportTemplate ParseReportTemplate(const QByteArray &text, const QString &file);
// Reads and parses a template file. Throws TPrintError.
TReportTemplate LoadReportTemplate(const QString &path);

// Parses one text with placeholders; throws TPrintError (Syntax) with the
// given position on a faulty placeholder.
TTextExpr ParseTextExpr(const QString &text, const QString &file, int line, int column);
