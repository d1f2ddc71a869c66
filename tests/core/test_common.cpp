/*
 * Checks currency conversion and the table lookup helpers against the test database. A FakeUi
 * records each message the code would show, so every test can count them. The conversion cases are
 * plain arithmetic, while the Lookups tests run once per database kind through BothKinds and
 * TOBRIX_BOTH_KINDS, reading shipped rows and rows inserted through Statement. Unknown IDs give an
 * empty string or zero without a message, and names outside the fixed table and column lists are
 * refused before any SQL runs.
 */
#include "common.h"
#include "sqlnames.h"
#include "tablekeys.h"
#include "conversion.h"
#include "dberror.h"
#include "dmunit.h"
#include "fakeui.h"
#include "statement.h"
#include "testdb.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(ConvertAmount, Cases)
{
    FakeUi fake;
    struct Case {
        qint64 from, to;
        double amount, rateFrom, rateTo, expect;
    };
    // Traced: row two gives 10 * 2 / 0.5 = 40; row three uses only rateFrom, 10 * 30 = 300, and
    // row four only rateTo, 300 / 30 = 10, so each 99 shows which rate is skipped.
    const Case cases[] = {
        {2, 2, 10, 0, 0, 10},    // equal currencies: no rate used
        {3, 5, 10, 2, 0.5, 40},  // any pair multiplies and divides
        {2, 1, 10, 30, 99, 300}, // into the base currency: the to-rate is ignored
        {1, 2, 300, 99, 30, 10}, // from the base currency: the from-rate is ignored
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ConvertAmount(c.from, c.to, c.amount, c.rateFrom, c.rateTo), c.expect);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST(ConvertAmount, ZeroRateIsReportedNotInfinite)
{
    FakeUi fake;
    // Dividing by the zero to-rate would give infinity; ConvertAmount returns 0 and reports one
    // message instead, while ConvertAmountOrThrow raises DbError for the same case.
    const double r = ConvertAmount(3, 5, 10, 2, 0);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_EQ(r, 0.0);
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_THROW(ConvertAmountOrThrow(1, 2, 10, 1, 0), DbError);
    EXPECT_DOUBLE_EQ(ConvertAmount(2, 1, 10, 30, 0), 300) << "a zero rate of currency 1 is never used";
}

class Lookups : public BothKinds {};

TEST_P(Lookups, ReadShippedRowsAndMissOnUnknownIds)
{
    FakeUi fake;
    EXPECT_EQ(GetDescriptionByID("CONTRAGENT", 0), QStringLiteral("Контрагенты"));
    EXPECT_EQ(GetDescriptionByID("ACCOUNT", 999), QString());
    EXPECT_GT(GetCurrencyRate(2), 0.0);
    EXPECT_EQ(GetCurrencyRate(999), 0.0);
    EXPECT_FALSE(GetCurrencyUnit(2).isEmpty());
    EXPECT_EQ(GetCurrencyUnit(999), QString());
    EXPECT_EQ(GetOperationField("SUMTO", 999), QString());
    // No operations are shipped, so a fresh database counts zero rows.
    EXPECT_EQ(TableRowCount("OPERATION"), 0);
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

TEST_P(Lookups, DescriptionExistsComparesExactlyAndQuotesAreHarmless)
{
    FakeUi fake;
    Statement ins(conn(),
                  "INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)");
    // Apostrophes, double quotes and Cyrillic go in as a bound parameter; the checks below show an
    // exact match, trailing blank included, and that a quoted condition is only text to compare.
    ins.bindText("D", QStringLiteral("O'Brien \"и\" сын"));
    ins.execInsert("ARTICLE");
    EXPECT_TRUE(DescriptionExists("ARTICLE", QStringLiteral("O'Brien \"и\" сын")));
    EXPECT_FALSE(DescriptionExists("ARTICLE", QStringLiteral("O'Brien \"и\" сын ")));
    EXPECT_FALSE(DescriptionExists("ARTICLE", QStringLiteral("' OR 1=1 --")));
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(Lookups, OperationFieldsAsTextAndUsage)
{
    FakeUi fake;
    Statement ins(conn(),
                  "INSERT INTO OPERATION (OPERTYPE, OPERDATE, ACCOUNTID, CURRTOID, SUMTO, RATETO, SUMFROM, "
                  "OUSERID, EDITOUSERID) VALUES (1, :D, 1, 2, :S, :R, 0, 1, 1)");
    ins.bindDate("D", QDate(2026, 2, 28)).bindDouble("S", 1234.5).bindDouble("R", 30.25);
    const qint64 id = ins.execInsert("OPERATION");
    EXPECT_EQ(GetOperationField("OPERDATE", id), "28.02.2026");
    EXPECT_EQ(GetOperationField("SUMTO", id).toDouble(), 1234.5);
    EXPECT_EQ(GetOperationField("RATETO", id).toDouble(), 30.25);
    EXPECT_EQ(GetOperationField("CURRTOID", id), "2");
    EXPECT_EQ(IsUsedInOperations("ACCOUNTID", 1), 1);
    EXPECT_EQ(IsUsedInOperations("OUSERID", 1), 1);
    EXPECT_EQ(IsUsedInOperations("EDITOUSERID", 1), 1);
    EXPECT_EQ(IsUsedInOperations("ARTICLEID", 2), 0);
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

TEST_P(Lookups, NamesOutsideTheFixedListsNeverReachSql)
{
    FakeUi fake;
    EXPECT_EQ(GetDescriptionByID("ACCOUNT; DROP TABLE OPERATION", 1), QString());
    // A refused column name answers 1, so a caller treats the row as used rather than unused.
    EXPECT_EQ(IsUsedInOperations("ID=ID OR 1", 1), 1) << "a failed check counts as in use";
    EXPECT_THROW(CheckedTable("OPERATION WHERE 1=0"), DbError);
    EXPECT_EQ(fake.messages.size(), 2);
}

TOBRIX_BOTH_KINDS(Lookups);
