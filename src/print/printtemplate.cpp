/*
 * Reads XML report templates into a TReportTemplate and turns file and syntax failures into
 * TPrintError, which PrintErrorText renders as a user message. LoadReportTemplate checks the path
 * and reads the bytes, then ParseReportTemplate hands them to a one-shot Parser. Parser::run walks
 * the <report> root with a QXmlStreamReader: an optional <page> first, then at most one page
 * header and one footer, with bands and tables kept in document order. Every element's attributes
 * are checked against an allowed list, and cell texts go through ParseTextExpr, which splits
 * "[name;format]" placeholders from literal text. Each error throws on the spot, so a caller gets
 * either a fully parsed template or an exception.
 */
#include "printtemplate.h"
#include "programstate.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

// what() is built as "file: detail", so code that only sees std::exception still learns the file.
// Line and column are kept apart so PrintErrorText can format them.
TPrintError::TPrintError(Kind kind, const QString &file, const QString &detail, int line, int column)
    : std::runtime_error((file + QStringLiteral(": ") + detail).toStdString()), m_kind(kind), m_file(file),
      m_detail(detail), m_line(line), m_column(column)
{
}

// Picks the message by kind. UiText is given a Russian and an English variant of each text, with
// the file path shown in native separators.
QString PrintErrorText(const TPrintError &e)
{
    QString where = QDir::toNativeSeparators(e.file());
    switch (e.kind()) {
    case TPrintError::Kind::MissingFile:
        return UiText(QStringLiteral("Не найден шаблон отчета \"%1\".").arg(where),
                      QStringLiteral("The report template \"%1\" was not found.").arg(where));
    case TPrintError::Kind::UnreadableFile:
        // The two-argument arg fills %1 and %2 in one pass, so a '%' inside the path or detail is
        // not substituted again.
        return UiText(QStringLiteral("Не удается прочитать шаблон отчета \"%1\": %2"),
                      QStringLiteral("The report template \"%1\" cannot be read: %2"))
            .arg(where, e.detail());
    case TPrintError::Kind::Syntax:
        if (e.line() > 0)
            where += QStringLiteral(", %1 %2:%3")
                         .arg(UiText(QStringLiteral("строка"), QStringLiteral("line")))
                         .arg(e.line())
                         .arg(e.column());
        return UiText(QStringLiteral("Ошибка в шаблоне отчета \"%1\": %2"),
                      QStringLiteral("Error in the report template \"%1\": %2"))
            .arg(where, e.detail());
    // Both kinds share one message; the detail names what the template asked for.
    case TPrintError::Kind::UnknownName:
    case TPrintError::Kind::UnknownDataSet:
        return UiText(QStringLiteral("Шаблон отчета \"%1\" запрашивает то, чего нет в этой печатной форме: %2"),
                      QStringLiteral("The report template \"%1\" asks for what this printout does not have: %2"))
            .arg(where, e.detail());
    case TPrintError::Kind::Font:
        return UiText(QStringLiteral("Шрифт шаблона отчета \"%1\" нельзя встроить в PDF-файл, файл не записан: %2"),
                      QStringLiteral("A font of the report template \"%1\" cannot be embedded in a PDF file, "
                                     "the file was not written: %2"))
            .arg(where, e.detail());
    case TPrintError::Kind::Output:
        return UiText(QStringLiteral("Не удается записать отчет в \"%1\": %2"),
                      QStringLiteral("The report cannot be written to \"%1\": %2"))
            .arg(where, e.detail());
    }
    // Reached only when kind holds a value outside the listed enumerators.
    return e.detail();
}

// Fields left unset in this font take the parent's value: an empty family, a size of zero or less,
// and a negative bold or italic. E.g. {"", 10, -1, -1} over {Arial, 9, 1, 0} gives {Arial, 10, 1,
// 0}.
TPrintFont TPrintFont::over(const TPrintFont &parent) const
{
    TPrintFont f = *this;
    if (f.Family.isEmpty())
        f.Family = parent.Family;
    if (f.Size <= 0)
        f.Size = parent.Size;
    if (f.Bold < 0)
        f.Bold = parent.Bold;
    if (f.Italic < 0)
        f.Italic = parent.Italic;
    return f;
}

// ---- Placeholders ---------------------------------------------------------------

namespace {

bool isNameChar(QChar c)
{
    // '.' and '#' count as name characters, so names such as "order.total" pass the check.
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'#';
}

} // namespace

// Builds a sequence of pieces: literal text is gathered and flushed as one piece before each
// placeholder. E.g. "Total: [sum;money] rub" gives literal "Total: ", name "sum" with Money,
// literal " rub". Every error carries the line and column passed in, not a position inside text.
TTextExpr ParseTextExpr(const QString &text, const QString &file, int line, int column)
{
    auto fail = [&](const QString &why) { throw TPrintError(TPrintError::Kind::Syntax, file, why, line, column); };
    TTextExpr out;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            TTextPiece p;
            p.Text = literal;
            out.push_back(p);
            literal.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Doubled brackets escape: "[[" adds a literal '[' and "]]" a literal ']'. A lone ']' is
        // not an error and falls through to the literal branch.
        if (c == u'[' && i + 1 < text.size() && text[i + 1] == u'[') {
            literal += u'[';
            ++i;
            continue;
        }
        if (c == u']' && i + 1 < text.size() && text[i + 1] == u']') {
            literal += u']';
            ++i;
            continue;
        }
        if (c != u'[') {
            literal += c;
            continue;
        }
        // The first ']' after the '[' closes the placeholder, so a name can never contain ']'.
        const qsizetype close = text.indexOf(u']', i + 1);
        if (close < 0)
            fail(QStringLiteral("\"[\" without \"]\" in \"%1\"").arg(text));
        const QString inner = text.mid(i + 1, close - i - 1);
        // Only the first ';' splits: "[x;fixed2]" gives name "x" and format "fixed2". Both parts
        // are trimmed.
        const qsizetype semi = inner.indexOf(u';');
        const QString name = (semi < 0 ? inner : inner.left(semi)).trimmed();
        const QString format = semi < 0 ? QString() : inner.mid(semi + 1).trimmed();
        if (name.isEmpty())
            fail(QStringLiteral("empty name in \"%1\"").arg(text));
        for (QChar n : name)
            if (!isNameChar(n))
                fail(QStringLiteral("\"%1\" is not a name").arg(name));
        TTextPiece p;
        p.IsName = true;
        p.Text = name;
        // Only a missing ';' means Default. "[x;]" has a ';' with an empty format, matches no
        // branch and fails as an unknown format.
        if (format.isEmpty() && semi < 0) {
            p.Fmt = TTextPiece::Format::Default;
        } else if (format == QLatin1String("money")) {
            p.Fmt = TTextPiece::Format::Money;
        } else if (format == QLatin1String("money-or-blank")) {
            p.Fmt = TTextPiece::Format::MoneyOrBlank;
        } else if (format == QLatin1String("date")) {
            p.Fmt = TTextPiece::Format::Date;
        } else if (format.startsWith(QLatin1String("fixed")) && format.size() == 6 && format[5].isDigit()) {
            p.Fmt = TTextPiece::Format::Fixed;
            p.Decimals = format[5].digitValue();
        } else {
            fail(QStringLiteral("unknown format \"%1\" of [%2] (money, money-or-blank, fixed0..fixed9, date)")
                     .arg(format, name));
        }
        flush();
        out.push_back(p);
        // Jump to the ']'; the loop's ++i then resumes after it.
        i = close;
    }
    flush();
    return out;
}

// ---- The XML reader -------------------------------------------------------------

namespace {

// Each read method starts with the reader on its element's start tag and returns after that
// element's end tag. attr() and has() read the current token's attributes, so every method reads
// attributes before it moves on to the children.
class Parser {
public:
    Parser(const QByteArray &text, const QString &file) : m_xml(text), m_file(file) {}

    TReportTemplate run()
    {
        TReportTemplate t;
        t.File = m_file;
        // nextElement skips the prolog, comments and whitespace before the root.
        if (!nextElement())
            fail(QStringLiteral("the file holds no <report> element"));
        if (m_xml.name() != QLatin1String("report"))
            fail(QStringLiteral("the first element is <%1>, not <report>").arg(m_xml.name().toString()));
        // version may be left out; if given, only "1" is accepted.
        checkAttributes({"title", "version"});
        t.Title = attr("title");
        if (has("version") && attr("version") != QLatin1String("1"))
            fail(QStringLiteral("version \"%1\" is not known; this program reads version 1").arg(attr("version")));

        // These flags enforce order and uniqueness: <page> must come before any header, footer or
        // body block, and header and footer may each appear once.
        bool seenPage = false, seenHeader = false, seenFooter = false;
        while (nextChildOf(QStringLiteral("report"))) {
            const QString n = m_xml.name().toString();
            if (n == QLatin1String("page")) {
                if (seenPage)
                    fail(QStringLiteral("a second <page>"));
                if (!t.Body.empty() || seenHeader || seenFooter)
                    fail(QStringLiteral("<page> must come before the bands"));
                seenPage = true;
                readPage(t);
            } else if (n == QLatin1String("pageheader") || n == QLatin1String("pagefooter")) {
                // A reference to the matching flag lets one branch serve both header and footer.
                bool &seen = n == QLatin1String("pageheader") ? seenHeader : seenFooter;
                if (seen)
                    fail(QStringLiteral("a second <%1>").arg(n));
                seen = true;
                checkAttributes(fontAttributes());
                TPrintFont &f = n == QLatin1String("pageheader") ? t.PageHeaderFont : t.PageFooterFont;
                f = readFont();
                auto &rows = n == QLatin1String("pageheader") ? t.PageHeader : t.PageFooter;
                rows = readRows(n);
            } else if (n == QLatin1String("title") || n == QLatin1String("summary") || n == QLatin1String("band")) {
                TTemplateBlock b;
                b.Kind = TTemplateBlock::Type::Band;
                b.Name = n;
                b.Line = line();
                checkAttributes(fontAttributes());
                b.Font = readFont();
                b.Rows = readRows(n);
                t.Body.push_back(std::move(b));
            } else if (n == QLatin1String("table")) {
                t.Body.push_back(readTable());
            } else {
                fail(QStringLiteral("unknown element <%1> in <report>").arg(n));
            }
        }
        // The child loop ends at </report>; this catches a reader error raised on the way.
        if (m_xml.hasError())
            xmlFail();
        // Nothing may follow the root element.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                fail(QStringLiteral("element <%1> after </report>").arg(m_xml.name().toString()));
        }
        if (m_xml.hasError())
            xmlFail();
        return t;
    }

private:
    // The column is the reader's current one. After attributes are read this is the end of the
    // start tag, not the offending attribute.
    [[noreturn]] void fail(const QString &why)
    {
        throw TPrintError(TPrintError::Kind::Syntax, m_file, why, line(), int(m_xml.columnNumber()));
    }
    [[noreturn]] void xmlFail()
    {
        throw TPrintError(TPrintError::Kind::Syntax, m_file, m_xml.errorString(), line(),
                          int(m_xml.columnNumber()));
    }
    int line() const { return int(m_xml.lineNumber()); }

    // The next start element anywhere; false at the end.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                fail(QStringLiteral("text \"%1\" outside an element").arg(m_xml.text().toString().trimmed()));
        }
        // PrematureEndOfDocumentError is let through, so input that ends before any element gets
        // the "no <report> element" message from run.
        if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            xmlFail();
        return false;
    }

    // The next child element of the open element `parent`; false at its end.
    // Text between child elements is refused: it would print nowhere.
    bool nextChildOf(const QString &parent)
    {
        // Comments and processing instructions pass through this loop silently.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                fail(QStringLiteral("text \"%1\" directly in <%2>").arg(m_xml.text().toString().trimmed(), parent));
        }
        if (m_xml.hasError())
            xmlFail();
        // The input ran out inside parent with no reader error, so the element is reported as
        // unclosed.
        fail(QStringLiteral("<%1> is not closed").arg(parent));
    }

    // The text content of a leaf element, whitespace collapsed.
    QString leafText(const QString &element)
    {
        // Character data is joined and then simplified: "  Total\n  [sum]  " becomes "Total
        // [sum]". Comments inside are skipped because they are not character tokens.
        QString text;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isCharacters())
                text += m_xml.text();
            else if (m_xml.isStartElement())
                fail(QStringLiteral("<%1> inside <%2>: it holds text only").arg(m_xml.name().toString(), element));
            else if (m_xml.isEndElement())
                return text.simplified();
        }
        if (m_xml.hasError())
            xmlFail();
        fail(QStringLiteral("<%1> is not closed").arg(element));
    }

    // attr returns an empty string for a missing attribute, so has() is what separates "absent"
    // from "given but empty".
    bool has(const char *name) const { return m_xml.attributes().hasAttribute(QLatin1String(name)); }
    QString attr(const char *name) const { return m_xml.attributes().value(QLatin1String(name)).toString(); }

    static QList<const char *> fontAttributes() { return {"font-family", "font-size", "bold", "italic"}; }

    // Any attribute not in allowed fails, so a misspelled attribute is an error rather than a
    // silent no-op.
    void checkAttributes(const QList<const char *> &allowed)
    {
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            bool ok = false;
            for (const char *n : allowed)
                if (a.name() == QLatin1String(n))
                    ok = true;
            if (!ok)
                fail(QStringLiteral("unknown attribute %1 of <%2>").arg(a.name().toString(), m_xml.name().toString()));
        }
    }

    // The range is inclusive and the text is trimmed before conversion. The message quotes the raw
    // attribute value.
    double number(const char *name, double min, double max)
    {
        bool ok = false;
        const double v = attr(name).trimmed().toDouble(&ok);
        if (!ok || v < min || v > max)
            fail(QStringLiteral("%1=\"%2\" is not a number from %3 to %4").arg(QLatin1String(name), attr(name)).arg(min).arg(max));
        return v;
    }

    // Case-insensitive, so "True", "YES" and "1" all give 1. The 1/0 result fits the font fields,
    // where a negative value means unset.
    int flag(const char *name)
    {
        const QString v = attr(name).trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1"))
            return 1;
        if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
            return 0;
        fail(QStringLiteral("%1=\"%2\" is neither true nor false").arg(QLatin1String(name), attr(name)));
    }

    // Unlike flag, this comparison is case-sensitive: "Left" fails.
    Qt::Alignment align()
    {
        const QString v = attr("align").trimmed();
        if (v == QLatin1String("left"))
            return Qt::AlignLeft;
        if (v == QLatin1String("center"))
            return Qt::AlignHCenter;
        if (v == QLatin1String("right"))
            return Qt::AlignRight;
        fail(QStringLiteral("align=\"%1\" is not left, center or right").arg(v));
    }

    // Only attributes that are present are set; the others keep their defaults, which over() can
    // fill from a parent font. font-size is limited to 4..72.
    TPrintFont readFont()
    {
        TPrintFont f;
        if (has("font-family"))
            f.Family = attr("font-family").trimmed();
        if (has("font-size"))
            f.Size = number("font-size", 4, 72);
        if (has("bold"))
            f.Bold = flag("bold");
        if (has("italic"))
            f.Italic = flag("italic");
        return f;
    }

    TTextExpr expr(const QString &text, int l, int c) { return ParseTextExpr(text, m_file, l, c); }

    // The page's font attributes are laid over the template's existing Font, so only the fields
    // given here change it.
    void readPage(TReportTemplate &t)
    {
        QList<const char *> allowed = {"size", "orientation", "margins"};
        allowed += fontAttributes();
        checkAttributes(allowed);
        if (has("size")) {
            static const QHash<QString, QPageSize::PageSizeId> sizes = {
                {"A3", QPageSize::A3}, {"A4", QPageSize::A4},         {"A5", QPageSize::A5},
                {"B5", QPageSize::B5}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};
            const QString s = attr("size").trimmed();
            if (!sizes.contains(s))
                fail(QStringLiteral("size=\"%1\" is not A3, A4, A5, B5, Letter or Legal").arg(s));
            t.PageSize = sizes.value(s);
        }
        if (has("orientation")) {
            const QString o = attr("orientation").trimmed();
            if (o == QLatin1String("portrait"))
                t.Orientation = QPageLayout::Portrait;
            else if (o == QLatin1String("landscape"))
                t.Orientation = QPageLayout::Landscape;
            else
                fail(QStringLiteral("orientation=\"%1\" is not portrait or landscape").arg(o));
        }
        if (has("margins")) {
            const QStringList parts = attr("margins").simplified().split(u' ');
            QList<double> v;
            for (const QString &p : parts) {
                bool ok = false;
                const double d = p.toDouble(&ok);
                if (!ok || d < 0 || d > 100)
                    fail(QStringLiteral("margins=\"%1\": each margin is a number of mm from 0 to 100").arg(attr("margins")));
                v << d;
            }
            if (v.size() == 1)
                t.Margins = QMarginsF(v[0], v[0], v[0], v[0]);
            else if (v.size() == 4)
                t.Margins = QMarginsF(v[0], v[1], v[2], v[3]);
            else
                fail(QStringLiteral("margins=\"%1\": give one value or four (left top right bottom)").arg(attr("margins")));
        }
        const TPrintFont f = readFont();
        t.Font = f.over(t.Font);
        // <page> only carries attributes; any child element is refused.
        if (nextChildOf(QStringLiteral("page")))
            fail(QStringLiteral("<page> has no elements inside"));
    }

    // column permits the extra title attribute used by table columns. width becomes a relative
    // Weight from 0.01 to 1000.
    TTemplateCell readCell(const QString &element, bool column)
    {
        TTemplateCell c;
        c.Line = line();
        QList<const char *> allowed = {"width", "align", "wrap"};
        if (column)
            allowed << "title";
        allowed += fontAttributes();
        checkAttributes(allowed);
        if (has("width"))
            c.Weight = number("width", 0.01, 1000);
        if (has("align"))
            c.Align = align();
        if (has("wrap"))
            c.Wrap = flag("wrap") == 1;
        c.Font = readFont();
        // The position is taken before leafText runs, because afterwards the reader stands past
        // the end tag. Title and content both report the start tag's position.
        const int l = line(), col = int(m_xml.columnNumber());
        if (column)
            c.Title = expr(attr("title").simplified(), l, col);
        c.Content = expr(leafText(element), l, col);
        return c;
    }

    // Each child becomes one TTemplateRow: <text> is a single full-width cell, <row> holds one or
    // more <cell>, and <space> is a gap whose height in mm is 0..200.
    std::vector<TTemplateRow> readRows(const QString &band)
    {
        std::vector<TTemplateRow> rows;
        while (nextChildOf(band)) {
            const QString n = m_xml.name().toString();
            TTemplateRow r;
            if (n == QLatin1String("text")) {
                // One cell over the whole width.
                r.Cells.push_back(readCell(n, false));
            } else if (n == QLatin1String("row")) {
                checkAttributes(fontAttributes());
                r.Font = readFont();
                while (nextChildOf(n)) {
                    if (m_xml.name() != QLatin1String("cell"))
                        fail(QStringLiteral("unknown element <%1> in <row>").arg(m_xml.name().toString()));
                    r.Cells.push_back(readCell(QStringLiteral("cell"), false));
                }
                if (r.Cells.empty())
                    fail(QStringLiteral("<row> without <cell>"));
            } else if (n == QLatin1String("space")) {
                checkAttributes({"height"});
                if (!has("height"))
                    fail(QStringLiteral("<space> needs height (mm)"));
                r.Space = number("height", 0, 200);
                // nextChildOf returns false on </space>; any child element is refused.
                if (nextChildOf(n))
                    fail(QStringLiteral("<space> has no elements inside"));
            } else {
                fail(QStringLiteral("unknown element <%1> in <%2>").arg(n, band));
            }
            rows.push_back(std::move(r));
        }
        return rows;
    }

    // A table needs a dataset and at least one <column>; font attributes on the table go into the
    // block's Font.
    TTemplateBlock readTable()
    {
        TTemplateBlock b;
        b.Kind = TTemplateBlock::Type::Table;
        b.Name = QStringLiteral("table");
        b.Line = line();
        QList<const char *> allowed = {"dataset", "header", "borders", "empty", "width"};
        allowed += fontAttributes();
        checkAttributes(allowed);
        b.DataSet = attr("dataset").trimmed();
        if (b.DataSet.isEmpty())
            fail(QStringLiteral("<table> needs dataset"));
        if (has("header")) {
            const QString h = attr("header").trimmed();
            if (h == QLatin1String("every-page"))
                b.HeaderMode = TTemplateBlock::Header::EveryPage;
            else if (h == QLatin1String("once"))
                b.HeaderMode = TTemplateBlock::Header::Once;
            else if (h == QLatin1String("none"))
                b.HeaderMode = TTemplateBlock::Header::None;
            else
                fail(QStringLiteral("header=\"%1\" is not every-page, once or none").arg(h));
        }
        if (has("borders"))
            b.Borders = flag("borders") == 1;
        // Only a trailing '%' form is accepted: "80%" gives 80, while "80" fails because ok stays
        // false, and "5%" fails the range of 10 to 100.
        if (has("width")) {
            QString w = attr("width").trimmed();
            bool ok = w.endsWith(u'%');
            const double v = ok ? w.chopped(1).toDouble(&ok) : 0;
            if (!ok || v < 10 || v > 100)
                fail(QStringLiteral("width=\"%1\" is not a percent from 10% to 100%").arg(w));
            b.WidthPercent = v;
        }
        // The empty attribute is collapsed and parsed as a placeholder expression, like any cell
        // text.
        if (has("empty"))
            b.Empty = expr(attr("empty").simplified(), line(), int(m_xml.columnNumber()));
        b.Font = readFont();
        while (nextChildOf(QStringLiteral("table"))) {
            if (m_xml.name() != QLatin1String("column"))
                fail(QStringLiteral("unknown element <%1> in <table>").arg(m_xml.name().toString()));
            b.Columns.push_back(readCell(QStringLiteral("column"), true));
        }
        if (b.Columns.empty())
            fail(QStringLiteral("<table> without <column>"));
        return b;
    }

    QXmlStreamReader m_xml;
    QString m_file;
};

} // namespace

// Each call builds a fresh Parser, so no reader state carries over between templates; file is used
// only in messages and as t.File.
TReportTemplate ParseReportTemplate(const QByteArray &text, const QString &file)
{
    return Parser(text, file).run();
}

// Tells three failures apart: no such path (MissingFile), a folder, and a file that cannot be
// opened (both UnreadableFile). The whole file is read into memory before parsing.
TReportTemplate LoadReportTemplate(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists())
        throw TPrintError(TPrintError::Kind::MissingFile, path, QStringLiteral("no such file"));
    QFile f(path);
    // isDir is tested first, so the short-circuit skips open() on a folder, and the detail then
    // names the folder case instead of the file error.
    if (info.isDir() || !f.open(QIODevice::ReadOnly))
        throw TPrintError(TPrintError::Kind::UnreadableFile, path,
                          info.isDir() ? QStringLiteral("it is a folder") : f.errorString());
    return ParseReportTemplate(f.readAll(), path);
}
