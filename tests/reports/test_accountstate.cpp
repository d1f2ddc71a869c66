// Balances for the two state windows and the accounts-state export document.
#include "accountstate.h"
#include "gridexport.h"
#include "dmunit.h"
#include "fakeui.h"
#include "statefixture.h"
#include "statement.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {

const QDate D0(2024, 3, 1);
// Gives the dd.MM.yyyy text that the read functions take as a date.
QString T(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

class AccountStateData : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // When the kind is skipped, fake stays empty; TearDown resets it either way.
        if (!IsSkipped())
            fake = std::make_unique<FakeUi>();
    }
    void TearDown() override
    {
        fake.reset();
        BothKinds::TearDown();
    }
    std::unique_ptr<FakeUi> fake;
};

TEST_P(AccountStateData, TableHasEveryAccountByNameAndTotalsFromTheJournal)
{
    // Rows are expected in name order, so account 1 falls between the two new names, and account
    // 99, absent from ACCOUNT, gets no row.
    const qint64 card = AddStateAccount(QStringLiteral("Альфа карта"));
    const qint64 idle = AddStateAccount(QStringLiteral("Яма"));
    AddIncome(1, 1, 1000, D0);
    AddOutcome(1, 1, 1200, D0);        // account 1 goes below zero in currency 1
    AddIncome(card, 2, 15.5, D0, 30);
    AddTransfer(1, card, 2, 5, D0);    // account 1 has no currency 2 income: -5
    AddIncome(99, 1, 70, D0);          // an account that is not in ACCOUNT
    AddIncome(card, 1, 1, D0.addDays(1)); // the next day: not counted

    // Rows dated on the given day count and later ones do not.
    const TAccountsState s = ReadAccountsState(T(D0));
    ASSERT_EQ(s.Currencies.size(), 2u);
    EXPECT_EQ(s.Currencies[0].DESCRIPTION, QStringLiteral("RUB"));
    ASSERT_EQ(s.Rows.size(), 3u);
    EXPECT_EQ(s.Rows[0].Name, QStringLiteral("Альфа карта"));
    EXPECT_EQ(s.Rows[1].AccountID, 1);
    EXPECT_EQ(s.Rows[2].AccountID, idle);
    // The card holds 15.5 plus the 5 transferred in, which makes 20.5 in currency 2.
    EXPECT_EQ(s.Rows[0].Balances, (std::vector<double>{0, 20.5}));
    // Account 1 holds 1000 - 1200 = -200 in currency 1 and the -5 transfer leg in currency 2.
    EXPECT_EQ(s.Rows[1].Balances, (std::vector<double>{-200, -5}));
    // An account with no rows still lists each currency, as zeros. In the totals, -130 is -200
    // plus account 99's 70, and 15.5 stays because the transfer's two legs cancel.
    EXPECT_EQ(s.Rows[2].Balances, (std::vector<double>{0, 0}));
    // The totals come from the journal: the row of account 99 counts there.
    EXPECT_EQ(s.Totals, (std::vector<double>{-130, 15.5}));
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_P(AccountStateData, PeriodStatementSplitsStartMovementAndEnd)
{
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    const qint64 card = AddStateAccount(QStringLiteral("Карта"));
    AddIncome(1, 1, 100, from);
    AddOutcome(1, 1, 30, from.addDays(2));
    AddIncome(1, 2, 7, from.addDays(-1), 30);  // the day before: start and end
    AddIncome(1, 2, 9, to.addDays(1), 30);     // the day after: nowhere
    AddOutcome(1, 2, 20, to, 30);              // the last day: movement and end
    AddTransfer(1, card, 1, 50, from.addDays(3));

    // An account of -1 stands for all accounts, and currencyRow picks one of the two rows of the
    // result, one per currency.
    struct Case {
        qint64 account;
        int currencyRow;
        double start, movement, end;
    } cases[] = {
        {1, 0, 0, 20, 20},     // 100 - 30 - 50
        {1, 1, 7, -20, -13},
        {card, 0, 0, 50, 50},
        {-1, 0, 0, 70, 70},    // the transfer nets to zero over all accounts
        {-1, 1, 7, -20, -13},
    };
    // For currency 2 of account 1, the 7 of the day before is the start and the 9 after to counts
    // nowhere. The -20 on to is movement, ending at 7 - 20 = -13.
    for (const Case &c : cases) {
        const auto rows = ReadAccountState(c.account, from, to);
        ASSERT_EQ(rows.size(), 2u);
        const TAccountStateRow &r = rows[c.currencyRow];
        EXPECT_DOUBLE_EQ(r.Start, c.start) << c.account << " " << c.currencyRow;
        EXPECT_DOUBLE_EQ(r.Movement, c.movement) << c.account << " " << c.currencyRow;
        EXPECT_DOUBLE_EQ(r.End, c.end) << c.account << " " << c.currencyRow;
    }
    // A from date after the to date: no movement, start before from, end on to.
    const auto back = ReadAccountState(1, to.addDays(2), from);
    EXPECT_DOUBLE_EQ(back[0].Movement, 0);
    // Start counts everything before the from date in currency 2, so the row after the period
    // joins: 7 + 9 - 20 = -4.
    EXPECT_DOUBLE_EQ(back[1].Start, -4);
    // End counts only up to the first of the month, which in currency 1 is the first 100.
    EXPECT_DOUBLE_EQ(back[0].End, 100);
}

TOBRIX_BOTH_KINDS(AccountStateData);

// Zero prints as empty text, thousands are split by spaces with two decimals, and any negative
// value, even -0.01, is red.
TEST(AccountStateText, FiguresAndColours)
{
    struct Case {
        double v;
        const char *text;
        int color;
    } cases[] = {
        {0.0, "", statecolor::Black},
        {1234567.891, "1 234 567.89", statecolor::Black},
        {-12.5, "-12.50", statecolor::Red},
        {70, "70.00", statecolor::Black},
        {-0.01, "-0.01", statecolor::Red},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FigureText(c.v), QString::fromUtf8(c.text)) << c.v;
        EXPECT_EQ(FigureColor(c.v), c.color) << c.v;
    }
}

// The all-accounts wording is expected for -1 and for 0, and the single-account wording for 3 and
// 1.
TEST(AccountStateText, Captions)
{
    const QString f = QStringLiteral("01.02.2011"), t = QStringLiteral("28.02.2011");
    EXPECT_EQ(AccountStateCaption(3, f, t, Language::Russian),
              QStringLiteral("Состояние счета c: 01.02.2011 по: 28.02.2011"));
    EXPECT_EQ(AccountStateCaption(-1, f, t, Language::Russian),
              QStringLiteral("Состояние всех счетов c: 01.02.2011 по: 28.02.2011"));
    EXPECT_EQ(AccountStateCaption(1, f, t, Language::English),
              QStringLiteral("Account balance from: 01.02.2011 to: 28.02.2011"));
    EXPECT_EQ(AccountStateCaption(0, f, t, Language::English),
              QStringLiteral("Balance of all accounts from: 01.02.2011 to: 28.02.2011"));
    // The "c" is the Latin letter.
    EXPECT_TRUE(AccountStateCaption(1, f, t, Language::Russian).contains(QStringLiteral(" c: ")));
}

// Holds a header row, a data row with markup characters and a padded figure, and a total row with
// an empty cell.
accountstate::TGridSnapshot SmallGrid()
{
    accountstate::TGridSnapshot g;
    g.Width = 400;
    g.Height = 120;
    g.ColumnWidths = {150, 100};
    g.RowHeights = {18, 18, 18};
    g.Texts = {{QStringLiteral("Счет"), QStringLiteral("RUB")},
               {QStringLiteral("Счет 1.2 <b>"), QStringLiteral("   1 234.50")},
               {QStringLiteral("ИТОГО:"), QString()}};
    return g;
}

// The expected lines fix the rules. The first column aligns left and the rest right, and each cell
// starts with &nbsp;. The < and > characters are escaped, and the figure loses its leading spaces
// and gets a decimal comma. An empty cell becomes one space, and widths and heights come straight
// from the snapshot.
TEST(AccountStateExport, DocumentLines)
{
    const std::vector<QString> lines = accountstate::ExportDocument(SmallGrid());
    const QString style = QStringLiteral(" style=\"font-family: tahoma, verdana, Arial; font-size: 12px;\">");
    const std::vector<QString> expected = {
        QStringLiteral("<html>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"),
        QStringLiteral("<body>"),
        QStringLiteral("  <table border=\"1\" width=\"400\" height=\"120\" bordercolor=\"#CCCCCC\" "
                       "style=\"border-collapse:collapse\" cellpadding=\"0\" cellspacing=\"0\">"),
        QStringLiteral("  <tr>"),
        QStringLiteral("    <td width=\"150\" height=\"18\" align=\"left\"") + style + QStringLiteral("&nbsp;Счет</td>"),
        QStringLiteral("    <td width=\"100\" height=\"18\" align=\"right\"") + style + QStringLiteral("&nbsp;RUB</td>"),
        QStringLiteral("  </tr>"),
        QStringLiteral("  <tr>"),
        QStringLiteral("    <td width=\"150\" height=\"18\" align=\"left\"") + style +
            QStringLiteral("&nbsp;Счет 1.2 &lt;b&gt;</td>"),
        QStringLiteral("    <td width=\"100\" height=\"18\" align=\"right\"") + style +
            QStringLiteral("&nbsp;1 234,50</td>"),
        QStringLiteral("  </tr>"),
        QStringLiteral("  <tr>"),
        QStringLiteral("    <td width=\"150\" height=\"18\" align=\"left\"") + style + QStringLiteral("&nbsp;ИТОГО:</td>"),
        QStringLiteral("    <td width=\"100\" height=\"18\" align=\"right\"") + style + QStringLiteral("&nbsp; </td>"),
        QStringLiteral("  </tr>"),
        QStringLiteral("  </table>"),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    };
    EXPECT_EQ(lines, expected);
    // The document carries no background colour attribute.
    for (const QString &l : lines)
        EXPECT_FALSE(l.contains(QStringLiteral("bgcolor")));
}

// The first save leaves longer text, so the second save must replace the file rather than write
// over its start. Every line, the last one too, ends in CR LF, and the text is UTF-8.
TEST(AccountStateExport, FileHasCrLfLinesAndIsReplaced)
{
    const QString dir = QDir(TestTempDir()).filePath(QStringLiteral("stateexport"));
    QDir().mkpath(dir);
    SaveDocument({QStringLiteral("old"), QStringLiteral("longer old text")}, dir,
                               QStringLiteral("accountreport.xls"));
    const QString path = SaveDocument({QStringLiteral("<html>"), QStringLiteral("Счет")}, dir,
                                                    QStringLiteral("accountreport.xls"));
    EXPECT_EQ(path, QDir(dir).filePath(QStringLiteral("accountreport.xls")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<html>\r\n") + QStringLiteral("Счет").toUtf8() + "\r\n");
}

// A folder under a missing root cannot be written, so SaveDocument throws.
TEST(AccountStateExport, UnwritableFolderThrows)
{
    EXPECT_THROW(SaveDocument({QStringLiteral("x")}, QStringLiteral("/nonexistent/folder"),
                                            QStringLiteral("accountreport.xls")),
                 std::exception);
}

} // namespace
