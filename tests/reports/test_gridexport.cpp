// The grid dump document, its saving and opening, and the report's cell
// rules for the exported document.
#include "reportcalctest.h"

#include "fakeui.h"
#include "frmcalculatereport.h"
#include "gridexport.h"
#include "programstate.h"
#include "testdb.h"
#include "workingfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 2 x 3 grid: row 0 the titles.
GridDumpSource SmallGrid(const QStringList &titles, const QList<QStringList> &cells)
{
    GridDumpSource s;
    s.Width = 400;
    s.Height = 300;
    // One title row followed by one row per entry of cells, so a single data row gives the 2 x 3
    // grid that the tests expect.
    s.ColumnCount = int(titles.size());
    s.RowCount = 1 + int(cells.size());
    // Column 1 is zero-width and the others are 100 + c wide, which gives the widths 100, 0 and
    // 102 seen in the expected document.
    s.ColumnWidth = [](int c) { return c == 1 ? 0 : 100 + c; };
    s.RowHeight = [](int) { return 18; };
    // Row 0 reads from titles, and every later row r reads from cells[r - 1], so cells holds data
    // rows only.
    s.Text = [titles, cells](int r, int c) { return r == 0 ? titles[c] : cells[r - 1][c]; };
    // Column 0 is right-aligned, column 2 gets a lead-in that is written as a leading &nbsp;, and
    // only row 1 gets a background colour.
    s.Format = [](int r, int c) {
        GridCellFormat f;
        f.RightAlign = c == 0;
        f.LeadIn = c == 2;
        if (r == 1)
            f.Colour = "#CCCCCC";
        return f;
    };
    return s;
}

// The tail of every cell's attributes, written after the align and bgcolor attributes and right
// before the cell text.
const char *Td = " style=\"font-family: tahoma, verdana, Arial; font-size: 12px;\">";

} // namespace

TEST(GridDump, WholeDocument)
{
    // With false the texts are not trimmed: the leading spaces of "  a<b>&c " survive, and the
    // empty first cell is written as a single space.
    const QStringList lines =
        GridDumpLines(SmallGrid({"15.03.2024", " ", "RUB"}, {{"", "  a<b>&c ", "1 234,50"}}), false);
    const QString td = QString::fromLatin1(Td);
    const QStringList expected{
        "<html>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />",
        "<body>",
        "  <table border=\"1\" width=\"400\" height=\"300\" bordercolor=\"#CCCCCC\" "
        "style=\"border-collapse:collapse\" cellpadding=\"0\" cellspacing=\"0\">",
        "  <tr>",
        "    <td width=\"100\" height=\"18\" align=\"right\"" + td + "15.03.2024</td>",
        "    <td width=\"0\" height=\"18\" align=\"left\"" + td + " </td>",
        "    <td width=\"102\" height=\"18\" align=\"left\"" + td + "&nbsp;RUB</td>",
        "  </tr>",
        "  <tr>",
        "    <td width=\"100\" height=\"18\" align=\"right\" bgcolor=\"#CCCCCC\"" + td + " </td>",
        "    <td width=\"0\" height=\"18\" align=\"left\" bgcolor=\"#CCCCCC\"" + td + "  a&lt;b&gt;&amp;c </td>",
        "    <td width=\"102\" height=\"18\" align=\"left\" bgcolor=\"#CCCCCC\"" + td + "&nbsp;1 234,50</td>",
        "  </tr>",
        "  </table>",
        "</body>",
        "</html>",
    };
    // Special characters <, > and & in cell text are escaped, and the lead-in column prefixes
    // &nbsp; to whatever text it holds.
    EXPECT_EQ(lines, expected);
}

TEST(GridDump, TrimmingRemovesControlCharactersAtBothEnds)
{
    const QStringList lines = GridDumpLines(SmallGrid({"a", "b", "c"}, {{" \t x y\r ", "   ", "\n"}}), true);
    // The count is 3 opening lines, 1 table line, 5 lines for each of the 2 rows (tr, three cells,
    // /tr) and 3 closing lines, 17 in all.
    ASSERT_EQ(lines.size(), 3 + 1 + 5 + 5 + 3);
    // Index 10 is the first data cell. Tabs, carriage returns and spaces go from both ends, while
    // the inner space between x and y stays.
    EXPECT_TRUE(lines[10].endsWith(">x y</td>")) << lines[10].toStdString();
    // A cell of only spaces trims to nothing and is then written like an empty cell, as one space.
    EXPECT_TRUE(lines[11].endsWith("> </td>"));
    // The lone newline in the lead-in column trims away, leaving the &nbsp; lead-in followed by
    // the empty-cell space.
    EXPECT_TRUE(lines[12].endsWith(">&nbsp; </td>"));
}

TEST(GridDump, SavedWithCrLfWithoutByteOrderMarkAndReplaced)
{
    const QString folder = TestTempDir();
    const QString path = SaveDocument({"<html>", "Тест", "</html>"}, folder, "dump.html");
    EXPECT_EQ(path, QDir(folder).filePath("dump.html"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every line ends in CR LF, the last one included, and the bytes are plain UTF-8 with no byte
    // order mark in front.
    EXPECT_EQ(f.readAll(), QByteArray("<html>\r\n") + QString::fromUtf8("Тест").toUtf8() + "\r\n</html>\r\n");
    f.close();
    // A second save to the same name replaces the file rather than appending, so reading it again
    // gives only "x\r\n".
    SaveDocument({"x"}, folder, "dump.html");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("x\r\n"));
    // A folder that does not exist makes the save throw instead of returning a path.
    EXPECT_THROW(SaveDocument({"x"}, folder + "/no/such/folder", "dump.html"), std::exception);
}

TEST(GridDump, AFileNothingOpensIsNamedWithItsFullPath)
{
    FakeUi fake;
    // Setting openUrlResult to false makes every open through the fake UI fail, so each call below
    // should report the problem.
    fake.openUrlResult = false;
    // Language 1 expects the Russian message and language 2 the English one. Both open modes go
    // through a URL of the local file.
    for (int language : {1, 2}) {
        state().CurrentLanguageID = language;
        for (const auto &[file, mode] : {std::pair{"/tmp/work/report.html", OpenMode::Shell},
                                         std::pair{"/tmp/work/report.xls", OpenMode::Spreadsheet}}) {
            fake.messages.clear();
            OpenDocument(QString::fromLatin1(file), mode);
            // Each failed open gives exactly one message, and that message includes the full path
            // of the file.
            ASSERT_EQ(fake.messages.size(), 1) << file;
            EXPECT_TRUE(fake.messages[0].contains(QString::fromLatin1(file))) << fake.messages[0].toStdString();
            EXPECT_TRUE(fake.messages[0].startsWith(language == 2 ? QStringLiteral("The file was written")
                                                                  : QStringLiteral("Файл записан")));
            EXPECT_EQ(fake.openedUrls.back(), QUrl::fromLocalFile(QString::fromLatin1(file)));
        }
    }
    // Once opening succeeds, no message is shown at all.
    fake.openUrlResult = true;
    fake.messages.clear();
    OpenDocument("/tmp/work/report.xls", OpenMode::Spreadsheet);
    EXPECT_TRUE(fake.messages.isEmpty());
    // Language 1 is put back because state() is shared with the tests that run after this one.
    state().CurrentLanguageID = 1;
}

TEST(GridDump, ReportCellRules)
{
    for (int language : {1, 2}) {
        state().CurrentLanguageID = language;
        ReportTable t;
        for (int c = 0; c < 6; ++c)
            t.addColumn({"t", 80, true});
        for (int r = 0; r < 9; ++r)
            t.addRow();
        // Rows 2 to 5 carry the current language's labels. Row 6 carries both a label and a tag,
        // and rows 7 and 8 carry only tags.
        t.setText(2, 0, LabelProjectTotal());
        t.setText(3, 0, LabelProjectIncome());
        t.setText(4, 0, LabelProjectOutlay());
        t.setText(5, 0, LabelTotalIncome()); // no colour in the document
        t.setText(6, 0, LabelArticle());
        t.tagRow(6, TagIncomeArticle);
        t.tagRow(7, TagOutlayArticle);
        t.tagRow(8, TagCombinedArticle);
        const char *colours[] = {"#FFCCFF", "#CCCCCC", "#FFFF00", "#00CCFF", "#FF6600",
                                 "",        "#6699FF", "#FFCC66", "#66FFCC"};
        // Every column of a row gets the same colour, so the colour depends on the row alone and
        // not on the column.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(ReportExportFormat(t, r, c).Colour, colours[r]) << r << "," << c << " lang " << language;
        for (int c = 0; c < 6; ++c) {
            const GridCellFormat f = ReportExportFormat(t, 4, c);
            // In a labelled row, columns 1 and 2 hold text: they are left-aligned with a lead-in,
            // while every other column is a right-aligned figure.
            const bool text = c == 1 || c == 2;
            EXPECT_EQ(f.RightAlign, !text) << c;
            EXPECT_EQ(f.LeadIn, text) << c;
        }
        // A Russian label in an English interface is just text.
        if (language == 2) {
            t.setText(2, 0, QString::fromUtf8("всего по проекту"));
            // Labels are matched against the current interface language only, so the Russian text
            // in an English interface gets no colour.
            EXPECT_EQ(ReportExportFormat(t, 2, 3).Colour, "");
        }
    }
    state().CurrentLanguageID = 1;
}

TEST(GridDump, DocumentsGoIntoTheWorkingFolder)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString previous = QDir::currentPath();
    // The working folder is read while the temporary folder is current, and the old current folder
    // is restored before any check runs.
    QDir::setCurrent(work.path());
    const QString folder = WorkingFolder();
    QDir::setCurrent(previous);
    // Canonical paths are compared so that symbolic links in the temporary location do not break
    // the match.
    EXPECT_EQ(QDir(folder).canonicalPath(), QDir(work.path()).canonicalPath());
    EXPECT_TRUE(folder.endsWith(u'/'));
    // The working folder is not the application's own folder.
    EXPECT_NE(QDir(folder).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}
