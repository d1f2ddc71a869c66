// Frame, filters, texts and conversions of the report calculation.
#include "reportcalctest.h"

#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "sumsreference.h"
#include "testdb.h"
#include "transaction.h"

#include <gtest/gtest.h>
#include <set>

TEST(ReportCalcTexts, AmountsAndRates)
{
    // Amounts use two decimals, a decimal comma and space thousands separators, and an amount that
    // rounds to zero is blank. Rates use four decimals, so 0.004 shows only as a rate.
    struct Case {
        double value;
        const char *amount, *rate;
    } cases[] = {
        {0.0, "", ""},
        {1234567.5, "1 234 567,50", "1 234 567,5000"},
        {-30.0, "-30,00", "-30,0000"},
        {1.0, "1,00", "1,0000"},
        {0.5, "0,50", "0,5000"},
        {0.004, "", "0,0040"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReportAmountText(c.value), QString::fromUtf8(c.amount)) << c.value;
        EXPECT_EQ(ReportRateText(c.value), QString::fromUtf8(c.rate)) << c.value;
    }
}

TEST(ReportCalcFilters, OperationTypeList)
{
    ReportCalcDefinition d;
    // A default definition switches on no operation types. The income and transfer flags together
    // give 1, 4 and 5, and all six flags give 1 to 7.
    EXPECT_EQ(OperTypeList(d), QList<int>());
    d.OPERINCOMEFLAG = d.OPERTRANSFERFLAG = 1;
    EXPECT_EQ(OperTypeList(d), QList<int>({1, 4, 5}));
    d.OPEROUTCOMEFLAG = d.OPERCONVERTFLAG = d.OPERDEBTFROMFLAG = d.OPERDEBTTOFLAG = 1;
    EXPECT_EQ(OperTypeList(d), QList<int>({1, 2, 3, 4, 5, 6, 7}));
    ReportCalcDefinition debts;
    debts.OPERDEBTTOFLAG = 1;
    debts.OPERCONVERTFLAG = 2; // only 1 switches on
    EXPECT_EQ(OperTypeList(debts), QList<int>({7}));
}

TEST(ReportCalcFilters, PeriodFlags)
{
    const QDate today(2024, 3, 15);
    struct Case {
        int flag;
        bool allTime;
        QDate from, to;
    } cases[] = {
        {1, true, {}, {}},
        {2, false, QDate(2024, 3, 1), today},
        {3, false, QDate(2024, 3, 8), today},
        {4, false, QDate(2023, 12, 1), QDate(2024, 1, 31)},
    };
    for (const Case &c : cases) {
        bool allTime = false;
        QDate from, to;
        // The 7 is the number of last days used by flag 3: 15 March minus 7 days gives 8 March.
        // Flag 4 returns the stored dates, and flag 1 returns all time with empty dates.
        ReportPeriod(c.flag, 7, QDate(2023, 12, 1), QDate(2024, 1, 31), today, allTime, from, to);
        EXPECT_EQ(allTime, c.allTime) << c.flag;
        EXPECT_EQ(from, c.from) << c.flag;
        EXPECT_EQ(to, c.to) << c.flag;
    }
}

// ---- With a database ----------------------------------------------------------

class ReportCalcDb : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // Language 1 is set here because the period labels checked below are in Russian.
        state().CurrentLanguageID = 1;
    }
};
TOBRIX_BOTH_KINDS(ReportCalcDb);

TEST_P(ReportCalcDb, PlanFilterCountsActualRowsAndRowsWithoutPlanValue)
{
    // The first income is actual (PLAN 0) and the second is planned (PLAN 1).
    Op({{"CURRTOID", 1}, {"SUMTO", 100.0}, {"PLAN", 0}});
    Op({{"CURRTOID", 1}, {"SUMTO", 20.0}, {"PLAN", 1}});
    // A debt row is written without a PLAN value; it is an actual movement.
    Op({{"OPERTYPE", 6}, {"CURRTOID", 1}, {"SUMTO", 3.0}, {"PLAN", QVariant()}});
    const qint64 actual = AddReport({{"PLANFLAG", 0}});
    const qint64 planned = AddReport({{"PLANFLAG", 1}});
    const ReportFilters fa = BuildReportFilters(ReadReportCalcDefinition(actual), QDate(2024, 3, 15));
    const ReportFilters fp = BuildReportFilters(ReadReportCalcDefinition(planned), QDate(2024, 3, 15));
    // The actual filter counts the PLAN 0 row and the row with no PLAN value: 100 + 3 = 103. The
    // planned filter counts all three rows: 123.
    EXPECT_DOUBLE_EQ(ReportSideTotal(1, true, fa), 103.0);
    EXPECT_DOUBLE_EQ(ReportSideTotal(1, true, fp), 123.0);
    EXPECT_EQ(ReportOperationCount({1, 2}, true, fa), 2);
    EXPECT_EQ(ReportOperationCount({1, 2}, true, fp), 3);
    // The period row shows the same figures.
    EXPECT_EQ(Calc(actual).text(1, 3), "103,00");
    EXPECT_EQ(Calc(planned).text(1, 3), "123,00");
}

TEST_P(ReportCalcDb, DebtSwitchesChooseDebtRows)
{
    Op({{"OPERTYPE", 1}, {"CURRTOID", 1}, {"SUMTO", 100.0}});
    Op({{"OPERTYPE", 6}, {"CURRFROMID", 1}, {"SUMFROM", 40.0}, {"PLAN", QVariant()}}); // owed to us
    Op({{"OPERTYPE", 7}, {"CURRTOID", 1}, {"SUMTO", 7.0}, {"PLAN", QVariant()}});    // our debt
    struct Case {
        int debtFrom, debtTo;
        const char *cell;
    } cases[] = {{0, 0, "100,00"}, {1, 0, "60,00"}, {0, 1, "107,00"}, {1, 1, "67,00"}};
    for (const Case &c : cases) {
        const qint64 id = AddReport({{"OPERDEBTFROMFLAG", c.debtFrom}, {"OPERDEBTTOFLAG", c.debtTo}, {"PLANFLAG", 0}});
        EXPECT_EQ(Calc(id).text(1, 3), c.cell) << c.debtFrom << c.debtTo;
    }
}

TEST_P(ReportCalcDb, PeriodBoundsAreInclusiveAndLabelled)
{
    Op({{"OPERDATE", QDate(2024, 3, 7)}, {"CURRTOID", 1}, {"SUMTO", 1.0}});
    Op({{"OPERDATE", QDate(2024, 3, 8)}, {"CURRTOID", 1}, {"SUMTO", 10.0}});
    Op({{"OPERDATE", QDate(2024, 3, 15)}, {"CURRTOID", 1}, {"SUMTO", 100.0}});
    Op({{"OPERDATE", QDate(2024, 3, 16)}, {"CURRTOID", 1}, {"SUMTO", 1000.0}});
    // From 8 to 15 March, both ends included, gives 10 + 100 = 110. The month gives 1 + 10 + 100 =
    // 111. All time also takes the 16 March row, giving 1 111.
    const ReportTable last7 = Calc(AddReport({{"PERIODFLAG", 3}, {"LASTDAYS", 7}}));
    EXPECT_EQ(last7.text(1, 1), QString::fromUtf8("за период с 08.03.2024 по 15.03.2024"));
    EXPECT_EQ(last7.text(1, 3), "110,00");
    const ReportTable month = Calc(AddReport({{"PERIODFLAG", 2}}));
    EXPECT_EQ(month.text(1, 3), "111,00");
    const ReportTable all = Calc(AddReport({{"PERIODFLAG", 1}}));
    EXPECT_EQ(all.text(1, 1), QString::fromUtf8("за все время работы"));
    EXPECT_EQ(all.text(1, 3), "1 111,00");
    const ReportTable stored =
        Calc(AddReport({{"PERIODFLAG", 4}, {"DATEFROM", QDate(2024, 3, 15)}, {"DATETO", QDate(2024, 3, 16)}}));
    EXPECT_EQ(stored.text(1, 3), "1 100,00");
    state().CurrentLanguageID = 2;
    EXPECT_EQ(Calc(AddReport({{"PERIODFLAG", 2}})).text(1, 1), "period from 01.03.2024 to 15.03.2024");
}

TEST_P(ReportCalcDb, PeriodRowBySides)
{
    Op({{"CURRTOID", 1}, {"SUMTO", 100.0}});
    Op({{"OPERTYPE", 2}, {"CURRFROMID", 1}, {"SUMFROM", 30.0}});
    struct Case {
        int in, out;
        const char *rub;
    } cases[] = {{1, 1, "70,00"}, {1, 0, "100,00"}, {0, 1, "-30,00"}, {0, 0, ""}};
    for (const Case &c : cases) {
        const ReportTable t = Calc(AddReport({{"INCOMEFLAG", c.in}, {"OUTCOMEFLAG", c.out}}));
        EXPECT_EQ(t.text(1, 3), c.rub) << c.in << c.out;
        EXPECT_EQ(t.text(1, 4), "") << "USD has no rows";
    }
}

TEST_P(ReportCalcDb, ColumnsWithAndWithoutConversion)
{
    Op({{"CURRTOID", 1}, {"SUMTO", 300.0}, {"RATETO", 30.0}});
    const ReportTable plain = Calc(AddReport({{"TOCURR", 0}, {"SHOWCONTRAGENTS", 0}}));
    // Without conversion there are five columns: date, report name, the contragent column (hidden
    // with width 0 and title " "), then one column per currency.
    ASSERT_EQ(plain.columnCount(), 5);
    EXPECT_EQ(plain.Columns[0].Title, "15.03.2024");
    EXPECT_EQ(plain.Columns[1].Title, QString::fromUtf8("Отчет"));
    EXPECT_EQ(plain.Columns[2].Title, " ");
    EXPECT_EQ(plain.Columns[2].Width, 0) << "hidden contragent column";
    EXPECT_EQ(plain.Columns[3].Title, "RUB");
    EXPECT_EQ(plain.Columns[4].Title, "USD");

    const ReportTable conv = Calc(AddReport({{"TOCURR", 1}, {"REPORTCURRID", 2}, {"RATEFLAG", 1}}));
    // Conversion adds a rate column and a total column and shows the contragent column at width
    // 150. The 300 RUB at the stored rate of 30 totals 10 USD.
    ASSERT_EQ(conv.columnCount(), 7);
    EXPECT_EQ(conv.Columns[2].Width, 150);
    EXPECT_EQ(conv.Columns[5].Title, QString::fromUtf8("за 1 USD"));
    EXPECT_EQ(conv.Columns[6].Title, QString::fromUtf8("итог в  USD"));
    EXPECT_EQ(conv.text(1, 5), "");
    EXPECT_EQ(conv.text(1, 6), "10,00");
    // The hidden column keeps its texts.
    const ReportTable hidden = Calc(AddReport({{"SHOWCONTRAGENTS", 0}, {"SHOWPROJECTS", 0}}));
    // Hiding the contragent column only zeroes its width, so row 3 still holds the contragent's
    // name.
    EXPECT_EQ(hidden.text(3, 2), QString::fromUtf8("Частное лицо"));
}

TEST_P(ReportCalcDb, ExcludedItemsLeaveColumnsAndFigures)
{
    const qint64 a3 = AddArticleRow("Аренда");
    Op({{"CURRTOID", 1}, {"SUMTO", 100.0}});
    Op({{"CURRTOID", 1}, {"SUMTO", 5.0}, {"ARTICLEID", a3}});
    Op({{"CURRTOID", 2}, {"SUMTO", 7.0}});
    Op({{"CURRTOID", 1}, {"SUMTO", 1000.0}, {"CONTRAGENTID", 0}});
    const qint64 id = AddReport({{"SHOWPROJECTS", 0}, {"SHOWOPERATIONS", 0}});
    // Excluding currency 2 drops the USD column and its 7. The excluded article's 5 and contragent
    // 0's 1000 leave the period figure at 100.
    Exclude(ReportItemKind::Currency, id, 2);
    Exclude(ReportItemKind::Article, id, a3);
    Exclude(ReportItemKind::Contragent, id, 0);
    const ReportTable t = Calc(id);
    ASSERT_EQ(t.columnCount(), 4);
    EXPECT_EQ(t.text(1, 3), "100,00");
    EXPECT_EQ(BodyLabels(t), QStringList{QString::fromUtf8("в т.ч. по статье")});
}

TEST_P(ReportCalcDb, NothingLeftOfAKindGivesAnEmptyReportWithoutError)
{
    Op({{"CURRTOID", 1}, {"SUMTO", 100.0}});
    const qint64 noCurrency = AddReport({{"TOCURR", 1}});
    Exclude(ReportItemKind::Currency, noCurrency, 1);
    Exclude(ReportItemKind::Currency, noCurrency, 2);
    const ReportTable t = Calc(noCurrency);
    // With every currency excluded, only the title row and the period row remain, and the period
    // figure stays blank.
    EXPECT_EQ(t.columnCount(), 5) << "date, name, contragent, rate, total";
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.text(1, 4), "");

    const qint64 noAccount = AddReport({});
    Exclude(ReportItemKind::Account, noAccount, 1);
    const ReportTable u = Calc(noAccount);
    EXPECT_EQ(u.rowCount(), 2);
    EXPECT_EQ(u.text(1, 3), "");

    const qint64 noTypes = AddReport({{"OPERINCOMEFLAG", 0}, {"OPEROUTCOMEFLAG", 0}, {"OPERCONVERTFLAG", 0},
                                      {"OPERTRANSFERFLAG", 0}, {"OPERDEBTFROMFLAG", 0}, {"OPERDEBTTOFLAG", 0}});
    // Switching off all six operation types also yields just the two fixed rows.
    EXPECT_EQ(Calc(noTypes).rowCount(), 2);
}

// Conversions of one operation side: the table of cases with current rates
// 2 -> 50, 3 -> 20, 4 -> 5.
TEST_P(ReportCalcDb, OperationSideConversion)
{
    SetCurrencyRate(2, 50);
    const qint64 c3 = AddCurrencyRow("EUR", 20);
    const qint64 c4 = AddCurrencyRow("CNY", 5);
    // The cases below use the literal ids 3 and 4, so the new currencies must get exactly these
    // ids.
    ASSERT_EQ(c3, 3);
    ASSERT_EQ(c4, 4);
    struct Case {
        double amount;
        qint64 op;
        double stored;
        qint64 t;
        int flag;
        double rate, total;
    } cases[] = {
        {400, 2, 40, 2, 0, 1, 400},          // own currency
        {400, 1, 40, 2, 0, 40, 10},          // stored rate of currency 2
        {400, 1, 40, 2, 1, 50, 8},           // current rate
        {100, 4, 10, 3, 0, 2, 50},           // stored rate of the operation's currency
        {100, 4, 10, 3, 1, 4, 25},
        {-100, 2, 33, 3, 0, 0.4, -250},      // currency 2 into 3: current rates of both
        {-100, 2, 33, 1, 0, 1.0 / 33, -3300},
        {-100, 2, 33, 1, 1, 1.0 / 50, -5000},
        {60, 1, 40, 3, 0, 20, 3},
        {100, 4, 10, 1, 0, 0.1, 1000},
        {100, 4, 10, 2, 0, 5, 20},
        {100, 4, 10, 2, 1, 10, 10},
    };
    for (const Case &c : cases) {
        const auto r = ConvertOperationSide(c.amount, c.op, c.stored, c.t, c.flag);
        ASSERT_TRUE(r.has_value()) << c.op << "->" << c.t;
        EXPECT_NEAR(r->Rate, c.rate, 1e-9) << c.op << "->" << c.t << " flag " << c.flag;
        EXPECT_NEAR(r->Total, c.total, 1e-9) << c.op << "->" << c.t << " flag " << c.flag;
    }
    // A zero rate to divide by gives nothing instead of inf.
    EXPECT_FALSE(ConvertOperationSide(100, 1, 0, 2, 0).has_value());
    SetCurrencyRate(c3, 0);
    // With the current rate of the target set to 0, the flag 1 conversion returns no value.
    EXPECT_FALSE(ConvertOperationSide(100, 2, 40, c3, 1).has_value());
}

TEST_P(ReportCalcDb, ConvertedSideSumsStoredAndCurrentRates)
{
    SetCurrencyRate(2, 50);
    const qint64 c3 = AddCurrencyRow("EUR", 20);
    Op({{"CURRTOID", 1}, {"SUMTO", 400.0}, {"RATETO", 40.0}});
    Op({{"CURRTOID", 1}, {"SUMTO", 600.0}, {"RATETO", 30.0}});
    Op({{"CURRTOID", 2}, {"SUMTO", 10.0}, {"RATETO", 40.0}});
    Op({{"CURRTOID", c3}, {"SUMTO", 10.0}, {"RATETO", 25.0}});
    const ReportFilters f = BuildReportFilters(ReadReportCalcDefinition(AddReport({})), QDate(2024, 3, 15));
    struct Case {
        qint64 c, t;
        int mode;
        double expected;
    } cases[] = {
        {1, 1, 0, 1000},
        {1, 2, 0, 400.0 / 40 + 600.0 / 30}, // row by row
        {1, 2, 1, 1000.0 / 50},
        {2, 1, 0, 400},
        {2, 1, 1, 500},
        {2, 3, 0, 10 * 40.0 / 20},
        {c3, 1, 0, 250},
        {c3, 2, 0, 250.0 / 50},
        {c3, 2, 1, 200.0 / 50},
        {1, 3, 0, 1000.0 / 20},
    };
    for (const Case &c : cases) {
        const auto v = ReportSideTotalConverted(c.c, true, f, c.t, c.mode);
        ASSERT_TRUE(v.has_value());
        EXPECT_NEAR(*v, c.expected, 1e-9) << c.c << "->" << c.t << " mode " << c.mode;
    }
    // A stored rate of 0 to divide by, or a target without a rate.
    Op({{"CURRTOID", 1}, {"SUMTO", 5.0}, {"RATETO", 0.0}});
    EXPECT_FALSE(ReportSideTotalConverted(1, true, f, 2, 0).has_value());
    SetCurrencyRate(c3, 0);
    // When the target's current rate is 0, both modes return no value.
    EXPECT_FALSE(ReportSideTotalConverted(2, true, f, c3, 1).has_value());
    EXPECT_FALSE(ReportSideTotalConverted(2, true, f, c3, 0).has_value());
}

namespace {

double CellAmount(const ReportTable &t, int row, int column)
{
    QString text = t.text(row, column);
    return text.remove(u' ').replace(u',', u'.').toDouble();
}

} // namespace

// Amounts of 10^7 to 10^9 at the operations' rates: every product of an
// amount and a rate passes what a server's fixed point of the columns holds
// (about 9.2e8 at four decimals), yet every total is the sum to the cent.
TEST_P(ReportCalcDb, LargeAmountsAtStoredRatesAreTheSumToTheCent)
{
    SetCurrencyRate(2, 91.37);
    const qint64 eur = AddCurrencyRow("EUR", 33);
    // Three incomes of 10 000 000.00 EUR at the stored rate 33.
    for (int i = 0; i < 3; ++i)
        Op({{"CURRTOID", eur}, {"SUMTO", 10000000.00}, {"RATETO", 33.0}});
    const qint64 threeEur = AddReport({{"TOCURR", 1}, {"RATEFLAG", 0}, {"REPORTCURRID", 1}});
    const ReportTable three = Calc(threeEur);
    ASSERT_GT(three.rowCount(), 2) << "the body is written";
    // The last column is the total: 3 x 10 000 000 x 33 = 990 000 000.
    EXPECT_EQ(three.text(1, three.columnCount() - 1), "990 000 000,00");

    // Amounts with cents and rates with four decimals, in EUR, and in
    // roubles converted into dollars row by row.
    struct Row {
        qint64 currency;
        double amount, rate;
    } rows[] = {
        {eur, 123456789.12, 33.1234}, {eur, 987654321.98, 98.7654}, {eur, 10000000.01, 0.0001},
        {1, 987654321.99, 91.3721},   {1, 555555555.55, 0.0123},    {1, 10000000.07, 77.7777},
    };
    // All operations are cleared so that the second part sums only the six rows below.
    Statement clear(conn(), QStringLiteral("DELETE FROM OPERATION"));
    clear.exec();
    // The reference sums use long double. EUR rows are multiplied into roubles and rouble rows are
    // divided into dollars, the same way the report converts them.
    long double toRoubles = 0, toDollars = 0;
    for (const Row &r : rows) {
        Op({{"CURRTOID", r.currency}, {"SUMTO", r.amount}, {"RATETO", r.rate}});
        if (r.currency == eur)
            toRoubles += static_cast<long double>(r.amount) * r.rate;
        else
            toDollars += static_cast<long double>(r.amount) / r.rate;
    }
    struct Case {
        qint64 target, excluded;
        long double expected;
    } cases[] = {{1, 1, toRoubles}, {2, eur, toDollars}};
    for (const Case &c : cases) {
        // Divided sides: the income list holds the included currency's rows only.
        const qint64 id = AddReport({{"TOCURR", 1}, {"RATEFLAG", 0}, {"REPORTCURRID", c.target}, {"DEVIDEINCOME", 1}});
        Exclude(ReportItemKind::Currency, id, c.excluded);
        const ReportTable t = Calc(id);
        ASSERT_GT(t.rowCount(), 2) << "the body is written";
        const int total = t.columnCount() - 1;
        // The tolerance of 0.005 is half a cent.
        EXPECT_NEAR(CellAmount(t, 1, total), double(c.expected), 0.005) << "into currency " << c.target;
        // The operation rows, each shown to the cent, add up to it as well.
        double operations = 0;
        // Operation rows are the ones whose first cell starts with a digit, the date. Each of the
        // three rows is rounded to the cent, so their sum is allowed 0.02.
        for (int r = 2; r < t.rowCount(); ++r)
            if (!t.text(r, 0).isEmpty() && t.text(r, 0).at(0).isDigit())
                operations += CellAmount(t, r, total);
        EXPECT_NEAR(operations, double(c.expected), 0.02) << "operation rows into currency " << c.target;
    }
}

// More contragents than a server takes values in one IN list, some excluded:
// the period row and the listed rows are the sums and rows of the
// contragents left, added up here from what was written.
TEST_P(ReportCalcDb, ManyContragentsWithExclusionsGiveTheSumOfTheRest)
{
    std::vector<qint64> contragents;
    {
        Transaction tr(conn());
        Statement st(conn(), QStringLiteral("INSERT INTO CONTRAGENT (DESCRIPTION, ISGROUP, PARENTID, OUSERID, "
                                                     "EDITOUSERID) VALUES (:D, 0, 0, 1, 1)"));
        // The names K0 to K1599 let the index be read back from a listed name.
        for (int i = 0; i < 1600; ++i)
            contragents.push_back(st.bindText("D", QStringLiteral("K%1").arg(i)).execInsert("CONTRAGENT"));
        tr.commit();
    }
    const qint64 withExclusions = AddReport({{"SHOWPROJECTS", 0}, {"SHOWARTICLES", 0}, {"DEVIDEINCOME", 1}});
    const qint64 without = AddReport({{"SHOWPROJECTS", 0}, {"SHOWARTICLES", 0}, {"DEVIDEINCOME", 1}});
    std::set<qint64> excluded;
    // Every seventh contragent starting at index 3 is excluded from one report only: 3, 10, 17 and
    // so on.
    for (size_t i = 3; i < contragents.size(); i += 7) {
        excluded.insert(contragents[i]);
        Exclude(ReportItemKind::Contragent, withExclusions, contragents[i]);
    }
    double all[2] = {0, 0}, left[2] = {0, 0}; // by currency 1, 2
    int rowsAll = 0, rowsLeft = 0;
    {
        Transaction tr(conn());
        // Every fifth contragent gets one operation. An even i gives an income and an odd i an
        // outcome, and the currency alternates with i / 5. For example, i = 5 is an outcome of
        // 6.25 in currency 2.
        for (size_t i = 0; i < contragents.size(); i += 5) {
            const bool income = i % 2 == 0;
            const int currency = 1 + int(i / 5 % 2);
            const double amount = double(i % 97) + 0.25 * double(i % 4) + 1;
            if (income)
                Op({{"CONTRAGENTID", contragents[i]}, {"CURRTOID", currency}, {"SUMTO", amount}, {"RATETO", 1.0}});
            else
                Op({{"OPERTYPE", 2}, {"CONTRAGENTID", contragents[i]}, {"CURRFROMID", currency}, {"SUMFROM", amount},
                    {"RATEFROM", 1.0}});
            const double signedAmount = income ? amount : -amount;
            all[currency - 1] += signedAmount;
            ++rowsAll;
            // Contragent 10 is both excluded and given an income of 11.5, so that amount counts in
            // all but not in left.
            if (!excluded.count(contragents[i])) {
                left[currency - 1] += signedAmount;
                ++rowsLeft;
            }
        }
        tr.commit();
    }
    struct Case {
        qint64 report;
        const double *sums;
        int rows;
    } cases[] = {{withExclusions, left, rowsLeft}, {without, all, rowsAll}};
    for (const Case &c : cases) {
        const ReportTable t = Calc(c.report);
        // There is no conversion, so currency 1 is in column 3 and currency 2 in column 4.
        ASSERT_EQ(t.columnCount(), 5);
        EXPECT_EQ(t.text(1, 3), ReportAmountText(c.sums[0])) << c.report;
        EXPECT_EQ(t.text(1, 4), ReportAmountText(c.sums[1])) << c.report;
        int listed = 0;
        for (int r = 2; r < t.rowCount(); ++r) {
            const QString name = t.text(r, 2);
            // Rows with no contragent name, such as the period row, are skipped.
            if (name.isEmpty())
                continue;
            ++listed;
            // A name such as K123 maps back to contragents[123].
            const qint64 k = contragents[size_t(name.mid(1).toInt())];
            EXPECT_FALSE(c.report == withExclusions && excluded.count(k)) << "excluded " << name.toStdString();
        }
        // The number of listed rows must equal the number of operations kept, which shows that
        // each operation gives exactly one row.
        EXPECT_EQ(listed, c.rows) << c.report;
    }
}
