// The printing layer on its own: templates, values, pages, PDF output.
#include "fakeui.h"
#include "printfit.h"
#include "printpages.h"
#include "printpreview.h"
#include "printreport.h"
#include "printtemplate.h"
#include "programstate.h"
#include "printtestutil.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QSpinBox>
#include <QPrinter>
#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <gtest/gtest.h>

namespace {

// The texts of the page's items of one band, in order.
QStringList BandTexts(const TPrintPage &page, const QString &band)
{
    QStringList out;
    for (const TPrintItem &i : page.Items)
        if (i.Band == band)
            out << i.Text;
    return out;
}

QString tempPdf()
{
    static std::atomic<int> n{0};
    return QDir(TestTempDir()).filePath(QStringLiteral("layer%1.pdf").arg(++n));
}

TReportTemplate parse(const QString &xml)
{
    return ParseReportTemplate(xml.toUtf8(), QStringLiteral("test.lrf"));
}

// A template around body elements: A5 portrait, a page footer with numbers.
QString report(const QString &body, const QString &page = QStringLiteral("size=\"A5\" font-size=\"9\""))
{
    return QStringLiteral("<report title=\"T\">\n<page %1/>\n"
                          "<pagefooter><row><cell>footer</cell><cell align=\"right\">Page [PAGE] of [PAGES]</cell></row>"
                          "</pagefooter>\n%2\n</report>")
        .arg(page, body);
}

// A data set "rows" of n records with the fields N and TEXT, and a get-value
// event that knows "Who" and "Shadow" (which the data set also has).
TReportSource rowsSource(int n, std::function<QString(int)> text = {})
{
    TReportSource s;
    s.DataSets[QStringLiteral("rows")] = TReportDataSet{
        [n] { return n; },
        [text](int r, const QString &f) -> std::optional<QVariant> {
            if (f == QLatin1String("N"))
                return QVariant(r);
            if (f == QLatin1String("TEXT"))
                return QVariant(text ? text(r) : QStringLiteral("row %1").arg(r));
            if (f == QLatin1String("Shadow"))
                return QVariant(QStringLiteral("field"));
            return std::nullopt;
        }};
    s.GetValue = [](const QString &name, const TReportCursor &c) -> std::optional<QVariant> {
        if (name == QLatin1String("Who"))
            return QVariant(QStringLiteral("World"));
        if (name == QLatin1String("Shadow"))
            return QVariant(QStringLiteral("event"));
        if (name == QLatin1String("Current"))
            return QVariant(c.Record(QStringLiteral("rows")));
        return std::nullopt;
    };
    return s;
}

// The source with its data set "rows" read as laid out; each record whose
// N is asked for is noted in `asked`.
TReportSource readAsLaidOut(TReportSource source, std::vector<int> &asked)
{
    TReportDataSet &set = source.DataSets[QStringLiteral("rows")];
    set.AsLaidOut = true;
    set.Field = [inner = set.Field, &asked](int r, const QString &f) {
        if (f == QLatin1String("N"))
            asked.push_back(r);
        return inner(r, f);
    };
    return source;
}

TPrintDocument render(const QString &xml, const TReportSource &source, QString *pdf = nullptr)
{
    const QString path = tempPdf();
    if (pdf)
        *pdf = path;
    return WriteAndLayOutPdf(PrepareReport(parse(xml), source), path);
}

// Items of a band on a page, in the order they were placed.
std::vector<TPrintItem> items(const TPrintPage &p, const QString &band)
{
    std::vector<TPrintItem> out;
    for (const TPrintItem &i : p.Items)
        if (i.Band == band)
            out.push_back(i);
    return out;
}

const QString kTable = QStringLiteral(
    "<title><text font-size=\"14\">Heading [Who]</text></title>\n"
    "<table dataset=\"rows\"><column width=\"1\" title=\"No\">[N]</column>"
    "<column width=\"4\" title=\"Text\">[TEXT]</column></table>");

} // namespace

// ---- Templates -----------------------------------------------------------------------

struct SyntaxCase {
    const char *name;
    const char *xml;
    const char *detail; // part of the reason
    int line;           // 0: any
};

class TemplateSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(TemplateSyntax, IsRefusedWithItsPlace)
{
    const SyntaxCase &c = GetParam();
    try {
        parse(QString::fromUtf8(c.xml));
        FAIL() << "accepted";
    } catch (const TPrintError &e) {
        EXPECT_EQ(e.kind(), TPrintError::Kind::Syntax);
        EXPECT_TRUE(e.detail().contains(QString::fromUtf8(c.detail))) << e.detail().toStdString();
        if (c.line > 0) {
            EXPECT_EQ(e.line(), c.line) << e.detail().toStdString();
        }
        EXPECT_EQ(e.file(), "test.lrf");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateSyntax,
    ::testing::Values(
        SyntaxCase{"BrokenXml", "<report>\n<title>\n<text>a</title>\n</report>", "", 3},
        SyntaxCase{"NotAReport", "<html/>", "not <report>", 1},
        SyntaxCase{"Empty", "", "no <report>", 0},
        SyntaxCase{"UnknownElement", "<report>\n<table dataset=\"d\">\n<colum>x</colum>\n</table>\n</report>",
                   "unknown element <colum>", 3},
        SyntaxCase{"UnknownAttribute", "<report>\n<title colour=\"red\"/>\n</report>", "unknown attribute colour", 2},
        SyntaxCase{"TableWithoutDataSet", "<report>\n<table><column>x</column></table>\n</report>", "needs dataset", 2},
        SyntaxCase{"TableWithoutColumns", "<report>\n<table dataset=\"d\">\n</table>\n</report>", "without <column>", 0},
        SyntaxCase{"UnclosedPlaceholder", "<report>\n<title>\n<text>Sum [INCOME</text>\n</title>\n</report>",
                   "without \"]\"", 3},
        SyntaxCase{"EmptyPlaceholder", "<report><title><text>[]</text></title></report>", "empty name", 1},
        SyntaxCase{"UnknownFormat", "<report><title><text>[X;euro]</text></title></report>", "unknown format \"euro\"", 1},
        SyntaxCase{"BadWidth", "<report><table dataset=\"d\"><column width=\"wide\">x</column></table></report>",
                   "width=\"wide\"", 1},
        SyntaxCase{"BadAlign", "<report><title><text align=\"middle\">x</text></title></report>", "align=\"middle\"", 1},
        SyntaxCase{"BadOrientation", "<report><page orientation=\"sideways\"/></report>", "sideways", 1},
        SyntaxCase{"BadMargins", "<report><page margins=\"1 2\"/></report>", "one value or four", 1},
        SyntaxCase{"BadSize", "<report><page size=\"A9\"/></report>", "size=\"A9\"", 1},
        SyntaxCase{"OtherVersion", "<report version=\"2\"/>", "version \"2\"", 1},
        SyntaxCase{"TextOutsideElements", "<report>\nstray words\n<title/></report>", "stray words", 0},
        SyntaxCase{"SecondPage", "<report><page/><page/></report>", "a second <page>", 1},
        SyntaxCase{"ElementInText", "<report><title><text>a<b>c</b></text></title></report>", "holds text only", 1},
        SyntaxCase{"SpaceWithoutHeight", "<report><title><space/></title></report>", "needs height", 1},
        SyntaxCase{"TableWidth", "<report><table dataset=\"d\" width=\"5%\"><column>x</column></table></report>",
                   "width=\"5%\"", 1},
        SyntaxCase{"AfterRoot", "<report/><report/>", "", 0}),
    [](const ::testing::TestParamInfo<SyntaxCase> &i) { return std::string(i.param.name); });

TEST(PrintTemplate, ReadsTheWholeFormat)
{
    const TReportTemplate t = parse(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a comment -->\n"
        "<report version=\"1\" title=\"Список\">"
        "<page size=\"Letter\" orientation=\"landscape\" margins=\"5 6 7 8\" font-family=\"DejaVu Serif\" font-size=\"11\"/>"
        "<pageheader italic=\"true\"><text>top</text></pageheader>"
        "<title bold=\"true\"><text align=\"center\" font-size=\"16\">  Сумма:\n   [[[A;money]]] [B;fixed3] [C;date] [D;money-or-blank]  </text>"
        "<space height=\"2.5\"/><row><cell width=\"2\" wrap=\"false\">x</cell><cell align=\"right\">y</cell></row></title>"
        "<table dataset=\"d\" header=\"once\" borders=\"false\" width=\"60%\" empty=\"none [E]\">"
        "<column width=\"3\" title=\"T [F]\" align=\"right\">[G]</column></table>"
        "<summary><text>end</text></summary></report>"));
    EXPECT_EQ(t.Title, "Список");
    EXPECT_EQ(t.PageSize, QPageSize::Letter);
    EXPECT_EQ(t.Orientation, QPageLayout::Landscape);
    EXPECT_EQ(t.Margins, QMarginsF(5, 6, 7, 8));
    EXPECT_EQ(t.Font.Family, "DejaVu Serif");
    EXPECT_EQ(t.Font.Size, 11);
    EXPECT_EQ(t.PageHeaderFont.Italic, 1);
    ASSERT_EQ(t.Body.size(), 3u);

    const TTemplateBlock &title = t.Body[0];
    EXPECT_EQ(title.Name, "title");
    EXPECT_EQ(title.Font.Bold, 1);
    ASSERT_EQ(title.Rows.size(), 3u);
    const TTextExpr &e = title.Rows[0].Cells[0].Content;
    // "Сумма: [" A "] " B " " C " " D, whitespace of the file collapsed.
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].Text, "Сумма: [");
    EXPECT_TRUE(e[1].IsName);
    EXPECT_EQ(e[1].Text, "A");
    EXPECT_EQ(e[1].Fmt, TTextPiece::Format::Money);
    EXPECT_EQ(e[2].Text, "] ");
    EXPECT_EQ(e[3].Fmt, TTextPiece::Format::Fixed);
    EXPECT_EQ(e[3].Decimals, 3);
    EXPECT_EQ(e[5].Fmt, TTextPiece::Format::Date);
    EXPECT_EQ(e[7].Fmt, TTextPiece::Format::MoneyOrBlank);
    EXPECT_EQ(title.Rows[0].Cells[0].Align, Qt::AlignHCenter);
    EXPECT_EQ(title.Rows[1].Space, 2.5);
    ASSERT_EQ(title.Rows[2].Cells.size(), 2u);
    EXPECT_EQ(title.Rows[2].Cells[0].Weight, 2);
    EXPECT_FALSE(title.Rows[2].Cells[0].Wrap);

    const TTemplateBlock &table = t.Body[1];
    EXPECT_EQ(table.Kind, TTemplateBlock::Type::Table);
    EXPECT_EQ(table.DataSet, "d");
    EXPECT_EQ(table.HeaderMode, TTemplateBlock::Header::Once);
    EXPECT_FALSE(table.Borders);
    EXPECT_EQ(table.WidthPercent, 60);
    ASSERT_EQ(table.Columns.size(), 1u);
    EXPECT_EQ(table.Columns[0].Title.size(), 2u);
    EXPECT_EQ(table.Empty.size(), 2u);
    EXPECT_EQ(t.Body[2].Name, "summary");
}

TEST(PrintTemplate, MissingAndUnreadableFilesAreNamedInTheLanguage)
{
    const QString missing = QDir(TestTempDir()).filePath(QStringLiteral("Reports/nothing.lrf"));
    const int language = state().CurrentLanguageID;
    try {
        LoadReportTemplate(missing);
        FAIL() << "loaded";
    } catch (const TPrintError &e) {
        EXPECT_EQ(e.kind(), TPrintError::Kind::MissingFile);
        state().CurrentLanguageID = 1;
        EXPECT_EQ(PrintErrorText(e), "Не найден шаблон отчета \"" + missing + "\".");
        state().CurrentLanguageID = 2;
        EXPECT_EQ(PrintErrorText(e), "The report template \"" + missing + "\" was not found.");
    }
    try {
        LoadReportTemplate(TestTempDir());
        FAIL() << "loaded a folder";
    } catch (const TPrintError &e) {
        EXPECT_EQ(e.kind(), TPrintError::Kind::UnreadableFile);
    }
    // A faulty file: its name, line and column in the message.
    const QString bad = QDir(TestTempDir()).filePath(QStringLiteral("bad.lrf"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report>\n\n  <tabel/>\n</report>");
    f.close();
    try {
        LoadReportTemplate(bad);
        FAIL() << "loaded";
    } catch (const TPrintError &e) {
        state().CurrentLanguageID = 1;
        EXPECT_TRUE(PrintErrorText(e).startsWith("Ошибка в шаблоне отчета \"" + bad + ", строка 3:"))
            << PrintErrorText(e).toStdString();
        state().CurrentLanguageID = 2;
        EXPECT_TRUE(PrintErrorText(e).contains(", line 3:")) << PrintErrorText(e).toStdString();
        EXPECT_TRUE(PrintErrorText(e).contains("unknown element <tabel>"));
    }
    state().CurrentLanguageID = language;
}

TEST(PrintTemplate, ShippedTemplatesAreValid)
{
    const QDir reports(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports"));
    for (const char *name : {"operationlist.lrf", "operationlisten.lrf", "debt.lrf", "debten.lrf", "debtto.lrf",
                             "debttoen.lrf"}) {
        SCOPED_TRACE(name);
        const TReportTemplate t = LoadReportTemplate(reports.filePath(QLatin1String(name)));
        EXPECT_FALSE(t.Title.isEmpty());
        EXPECT_FALSE(t.Body.empty());
    }
}

// The shipped printouts in both languages: their own texts (titles, column
// headings, labels) wrap at word boundaries; no word of theirs is broken,
// since each fits its column.
TEST(PrintTemplate, ShippedTemplatesBreakNoWordOfTheirOwn)
{
    const QDir reports(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports"));
    for (const char *name : {"operationlist.lrf", "operationlisten.lrf", "debt.lrf", "debten.lrf", "debtto.lrf",
                             "debttoen.lrf"}) {
        SCOPED_TRACE(name);
        const TReportTemplate t = LoadReportTemplate(reports.filePath(QLatin1String(name)));
        // Every value a short figure, so that only the template's texts are long.
        TReportSource source;
        for (const TTemplateBlock &b : t.Body)
            if (b.Kind == TTemplateBlock::Type::Table)
                source.DataSets[b.DataSet] = TReportDataSet{
                    [] { return 3; }, [](int, const QString &) { return std::optional<QVariant>(QVariant(7)); }};
        source.GetValue = [](const QString &, const TReportCursor &) { return std::optional<QVariant>(QVariant(7)); };
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setFullPage(true);
        ApplyTemplatePage(t, printer);
        const TPrintDocument doc = LayoutReport(PrepareReport(t, source), DevicePaperMm(printer), printer);
        for (const TBrokenWord &b : WordsBrokenInside(doc, printer))
            ADD_FAILURE() << "\"" << b.Word.toStdString() << "\" broken in \"" << b.Item.Text.toStdString() << "\"";
    }
}

// A text wraps between its words; a word is broken only when it alone is
// wider than its column, in either language.
TEST(PrintPages, WordsBreakOnlyWhenAloneWiderThanTheirColumn)
{
    const struct {
        const char *text;
        bool broken; // a word of it is wider than the column
    } cases[] = {
        {"Extinguished partially", false},
        {"Not extinguished", false},
        {"Погашен частично", false},
        {"Оплата по договору поставки", false},
        {"Internationalisation", true},
        {"Достопримечательностями", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString xml = report(QStringLiteral("<table dataset=\"rows\" header=\"none\" width=\"20%\">"
                                                  "<column width=\"1\">[TEXT]</column></table>"));
        const TPrintDocument doc = render(xml, rowsSource(1, [&](int) { return QString::fromUtf8(c.text); }));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        ApplyTemplatePage(parse(xml), printer);
        const std::vector<TBrokenWord> broken = WordsBrokenInside(doc, printer);
        EXPECT_EQ(!broken.empty(), c.broken);
        for (const TBrokenWord &b : broken)
            EXPECT_TRUE(b.AloneWider) << b.Word.toStdString() << " fits its column but is broken";
    }
}

// ---- Values ---------------------------------------------------------------------------

struct FormatCase {
    QVariant value;
    const char *format; // as in a placeholder; "" for none
    const char *text;
};

TEST(PrintValues, FormatsAsThePlaceholderAsks)
{
    const std::vector<FormatCase> cases = {
        {QVariant(1234567.5), "money", "1 234 567.50"},
        {QVariant(0), "money", "0.00"},
        {QVariant(0.0), "money-or-blank", ""},
        {QVariant(12.5), "money-or-blank", "12.50"},
        {QVariant(-1500.256), "money", "-1 500.26"},
        {QVariant(0.1 + 0.2 - 0.3), "money", "0.00"},
        {QVariant(QStringLiteral("12,5")), "money", "12.50"},
        {QVariant(QStringLiteral("n/a")), "money", "n/a"},
        {QVariant(2.5), "fixed0", "3"},
        {QVariant(-0.0001), "fixed2", "0.00"},
        {QVariant(QDate(2024, 1, 9)), "date", "09.01.2024"},
        {QVariant(QStringLiteral("2024-01-09")), "date", "09.01.2024"},
        {QVariant(QDate(2024, 1, 9)), "", "09.01.2024"},
        {QVariant(1234.5), "", "1234.5"},
        {QVariant(0.1 + 0.2), "", "0.3"},
        {QVariant(3.0), "", "3"},
        {QVariant(qint64(42)), "", "42"},
        {QVariant(), "money", ""},
        {QVariant(QMetaType(QMetaType::Double)), "", ""},
        {QVariant(QStringLiteral("  текст ")), "", "  текст "},
    };
    for (const FormatCase &c : cases) {
        const QString placeholder = QStringLiteral("[X%1%2]").arg(*c.format ? ";" : "", QLatin1String(c.format));
        const TTextExpr e = ParseTextExpr(placeholder, QStringLiteral("t"), 1, 1);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(FormatReportValue(c.value, e[0]), QString::fromUtf8(c.text))
            << placeholder.toStdString() << " of " << c.value.toString().toStdString();
    }
}

TEST(PrintValues, EventFirstThenTheTablesRecordElseAnError)
{
    const TPreparedReport r = PrepareReport(
        parse(report(QStringLiteral("<title><text>[Who] [Shadow] [Current]</text></title>"
                                    "<table dataset=\"rows\"><column title=\"[Who]\">[N]/[Current]/[Shadow]/[TEXT]</column></table>"))),
        rowsSource(2));
    ASSERT_EQ(r.Body.size(), 4u);
    EXPECT_EQ(r.Body[0].Cells, QStringList{"World event -1"}) << "outside its table a data set stands on no record";
    EXPECT_EQ(r.Body[1].Type, TPreparedRow::Kind::TableHeader);
    EXPECT_EQ(r.Body[1].Cells, QStringList{"World"});
    EXPECT_EQ(r.Body[2].Cells, QStringList{"0/0/event/row 0"});
    EXPECT_EQ(r.Body[3].Cells, QStringList{"1/1/event/row 1"});

    // A name nobody answers, or a field of a table's record outside it.
    for (const char *body : {"<title><text>x [Nope]</text></title>", "<title><text>[TEXT]</text></title>"}) {
        try {
            PrepareReport(parse(report(QLatin1String(body))), rowsSource(1));
            FAIL() << body;
        } catch (const TPrintError &e) {
            EXPECT_EQ(e.kind(), TPrintError::Kind::UnknownName);
            EXPECT_TRUE(e.detail().startsWith('[')) << e.detail().toStdString();
        }
    }
    try {
        PrepareReport(parse(report(QStringLiteral("<table dataset=\"other\"><column>x</column></table>"))),
                      rowsSource(1));
        FAIL() << "prepared over a data set nobody offers";
    } catch (const TPrintError &e) {
        EXPECT_EQ(e.kind(), TPrintError::Kind::UnknownDataSet);
        EXPECT_TRUE(e.detail().contains("\"other\""));
    }
}

TEST(PrintValues, EachValueIsAskedOnceWhatEverThePaper)
{
    int asked = 0;
    TReportSource s = rowsSource(30);
    s.GetValue = [&asked](const QString &name, const TReportCursor &) -> std::optional<QVariant> {
        if (name != QLatin1String("Who"))
            return std::nullopt;
        ++asked;
        return QVariant(QStringLiteral("x"));
    };
    const TPreparedReport r = PrepareReport(parse(report(kTable)), s);
    EXPECT_EQ(asked, 1);
    WriteReportPdf(r, tempPdf(), {});
    TPreparedReport again = r;
    again.Template.Orientation = QPageLayout::Landscape;
    WriteReportPdf(again, tempPdf(), {});
    EXPECT_EQ(asked, 1) << "laying out and painting ask nothing";
}

// ---- Pages ---------------------------------------------------------------------------

TEST(PrintPages, TextsThatDoNotShowWholeAreFound)
{
    // One cell on A5 portrait (128 mm between the margins), in a table of
    // the given width; whether the layer finds its text cut.
    const QString longWord = QStringLiteral("Internationalisation");
    const QString amount = QStringLiteral("99 999 999.99");
    const QString manyWords = QStringLiteral("a b c d e f g h");
    const QString tall = QString(QStringLiteral("word ")).repeated(4000);
    const struct {
        const char *width;
        bool wrap;
        QString text;
        bool cut;
    } cases[] = {
        {"10%", true, longWord, false},   // a word wider than its cell breaks inside
        {"100%", true, longWord, false},
        {"10%", true, manyWords, false},  // words wrap onto lines
        {"10%", false, amount, true},     // a single line is painted elided
        {"50%", false, amount, false},
        {"100%", true, tall, true},       // taller than a page: cut at its foot
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.width)).arg(c.wrap).arg(c.text.left(20)).toStdString());
        const QString xml = report(QStringLiteral("<table dataset=\"rows\" header=\"none\" width=\"%1\">"
                                                  "<column wrap=\"%2\">[TEXT]</column></table>")
                                       .arg(QLatin1String(c.width), c.wrap ? QStringLiteral("true") : QStringLiteral("false")));
        const TPreparedReport rep = PrepareReport(parse(xml), rowsSource(1, [&c](int) { return c.text; }));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        ApplyTemplatePage(rep.Template, printer);
        const TPrintDocument doc = LayoutReport(rep, DevicePaperMm(printer), printer);
        int cut = 0;
        for (const TCutText &t : TextsThatDoNotFit(doc, printer)) {
            EXPECT_EQ(t.Item.Band, "detail") << "only the cell in question: " << t.Item.Text.toStdString();
            cut += t.Item.Band == QLatin1String("detail");
        }
        EXPECT_EQ(cut > 0, c.cut);
    }
}

TEST(PrintPages, AWordWiderThanItsColumnWrapsAndPrintsWhole)
{
    REQUIRE_PDFTOTEXT();
    // 255 characters with words of 26 and a run of 60 without a blank, in
    // a narrow column beside a number column: every character reaches the
    // paper, in order, inside its cell.
    const QString run = QStringLiteral("REF") + QString(QStringLiteral("0123456789")).repeated(5) + QStringLiteral("ABCDEFG");
    QString text = run + u' ';
    while (text.size() < 255)
        text += QStringLiteral("LongDescription-0123456789 ");
    text = text.left(255).trimmed();
    const struct {
        const char *width;
        const char *page;
    } cases[] = {
        {"25%", "size=\"A5\" font-size=\"9\""},
        {"30%", "size=\"A4\" orientation=\"landscape\" font-size=\"8\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        QString pdf;
        const QString xml = report(QStringLiteral("<table dataset=\"rows\" header=\"none\" width=\"%1\">"
                                                  "<column width=\"1\">[N]</column><column width=\"4\">[TEXT]</column>"
                                                  "<column width=\"1\">[N]</column></table>")
                                       .arg(QLatin1String(c.width)),
                                   QLatin1String(c.page));
        const TPrintDocument doc = render(xml, rowsSource(1, [&](int) { return text; }), &pdf);
        ASSERT_EQ(doc.Pages.size(), 1u);
        const std::vector<TPrintItem> cells = items(doc.Pages[0], QStringLiteral("detail"));
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells[1].Text, text);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        ApplyTemplatePage(parse(xml), printer);
        for (const TCutText &t : TextsThatDoNotFit(doc, printer))
            ADD_FAILURE() << "cut: " << t.Item.Text.left(40).toStdString();
        // On paper: the cell's characters in order, broken over lines (the
        // number columns beside it print "0").
        QString paper;
        for (const QString &page : PdfPages(pdf))
            paper += page;
        paper.remove(QStringLiteral("footer")).remove(QRegularExpression(QStringLiteral("Page \\d+ of \\d+")));
        paper.remove(QRegularExpression(QStringLiteral("\\s")));
        QString want = text;
        want.remove(u' ');
        QString got = paper;
        got.remove(QChar(u'0'));
        want.remove(QChar(u'0'));
        EXPECT_EQ(got, want);
        EXPECT_GT(WrappedText(text, PrintFont(cells[1].Font), &printer, cells[1].TextRect.width() * printer.logicalDpiX() / 25.4,
                              Qt::AlignLeft)
                      .lineCount(),
                  1);
    }
}

namespace {

// Texts of one column whose row heights and painting the layer works out
// from shapes it keeps per text: short and repeated ones, ones at the
// column's width to a character, Cyrillic, right-to-left, with a tab or a
// line break, a word wider than the column.
QStringList texts(const QFont &font, const QPaintDevice &device, double boxPx)
{
    QStringList out = {QStringLiteral("RUB"), QStringLiteral("RUB"), QStringLiteral("01.02.2016"),
                       QStringLiteral("Контрагент 193"), QStringLiteral("Основной проект"),
                       QStringLiteral("שלום עולם"), QStringLiteral("one\ttab"), QStringLiteral("two\nlines"),
                       QStringLiteral("Internationalisation-of-a-reference-number")};
    // Runs of one letter around the box's width, and the same with a word
    // after them.
    int n = 1;
    while (WrappedText(QString(n, u'x'), font, &device, 1e6, Qt::AlignLeft).width() <= boxPx)
        ++n;
    for (int k = std::max(1, n - 2); k <= n + 1; ++k) {
        out << QString(k, u'x') << QString(k, u'x') + QStringLiteral(" end");
        out << QString(k, QChar(0x436)); // ж
    }
    out << QStringLiteral("RUB") << QStringLiteral("Контрагент 193");
    return out;
}

// The page painted the plain way: each cell by itself, its text wrapped
// (or cut with "…") in its box alone, in the cell's own font.
void PaintCellByCell(QPainter &p, const TPrintPage &page, const QPaintDevice &device)
{
    const double kx = device.logicalDpiX() / 25.4, ky = device.logicalDpiY() / 25.4;
    auto px = [kx, ky](const QRectF &mm) { return QRectF(mm.x() * kx, mm.y() * ky, mm.width() * kx, mm.height() * ky); };
    for (const TPrintItem &i : page.Items)
        if (i.Shade)
            p.fillRect(px(i.Rect), QColor(225, 225, 225));
    QPen border(Qt::black);
    border.setWidthF(0.2 * kx);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    for (const TPrintItem &i : page.Items)
        if (i.Border)
            p.drawRect(px(i.Rect));
    p.setPen(Qt::black);
    for (const TPrintItem &i : page.Items) {
        if (i.Text.isEmpty())
            continue;
        const QFont f = PrintFont(i.Font);
        p.setFont(f);
        const QRectF box = px(i.TextRect);
        const bool middle = i.Band == QLatin1String("header");
        if (i.Wrap) {
            const WrappedText text(i.Text, f, &device, box.width(), i.Align);
            text.draw(p, QPointF(box.left(), middle ? box.top() + (box.height() - text.height()) / 2 : box.top()));
        } else {
            p.drawText(box, int(i.Align | (middle ? Qt::AlignVCenter : Qt::AlignTop)),
                       QFontMetricsF(f, &device).elidedText(i.Text, Qt::ElideRight, box.width()));
        }
    }
}

// A page painted by the layer's painter and the same page painted by
// `other`, each on a white sheet of the paper's size at the sheet's
// resolution: equal when they put the same pixels.
bool PaintedAlike(TPagePainter &painter, const TPrintPage &page, QSizeF paper, const QImage &sheet,
                  const std::function<void(QPainter &)> &other)
{
    const double k = sheet.logicalDpiX() / 25.4;
    QImage byLayer(int(paper.width() * k), int(paper.height() * k), QImage::Format_RGB32);
    byLayer.setDotsPerMeterX(sheet.dotsPerMeterX());
    byLayer.setDotsPerMeterY(sheet.dotsPerMeterY());
    byLayer.fill(Qt::white);
    QImage byOther = byLayer;
    {
        QPainter p(&byLayer);
        painter.paint(p, page);
    }
    QPainter p(&byOther);
    other(p);
    p.end();
    return byLayer == byOther;
}

} // namespace

TEST(PrintPages, RowHeightsAreThoseOfTheirTextsWrappedAlone)
{
    // Each row as high as its text wrapped in its box by itself, the way
    // the cell is painted, however the layer measured it.
    for (const char *width : {"20%", "45%"}) {
        SCOPED_TRACE(width);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString xml = report(QStringLiteral("<table dataset=\"rows\" header=\"none\" width=\"%1\">"
                                                  "<column>[TEXT]</column></table>")
                                       .arg(QLatin1String(width)));
        const TReportTemplate tpl = parse(xml);
        ApplyTemplatePage(tpl, printer);
        const double pxPerMm = printer.logicalDpiY() / 25.4;
        // The box of the column, from a first layout.
        const TPrintDocument probe = LayoutReport(PrepareReport(tpl, rowsSource(1)), DevicePaperMm(printer), printer);
        const TPrintItem cell = items(probe.Pages[0], QStringLiteral("detail")).at(0);
        const QFont font = PrintFont(cell.Font);
        const double boxPx = cell.TextRect.width() * printer.logicalDpiX() / 25.4;
        const QStringList all = texts(font, printer, boxPx);

        const TPrintDocument doc = LayoutReport(PrepareReport(tpl, rowsSource(int(all.size()), [&](int r) { return all[r]; })),
                                                DevicePaperMm(printer), printer);
        int seen = 0;
        for (const TPrintPage &page : doc.Pages)
            for (const TPrintItem &i : items(page, QStringLiteral("detail"))) {
                SCOPED_TRACE(i.Text.toStdString());
                const WrappedText alone(i.Text, font, &printer, boxPx, Qt::AlignLeft);
                const double want = std::max(QFontMetricsF(font, &printer).height(), alone.height()) / pxPerMm;
                EXPECT_NEAR(i.TextRect.height(), want, 1e-9);
                ++seen;
            }
        EXPECT_EQ(seen, all.size());
    }
}

TEST(PrintPages, PaintedCellsLookAsTheirTextsWrappedAlone)
{
    // A page painted by the layer against the same page with each cell's
    // text wrapped (or elided) in its box by itself: the same pixels.
    QImage sheet(10, 10, QImage::Format_RGB32);
    sheet.setDotsPerMeterX(11811); // 300 dpi
    sheet.setDotsPerMeterY(11811);
    const QString xml = report(QStringLiteral("<table dataset=\"rows\" header=\"every-page\">"
                                              "<column width=\"3\" title=\"Left\">[TEXT]</column>"
                                              "<column width=\"3\" align=\"center\" title=\"Centre\">[TEXT]</column>"
                                              "<column width=\"3\" align=\"right\" title=\"Right\">[TEXT]</column>"
                                              "<column width=\"3\" align=\"right\" wrap=\"false\" title=\"Single\">[TEXT]</column>"
                                              "<column width=\"3\" align=\"center\" wrap=\"false\" title=\"Single\">[TEXT]</column>"
                                              "</table>"));
    const TReportTemplate tpl = parse(xml);
    QSizeF paper = QPageSize(tpl.PageSize).size(QPageSize::Millimeter);
    if (tpl.Orientation == QPageLayout::Landscape)
        paper.transpose();
    const TPrintDocument probe = LayoutReport(PrepareReport(tpl, rowsSource(1)), paper, sheet);
    const TPrintItem cell = items(probe.Pages[0], QStringLiteral("detail")).at(0);
    const QStringList all =
        texts(PrintFont(cell.Font), sheet, cell.TextRect.width() * sheet.logicalDpiX() / 25.4).mid(0, 24);
    const TPreparedReport prepared = PrepareReport(tpl, rowsSource(int(all.size()), [&](int r) { return all[r]; }));
    const TPrintDocument doc = LayoutReport(prepared, paper, sheet);
    ASSERT_FALSE(doc.Pages.empty());
    TReportPages pages(prepared, paper, sheet);
    TPagePainter painter(pages);
    for (size_t n = 0; n < doc.Pages.size(); ++n) {
        SCOPED_TRACE(n);
        const TPrintPage &page = doc.Pages[n];
        EXPECT_TRUE(PaintedAlike(painter, page, paper, sheet, [&](QPainter &p) { PaintCellByCell(p, page, sheet); }));
    }
}

namespace {

// The page as the layer painted it with a text layout of every cell's own:
// a text that fits its box on one line laid out alone and set by its
// alignment (the layer's rule: a pixel to spare), any other wrapped in its
// box (or cut with "…") by itself. Only for texts without line breaks,
// tabs and right-to-left scripts.
void PaintEachCellsOwnLayout(QPainter &p, const TPrintPage &page, const QPaintDevice &device)
{
    const double kx = device.logicalDpiX() / 25.4, ky = device.logicalDpiY() / 25.4;
    auto px = [kx, ky](const QRectF &mm) { return QRectF(mm.x() * kx, mm.y() * ky, mm.width() * kx, mm.height() * ky); };
    TPrintPage frames = page;
    for (TPrintItem &i : frames.Items)
        i.Text.clear();
    PaintCellByCell(p, frames, device);
    for (const TPrintItem &i : page.Items) {
        if (i.Text.isEmpty())
            continue;
        const QFont f = PrintFont(i.Font);
        p.setFont(f);
        const QRectF box = px(i.TextRect);
        const bool middle = i.Band == QLatin1String("header");
        const WrappedText alone(i.Text, f, &device, 1e7, Qt::AlignLeft);
        if (alone.width() <= box.width() - 1.0) {
            const double room = box.width() - alone.width();
            const double x = (i.Align & Qt::AlignRight) ? room : (i.Align & Qt::AlignHCenter) ? room / 2 : 0;
            alone.draw(p, QPointF(box.left() + x, middle ? box.top() + (box.height() - alone.height()) / 2 : box.top()));
            continue;
        }
        TPrintPage one;
        one.Items.push_back(i);
        one.Items.back().Border = one.Items.back().Shade = false;
        PaintCellByCell(p, one, device);
    }
}

} // namespace

TEST(PrintPages, ALongPrintoutIsItsPagesPaintedCellByCell)
{
    // Far more distinct texts than the layer keeps the shapes of, beside
    // texts that repeat on every page, wrap, are cut, in four fonts, read as
    // laid out: the PDF holds on each page the text of that page painted
    // cell by cell, and every page painted one after the other has the
    // pixels of that page painted cell by cell.
    REQUIRE_PDFTOTEXT();
    const QString xml =
        report(QStringLiteral("<title><text font-size=\"14\" bold=\"true\">Heading [Who]</text></title>"
                              "<table dataset=\"rows\" header=\"every-page\">"
                              "<column width=\"2\" align=\"center\" wrap=\"false\" title=\"Day\">[DAY]</column>"
                              "<column width=\"2\" align=\"right\" title=\"No\">[N]</column>"
                              "<column width=\"5\" title=\"Text of the row\">[TEXT]</column>"
                              "<column width=\"2\" align=\"right\" italic=\"true\" title=\"Sum\">[SUM]</column>"
                              "<column width=\"2\" align=\"right\" wrap=\"false\" title=\"Ref\">[REF]</column>"
                              "</table>"),
               QStringLiteral("size=\"A5\" orientation=\"landscape\" font-size=\"7\""));
    constexpr int kRows = 2600;
    TReportSource source = rowsSource(kRows, [](int r) {
        if (r % 9 == 0)
            return QStringLiteral("Операция %1: a description long enough to take two lines of its column").arg(r);
        if (r % 5 == 0)
            return QStringLiteral("Контрагент %1").arg(r % 40);
        if (r % 7 == 3)
            return QStringLiteral("Text of the row"); // as the header's title, in bold
        return QStringLiteral("text %1").arg(r);
    });
    source.DataSets[QStringLiteral("rows")].AsLaidOut = true;
    source.GetValue = [](const QString &name, const TReportCursor &c) -> std::optional<QVariant> {
        const int r = c.Record(QStringLiteral("rows"));
        if (name == QLatin1String("Who"))
            return QVariant(QStringLiteral("World"));
        if (name == QLatin1String("DAY"))
            return QVariant(QDate(2025, 1, 1).addDays(r / 30));
        if (name == QLatin1String("SUM"))
            return QVariant(QStringLiteral("%1,%2").arg(r * 13).arg(r % 100));
        if (name == QLatin1String("REF") && r % 11 == 0)
            return QVariant(QStringLiteral("%1,%2").arg(r * 13).arg(r % 100)); // as the sum, in italic
        if (name == QLatin1String("REF"))
            return QVariant(r % 97 == 0 ? QStringLiteral("%1 000 000 000 000 000").arg(r) : QStringLiteral("R-%1").arg(r % 300));
        return std::nullopt;
    };
    const TPreparedReport prepared = PrepareReport(parse(xml), source);

    const QString layer = tempPdf(), plain = tempPdf();
    ASSERT_TRUE(WriteReportPdf(prepared, layer, {}));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(plain);
        printer.setFullPage(true);
        ApplyTemplatePage(prepared.Template, printer);
        const TPrintDocument doc = LayoutReport(prepared, DevicePaperMm(printer), printer);
        QPainter p(&printer);
        for (size_t n = 0; n < doc.Pages.size(); ++n) {
            if (n > 0)
                printer.newPage();
            PaintCellByCell(p, doc.Pages[n], printer);
        }
    }
    const QStringList want = PdfPages(plain), got = PdfPages(layer);
    ASSERT_GT(want.size(), 60);
    ASSERT_EQ(got.size(), want.size());
    for (int n = 0; n < want.size(); ++n)
        EXPECT_EQ(got[n], want[n]) << "page " << n + 1;

    QImage sheet(10, 10, QImage::Format_RGB32);
    sheet.setDotsPerMeterX(3937); // 100 dpi
    sheet.setDotsPerMeterY(3937);
    QSizeF paper = QPageSize(prepared.Template.PageSize).size(QPageSize::Millimeter);
    if (prepared.Template.Orientation == QPageLayout::Landscape)
        paper.transpose();
    TReportPages pages(prepared, paper, sheet);
    TPagePainter painter(pages);
    for (int n = 0; n < pages.count(); ++n) {
        const TPrintPage page = pages.page(n);
        EXPECT_TRUE(PaintedAlike(painter, page, paper, sheet,
                                 [&](QPainter &p) { PaintEachCellsOwnLayout(p, page, sheet); }))
            << "page " << n + 1;
    }
}

TEST(PrintPages, LongTableRepeatsItsHeaderAndNumbersThePages)
{
    const TPrintDocument doc = render(report(kTable), rowsSource(120));
    const int pages = int(doc.Pages.size());
    ASSERT_GE(pages, 3);

    int next = 0; // every record once, in order, across the pages
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p + 1);
        const TPrintPage &page = doc.Pages[size_t(p)];
        EXPECT_EQ(BandTexts(page, "title").size(), p == 0 ? 1 : 0);
        // The header stands first in the table on every page.
        const std::vector<TPrintItem> header = items(page, QStringLiteral("header"));
        ASSERT_EQ(header.size(), 2u);
        EXPECT_EQ(header[0].Text, "No");
        EXPECT_EQ(header[1].Text, "Text");
        const std::vector<TPrintItem> rows = items(page, QStringLiteral("detail"));
        ASSERT_FALSE(rows.empty());
        EXPECT_LE(header[0].Rect.bottom(), rows.front().Rect.top() + 1e-6);
        for (size_t i = 0; i < rows.size(); i += 2)
            EXPECT_EQ(rows[i].Text, QString::number(next++));
        // Nothing of the body runs into the footer.
        const std::vector<TPrintItem> footer = items(page, QStringLiteral("pagefooter"));
        ASSERT_EQ(footer.size(), 2u);
        EXPECT_EQ(footer[1].Text, QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages));
        EXPECT_LT(rows.back().Rect.bottom(), footer[0].Rect.top());
        EXPECT_LE(footer[0].Rect.bottom(), doc.PaperMm.height() - 10 + 1e-6) << "inside the bottom margin";
    }
    EXPECT_EQ(next, 120);
}

TEST(PrintPages, HeaderOnceOrNone)
{
    for (const char *mode : {"once", "none"}) {
        SCOPED_TRACE(mode);
        const QString xml = report(QStringLiteral("<table dataset=\"rows\" header=\"%1\"><column title=\"H\">[N]</column></table>")
                                       .arg(QLatin1String(mode)));
        const TPrintDocument doc = render(xml, rowsSource(80));
        ASSERT_GE(doc.Pages.size(), 2u);
        EXPECT_EQ(BandTexts(doc.Pages[0], "header").size(), QLatin1String(mode) == QLatin1String("once") ? 1 : 0);
        EXPECT_TRUE(BandTexts(doc.Pages[1], "header").isEmpty());
    }
}

TEST(PrintPages, TallRowsAndEmptyTables)
{
    // A record whose text is longer than a page is cut at the page's foot;
    // the records after it go on.
    const QString huge = QString(QStringLiteral("word ")).repeated(4000);
    const TPrintDocument doc = render(report(kTable), rowsSource(3, [&huge](int r) {
                                          return r == 1 ? huge : QStringLiteral("short %1").arg(r);
                                      }));
    QStringList all;
    for (const TPrintPage &p : doc.Pages)
        all += BandTexts(p, QStringLiteral("detail"));
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[5], "short 2");
    for (const TPrintPage &p : doc.Pages)
        for (const TPrintItem &i : p.Items)
            if (i.Band == QLatin1String("detail")) {
                EXPECT_LE(i.Rect.bottom(), doc.PaperMm.height() - 10);
            }

    // No records: the header and the table's "empty" text.
    const TPrintDocument none = render(
        report(QStringLiteral("<table dataset=\"rows\" empty=\"Nothing for [Who]\"><column title=\"H\">[N]</column></table>")),
        rowsSource(0));
    ASSERT_EQ(none.Pages.size(), 1u);
    EXPECT_EQ(BandTexts(none.Pages[0], "header"), QStringList{"H"});
    EXPECT_EQ(BandTexts(none.Pages[0], "empty"), QStringList{"Nothing for World"});
    EXPECT_EQ(BandTexts(none.Pages[0], "pagefooter").last(), "Page 1 of 1");
}

TEST(PrintPages, HeadingBandStaysWithItsTable)
{
    // Enough rows to fill most of the first page, then a heading over a
    // second table: the heading moves to the next page with the table.
    const QString xml = report(QStringLiteral(
        "<table dataset=\"rows\"><column title=\"H\">[N]</column></table>"
        "<summary><space height=\"4\"/><text font-size=\"12\">Totals</text></summary>"
        "<table dataset=\"rows\"><column title=\"H2\">[N]</column></table>"));
    for (int n = 20; n < 40; ++n) {
        const TPrintDocument doc = render(xml, rowsSource(n));
        for (const TPrintPage &p : doc.Pages) {
            if (BandTexts(p, "summary").isEmpty())
                continue;
            EXPECT_TRUE(BandTexts(p, "header").contains("H2")) << n << " rows: the heading left alone";
        }
    }
}

// A list read as its pages are laid out prints the pages a fully prepared
// report prints, box for box, whichever page is asked for first; a page
// asked for alone reads only the records about it, and preparing reads one.
TEST(PrintPages, RecordsReadAsLaidOutGiveThePagesOfAPreparedReport)
{
    const QString huge = QString(QStringLiteral("word ")).repeated(700);
    // Every tenth record wraps onto several lines, one is taller than a page.
    const auto text = [&huge](int r) {
        if (r == 57)
            return huge;
        return r % 10 == 3 ? QStringLiteral("row %1 ").arg(r).repeated(12) : QStringLiteral("row %1").arg(r);
    };
    const struct {
        const char *name;
        QString xml;
        int records;
    } cases[] = {
        {"header on every page", report(kTable), 240},
        {"header once", report(QStringLiteral("<table dataset=\"rows\" header=\"once\"><column>[N]</column>"
                                              "<column width=\"3\">[TEXT]</column></table>")), 240},
        {"no header", report(QStringLiteral("<table dataset=\"rows\" header=\"none\"><column>[TEXT]</column></table>")), 240},
        {"bands between tables",
         report(QStringLiteral("<title><text>Top [Who]</text></title>"
                               "<table dataset=\"rows\"><column title=\"H\">[N] [Current]</column></table>"
                               "<summary><space height=\"4\"/><text font-size=\"12\">Totals</text></summary>"
                               "<table dataset=\"rows\"><column title=\"H2\">[TEXT]</column></table>"
                               "<band><text>Page [PAGE] of [PAGES] at the end</text></band>")),
         90},
        {"one record", report(kTable), 1},
        {"no record", report(QStringLiteral("<table dataset=\"rows\" empty=\"None\"><column title=\"H\">[N]</column></table>")), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TReportTemplate tpl = parse(c.xml);
        const TPreparedReport whole = PrepareReport(tpl, rowsSource(c.records, text));
        ASSERT_FALSE(whole.Records);
        std::vector<int> asked;
        const TReportSource streamed = readAsLaidOut(rowsSource(c.records, text), asked);
        const TPreparedReport lazy = PrepareReport(tpl, streamed);
        EXPECT_LE(asked.size(), 2u) << "preparing reads a record of each table, to find an unknown name";
        EXPECT_EQ(bool(lazy.Records), c.records > 0);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        ApplyTemplatePage(tpl, printer);
        const TPrintDocument want = LayoutReport(whole, DevicePaperMm(printer), printer);
        TReportPages pages(lazy, DevicePaperMm(printer), printer);
        ASSERT_EQ(pages.count(), int(want.Pages.size()));
        // From the last page back, then a middle page again.
        std::vector<int> order;
        for (int n = pages.count() - 1; n >= 0; --n)
            order.push_back(n);
        order.push_back(pages.count() / 2);
        for (const int n : order) {
            SCOPED_TRACE(n + 1);
            asked.clear();
            const TPrintPage got = pages.page(n);
            const TPrintPage &page = want.Pages[size_t(n)];
            ASSERT_EQ(got.Items.size(), page.Items.size());
            for (size_t i = 0; i < got.Items.size(); ++i) {
                EXPECT_EQ(got.Items[i].Text, page.Items[i].Text);
                EXPECT_EQ(got.Items[i].Rect, page.Items[i].Rect);
                EXPECT_EQ(got.Items[i].TextRect, page.Items[i].TextRect);
                EXPECT_EQ(got.Items[i].Band, page.Items[i].Band);
            }
            const size_t onPage = size_t(items(page, QStringLiteral("detail")).size());
            EXPECT_LE(asked.size(), onPage + 4) << "only the records about the page are read";
        }
    }
}

namespace {

// A reader of the records of "rows" that answers N and TEXT from the data
// set (leaving the names the get-value event answers), noting each read.
struct ReadNote {
    int Record;
    bool Walked;
    bool operator==(const ReadNote &) const = default;
};

class NotedRecords : public TReportRecords {
public:
    NotedRecords(TReportDataSet set, std::vector<ReadNote> &reads, int &ends)
        : m_set(std::move(set)), m_reads(reads), m_ends(ends)
    {
    }
    int Column(const QString &name) override
    {
        return name == QLatin1String("N") ? 0 : name == QLatin1String("TEXT") ? 1 : -1;
    }
    void Read(int record, bool walked) override
    {
        m_reads.push_back({record, walked});
        m_record = record;
    }
    QVariant Value(int column) override
    {
        return *m_set.Field(m_record, column == 0 ? QStringLiteral("N") : QStringLiteral("TEXT"));
    }
    void EndWalk() override { ++m_ends; }

private:
    TReportDataSet m_set;
    std::vector<ReadNote> &m_reads;
    int &m_ends;
    int m_record = -1;
};

std::vector<ReadNote> walkedInOrder(int records)
{
    std::vector<ReadNote> out;
    for (int r = 0; r < records; ++r)
        out.push_back({r, true});
    return out;
}

} // namespace

// A data set whose records are read through a reader prints what the data
// set prints record by record: the names the reader answers from it, the
// layer's own and the get-value event's names as before. Finding the pages
// and writing the PDF each read every record once, in order, as one walk,
// and end it; a page asked for alone reads its records apart from a walk.
TEST(PrintPages, ARecordReaderPrintsWhatTheDataSetPrints)
{
    const QString xml = report(QStringLiteral(
        "<title><text>Top [Who]</text></title>"
        "<table dataset=\"rows\"><column title=\"No\">[N;money] [Current]</column>"
        "<column width=\"3\" title=\"Text\">[TEXT] / [Shadow] p[PAGE]</column></table>"));
    const auto text = [](int r) {
        return r % 7 == 3 ? QStringLiteral("row %1 ").arg(r).repeated(9) : QStringLiteral("row %1").arg(r);
    };
    constexpr int kRecords = 150;
    std::vector<ReadNote> reads;
    int ends = 0;
    TReportSource read = rowsSource(kRecords, text);
    TReportDataSet &set = read.DataSets[QStringLiteral("rows")];
    set.AsLaidOut = true;
    set.Records = [inner = set, &reads, &ends] { return std::make_unique<NotedRecords>(inner, reads, ends); };
    const TReportTemplate tpl = parse(xml);
    const TPreparedReport plain = PrepareReport(tpl, rowsSource(kRecords, text));
    const TPreparedReport lazy = PrepareReport(tpl, read);
    ASSERT_TRUE(lazy.Records);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    ApplyTemplatePage(tpl, printer);
    const TPrintDocument want = LayoutReport(plain, DevicePaperMm(printer), printer);
    reads.clear();
    TReportPages pages(lazy, DevicePaperMm(printer), printer);
    EXPECT_TRUE(reads == walkedInOrder(kRecords)) << "finding the pages is one walk";
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(pages.count(), int(want.Pages.size()));
    ASSERT_GE(pages.count(), 3);
    size_t readAlone = 0;
    for (const int n : {pages.count() - 1, 0, 1}) {
        SCOPED_TRACE(n + 1);
        reads.clear();
        const TPrintPage got = pages.page(n);
        const TPrintPage &page = want.Pages[size_t(n)];
        ASSERT_EQ(got.Items.size(), page.Items.size());
        for (size_t i = 0; i < got.Items.size(); ++i)
            EXPECT_EQ(got.Items[i].Text, page.Items[i].Text);
        readAlone += reads.size();
        for (const ReadNote &r : reads)
            EXPECT_FALSE(r.Walked) << "record " << r.Record << " of a page asked for alone";
    }
    EXPECT_GT(readAlone, 0u);
    EXPECT_EQ(ends, 1);

    reads.clear();
    WriteReportPdf(lazy, tempPdf(), {});
    EXPECT_TRUE(reads == walkedInOrder(kRecords)) << "the PDF is one walk";
    EXPECT_EQ(ends, 2);
    // A walk stopped halfway is ended all the same.
    EXPECT_THROW(TReportPages(lazy, DevicePaperMm(printer), printer, [](int row, int) { return row < 60; }),
                 TPrintStopped);
    EXPECT_EQ(ends, 3);

    // A name nobody answers is still found on the first record.
    try {
        PrepareReport(parse(report(QStringLiteral("<table dataset=\"rows\"><column>[N] [Nobody]</column></table>"))),
                      read);
        ADD_FAILURE() << "no error for [Nobody]";
    } catch (const TPrintError &e) {
        EXPECT_EQ(e.kind(), TPrintError::Kind::UnknownName);
    }
}

TEST(PrintPages, PdfHoldsTheTextsOfEveryPage)
{
    REQUIRE_PDFTOTEXT();
    QString pdf;
    const TPrintDocument doc = render(report(kTable), rowsSource(120), &pdf);
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), int(doc.Pages.size()));
    EXPECT_TRUE(pages[0].contains("Heading World"));
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())));
        EXPECT_TRUE(Squeezed(pages[p]).contains("No Text")) << "header on page " << p + 1;
    }
    EXPECT_TRUE(Squeezed(pages.last()).contains("119 row 119"));
}

TEST(PrintPages, AStoppedPdfWritesNothingAndKeepsTheFileThatWasThere)
{
    const TPreparedReport rep = PrepareReport(parse(report(kTable)), rowsSource(120));
    // Stopped before the layout, on the first row, or never.
    for (const int stopAt : {1, 2, 0}) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "stop at call " << stopAt << ", file there: " << existed);
            const QString dir = QDir(TestTempDir()).filePath(QStringLiteral("stop%1-%2").arg(stopAt).arg(existed));
            QDir(dir).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString path = QDir(dir).filePath(QStringLiteral("out.pdf"));
            if (existed) {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("old");
            }
            int calls = 0, lastDone = -1, steps = -1;
            const bool whole = WriteReportPdf(rep, path, [&](int done, int count) {
                ++calls;
                lastDone = done;
                steps = count;
                return calls != stopAt;
            });
            EXPECT_EQ(whole, stopAt == 0);
            const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
            if (whole) {
                // The pages are written as the walk through the rows fills them.
                EXPECT_EQ(steps, int(rep.Body.size()));
                EXPECT_EQ(lastDone, steps) << "every row is reported";
                EXPECT_EQ(calls, steps + 2) << "once before the layout, once a row, once when whole";
                EXPECT_GE(PdfPages(path).size(), 3);
            } else if (existed) {
                QFile kept(path);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll(), QByteArray("old"));
            }
            EXPECT_EQ(files, (whole || existed) ? QStringList{QStringLiteral("out.pdf")} : QStringList{})
                << "no part of a stopped file stays behind";
        }
    }

    // A record that cannot be read while the pages are written: the error
    // reaches the caller, the file that was there stays, and no part of the
    // new one is left beside it.
    std::vector<int> asked;
    const TPreparedReport failing = PrepareReport(
        parse(report(kTable)), readAsLaidOut(rowsSource(120,
                                                        [](int r) {
                                                            if (r == 60)
                                                                throw std::runtime_error("the record cannot be read");
                                                            return QStringLiteral("row %1").arg(r);
                                                        }),
                                             asked));
    const QString dir = QDir(TestTempDir()).filePath(QStringLiteral("failed-read"));
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = QDir(dir).filePath(QStringLiteral("out.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    EXPECT_THROW(WriteReportPdf(failing, path, {}), std::runtime_error);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.pdf")});
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
}

// A long printout's records are read on the caller's thread while another
// thread lays out and paints its pages: the file is byte for byte the one
// written on one thread, and a record that cannot be read or a stop at any
// step ends it as it ends there, nothing left behind.
TEST(PrintPages, APdfWrittenBesideItsReadingIsTheOneWrittenOnOneThread)
{
    // Records read as laid out over many of the batches handed on, texts
    // that wrap, are cut, show the total of pages, and a table after them
    // whose rows are prepared.
    const QString xml = report(
        QStringLiteral("<title><text font-size=\"14\" bold=\"true\">Heading [Who]</text></title>"
                       "<table dataset=\"rows\" header=\"every-page\">"
                       "<column width=\"1\" align=\"right\" title=\"No\">[N]</column>"
                       "<column width=\"4\" title=\"Text of the row\">[TEXT]</column>"
                       "<column width=\"2\" wrap=\"false\" title=\"Ref\">[TEXT] of [PAGES]</column></table>"
                       "<summary><text bold=\"true\">Sums</text></summary>"
                       "<table dataset=\"sums\"><column title=\"Sum\">[S]</column></table>"),
        QStringLiteral("size=\"A5\" font-size=\"8\""));
    constexpr int kRows = 430;
    const auto source = [](int failAt) {
        TReportSource s = rowsSource(kRows, [failAt](int r) {
            if (r == failAt)
                throw std::runtime_error("the record cannot be read");
            if (r % 7 == 0)
                return QStringLiteral("Операция %1: a description long enough to take two lines of its column").arg(r);
            return r % 3 ? QStringLiteral("row %1").arg(r) : QStringLiteral("Контрагент №%1").arg(r % 50);
        });
        s.DataSets[QStringLiteral("rows")].AsLaidOut = true;
        s.DataSets[QStringLiteral("sums")] = TReportDataSet{[] { return 3; }, [](int r, const QString &f) -> std::optional<QVariant> {
                                                                if (f == QLatin1String("S"))
                                                                    return QVariant(QStringLiteral("%1.00").arg(r * 1000));
                                                                return std::nullopt;
                                                            }};
        return s;
    };
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString dir = QDir(TestTempDir()).filePath(QStringLiteral("beside"));
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto folderOf = [&dir](TPdfThreads threads) {
        const QString d = QDir(dir).filePath(threads == TPdfThreads::One ? QStringLiteral("one") : QStringLiteral("two"));
        QDir(d).removeRecursively();
        QDir().mkpath(d);
        return d;
    };

    const TReportSource whole = source(-1);
    const TPreparedReport rep = PrepareReport(parse(xml), whole);
    const QString one = QDir(folderOf(TPdfThreads::One)).filePath(QStringLiteral("out.pdf"));
    const QString two = QDir(folderOf(TPdfThreads::Two)).filePath(QStringLiteral("out.pdf"));
    int calls[2] = {0, 0};
    ASSERT_TRUE(WriteReportPdf(rep, one, [&](int, int) { return ++calls[0] > 0; }, TPdfThreads::One));
    ASSERT_TRUE(WriteReportPdf(rep, two, [&](int, int) { return ++calls[1] > 0; }, TPdfThreads::Two));
    const QByteArray written = bytes(one);
    ASSERT_GT(written.size(), 10000);
    EXPECT_TRUE(bytes(two) == written) << "the same file on two threads";
    EXPECT_EQ(calls[1], calls[0]) << "the same steps";
    EXPECT_GE(PdfPages(two).size(), 10);

    // Stopped before the layout, on the first rows, in the middle, at the
    // last row and when whole; every step counted as on one thread.
    for (const int stopAt : {1, 2, 3, 40, 200, calls[0] - 1, calls[0]}) {
        SCOPED_TRACE(testing::Message() << "stop at call " << stopAt);
        int lastDone[2] = {-1, -1}, asked[2] = {0, 0};
        for (const TPdfThreads threads : {TPdfThreads::One, TPdfThreads::Two}) {
            const int t = threads == TPdfThreads::One ? 0 : 1;
            const QString path = QDir(folderOf(threads)).filePath(QStringLiteral("out.pdf"));
            EXPECT_FALSE(WriteReportPdf(rep, path,
                                        [&](int done, int) {
                                            lastDone[t] = done;
                                            return ++asked[t] != stopAt;
                                        },
                                        threads));
            EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{})
                << "nothing written, no part left";
        }
        EXPECT_EQ(asked[1], asked[0]);
        EXPECT_EQ(lastDone[1], lastDone[0]);
    }

    // A record that cannot be read: at the first, at either side of a batch
    // handed on (of 64 rows), further on and at the last.
    for (const int failAt : {0, 31, 32, 33, 63, 64, 65, 300, kRows - 1}) {
        SCOPED_TRACE(testing::Message() << "record " << failAt << " cannot be read");
        const TReportSource failing = source(failAt);
        const TPreparedReport broken = failAt == 0 ? TPreparedReport{} : PrepareReport(parse(xml), failing);
        if (failAt == 0) {
            EXPECT_THROW(PrepareReport(parse(xml), failing), std::runtime_error) << "the first is read to prepare";
            continue;
        }
        for (const TPdfThreads threads : {TPdfThreads::One, TPdfThreads::Two}) {
            const QString path = QDir(folderOf(threads)).filePath(QStringLiteral("out.pdf"));
            {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("old");
            }
            try {
                WriteReportPdf(broken, path, {}, threads);
                ADD_FAILURE() << "written";
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "the record cannot be read");
            }
            EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("out.pdf")});
            EXPECT_EQ(bytes(path), QByteArray("old"));
        }
    }
}

TEST(PrintPages, SaveAsPdfShowsItsProgressAndACancelWritesNothing)
{
    FakeUi fake;
    const TPreparedReport rep = PrepareReport(parse(report(kTable)), rowsSource(120));
    QPrinter printer(QPrinter::HighResolution);
    TPrintPreviewForm form(&printer, rep);
    const QString path = tempPdf();
    fake.fileAnswers = {path};
    fake.cancelAtStep = 3; // the person presses Cancel while the second row is laid out
    form.SavePdf();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(fake.progressTexts.size(), 1);
    EXPECT_EQ(fake.progressSteps, 3);
    EXPECT_TRUE(fake.messages.isEmpty()) << "a cancel is no error";

    fake.fileAnswers = {path};
    fake.cancelAtStep = 0;
    fake.progressSteps = 0;
    form.SavePdf();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_GE(fake.progressSteps, 4) << "the steps go on to the last row";
    EXPECT_EQ(fake.progressTexts.size(), 2);
}

// Laying out a long printout is a step of its progress a body row, before
// the first page is painted; stopped, it lays out nothing more.
TEST(PrintPages, LayingOutStepsThroughTheRowsAndStops)
{
    const TPreparedReport rep = PrepareReport(parse(report(kTable)), rowsSource(120));
    QPrinter printer(QPrinter::HighResolution);
    int steps = 0, total = -1;
    const TPrintDocument doc = LayoutReport(rep, DevicePaperMm(printer), printer, [&](int done, int count) {
        EXPECT_EQ(done, steps);
        ++steps;
        total = count;
        return true;
    });
    EXPECT_EQ(total, int(rep.Body.size()));
    EXPECT_EQ(steps, total);
    EXPECT_GE(doc.Pages.size(), 3u);
    int asked = 0;
    EXPECT_THROW(LayoutReport(rep, DevicePaperMm(printer), printer,
                              [&](int done, int) {
                                  ++asked;
                                  return done < 10;
                              }),
                 TPrintStopped);
    EXPECT_EQ(asked, 11);
}

// Preparing a long printout shows how far it is, a record a step; stopped,
// no preview is shown and nothing is said.
TEST(PrintPages, PreparingShowsItsProgressAndAStopShowsNothing)
{
    FakeUi fake;
    const TReportTemplate tpl = parse(report(kTable));
    const TReportSource source = rowsSource(120);
    std::vector<int> done;
    auto prepare = [&](const TProgressStep &going) {
        return PrepareReport(tpl, source, [&](int d, int count) {
            EXPECT_EQ(count, 120);
            done.push_back(d);
            return going(d, count);
        });
    };
    fake.cancelAtStep = 40;
    PrepareAndPreview(nullptr, prepare);
    EXPECT_EQ(fake.progressTexts.size(), 1);
    EXPECT_EQ(fake.progressSteps, 40);
    ASSERT_EQ(done.size(), 40u);
    EXPECT_EQ(done.back(), 39);
    EXPECT_TRUE(fake.dialogsShown.isEmpty());
    EXPECT_TRUE(fake.messages.isEmpty()) << "a stop is no error";

    fake.cancelAtStep = 0;
    done.clear();
    fake.onDialog(QStringLiteral("PrintPreviewForm"), [](QDialog *) { return int(QDialog::Rejected); });
    PrepareAndPreview(nullptr, prepare);
    EXPECT_EQ(done.size(), 120u);
    EXPECT_EQ(fake.dialogsShown, QStringList{QStringLiteral("PrintPreviewForm")});
}

TEST(PrintPages, UnwritableOutputIsAnError)
{
    const TPreparedReport r = PrepareReport(parse(report(kTable)), rowsSource(1));
    const QString path = QDir(TestTempDir()).filePath(QStringLiteral("no/such/folder/out.pdf"));
    try {
        WriteReportPdf(r, path, {});
        FAIL() << "written";
    } catch (const TPrintError &e) {
        EXPECT_EQ(e.kind(), TPrintError::Kind::Output);
        EXPECT_EQ(e.file(), path);
    }
}

// The debt templates ask only for what the debt pages offer: the columns of
// their list query and the page's variables.
TEST(PrintTemplate, DebtTemplatesAskOnlyForTheDebtPagesValues)
{
    REQUIRE_PDFTOTEXT();
    const QStringList columns = {"ID", "OPERDATE", "DATETO", "DESCRIPTION", "SUMFROM", "SUMTO", "RETURNDATE",
                                 "OUSERID", "EDITOUSERID", "EDITDATE", "CURRTOID", "CURRFROMID", "RATEFROM",
                                 "RATETO", "PERCENTDEBT", "INPERIOD", "FINESUM", "PAYSUM", "ARTICLEID",
                                 "PROJECTID", "CONTRAGENTID", "ACCOUNTID", "DEBTSTATE", "OPERID", "ACCOUNTDESC",
                                 "ARTICLEDESC", "PROJECTDESC", "CONTRAGENTDESC", "OUSERDESC", "EDITOUSERDESC"};
    const QStringList variables = {"Period",  "OperState", "OperDesc",   "Article",   "Project", "Contragent",
                                   "Account", "InPeriodDesc", "PercentSum", "TotalFine", "SToPay"};
    const struct {
        const char *file;
        const char *dataSet;
        const char *currency; // the page's own currency column
        const char *heading;
    } pages[] = {{"debt.lrf", "frDBDataSetDebt", "CURRFROMDESC", "Нам должны"},
                 {"debten.lrf", "frDBDataSetDebt", "CURRFROMDESC", "Give credit"},
                 {"debtto.lrf", "frDBDataSetDebtTo", "CURRTODESC", "Мы должны"},
                 {"debttoen.lrf", "frDBDataSetDebtTo", "CURRTODESC", "Drawing up"}};
    for (const auto &page : pages) {
        SCOPED_TRACE(page.file);
        const QStringList fields = columns + QStringList{QLatin1String(page.currency)};
        TReportSource s;
        s.DataSets[QLatin1String(page.dataSet)] = TReportDataSet{
            [] { return 3; },
            [fields](int r, const QString &f) -> std::optional<QVariant> {
                if (!fields.contains(f))
                    return std::nullopt;
                if (f == QLatin1String("OPERDATE"))
                    return QVariant(QDate(2024, 3, 1 + r));
                if (f.endsWith(QLatin1String("SUM")) || f == QLatin1String("SUMFROM") || f == QLatin1String("SUMTO"))
                    return QVariant(1000.0 * (r + 1));
                return QVariant(f.toLower());
            }};
        s.GetValue = [variables](const QString &name, const TReportCursor &) -> std::optional<QVariant> {
            if (!variables.contains(name))
                return std::nullopt;
            if (name == QLatin1String("PercentSum") || name == QLatin1String("TotalFine") ||
                name == QLatin1String("SToPay"))
                return QVariant(12.345);
            return QVariant(QStringLiteral("<%1>").arg(name));
        };
        const TReportTemplate t =
            LoadReportTemplate(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports/") + QLatin1String(page.file));
        const QString pdf = QDir(qEnvironmentVariable("TOBRIX_PRINT_OUT").isEmpty() ? TestTempDir()
                                                                                    : qEnvironmentVariable("TOBRIX_PRINT_OUT"))
                                .filePath(QLatin1String(page.file) + QStringLiteral(".pdf"));
        WriteReportPdf(PrepareReport(t, s), pdf, {});
        const QStringList text = PdfPages(pdf);
        ASSERT_EQ(text.size(), 1);
        const QString all = Squeezed(text[0]);
        // "<OperState>" is wider than its column: it breaks inside, its end on the next line.
        for (const char *expected : {"<Period>", "<Account>", "<Contragent>", "<OperState", "01.03.2024",
                                     "12.35", "3 000.00"})
            EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << " in " << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(page.heading)));
    }
}

// The preview's progress ("preparing the pages") walks a body row a step to
// find the pages; printing from it walks them again for the printer and
// paints a page a step. Cancel at any of those steps ends that task and
// nothing else: the window closes when nothing was shown yet, stays with
// its pages when it repaints or prints, and the next preview works.
TEST(PrintPages, CancelAtEveryStepOfThePreviewEndsOnlyThePreview)
{
    const TPreparedReport rep = PrepareReport(parse(report(kTable)), rowsSource(120));
    const int layoutSteps = int(rep.Body.size());
    int pages = 0;
    {
        FakeUi fake;
        fake.onDialog(QStringLiteral("PrintPreviewForm"), [&pages](QDialog *d) {
            pages = d->findChild<QSpinBox *>(QStringLiteral("PageNumber"))->maximum();
            return int(QDialog::Rejected);
        });
        ShowReportPreview(nullptr, rep);
        EXPECT_EQ(fake.progressSteps, layoutSteps) << "a step a row, no page painted before it shows";
        ASSERT_GE(pages, 3) << "a printout of several pages";
    }
    enum class Then { Show, Repaint, Print };
    const struct {
        const char *moment;
        int step;
        Then then; // cancelled while first shown, while the shown preview walks again (page setup,
                   // orientation), or while printing from it
    } cases[] = {
        {"first row walked", 1, Then::Show},
        {"half the rows walked", layoutSteps / 2, Then::Show},
        {"last row walked", layoutSteps, Then::Show},
        {"repaint: a row walked", layoutSteps + 5, Then::Repaint},
        {"repaint: last row walked", 2 * layoutSteps, Then::Repaint},
        {"print: a row walked", layoutSteps + 5, Then::Print},
        {"print: first page painted", 2 * layoutSteps + 1, Then::Print},
        {"print: a middle page painted", 2 * layoutSteps + pages / 2, Then::Print},
        {"print: last page painted", 2 * layoutSteps + pages, Then::Print},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.moment);
        FakeUi fake;
        fake.cancelAtStep = c.step;
        int pagesShown = -1;
        bool scripted = false;
        const QString printed = tempPdf();
        fake.onDialog(QStringLiteral("PrintDialog"), [&printed](QDialog *d) {
            static_cast<QPrintDialog *>(d)->printer()->setOutputFileName(printed);
            return int(QDialog::Accepted);
        });
        fake.onDialog(QStringLiteral("PrintPreviewForm"), [&](QDialog *d) {
            scripted = true;
            auto *form = static_cast<TPrintPreviewForm *>(d);
            auto *view = d->findChild<TPreviewPages *>();
            EXPECT_NE(view, nullptr);
            if (view && c.then == Then::Repaint)
                view->updatePreview();
            if (c.then == Then::Print)
                form->Print();
            QCoreApplication::processEvents(); // a close the cancel asked for happens here
            pagesShown = d->isVisible() && view ? view->pageCount() : 0;
            return d->result();
        });
        ShowReportPreview(nullptr, rep);
        EXPECT_TRUE(scripted);
        EXPECT_TRUE(fake.messages.isEmpty()) << "a cancel is no error";
        EXPECT_GE(fake.progressSteps, c.step) << "the moment was reached";
        if (c.then == Then::Show)
            EXPECT_EQ(pagesShown, 0) << "stopped before it was shown: the preview closes";
        else
            EXPECT_EQ(pagesShown, pages) << "the preview stays with the pages it shows";

        // The program goes on: the next preview shows every page.
        FakeUi next;
        next.onDialog(QStringLiteral("PrintPreviewForm"), [&](QDialog *d) {
            EXPECT_EQ(d->findChild<TPreviewPages *>()->pageCount(), pages);
            return int(QDialog::Rejected);
        });
        ShowReportPreview(nullptr, rep);
    }
}

// The preview keeps where its pages start and lays out the pages in sight:
// shown and paged through to the end, it reads the records of the walk and
// of the pages it showed, and what it shows is the page as it prints.
TEST(PrintPages, PreviewLaysOutThePagesInSightOnly)
{
    std::vector<int> asked;
    const TReportSource source = readAsLaidOut(rowsSource(600), asked);
    const TPreparedReport rep = PrepareReport(parse(report(kTable)), source);
    FakeUi fake;
    fake.onDialog(QStringLiteral("PrintPreviewForm"), [&](QDialog *d) {
        auto *view = d->findChild<TPreviewPages *>();
        auto *pageNumber = d->findChild<QSpinBox *>(QStringLiteral("PageNumber"));
        if (!view || !pageNumber)
            return int(QDialog::Rejected);
        d->resize(900, 700);
        QCoreApplication::processEvents();
        const int walked = int(asked.size());
        const int pages = pageNumber->maximum(); // the pages the window shows it has
        EXPECT_GE(pages, 10);
        const int perPage = 600 / std::max(1, pages);
        EXPECT_GE(walked, 600) << "the walk reads every record once";
        EXPECT_LE(walked, 600 + 3 * perPage + 4) << "and then the first pages in sight";
        EXPECT_EQ(view->pageCount(), pages);

        // The last page in sight: its records and those of a page or two
        // about it are read, none of the pages between.
        asked.clear();
        view->setCurrentPage(view->pageCount());
        const QImage shown = view->viewport()->grab().toImage();
        EXPECT_EQ(view->currentPage(), view->pageCount());
        EXPECT_FALSE(asked.empty()) << "the page in sight is laid out";
        EXPECT_LT(asked.size(), 600u / 4) << "only the pages in sight are laid out";
        EXPECT_GE(*std::min_element(asked.begin(), asked.end()), 600 - 3 * 600 / pages);
        // It shows something dark on white: the page's texts were painted.
        int dark = 0;
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2)
                dark += qGray(shown.pixel(x, y)) < 100;
        EXPECT_GT(dark, 20);
        if (!qEnvironmentVariable("TOBRIX_PRINT_OUT").isEmpty())
            d->grab().save(QDir(qEnvironmentVariable("TOBRIX_PRINT_OUT")).filePath(QStringLiteral("preview.png")));
        return int(QDialog::Rejected);
    });
    ShowReportPreview(nullptr, rep);
    EXPECT_EQ(fake.dialogsShown, QStringList{QStringLiteral("PrintPreviewForm")});
}

namespace {

// Whether glibc still follows its own rules for large blocks: a mapped
// block that is freed raises the size from which blocks are mapped, so the
// same block asked again comes from the heap. Any mallopt of the mapping
// or trimming sizes switches that off for good.
#ifdef __GLIBC__
bool FreedBlocksRaiseTheMappingSize()
{
    static void *(*volatile allocate)(size_t) = std::malloc;
    static void (*volatile release)(void *) = std::free;
    const size_t big = size_t(24) << 20;
    release(allocate(big));
    const size_t mappedBefore = mallinfo2().hblks;
    void *again = allocate(big);
    const bool mapped = mallinfo2().hblks > mappedBefore;
    release(again);
    return !mapped;
}
#endif

} // namespace

// Printing and writing a PDF leave the allocator as they found it.
TEST(PrintPages, PrintingLeavesTheAllocatorsRulesAsTheyWere)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the rules looked at are glibc's";
#else
    ASSERT_TRUE(FreedBlocksRaiseTheMappingSize());
    const TPreparedReport rep = PrepareReport(parse(report(kTable)), rowsSource(120));
    const QString path = tempPdf();
    ASSERT_TRUE(WriteReportPdf(rep, path, {}));
    EXPECT_TRUE(FreedBlocksRaiseTheMappingSize()) << "after a PDF";
    {
        FakeUi fake;
        fake.onDialog(QStringLiteral("PrintPreviewForm"), [](QDialog *) { return int(QDialog::Rejected); });
        ShowReportPreview(nullptr, rep);
    }
    EXPECT_TRUE(FreedBlocksRaiseTheMappingSize()) << "after a preview";
#endif
}
