// The debt pages' list documents: the derived cells of one debt, the exact
// lines of a small document on both database kinds, and the commands
// through the main window with the debt pages installed.
#include "xmltestutil.h"
#include "debttestutil.h"
#include "debtrecords.h"
#include "mainformfixture.h"
#include "debtexport.h"
#include "debtextension.h"
#include "debtlists.h"
#include "exchangeextension.h"
#include "gridexport.h"
#include "encoding.h"
#include "fakeui.h"

#include "dmunit.h"
#include "mainextension.h"
#include "programstate.h"
#include "rights.h"
#include "statement.h"
#include "testdb.h"
#include "sessionusers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Tests the debt export: it checks the derived cells of single records, the exact lines of whole
// documents read back from the list statement on both database kinds, and the export commands run
// through the main window with the debt pages and exchange extensions registered. A streaming cell
// writer is compared byte for byte with plain cell lists built up front. All derived values are
// computed against this fixed moment, noon on 31.03.2026, so day counts stay the same from run to
// run. For example, a debt issued on 01.03.2026 counts 30 days at that moment.
const QDateTime kNow(QDate(2026, 3, 31), QTime(12, 0));

// Builds an open debt, with state 1, the yearly period and RUB. The sum goes to SumFrom for type 6
// and to SumTo for any other type, which matches the principal that each page reads.
TDebtRecord Record(int type, const QDate &issued, const QDate &due, double sum)
{
    TDebtRecord r;
    r.Row.OperType = type;
    r.Row.OperDate = issued;
    r.Row.DateTo = due;
    (type == 6 ? r.Row.SumFrom : r.Row.SumTo) = sum;
    r.Row.DebtState = 1;
    r.Row.InPeriod = 4;
    r.CURRDESC = QStringLiteral("RUB");
    return r;
}

// The expected text of one body cell, with the white background and the fixed font style that
// every data cell carries.
QString Body(int width, const char *align, const QString &value)
{
    return QStringLiteral("<td width=\"%1\" align=\"%2\" bgcolor=\"#FFFFFF\" style=\"font-family: tahoma, verdana, "
                          "Arial; font-size: 12px;\">")
               .arg(width)
               .arg(QLatin1String(align))
        + value + QStringLiteral("</td>");
}

// The expected text of one header cell, centred on the yellow background in the style12 span. The
// text is inserted unescaped, so callers pass markup such as non-breaking spaces as it stands.
QString Header(int width, const QString &text)
{
    return QStringLiteral("<td width=\"%1\" bgcolor=\"#FFFFCC\"><div align=\"center\"><span class=\"style12\">%2"
                          "</span></div></td>")
        .arg(width)
        .arg(text);
}

// The body cell lines of one row, from its 23 values.
QStringList BodyRow(const QStringList &v)
{
    // The widths and alignments follow the 23 columns in order. value() yields an empty string for
    // a missing index, so a shorter list still gives 23 cells.
    static const int widths[] = {100, 80, 250, 80, 50, 80, 50, 150, 50, 80, 50, 50,
                                 50, 50, 50, 80, 50, 80, 80, 150, 150, 150, 150};
    static const char *aligns[] = {"center", "center", "left", "right", "left", "center", "left", "right",
                                   "left", "right", "left", "right", "left", "right", "left", "right",
                                   "left", "center", "center", "left", "left", "left", "left"};
    QStringList l{QStringLiteral("<tr>")};
    for (int i = 0; i < 23; ++i)
        l << Body(widths[i], aligns[i], v.value(i));
    l << QStringLiteral("</tr>");
    return l;
}

QString NewFolder()
{
    // The counter is atomic and only grows, so every call in the process gets a new folder. For
    // example, the first call makes debtdoc1 and the second makes debtdoc2.
    static std::atomic<int> n{0};
    const QString dir = QDir(TestTempDir()).filePath(QStringLiteral("debtdoc%1").arg(++n));
    QDir().mkpath(dir);
    return dir;
}

QString ReadDocument(const QString &dir)
{
    // The export always writes this fixed file name into the working folder.
    QFile f(dir + QStringLiteral("/debt.xls"));
    // A missing file reads as an empty string, so a contains() check fails rather than the test
    // crashing.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

// ---------------------------------------------------------------------------
// The derived cells of one debt at a fixed moment.

struct CellCase {
    // Becomes the generated test name, so each name must be unique and a valid identifier.
    const char *name;
    // Applied to the base record after its percent and fine are set, so each case changes only
    // what it needs.
    std::function<void(TDebtRecord &)> change;
    // Chooses English rather than Russian texts for the state cell.
    bool english;
    // state, interest, fine, amount to pay
    const char *state, *interest, *fine, *toPay;
};

// Runs each CellCase on the desktop database fixture.
class DebtExportCellsTest : public DesktopDb, public ::testing::WithParamInterface<CellCase> {};

// Checks the state, interest, fine and amount-to-pay cells. These are columns 0, 7, 11 and 13 of
// the 23.
TEST_P(DebtExportCellsTest, DerivesStateInterestFineAndAmountToPay)
{
    const CellCase &c = GetParam();
    // 1000 at 36.5 % a year: 1,00 a day; fine 5,00 a day.
    TDebtRecord r = Record(6, QDate(2026, 3, 1), QDate(2026, 4, 30), 1000);
    r.Row.PercentDebt = 36.5;
    r.Row.FineSum = 5;
    // The change runs last, so a case can override the dates, the state or even the principal.
    c.change(r);
    // kNow is passed in, so overdue and interest days count to 31.03.2026 and not to the real
    // clock.
    const QStringList cells = DebtExportCells(r, c.english ? Language::English : Language::Russian, kNow);
    ASSERT_EQ(cells.size(), 23);
    EXPECT_EQ(cells[0], QString::fromUtf8(c.state));
    EXPECT_EQ(cells[7], QString::fromUtf8(c.interest));
    EXPECT_EQ(cells[11], QString::fromUtf8(c.fine));
    EXPECT_EQ(cells[13], QString::fromUtf8(c.toPay));
}

// Worked figures: the interest is 1,00 a day and the fine 5,00 a day, and the amount to pay is the
// principal plus both. Zero interest or fine is left empty rather than shown as 0,00.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebtExportCellsTest,
    ::testing::Values(
        CellCase{"IssuedTodayHasNoInterest", [](TDebtRecord &r) { r.Row.OperDate = kNow.date(); }, false,
                 "Не погашен", "", "", "1 000,00"},
        CellCase{"IssuedYesterdayCountsOneDay", [](TDebtRecord &r) { r.Row.OperDate = kNow.date().addDays(-1); },
                 false, "Не погашен", "1,00", "", "1 001,00"},
        CellCase{"DueTodayIsNotOverdue",
                 [](TDebtRecord &r) {
                     r.Row.OperDate = kNow.date();
                     r.Row.DateTo = kNow.date();
                 },
                 false, "Не погашен", "", "", "1 000,00"},
        CellCase{"DueYesterdayIsOverdueWithOneFineDay",
                 [](TDebtRecord &r) {
                     r.Row.OperDate = kNow.date();
                     r.Row.DateTo = kNow.date().addDays(-1);
                 },
                 false, "Просрочен", "", "5,00", "1 005,00"},
        CellCase{"OverdueWinsOverAnyStateInEnglish",
                 [](TDebtRecord &r) {
                     r.Row.OperDate = kNow.date();
                     r.Row.DateTo = kNow.date().addDays(-3);
                     r.Row.DebtState = 2;
                 },
                 true, "Delayed", "", "15,00", "1 015,00"},
        CellCase{"RepaidOnItsDueDateRunsInterestToTheReturn",
                 [](TDebtRecord &r) {
                     r.Row.DateTo = QDate(2026, 3, 20);
                     r.Row.ReturnDate = QStringLiteral("20.03.2026");
                     r.Row.DebtState = 2;
                 },
                 false, "Погашен", "19,00", "", "1 019,00"},
        CellCase{"ReturnBeforeIssueHasNoInterest",
                 [](TDebtRecord &r) {
                     r.Row.OperDate = QDate(2026, 3, 10);
                     r.Row.ReturnDate = QStringLiteral("05.03.2026");
                     r.Row.DebtState = 2;
                 },
                 true, "Extinguished", "", "", "1 000,00"},
        CellCase{"PartlyRepaidIsNeverOverdueButPaysItsFine",
                 [](TDebtRecord &r) {
                     r.Row.DateTo = QDate(2026, 3, 20);
                     r.Row.ReturnDate = QStringLiteral("25.03.2026");
                     r.Row.DebtState = 3;
                 },
                 false, "Погашен частично", "24,00", "25,00", "1 049,00"},
        CellCase{"FiveHundredAtTwelvePercentForThirtyDays",
                 [](TDebtRecord &r) {
                     r.Row.SumFrom = 500;
                     r.Row.PercentDebt = 12;
                 },
                 false, "Не погашен", "4,93", "", "504,93"},
        CellCase{"UnknownStateHasNoText",
                 [](TDebtRecord &r) {
                     r.Row.OperDate = kNow.date();
                     r.Row.DebtState = 9;
                 },
                 false, "", "", "", "1 000,00"}),
    [](const ::testing::TestParamInfo<CellCase> &i) { return std::string(i.param.name); });

// Cases that need the whole cell list, or bytes written to a file, rather than a table of cases.
class DebtExportCellsPlain : public DesktopDb {};

TEST_F(DebtExportCellsPlain, LeaveZeroAmountsEmptyAndUseThePagesPrincipal)
{
    TDebtRecord r = Record(7, QDate(2026, 3, 31), QDate(2026, 4, 30), 300);
    // A type 7 record takes its principal from SumTo, so this 999 must not show anywhere in the
    // row.
    r.Row.SumFrom = 999; // the other side is not the principal of our debt
    r.Row.InPeriod = 2;
    r.CURRDESC = QStringLiteral("USD");
    r.ARTICLEDESC = QStringLiteral("<A&B>");
    const QStringList c = DebtExportCells(r, Language::Russian, kNow);
    // Zero amounts stay empty, yet their currency cells are still filled. Period 2 reads as
    // weekly, and the article name is kept raw, with no escaping at the cell level.
    const QStringList expected{"Не погашен", "31.03.2026", "", "300,00", "USD", "", "в неделю", "", "USD", "",
                               "USD", "", "USD", "300,00", "USD", "", "USD", "30.04.2026", "", "<A&B>", "", "",
                               ""};
    EXPECT_EQ(c, expected);
    r.Row.InPeriod = 7; // outside the four periods
    EXPECT_EQ(DebtExportCells(r, Language::English, kNow)[6], QString());
    r.Row.InPeriod = 3;
    EXPECT_EQ(DebtExportCells(r, Language::English, kNow)[6], QStringLiteral("in month"));
}

// The export writes its rows through TDebtCellWriter: the file must hold
// the very bytes of the plain cells, whatever the texts and numbers.
namespace {

// The document's file, written in a scratch folder.
QByteArray WrittenBytes(const std::function<QString()> &write)
{
    FakeUi opener;
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // Switching the current directory makes the relative name list.xls land in the scratch folder
    // and not in the test's own folder.
    QDir::setCurrent(folder.path());
    const QString path = write();
    QDir::setCurrent(previous);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The row set covers quoting and markup, tabs and semicolons, control and non-character code
// points, a chain remainder, negative and very large numbers, empty dates, an unparsable return
// date and a three-digit year. The first row is repeated at the end.
TEST_F(DebtExportCellsPlain, TheWritersBytesAreThoseOfThePlainCells)
{
    std::vector<TDebtRecord> rows;
    TDebtRecord quoted = Record(6, QDate(2026, 3, 1), QDate(2026, 3, 20), 1234.5);
    quoted.Row.Description = EncodeStoredText(QStringLiteral("  Заём \"Ивану\" <b>&amp; ; , \t"));
    quoted.Row.PercentDebt = 36.5;
    quoted.Row.FineSum = 5;
    quoted.ARTICLEDESC = QStringLiteral("<A&B> \"q\" 'x'");
    quoted.PROJECTDESC = QStringLiteral("Проект; 1,2\tтаб");
    quoted.ACCOUNTDESC = QStringLiteral("Счёт «Основной»");
    // Characters no export writes.
    quoted.CONTRAGENTDESC = QStringLiteral("a") + QChar(1) + QStringLiteral("b") + QChar(0xFFFE) + QStringLiteral("c");
    rows.push_back(quoted);
    TDebtRecord chain = Record(7, QDate(2026, 2, 1), QDate(2026, 4, 30), -1234567.891);
    chain.Row.OperID = 5;
    chain.Row.DebtState = 2;
    chain.Row.InPeriod = 1;
    chain.Row.PercentDebt = -0.004;
    chain.Row.PaySum = 99999999999.99;
    chain.Row.ReturnDate = QStringLiteral("20.03.2026");
    chain.Row.Description = EncodeStoredText(QStringLiteral("остаток"));
    chain.CURRDESC = QStringLiteral("€&");
    chain.ARTICLEDESC = chain.PROJECTDESC = QStringLiteral("Одно имя");
    rows.push_back(chain);
    TDebtRecord nulls = Record(6, QDate(), QDate(), 9.99e14);
    nulls.Row.DebtState = 0;
    nulls.Row.InPeriod = 0;
    nulls.Row.ReturnDate = QStringLiteral("не дата & <x>");
    nulls.CURRDESC.clear();
    rows.push_back(nulls);
    TDebtRecord overdue = Record(6, QDate(999, 1, 2), kNow.date().addDays(-40), 0.5); // a year of three digits
    overdue.Row.FineSum = 1e9;
    overdue.Row.DebtState = 3;
    overdue.Row.InPeriod = 3;
    overdue.ARTICLEDESC = QStringLiteral("Одно имя");
    rows.push_back(overdue);
    rows.push_back(quoted); // the repeated texts again

    // Only the chain's parent id 5 maps to a date; any other id gives an empty string.
    const TChainDate chainDate = [](qint64 id) { return id == 5 ? QStringLiteral("01.02.2026") : QString(); };
    for (const Language language : {Language::Russian, Language::English}) {
        SCOPED_TRACE(language == Language::Russian ? "Russian" : "English");
        const QByteArray plain = WrittenBytes([&] {
            // The reference output: every row is turned into cells up front and the whole document
            // is saved in one call.
            TListDocument doc = DebtExportDocument(language, {}, {}, kNow);
            for (const TDebtRecord &r : rows)
                doc.Rows.push_back(DebtExportCells(r, language, kNow, chainDate));
            return SaveAndOpenListCells(std::move(doc), QStringLiteral("list.xls"));
        });
        const QByteArray written = WrittenBytes([&] {
            // The streaming output: the callback fills one row per call from the writer and
            // returns false once the rows run out. The row count is passed as a hint.
            TDebtCellWriter writer(language, kNow, chainDate);
            size_t next = 0;
            return SaveAndOpenListCells(DebtExportDocument(language, {}, {}, kNow), QStringLiteral("list.xls"), {},
                                        [&](TListCells &cells) {
                                            if (next == rows.size())
                                                return false;
                                            writer.Write(rows[next++], cells);
                                            return true;
                                        },
                                        int(rows.size()));
        });
        ASSERT_FALSE(plain.isEmpty());
        // The bytes must match exactly in both languages, including escaping, number format and
        // line endings.
        EXPECT_EQ(written, plain);
        EXPECT_TRUE(plain.contains("&lt;A&amp;B&gt; &quot;q&quot;")) << "the fixture reaches the escaping";
        EXPECT_TRUE(plain.contains("-1 234 567,89")) << "and negative amounts";
    }
}

// ---------------------------------------------------------------------------
// The whole document, read through each page's list statement.

class DebtExportDocumentTest : public BothKinds {};

// Inserts a partly repaid debt, its remainder linked by OperID, and a debt on another account. The
// filter is stored and read back, so the header shows the saved values.
TEST_P(DebtExportDocumentTest, ExactLinesOfThePageOfDebtsOwedToUs)
{
    TestDebt first;
    first.OperDate = QDate(2026, 3, 1);
    first.DateTo = QDate(2026, 3, 20);
    // The leading spaces are trimmed in the expected description cell.
    first.Description = QStringLiteral("  Заём Ивану");
    first.Sum = 1000;
    first.Percent = 36.5;
    first.Fine = 5;
    first.Paid = 400;
    first.State = 3;
    first.ReturnDate = QDate(2026, 3, 25);
    const qint64 firstId = InsertDebt(first);
    TestDebt rest = first;
    rest.OperDate = QDate(2026, 3, 25);
    rest.DateTo = QDate(2026, 3, 30);
    rest.Description = QStringLiteral("остаток");
    rest.Sum = 624;
    rest.Percent = 0;
    rest.Fine = 0;
    rest.Paid = 0;
    rest.State = 1;
    rest.ReturnDate = QDate();
    // Linking the remainder to the first debt makes its description start with the parent's issue
    // date.
    rest.OperID = firstId;
    InsertDebt(rest);
    TestDebt other = rest; // another account: left out by the filter
    // A second account makes sure the account filter really excludes something.
    Statement acc(conn(), QStringLiteral("INSERT INTO ACCOUNT (DESCRIPTION) VALUES ('Банк')"));
    other.Account = acc.execInsert(QStringLiteral("ACCOUNT"));
    other.OperID = 0;
    InsertDebt(other);

    TDebtFilter f;
    f.ISINTERVAL = 1;
    f.DATEFROM = QStringLiteral("01.03.2026");
    f.DATETO = QStringLiteral("31.03.2026");
    f.ISACCOUNT = 1;
    f.ACCOUNTID = 1;
    f.ISPROJECT = 1;
    f.PROJECTID = 1;
    // The filter is stored and read back, so the document is built from what was saved and not
    // from the local object.
    StoreDebtFilter(1, f);
    const TDebtFilter saved = ReadDebtFilter(1);
    const auto listed = ReadDebtRecords(
        conn(), DebtListQuery(false, saved, QStringLiteral("OPERDATE"), QStringLiteral("ASC")), false);
    ASSERT_EQ(listed.size(), 2u);

    // WrittenListLines gives the document's lines without their line endings, which is how they
    // are compared here.
    const QStringList lines = WrittenListLines(DebtExportDocument(Language::Russian, saved, listed, kNow));
    QStringList expected{
        "<html>",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />",
        "<title>Список операций за период с 01.03.2026 по 31.03.2026</title>",
        "<style type=\"text/css\">",
        "<!--",
        ".style3 {",
        "\tfont-family: Arial, Helvetica, sans-serif;",
        "\tfont-weight: bold;",
        "\tcolor: #003366;",
        "}",
        ".style5 {color: #003366; font-size: 12px; font-family: Arial, Helvetica, sans-serif;}",
        ".style12 {font-family: Arial, Helvetica, sans-serif; font-weight: bold; font-size: 12px; }",
        "-->",
        "</style>",
        "</head>",
        "<body>",
        "<p class=\"style3\">Список операций за период с 01.03.2026 по 31.03.2026</p>",
        "<p class=\"style5\">счет: Основной счет<br>",
        "статья: (по всем статьям)<br>",
        "проект: Основной проект<br>",
        "контрагент: (по всем контрагентам)<br>",
        "<table border=\"1\" bordercolor=\"#CCCCCC\" style=\"border-collapse:collapse\" cellpadding=\"0\" "
        "cellspacing=\"0\">",
        "<tr>"};
    // The currency columns have only non-breaking spaces as their header text.
    const QString nb = QStringLiteral("&nbsp;&nbsp;");
    expected << Header(90, "Состояние") << Header(80, "Дата выдачи") << Header(250, "Описание")
             << Header(80, "Сумма") << Header(50, nb) << Header(80, "Ставка, %") << Header(60, nb)
             << Header(80, "Проценты") << Header(50, nb) << Header(80, "Штраф в день") << Header(50, nb)
             << Header(80, "Итого штраф") << Header(50, nb) << Header(80, "К оплате") << Header(50, nb)
             << Header(80, "Оплачено") << Header(50, nb) << Header(80, "Выдано до") << Header(80, "Дата возвврата")
             << Header(150, "Статья") << Header(150, "Проект") << Header(150, "Контрагент")
             << Header(150, "Счет") << "</tr>";
    // Partly repaid on 25.03: 24 days of interest, 5 days of fine.
    expected << BodyRow({"Погашен частично", "01.03.2026", "Заём Ивану", "1 000,00", "RUB", "36,50", "в год",
                         "24,00", "RUB", "5,00", "RUB", "25,00", "RUB", "1 049,00", "RUB", "400,00", "RUB",
                         "20.03.2026", "25.03.2026", "Доходы", "Основной проект", "Частное лицо",
                         "Основной счет"});
    // The remainder: due 30.03, so overdue one day at noon on 31.03.
    expected << BodyRow({"Просрочен", "25.03.2026", "( с 01.03.2026) остаток", "624,00", "RUB", "", "в год", "",
                         "RUB", "", "RUB", "", "RUB", "624,00", "RUB", "", "RUB", "30.03.2026", "", "Доходы",
                         "Основной проект", "Частное лицо", "Основной счет"});
    // The closing lines; the table's closing tag keeps its two leading spaces.
    expected << "  </table>" << "<br>" << "</body>" << "</html>";
    EXPECT_EQ(lines, expected);
}

// Article 999 does not resolve, so its header line keeps the label with an empty name. The
// resolved contractor is shown by name, and with no date interval the title reads for all time.
TEST_P(DebtExportDocumentTest, EnglishPageOfOurDebtsWithMissingNamesAndNoRows)
{
    TestDebt ours;
    ours.Type = 7;
    ours.OperDate = QDate(2026, 3, 1);
    ours.Sum = 300;
    ours.Currency = 2;
    ours.Description = QStringLiteral("loan");
    const qint64 id = InsertDebt(ours);
    TestDebt rest = ours;
    rest.OperID = id;
    InsertDebt(rest);

    TDebtFilter f;
    f.ISARTICLE = 1;
    f.ARTICLEID = 999; // no longer exists
    f.ISCONTRAGENT = 1;
    f.CONTRAGENTID = 1;
    const auto none = std::vector<TDebtRecord>{};
    // No rows are passed, so only the header part of the document is written.
    const QStringList empty = WrittenListLines(DebtExportDocument(Language::English, f, none, kNow));
    const QStringList head{"<title>Operations list for all time</title>", "<p class=\"style5\">account: (all accounts)<br>",
                           "article: <br>", "project: (all projects)<br>", "contractor: Частное лицо<br>"};
    EXPECT_EQ(empty[3], head[0]);
    EXPECT_EQ(empty.mid(18, 4), head.mid(1));
    // The table holds its header row only.
    ASSERT_EQ(empty.size(), 17 + 1 + 4 + 1 + 1 + 23 + 1 + 4);
    EXPECT_EQ(empty[24], Header(90, "State"));
    EXPECT_EQ(empty[26], Header(250, "Description"));
    EXPECT_EQ(empty[30], Header(60, "&nbsp;&nbsp;"));
    EXPECT_EQ(empty[33], Header(80, "Fine in day"));
    EXPECT_EQ(empty[37], Header(80, "Sum to pay"));
    EXPECT_EQ(empty[42], Header(80, "Return date"));
    EXPECT_EQ(empty[43], Header(150, "Article"));
    EXPECT_EQ(empty[46], Header(150, "Account"));
    EXPECT_EQ(empty.mid(48), (QStringList{"  </table>", "<br>", "</body>", "</html>"}));

    const auto rows = ReadDebtRecords(
        conn(), DebtListQuery(true, TDebtFilter{}, QStringLiteral("OPERDATE"), QStringLiteral("ASC")), true);
    ASSERT_EQ(rows.size(), 2u);
    // Of the two rows, the one with a non-zero OperID is the remainder, whichever order the query
    // returns them in.
    const QStringList cells = DebtExportCells(rows[1].Row.OperID ? rows[1] : rows[0], Language::English, kNow);
    EXPECT_EQ(cells[2], QStringLiteral("( from 01.03.2026) loan"));
    EXPECT_EQ(cells[3], QStringLiteral("300,00"));
    EXPECT_EQ(cells[4], QStringLiteral("USD"));
}

// Instantiates the document tests on both database kinds.
TOBRIX_BOTH_KINDS(DebtExportDocumentTest);

// ---------------------------------------------------------------------------
// The commands through the main window.

class DebtExportCommand : public MainFormTest {
protected:
    // A skipped base fixture has no form to use, so the rest of the setup is skipped too.
    void SetUp() override
    {
        MainFormTest::SetUp();
        if (IsSkipped())
            return;
        RegisterDebtPagesExtension();
        RegisterExchangeExtension();
        // Each test gets its own working folder, so a document left by an earlier test cannot
        // satisfy a later check.
        folder = NewFolder();
        SetWorkingFolder(folder);
        const QDate today = QDate::currentDate();
        TestDebt d;
        d.OperDate = today;
        d.DateTo = today.addDays(10);
        d.Description = QStringLiteral("первый");
        d.Sum = 100;
        // Two debts owed to us, issued today and yesterday, and one of our own debts of type 7 in
        // currency 2. The dates come from the real clock, so none of them is overdue.
        InsertDebt(d);
        d.OperDate = today.addDays(-1);
        d.Description = QStringLiteral("второй");
        d.Sum = 200;
        InsertDebt(d);
        TestDebt o;
        o.Type = 7;
        o.OperDate = today;
        o.DateTo = today.addDays(10);
        o.Description = QStringLiteral("наш долг");
        o.Sum = 300;
        o.Currency = 2;
        InsertDebt(o);
    }
    void TearDown() override
    {
        // The form is released before its extensions are unregistered and the working folder is
        // cleared.
        form.reset();
        UnregisterMainExtension(QStringLiteral("exchange"));
        UnregisterMainExtension(QStringLiteral("debtpages"));
        SetWorkingFolder({});
        MainFormTest::TearDown();
    }
    // A user with the export right of the given debt pages only.
    int ExportUser(const QStringList &forms)
    {
        // The user starts with no rights; only the Export action of each named form is granted.
        const int id = AddUser(QStringLiteral("Экспорт"), {});
        for (const QString &formName : forms)
            EXPECT_TRUE(SetActionRight(id, GetActionIDByName(QStringLiteral("Export"), GetFormIDByName(formName)), 1));
        return id;
    }
    QString folder;
};

TEST_F(DebtExportCommand, EachPageWritesItsOwnRowsInItsOrderAndKeepsItsCurrentRow)
{
    TMainForm &f = Open();
    // A newest-first order, so the document must list today's debt before yesterday's.
    f.GetDebtRecords(0, QStringLiteral("OPERDATE"), QStringLiteral("DESC"));
    ASSERT_EQ(f.DebtPage->CurrentRow(), 0);

    f.Execute(QStringLiteral("ActionExportDebt"));
    ASSERT_EQ(fake->openedUrls.size(), 1u);
    const QString owed = ReadDocument(folder);
    // The file is read as written, with CRLF line endings.
    EXPECT_TRUE(owed.startsWith(QStringLiteral("<html>\r\n<head>\r\n")));
    EXPECT_TRUE(owed.endsWith(QStringLiteral("  </table>\r\n<br>\r\n</body>\r\n</html>\r\n")));
    const int first = int(owed.indexOf(QStringLiteral(">первый</td>")));
    const int second = int(owed.indexOf(QStringLiteral(">второй</td>")));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_LT(first, second) << "the page's order, newest first";
    EXPECT_FALSE(owed.contains(QStringLiteral("наш долг")));
    EXPECT_EQ(f.DebtPage->CurrentRow(), 0);
    const QModelIndex shown = f.DBGridDebtOut->currentIndex();
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown, f.DBGridDebtOut->CellOf(0, shown.column())) << "the grid's current cell where it was";
    // The busy cursor must be removed once the export ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The other page replaces the document.
    f.Execute(QStringLiteral("ActionExportDebtTo"));
    ASSERT_EQ(fake->openedUrls.size(), 2u);
    const QString ours = ReadDocument(folder);
    EXPECT_TRUE(ours.contains(QStringLiteral(">наш долг</td>")));
    EXPECT_TRUE(ours.contains(QStringLiteral(">300,00</td>")));
    EXPECT_TRUE(ours.contains(QStringLiteral(">USD</td>")));
    EXPECT_FALSE(ours.contains(QStringLiteral("первый")));
}

TEST_F(DebtExportCommand, OurDebtsExportAlsoNeedsTheRightOfTheFirstPage)
{
    // The right of our debts' page alone: its command is enabled, but the
    // export answers to the first page's command and does nothing.
    TMainForm &f = Open(ExportUser({QStringLiteral("MainForm3")}), 1, QStringLiteral("Экспорт"));
    ASSERT_TRUE(f.Action(QStringLiteral("ActionExportDebtTo"))->isEnabled());
    ASSERT_FALSE(f.Action(QStringLiteral("ActionExportDebt"))->isEnabled());
    f.Execute(QStringLiteral("ActionExportDebtTo"));
    f.Execute(QStringLiteral("ActionExportDebt"));
    EXPECT_TRUE(fake->openedUrls.empty());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/debt.xls")));
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_F(DebtExportCommand, FirstPagesRightAloneDoesNotExportOurDebts)
{
    // With only the MainForm2 right, the command for our debts stays disabled and does nothing,
    // while the first page's export works.
    TMainForm &f = Open(ExportUser({QStringLiteral("MainForm2")}), 1, QStringLiteral("Экспорт"));
    ASSERT_FALSE(f.Action(QStringLiteral("ActionExportDebtTo"))->isEnabled());
    f.Execute(QStringLiteral("ActionExportDebtTo"));
    EXPECT_TRUE(fake->openedUrls.empty());
    f.Execute(QStringLiteral("ActionExportDebt"));
    EXPECT_EQ(fake->openedUrls.size(), 1u);
}

TEST_F(DebtExportCommand, EnglishDocumentAndAFailingSpreadsheetProgramKeepsTheFile)
{
    // Opening the document is made to fail. The file must stay on disk and exactly one message
    // must be shown.
    fake->openUrlResult = false;
    // The title and state text checked below are the English ones.
    TMainForm &f = Open(1, 2);
    f.Execute(QStringLiteral("ActionExportDebtTo"));
    const QString doc = ReadDocument(folder);
    EXPECT_TRUE(doc.contains(QStringLiteral("<title>Operations list for all time</title>")));
    EXPECT_TRUE(doc.contains(QStringLiteral(">Not extinguished</td>")));
    EXPECT_EQ(fake->messages.size(), 1);
}

TEST_F(DebtExportCommand, ADatabaseErrorIsShownAndNothingIsWritten)
{
    TMainForm &f = Open();
    // Dropping the table makes the export's query fail after the form is open. One message is
    // shown, no file is written, and the cursor is restored.
    Statement(conn(), QStringLiteral("DROP TABLE DEBT")).exec();
    f.Execute(QStringLiteral("ActionExportDebt"));
    EXPECT_EQ(fake->messages.size(), 1);
    EXPECT_TRUE(fake->openedUrls.empty());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/debt.xls")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
