/*
 * Tests of the list document and the journal export built on it. They cover amount texts for cells
 * and totals, the byte writer of amount cells against those texts, the exact HTML lines of a small
 * list, saving with CRLF and opening through the fake desktop, and a large list streamed to its
 * file. The journal tests store a filter, read it back, and check the caption, filter lines,
 * columns, rows and closing totals in both languages. The file tests set a working folder under
 * the test directory and clear it at the end.
 */
#include "journalexport.h"
#include "listdocument.h"
#include "testdb.h"
#include "xmltestutil.h"
#include "dmunit.h"
#include "fakeui.h"
#include <QDir>
#include <QFile>
#include "programstate.h"
#include "statement.h"
#include "userparam.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

// Cells group thousands with spaces and use a comma, while totals are plain with a point. Exact
// zero gives an empty text in both, but 0.004 rounds to "0,00" and "0.00" rather than vanishing.
TEST(ListDocument, AmountTexts)
{
    const struct {
        double amount;
        const char *cell;
        const char *total;
    } cases[] = {
        {1234567.891, "1 234 567,89", "1234567.89"},
        {0.5, "0,50", "0.50"},
        {1000, "1 000,00", "1000.00"},
        {0.004, "0,00", "0.00"},
        {0, "", ""},
        {1234.5, "1 234,50", "1234.50"},
        {-20, "-20,00", "-20.00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ListAmountText(c.amount), QString::fromUtf8(c.cell)) << c.amount;
        EXPECT_EQ(ListTotalText(c.amount), QString::fromUtf8(c.total)) << c.amount;
    }
}

// Each amount is written both ways and the bytes must match, whatever text ListAmountText gives,
// including for NaN and the infinities.
TEST(ListDocument, AmountCellsWrittenAsBytesAreTheAmountTexts)
{
    // The cell's own way must give exactly the text's bytes: edges of the
    // grouping, of rounding, of the fast way's range, and a spread of values.
    std::vector<double> amounts = {0,      0.004,    -0.004,   0.005,     -0.005,      0.01,        0.015,
                                   0.125,  0.135,    2.675,    1.005,     -1.005,      999.995,     999,
                                   1000,   -1000,    99999.99, 100000,    123456789.125, 999999999.994,
                                   999999999.995,   1e9,      -1e9,      1e9 + 0.125, 1234567890123.45, 9.007e15,
                                   1e300,  -1e300,   0.1 + 0.2, 1e-300,   std::nan(""), INFINITY,   -INFINITY};
    // The fixed seed keeps the spread the same on every run. The first push is a value in [-1000,
    // 1000] in steps of 0.001, scaled by 10^(scale-3), from 1e-3 to 1e8; scale 11 reaches ±1e11.
    // The second is a whole number of cents from 0 up to 999999999.99.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const int scale = int(random() % 12);
        amounts.push_back((double(random() % 2000001) - 1000000.0) / 1000.0 * std::pow(10.0, scale - 3));
        amounts.push_back(double(qint64(random() % 100000000000)) / 100.0);
    }
    // Both cells get the same two empty starts, so a difference can only come from AddAmount
    // against Add of the text.
    const std::vector<QByteArray> starts(2);
    for (const double a : amounts) {
        QByteArray fast, text;
        TListCells(fast, starts).AddAmount(a);
        TListCells(text, starts).Add(ListAmountText(a));
        ASSERT_EQ(fast, text) << a;
    }
}

// Caption and title are escaped while a header's "&nbsp;&nbsp;" is kept as written. A filter line
// with an empty name is still written. Header cells take the first width and are centred, and body
// cells take the second width and the column's alignment, so the second column is 50 in the header
// and 60 in the row. Closing lines go out as given.
TEST(ListDocument, LinesOfASmallList)
{
    TListDocument doc;
    doc.Caption = QStringLiteral("Список <A&B>");
    doc.FilterLines = {{QStringLiteral("счет: "), QStringLiteral("Касса")}, {QStringLiteral("статья: "), QString()}};
    doc.Columns = {{QStringLiteral("Дата"), 80, 80, QStringLiteral("center")},
                   {QStringLiteral("&nbsp;&nbsp;"), 50, 60, QStringLiteral("left")}};
    doc.Rows = {{QStringLiteral("05.03.2026"), QStringLiteral("RUB")}};
    doc.Closing = {QStringLiteral("<p class=\"style2\">ИТОГО:<br>")};
    const QStringList l = WrittenListLines(std::move(doc));
    const QStringList expected = {
        "<html>", "<head>", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />",
        "<title>Список &lt;A&amp;B&gt;</title>", "<style type=\"text/css\">", "<!--", ".style3 {",
        "\tfont-family: Arial, Helvetica, sans-serif;", "\tfont-weight: bold;", "\tcolor: #003366;", "}",
        ".style5 {color: #003366; font-size: 12px; font-family: Arial, Helvetica, sans-serif;}",
        ".style12 {font-family: Arial, Helvetica, sans-serif; font-weight: bold; font-size: 12px; }", "-->",
        "</style>", "</head>", "<body>", "<p class=\"style3\">Список &lt;A&amp;B&gt;</p>",
        "<p class=\"style5\">счет: Касса<br>", "статья: <br>",
        "<table border=\"1\" bordercolor=\"#CCCCCC\" style=\"border-collapse:collapse\" cellpadding=\"0\" "
        "cellspacing=\"0\">",
        "<tr>",
        "<td width=\"80\" bgcolor=\"#FFFFCC\"><div align=\"center\"><span class=\"style12\">Дата</span></div></td>",
        "<td width=\"50\" bgcolor=\"#FFFFCC\"><div align=\"center\"><span "
        "class=\"style12\">&nbsp;&nbsp;</span></div></td>",
        "</tr>", "<tr>",
        "<td width=\"80\" align=\"center\" bgcolor=\"#FFFFFF\" style=\"font-family: tahoma, verdana, Arial; "
        "font-size: 12px;\">05.03.2026</td>",
        "<td width=\"60\" align=\"left\" bgcolor=\"#FFFFFF\" style=\"font-family: tahoma, verdana, Arial; "
        "font-size: 12px;\">RUB</td>",
        "</tr>", "  </table>", "<br>", "<p class=\"style2\">ИТОГО:<br>", "</body>", "</html>"};
    EXPECT_EQ(l, expected);
}

// Every line, the last included, ends in CRLF. The file is opened once through the fake UI with no
// message.
TEST(ListDocument, SavedWithCrLfAndOpened)
{
    FakeUi fake;
    const QString dir = TestTempDir() + QStringLiteral("/listdoc");
    QDir().mkpath(dir);
    SetWorkingFolder(dir);
    const QString path = SaveAndOpenDocument({QStringLiteral("<html>"), QStringLiteral("Дата")},
                                             QStringLiteral("operlist.xls"), OpenMode::Spreadsheet);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<html>\r\n") + QStringLiteral("Дата").toUtf8() + "\r\n");
    ASSERT_EQ(fake.openedUrls.size(), 1u);
    EXPECT_EQ(fake.openedUrls[0].toLocalFile(), path);
    EXPECT_TRUE(fake.messages.isEmpty());

    // The desktop could not open it: the error is shown, the file stays.
    fake.openUrlResult = false;
    SaveAndOpenDocument({QStringLiteral("x")}, QStringLiteral("operlist.xls"), OpenMode::Spreadsheet);
    EXPECT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(QFile::exists(path));
    SetWorkingFolder({});
}

// The list written to its file as it is formed holds the lines of the
// document, less the characters no export writes.
TEST(ListDocument, StreamedFileHoldsTheDocumentWithoutControlCharacters)
{
    FakeUi fake;
    const QString dir = TestTempDir() + QStringLiteral("/listdoc-streamed");
    QDir().mkpath(dir);
    SetWorkingFolder(dir);
    auto build = [] {
        TListDocument doc;
        doc.Caption = QStringLiteral("Список\x01 операций");
        doc.FilterLines = {{QStringLiteral("счет: "), QStringLiteral("Касса\x0B")}};
        doc.Columns = {{QStringLiteral("Описание"), 250, 250, QStringLiteral("left")}};
        for (int i = 0; i < 20000; ++i)
            doc.Rows.push_back({QStringLiteral("Оплата\x02 №%1\t<счет> & \"кавычки\"").arg(i)});
        return doc;
    };
    const QString path = SaveAndOpenListCells(build(), QStringLiteral("debt.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // One header row plus one row per record, each "<tr>" followed by CRLF.
    EXPECT_EQ(written.count("<tr>\r\n"), 1 + 20000) << "the titles and every row";
    EXPECT_LT(written.indexOf(QStringLiteral("Оплата №0\t").toUtf8()),
              written.indexOf(QStringLiteral("Оплата №19999\t").toUtf8()));
    EXPECT_TRUE(written.endsWith("</html>\r\n"));
    // 2 << 20 is 2,097,152 bytes.
    EXPECT_GT(written.size(), 2 << 20) << "larger than one chunk of the writer";
    for (const char c : {'\x01', '\x02', '\x0B'})
        EXPECT_FALSE(written.contains(c)) << int(c);
    EXPECT_TRUE(written.contains(QStringLiteral("Оплата №19999\t&lt;счет&gt; &amp; &quot;кавычки&quot;").toUtf8()));
    // Only debt.xls is in the folder, so the write leaves no other file behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"debt.xls"});
    ASSERT_EQ(fake.openedUrls.size(), 1u);
    SetWorkingFolder({});
}

class JournalExportDoc : public DesktopDb {};

// The filter goes through StoreJournalFilter and ReadJournalFilter, so the document is built from
// what was stored. Currency 2 reads back as USD.
TEST_F(JournalExportDoc, CaptionFilterLinesRowsAndTotals)
{
    state().CurrentUserID = 1;
    TJournalFilter f;
    f.ISINTERVAL = 1;
    f.DATEFROM = QStringLiteral("01.03.2026");
    f.DATETO = QStringLiteral("31.03.2026");
    f.ISARTICLE = 1;
    f.ARTICLEID = 2;
    f.ISCONTRAGENT = 1;
    // Article 2's line reads "Расходы" in both languages, because it comes from the stored name
    // and not from the interface language.
    f.CONTRAGENTID = 999; // gone: the line ends in an empty name
    f.ISCURRENCY = 1;
    f.CURRENCYID = 2;
    StoreJournalFilter(1, 1, f, false);
    const TJournalFilter read = ReadJournalFilter(1, 1);
    const auto currencies = JournalExportCurrencies(read);
    ASSERT_EQ(currencies.size(), 1);
    EXPECT_EQ(currencies[0].DESCRIPTION, QStringLiteral("USD"));

    TJournalExportRow income;
    income.OperType = 1;
    income.OperDate = QStringLiteral("05.03.2026");
    income.Description = QStringLiteral("Зарплата  ");
    income.SumTo = 1234.5;
    income.CurrToDesc = QStringLiteral("USD");
    income.CurrFromDesc = QStringLiteral("X");
    TJournalExportRow transfer;
    transfer.OperType = 5;
    // The totals callback gives 1234.5 for income and 2000 for outlay. The closing balance is
    // 1234.50 - 2000.00 = -765.50.
    const auto sums = [](qint64, bool in) { return in ? 1234.5 : 2000.0; };

    // Account -1 gives the all-accounts line. The project line, with no project filter, reads
    // "(all projects)".
    for (bool en : {false, true}) {
        const TListDocument doc = JournalExportDocument(en ? Language::English : Language::Russian, -1, read,
                                                        {income, transfer}, currencies, sums);
        EXPECT_EQ(doc.Caption, en ? QStringLiteral("Operations list from 01.03.2026 to 31.03.2026")
                                  : QStringLiteral("Список операций за период с 01.03.2026 по 31.03.2026"));
        ASSERT_EQ(doc.FilterLines.size(), 4u);
        EXPECT_EQ(doc.FilterLines[0].second, en ? QStringLiteral("(all accounts)") : QStringLiteral("(по всем счетам)"));
        EXPECT_EQ(doc.FilterLines[1].second, QStringLiteral("Расходы"));
        EXPECT_EQ(doc.FilterLines[2].second, en ? QStringLiteral("(all projects)") : QStringLiteral("(по всем проектам)"));
        EXPECT_EQ(doc.FilterLines[3].first, en ? QStringLiteral("contractor: ") : QStringLiteral("контрагент: "));
        EXPECT_EQ(doc.FilterLines[3].second, QString());
        ASSERT_EQ(doc.Columns.size(), 12u);
        // The English header is compared as "Itam" exactly as the document gives it.
        EXPECT_EQ(doc.Columns[7].Header, en ? QStringLiteral("Itam") : QStringLiteral("Статья"));
        EXPECT_EQ(doc.Columns[4].Header, QStringLiteral("&nbsp;&nbsp;"));
        ASSERT_EQ(doc.Rows.size(), 2u);
        EXPECT_EQ(doc.Rows[0][0], en ? QStringLiteral("Income") : QStringLiteral("Приход"));
        EXPECT_EQ(doc.Rows[0][3], QStringLiteral("1 234,50"));
        // The income row has no outlay, so the outlay cell is empty. The outlay currency "X" is
        // still shown in column 6.
        EXPECT_EQ(doc.Rows[0][5], QString()); // no outlay: empty, not 0,00
        EXPECT_EQ(doc.Rows[0][6], QStringLiteral("X"));
        EXPECT_EQ(doc.Rows[1][0], en ? QStringLiteral("Transfer") : QStringLiteral("Перевод"));
        const QStringList closing = {
            en ? QStringLiteral("<p class=\"style2\">TOTAL:<br>") : QStringLiteral("<p class=\"style2\">ИТОГО:<br>"),
            en ? QStringLiteral("INCOME: 1234.50 USD, OUTLAY: 2000.00 USD, BALANCE: -765.50 USD<br>")
               : QStringLiteral("ДОХОД: 1234.50 USD, РАСХОД: 2000.00 USD, БАЛАНС: -765.50 USD<br>")};
        EXPECT_EQ(doc.Closing, closing);
    }
}

// With no stored filter, the caption covers all time and account 1's name fills the first line.
TEST_F(JournalExportDoc, NoSavedFilterListsEveryCurrencyWithEmptyTotals)
{
    const TJournalFilter none = ReadJournalFilter(1, 1);
    const auto currencies = JournalExportCurrencies(none);
    const TListDocument doc =
        JournalExportDocument(Language::Russian, 1, none, {}, currencies, [](qint64, bool) { return 0.0; });
    EXPECT_EQ(doc.Caption, QStringLiteral("Список операций за все время работы"));
    EXPECT_EQ(doc.FilterLines[0].second, QStringLiteral("Основной счет"));
    EXPECT_EQ(doc.FilterLines[1].second, QStringLiteral("(по всем статьям)"));
    EXPECT_EQ(doc.FilterLines[3].second, QStringLiteral("(по всем контрагентам)"));
    EXPECT_TRUE(doc.Rows.empty());
    ASSERT_EQ(doc.Closing.size(), 3);
    // Zero totals format as empty texts, which leaves two spaces between each label and "RUB".
    EXPECT_EQ(doc.Closing[1], QStringLiteral("ДОХОД:  RUB, РАСХОД:  RUB, БАЛАНС:  RUB<br>"));
}
