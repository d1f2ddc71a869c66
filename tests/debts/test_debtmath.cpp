/*
 * Checks the debt arithmetic and display helpers on hand-built rows. Interest accrues per whole
 * calendar day from issue to the return date, or to now. The fine accrues per whole day past the
 * due date, and ToPay adds both to the principal, whose side depends on the operation kind. State
 * text and icon follow the stored state and, for an open debt, whether now is past the due day.
 * The database fixture checks that a chained description is prefixed with the first row's issue
 * date, read from OPERATION.
 */
#include "debtmath.h"

#include "encoding.h"
#include "statement.h"
#include "dmunit.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

QDateTime At(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Builds an open row (state 1). Kind 6 keeps its principal in SumFrom and any other kind keeps it
// in SumTo.
TDebtRow Debt(int type, double principal)
{
    TDebtRow r;
    r.OperType = type;
    (type == 6 ? r.SumFrom : r.SumTo) = principal;
    // The other side holds a different amount so a wrong principal shows.
    (type == 6 ? r.SumTo : r.SumFrom) = 777;
    r.DebtState = 1;
    return r;
}

} // namespace

TEST(DebtMath, RepaidDebtWithInterestAndFine)
{
    // Worked case: 36.5 % a year (period 4) is 0.1 % a day. 1 Mar to the 11 Mar return is 10 days,
    // so 1000 × 0.1 % × 10 = 10. Due 8 Mar gives 3 overdue days at 5 = 15, and 1000 + 10 + 15 =
    // 1025.
    TDebtRow r = Debt(6, 1000);
    r.PercentDebt = 36.5;
    r.InPeriod = 4;
    r.FineSum = 5;
    r.OperDate = QDate(2026, 3, 1);
    r.DateTo = QDate(2026, 3, 8);
    r.ReturnDate = "11.03.2026";
    // State 2 is repaid, so the row is not overdue despite the late return; the icon flag picks 3
    // or 4.
    r.DebtState = 2;
    const QDateTime now = At(2026, 12, 14, 10);
    const TDebtFigures f = DebtFigures(r, now);
    EXPECT_EQ(f.InterestDays, 10);
    EXPECT_DOUBLE_EQ(f.DailyRate, 0.1);
    EXPECT_NEAR(f.Interest, 10.0, 1e-9);
    EXPECT_EQ(f.OverdueDays, 3);
    EXPECT_DOUBLE_EQ(f.Fine, 15.0);
    EXPECT_NEAR(f.ToPay, 1025.0, 1e-9);
    EXPECT_FALSE(DebtIsOverdue(r, now));
    EXPECT_EQ(DebtStateText(r, Language::Russian, now), "Погашен");
    EXPECT_EQ(DebtStateText(r, Language::English, now), "Extinguished");
    EXPECT_EQ(DebtStateIcon(r, false, now), 3);
    EXPECT_EQ(DebtStateIcon(r, true, now), 4);
}

TEST(DebtMath, PrincipalIsTheSideOfTheKind)
{
    // Kind 7 reads SumTo: 1 % a day (period 1) over 1 to 3 Jan is 2 days, so 500 × 1 % × 2 = 10
    // and 510 to pay.
    TDebtRow r = Debt(7, 500);
    r.PercentDebt = 1;
    r.InPeriod = 1;
    r.OperDate = QDate(2026, 1, 1);
    r.ReturnDate = "03.01.2026";
    const TDebtFigures f = DebtFigures(r, At(2026, 6, 1));
    EXPECT_EQ(f.InterestDays, 2);
    EXPECT_NEAR(f.Interest, 10.0, 1e-9);
    EXPECT_NEAR(f.ToPay, 510.0, 1e-9);
    EXPECT_DOUBLE_EQ(DebtPrincipal(Debt(6, 42)), 42);
    EXPECT_DOUBLE_EQ(DebtPrincipal(Debt(7, 43)), 43);
}

// Overdue status and overdue days of an open debt against "now".
struct OverdueCase {
    const char *name;
    QDate due;
    QDateTime now;
    bool overdue;
    int overdueDays;
};

TEST(DebtMath, OverdueFromMidnightAfterTheDueDay)
{
    // Days are counted between dates, not hours. Any time on the due day gives 0, and midnight
    // after it already gives 1; the fine is FineSum times that count.
    const OverdueCase cases[] = {
        {"due today, morning", QDate(2026, 5, 10), At(2026, 5, 10, 0, 1), false, 0},
        {"due today, late", QDate(2026, 5, 10), At(2026, 5, 10, 23, 59), false, 0},
        {"due yesterday, just after midnight", QDate(2026, 5, 9), At(2026, 5, 10, 0, 0), true, 1},
        {"due yesterday, noon", QDate(2026, 5, 9), At(2026, 5, 10, 12), true, 1},
        {"due tomorrow", QDate(2026, 5, 11), At(2026, 5, 10, 12), false, 0},
        {"due a month ago", QDate(2026, 4, 10), At(2026, 5, 10, 8), true, 30},
        // A daylight-saving night still counts as one day.
        {"across DST", QDate(2026, 3, 28), At(2026, 3, 30, 0, 30), true, 2},
    };
    for (const auto &c : cases) {
        TDebtRow r = Debt(6, 100);
        r.FineSum = 2;
        r.OperDate = QDate(2026, 1, 1);
        r.DateTo = c.due;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DebtIsOverdue(r, c.now), c.overdue);
        const TDebtFigures f = DebtFigures(r, c.now);
        EXPECT_EQ(f.OverdueDays, c.overdueDays);
        EXPECT_DOUBLE_EQ(f.Fine, 2.0 * c.overdueDays);
        // Open rows take icon 26 when overdue and 13 otherwise.
        EXPECT_EQ(DebtStateIcon(r, false, c.now), c.overdue ? 26 : 13);
        EXPECT_EQ(DebtStateText(r, Language::Russian, c.now), c.overdue ? "Просрочен" : "Не погашен");
        EXPECT_EQ(DebtStateText(r, Language::English, c.now), c.overdue ? "Delayed" : "Not extinguished");
    }
}

TEST(DebtMath, IssuedTodayHasNoInterestUntilMidnight)
{
    TDebtRow r = Debt(6, 1000);
    r.PercentDebt = 10;
    r.InPeriod = 1;
    // Interest days are also counted by date: 23:59 on the issue day is 0 days and the next
    // midnight is 1, giving 1000 × 10 % = 100.
    r.OperDate = QDate(2026, 5, 10);
    r.DateTo = QDate(2026, 6, 10);
    TDebtFigures f = DebtFigures(r, At(2026, 5, 10, 23, 59));
    EXPECT_EQ(f.InterestDays, 0);
    EXPECT_EQ(f.Interest, 0);
    EXPECT_DOUBLE_EQ(f.ToPay, 1000);
    f = DebtFigures(r, At(2026, 5, 11, 0, 0));
    EXPECT_EQ(f.InterestDays, 1);
    EXPECT_NEAR(f.Interest, 100, 1e-9);
}

TEST(DebtMath, IssueAfterReturnGivesNoNegativeDays)
{
    TDebtRow r = Debt(6, 1000);
    r.PercentDebt = 10;
    r.InPeriod = 1;
    r.OperDate = QDate(2026, 5, 10);
    r.DateTo = QDate(2026, 5, 20);
    // The return date is before the issue date, so the day count clamps at 0 and ToPay is just the
    // principal.
    r.ReturnDate = "01.05.2026";
    const TDebtFigures f = DebtFigures(r, At(2026, 12, 1));
    EXPECT_EQ(f.InterestDays, 0);
    EXPECT_EQ(f.OverdueDays, 0);
    EXPECT_DOUBLE_EQ(f.ToPay, 1000);
}

TEST(DebtMath, DailyRateByPeriod)
{
    struct {
        int period;
        double rate;
    } const cases[] = {{1, 3.0}, {2, 3.0 / 7}, {3, 3.0 / 30}, {4, 3.0 / 365}, {0, 0}, {5, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.period);
        EXPECT_DOUBLE_EQ(DebtDailyRate(3.0, c.period), c.rate);
    }
    // A month is 30 days in February as well: 28 days at 30 % a month.
    TDebtRow r = Debt(7, 1000);
    r.PercentDebt = 30;
    r.InPeriod = 3;
    r.OperDate = QDate(2026, 2, 1);
    r.ReturnDate = "01.03.2026";
    // 30 / 30 = 1 % a day on 1000 is 10, and 10 × 28 days = 280.
    EXPECT_NEAR(DebtFigures(r, At(2026, 12, 1)).Interest, 280, 1e-9);
}

TEST(DebtMath, RepaidAfterDueKeepsFineUpToReturnDate)
{
    // Repaid late: overdue days stop at the return date. 10 to 15 Jan gives 5 days, and 1.5 × 5 =
    // 7.5 however late now is.
    TDebtRow r = Debt(6, 100);
    r.FineSum = 1.5;
    r.OperDate = QDate(2026, 1, 1);
    r.DateTo = QDate(2026, 1, 10);
    r.ReturnDate = "15.01.2026";
    r.DebtState = 2;
    const QDateTime muchLater = At(2027, 1, 1);
    EXPECT_EQ(DebtFigures(r, muchLater).OverdueDays, 5);
    EXPECT_DOUBLE_EQ(DebtFigures(r, muchLater).Fine, 7.5);
    EXPECT_FALSE(DebtIsOverdue(r, muchLater));
}

TEST(DebtMath, ExplicitEndDateForRepaymentDialogs)
{
    TDebtRow r = Debt(6, 1000);
    r.PercentDebt = 36.5;
    r.InPeriod = 4;
    r.FineSum = 5;
    r.OperDate = QDate(2026, 3, 1);
    r.DateTo = QDate(2026, 3, 8);
    // The end moment is passed in directly, with no return date set; ending on 11 Mar gives the
    // same 1025 as the repaid case.
    const TDebtFigures f = DebtFiguresAt(r, At(2026, 3, 11));
    EXPECT_NEAR(f.ToPay, 1025, 1e-9);
}

TEST(DebtMath, UnreadableOrMissingDatesKeepTheListUsable)
{
    TDebtRow r = Debt(6, 100);
    r.PercentDebt = 1;
    r.InPeriod = 1;
    r.FineSum = 1;
    r.OperDate = QDate(2026, 1, 1);
    r.DateTo = QDate(2026, 1, 2);
    r.ReturnDate = "garbage";
    const QDateTime now = At(2026, 1, 11);
    // Not a date: runs up to now, but a row with a return text is not overdue.
    EXPECT_EQ(DebtFigures(r, now).InterestDays, 10);
    EXPECT_FALSE(DebtIsOverdue(r, now));
    // A row with neither issue nor due date gives zero days of both kinds.
    TDebtRow nodates = Debt(6, 100);
    nodates.PercentDebt = 1;
    nodates.InPeriod = 1;
    nodates.FineSum = 1;
    const TDebtFigures f = DebtFigures(nodates, now);
    EXPECT_EQ(f.InterestDays, 0);
    EXPECT_EQ(f.OverdueDays, 0);
    EXPECT_FALSE(DebtIsOverdue(nodates, now));
}

TEST(DebtMath, StateAndPeriodTexts)
{
    TDebtRow r = Debt(6, 1);
    const QDateTime now = At(2026, 1, 1);
    const struct {
        int state;
        const char *ru, *en;
        int icon;
    } cases[] = {{1, "Не погашен", "Not extinguished", 13},
                 {2, "Погашен", "Extinguished", 3},
                 {3, "Погашен частично", "Extinguished partially", 31},
                 {0, "", "", -1},
                 {9, "", "", -1}};
    // States 1 to 3 have texts and icons; any other state gives empty texts and icon -1.
    for (const auto &c : cases) {
        r.DebtState = c.state;
        SCOPED_TRACE(c.state);
        EXPECT_EQ(DebtStateText(r, Language::Russian, now), QString::fromUtf8(c.ru));
        EXPECT_EQ(DebtStateText(r, Language::English, now), QString::fromUtf8(c.en));
        EXPECT_EQ(DebtStateIcon(r, false, now), c.icon);
    }
    // Period texts use the same 1 to 4 numbering as the daily rate; 0 and 5 give empty text.
    const char *ru[] = {"", "в день", "в неделю", "в месяц", "в год", ""};
    const char *en[] = {"", "in day", "in week", "in month", "in year", ""};
    for (int p = 0; p <= 5; ++p) {
        EXPECT_EQ(DebtPeriodText(p, Language::Russian), QString::fromUtf8(ru[p]));
        EXPECT_EQ(DebtPeriodText(p, Language::English), QString::fromUtf8(en[p]));
    }
}

TEST(DebtMath, DescriptionWithChainPrefix)
{
    const QString stored = EncodeStoredText("  Заём Ивану");
    // The stored form is encoded, and the shown text loses the leading spaces.
    EXPECT_EQ(DebtDescriptionText(stored, false, {}, Language::Russian), "Заём Ивану");
    EXPECT_EQ(DebtDescriptionText(stored, true, "01.02.2026", Language::Russian), "( с 01.02.2026) Заём Ивану");
    EXPECT_EQ(DebtDescriptionText(stored, true, "01.02.2026", Language::English), "( from 01.02.2026) Заём Ивану");
    // An empty date still yields the chain prefix, with nothing in the date's place.
    EXPECT_EQ(DebtDescriptionText(stored, true, {}, Language::Russian), "( с ) Заём Ивану");
}

class DebtMathDb : public DesktopDb {};

TEST_F(DebtMathDb, ChainPrefixReadsTheFirstRowsIssueDate)
{
    // Inserts the chain's first row directly; the row overload finds its issue date through
    // OperID.
    Statement ins(conn(),
                  "INSERT INTO OPERATION (OPERTYPE, OPERDATE, DESCRIPTION, SUMFROM, DEBTSTATE) "
                  "VALUES (6, :D, :DESC, 10, 3)");
    ins.bindDate("D", QDate(2025, 7, 4)).bindText("DESC", EncodeStoredText("first"));
    const qint64 first = ins.execInsert("OPERATION");
    TDebtRow r = Debt(6, 5);
    r.Description = EncodeStoredText("rest");
    r.OperID = first;
    EXPECT_EQ(DebtDescriptionText(r, Language::Russian), "( с 04.07.2025) rest");
    r.OperID = first + 1000; // the first row is gone
    EXPECT_EQ(DebtDescriptionText(r, Language::English), "( from ) rest");
    // OperID 0 marks a row outside any chain, so no prefix is added.
    r.OperID = 0;
    EXPECT_EQ(DebtDescriptionText(r, Language::English), "rest");
}
