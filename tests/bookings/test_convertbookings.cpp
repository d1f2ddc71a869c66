// Conversions as rows: the conversion row with both sides, its commission
// rows, their numbers and directions, the all-or-nothing rule and edits. On
// both database kinds, since the statements differ by kind (PLAN / OPLAN)
// and the server kind has its column widths and decimal rates.
#include "convertbookings.h"
#include "journaltestutil.h"
#include "converttestutil.h"

#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Reads a stored DESCRIPTION back through DecodeStoredText, so the assertions compare against the
// text as typed and not its stored form.
QString Decoded(const QVariant &v)
{
    return DecodeStoredText(v.toString());
}

// Sample conversion with a commission amount on each side.
ExchangeValues WithCommissions(double leaving, double arriving, bool isSign = false, bool isSignTo = false)
{
    // The percents stay fixed at 1.5 and 2 and only the amounts vary; a side whose amount is 0
    // writes no commission row, as APercentWithoutAnAmountWritesNoCommissionRow shows.
    ExchangeValues v = SampleExchange();
    v.commission = 1.5;
    v.commissionSum = leaving;
    v.isSign = isSign;
    v.commissionTo = 2;
    v.commissionSumTo = arriving;
    v.isSignTo = isSignTo;
    return v;
}

} // namespace

// TEST_P with TOBRIX_BOTH_KINDS at the end runs every test below once per database kind, against
// the same statements.
class ConvertBookings : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // A skipped kind or a failed base setup leaves no usable database, so the message setting
        // is not touched then.
        if (IsSkipped() || HasFailure())
            return;
        // false selects the non-English message set; the English one is the true case in the
        // command tests.
        SetSharedMessages(false);
    }
};

TEST_P(ConvertBookings, ConversionRowHoldsBothSides)
{
    // Ten seeded rows plus exactly one conversion row gives the 11 asserted below, since both
    // commission amounts are 0.
    SeedOperations(10);
    // This user becomes both the author and the last editor of a new conversion.
    state().CurrentUserID = 2;
    ExchangeValues v = WithCommissions(0, 0);
    v.plan = true;
    v.articleId = 2;
    v.projectId = 3;
    const qint64 id = InsertConversion(4, v);
    ASSERT_EQ(OperationCount(), 11);
    const QVariantMap op = OperationRow(id);
    // SUMFROM 3000, SUMTO 100 and both rates 30 come from SampleExchange; only the fields set
    // above differ from it.
    const std::pair<const char *, QVariant> want[] = {
        {"OPERTYPE", 3},        {"ACCOUNTID", 4},        {"CURRFROMID", 1},       {"SUMFROM", 3000.0},
        {"RATEFROM", 30.0},     {"CURRTOID", 2},         {"SUMTO", 100.0},        {"RATETO", 30.0},
        {"COMMISSION", 1.5},    {"COMMISSIONSUM", 0.0},  {"ISSIGN", 0},           {"COMMISSIONTO", 2.0},
        {"COMMISSIONSUMTO", 0.0}, {"ISSIGNTO", 0},       {"ISCOMMISSION", 0},     {"PLAN", 1},
        {"ARTICLEID", 2},       {"PROJECTID", 3},        {"CONTRAGENTID", 1},     {"OUSERID", 2},
        {"EDITOUSERID", 2},     {"OPERNUMBER", "7"},
    };
    for (const auto &[column, value] : want) {
        // Doubles are compared with EXPECT_DOUBLE_EQ and everything else as text, so an integer
        // column matches whether the kind returns it as a number or as a string.
        if (value.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(op[column].toDouble(), value.toDouble()) << column;
        } else {
            EXPECT_EQ(op[column].toString(), value.toString()) << column;
        }
    }
    EXPECT_EQ(dateFromVariant(op["OPERDATE"]), QDate(2025, 12, 1));
    EXPECT_EQ(Decoded(op["DESCRIPTION"]), "Обмен");
    // A conversion leaves the link, target account and debt columns null.
    EXPECT_TRUE(op["OPERID"].isNull());
    EXPECT_TRUE(op["TACCOUNTID"].isNull());
    EXPECT_TRUE(op["DEBTSTATE"].isNull());
    // EDITDATE is only checked as set here; its format is pinned by the next test.
    EXPECT_FALSE(op["EDITDATE"].toString().isEmpty());
}

TEST_P(ConvertBookings, CommissionRowsAreNumberedInTheOrderTheyAreWritten)
{
    SeedOperations(10);
    const qint64 id = InsertConversion(1, WithCommissions(45, 2));
    // 10 seeded rows, the conversion and one row for each side with a nonzero amount: 10 + 1 + 2.
    ASSERT_EQ(OperationCount(), 13);
    const QList<QVariantMap> rows = CommissionRowsOf(id);
    ASSERT_EQ(rows.size(), 2);
    // The paying side first, counted after the conversion; the receiving
    // side counts the paying side's row.
    EXPECT_EQ(rows[0]["OPERNUMBER"].toString(), "7/12");
    // 11 rows exist after the conversion, so the paying side's row is 7/12 and the receiving
    // side's, with that row written, 7/13.
    EXPECT_EQ(rows[1]["OPERNUMBER"].toString(), "7/13");
    // The stored amount 45 is 1.5 % of 3000; the text shows the percent and the side's sum with
    // two decimals, then the direction.
    EXPECT_EQ(Decoded(rows[0]["DESCRIPTION"]), "Комиссия за Обмен (1.5 % от 3000.00) со счета");
    EXPECT_EQ(Decoded(rows[1]["DESCRIPTION"]), "Комиссия за Обмен (2 % от 100.00) на счет");
    for (const QVariantMap &r : rows) {
        EXPECT_EQ(r["ACCOUNTID"].toInt(), 1);
        EXPECT_EQ(dateFromVariant(r["OPERDATE"]), QDate(2025, 12, 1));
        // Each commission row gets today's date as dd.MM.yyyy text for EDITDATE, while OPERDATE
        // follows the conversion.
        EXPECT_EQ(r["EDITDATE"].toString(), QDate::currentDate().toString("dd.MM.yyyy"));
    }
}

// Which kind of row each side's commission becomes, and where its amount,
// currency and rate go.
TEST_P(ConvertBookings, CommissionDirections)
{
    // leaving picks the paying side, sign its IsSign/IsSignTo flag, type the expected OPERTYPE (1
    // income, 2 outcome) and ending the description's last words.
    struct Case {
        bool leaving, sign;
        int type;
        const char *ending;
    } cases[] = {
        {true, false, 2, ") со счета"},  // paid: leaves the account
        {true, true, 1, ") на счет"},    // booked against the paying side
        {false, false, 1, ") на счет"},  // received: arrives
        {false, true, 2, ") со счета"},
    };
    // A third currency, so the paying side's currency id cannot be mistaken for 1 or 2.
    const qint64 euro = AddCurrency("EUR", 32.5, "RUB/EUR");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "leaving " << c.leaving << " sign " << c.sign);
        ExchangeValues v = SampleExchange();
        v.currencyFromId = euro;
        // Not EUR's stored 32.5, so the commission row's rate is shown to come from the conversion
        // and not from the currency table.
        v.rateFrom = 32.123456;
        v.currencyToId = 2;
        v.rateTo = 30.5;
        // Only one side gets an amount, so each case writes exactly one commission row.
        if (c.leaving) {
            v.commission = 1.5;
            v.commissionSum = 15;
            v.isSign = c.sign;
        } else {
            v.commissionTo = 1;
            v.commissionSumTo = 7;
            v.isSignTo = c.sign;
        }
        const qint64 id = InsertConversion(1, v);
        const QList<QVariantMap> rows = CommissionRowsOf(id);
        ASSERT_EQ(rows.size(), 1);
        const QVariantMap &r = rows[0];
        EXPECT_EQ(r["OPERTYPE"].toInt(), c.type);
        // An income row keeps amount, currency and rate in the TO columns and an outcome row in
        // the FROM columns. For example paying side with the sign set: type 1, SUMTO 15, CURRTOID
        // euro, RATETO 32.123456, SUMFROM 0, CURRFROMID null.
        const bool income = c.type == 1;
        const char *sum = income ? "SUMTO" : "SUMFROM";
        const char *other = income ? "SUMFROM" : "SUMTO";
        const char *currency = income ? "CURRTOID" : "CURRFROMID";
        const char *rate = income ? "RATETO" : "RATEFROM";
        EXPECT_DOUBLE_EQ(r[sum].toDouble(), c.leaving ? 15 : 7);
        EXPECT_DOUBLE_EQ(r[other].toDouble(), 0);
        EXPECT_EQ(r[currency].toLongLong(), c.leaving ? euro : 2);
        EXPECT_DOUBLE_EQ(r[rate].toDouble(), c.leaving ? 32.123456 : 30.5); // the parent's rate, not rounded
        EXPECT_TRUE(r[income ? "CURRFROMID" : "CURRTOID"].isNull());
        EXPECT_TRUE(Decoded(r["DESCRIPTION"]).endsWith(QString::fromUtf8(c.ending)));
    }
}

TEST_P(ConvertBookings, APercentWithoutAnAmountWritesNoCommissionRow)
{
    const qint64 id = InsertConversion(1, WithCommissions(0, 0));
    // Nothing is seeded, so 1 means only the conversion row while both percents are still stored
    // on it.
    EXPECT_EQ(OperationCount(), 1);
    EXPECT_DOUBLE_EQ(OperationRow(id)["COMMISSION"].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(OperationRow(id)["COMMISSIONTO"].toDouble(), 2);
}

// A commission row carries its parent's rate as stored: rounded to four
// decimals, the largest rate a field takes would become one its column
// refuses.
TEST_P(ConvertBookings, RatesKeepTheirDecimalsOnCommissionRowsToo)
{
    // With 8 rate decimals 30.123456789 is stored as 30.12345679 and 0.0331945678 as 0.03319457.
    state().RateDecimals = 8;
    ExchangeValues v = WithCommissions(45, 2);
    v.rateFrom = 30.123456789;
    v.rateTo = 0.0331945678;
    // 1000.005 is stored as 1000.01.
    v.sumFrom = 1000.005; // amounts to 2 decimals
    const qint64 id = InsertConversion(1, v);
    const QVariantMap op = OperationRow(id);
    EXPECT_NEAR(op["RATEFROM"].toDouble(), 30.12345679, 1e-12);
    EXPECT_NEAR(op["RATETO"].toDouble(), 0.03319457, 1e-12);
    EXPECT_DOUBLE_EQ(op["SUMFROM"].toDouble(), 1000.01);
    const QList<QVariantMap> rows = CommissionRowsOf(id);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NEAR(rows[0]["RATEFROM"].toDouble(), 30.12345679, 1e-12);
    EXPECT_NEAR(rows[1]["RATETO"].toDouble(), 0.03319457, 1e-12);
}

TEST_P(ConvertBookings, ARefusedCommissionRowLeavesNothing)
{
    SeedOperations(3);
    const QList<QVariantMap> before = AllOperations();
    // From here on each commission insert throws DbError, after the conversion row itself has been
    // written.
    FailCommissionInserts();
    // One case fails on the paying side's row, the other on the receiving side's.
    for (const ExchangeValues &v : {WithCommissions(45, 0), WithCommissions(0, 2)})
        EXPECT_THROW(InsertConversion(1, v), DbError);
    // The whole table matches its earlier snapshot, so the conversion row written before the
    // failure is gone as well.
    EXPECT_EQ(AllOperations(), before);
    // No transaction is left open after the throw.
    EXPECT_EQ(conn().transactionDepth(), 0);
}

TEST_P(ConvertBookings, LongDescriptionsAreCutAtACharacterBoundary)
{
    ExchangeValues v = WithCommissions(45, 0);
    v.description = QString(200, QChar(0x0416)); // 400 bytes of "Ж"
    const qint64 id = InsertConversion(1, v);
    // 127 characters are 254 bytes, the most whole two-byte characters within 255 bytes; 128 would
    // need 256.
    EXPECT_EQ(Decoded(OperationRow(id)["DESCRIPTION"]), QString(127, QChar(0x0416)));
    const QString text = Decoded(CommissionRowsOf(id).value(0)["DESCRIPTION"]);
    // The commission text, prefix included, also stays within 255 bytes and keeps the start of the
    // cut description.
    EXPECT_LE(text.toUtf8().size(), 255);
    EXPECT_TRUE(text.startsWith("Комиссия за ЖЖЖ"));
}

// Edits keep the numbers of the old commission rows: the paying side takes
// the first one's, the receiving side the last one's.
TEST_P(ConvertBookings, EditRenumbersItsCommissionRowsAsBefore)
{
    struct Case {
        const char *name;
        double oldLeaving, oldArriving, newLeaving, newArriving;
        // An empty string means the new row got no number; an empty list means no commission rows
        // at all.
        QStringList numbers; // of the new rows, paying side first
    } cases[] = {
        {"both kept", 45, 2, 30, 3, {"7/2", "7/3"}},
        {"only the receiving side had one", 0, 2, 30, 3, {"7/2", "7/2"}},
        {"only the paying side had one", 45, 0, 0, 3, {"7/2"}},
        {"none before", 0, 0, 30, 3, {"", ""}},
        {"both set to 0", 45, 2, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, so counts and numbers come only from that case.
        Statement clear(conn(), "DELETE FROM OPERATION");
        clear.exec();
        const qint64 id = InsertConversion(1, WithCommissions(c.oldLeaving, c.oldArriving));
        // Numbers that tell the rows apart whatever the table's count.
        int n = 2;
        for (const QVariantMap &r : CommissionRowsOf(id)) {
            Statement renumber(conn(), "UPDATE OPERATION SET OPERNUMBER = :N WHERE ID = :ID");
            renumber.bindText("N", QStringLiteral("7/%1").arg(n++)).bindInt("ID", r["ID"].toLongLong());
            renumber.exec();
        }
        // Both old numbers are 7/2 when only one old row existed, so both new rows take it; with
        // no old rows the new ones get an empty number.
        UpdateConversion(id, WithCommissions(c.newLeaving, c.newArriving));
        QStringList numbers;
        for (const QVariantMap &r : CommissionRowsOf(id))
            numbers << r["OPERNUMBER"].toString();
        EXPECT_EQ(numbers, c.numbers);
        // The old commission rows are replaced, not kept beside the new ones: one conversion plus
        // the new rows.
        EXPECT_EQ(OperationCount(), 1 + c.numbers.size());
    }
}

TEST_P(ConvertBookings, EditKeepsAccountTypeAndAuthor)
{
    // Written by the default user on account 3; user 2 then edits it.
    const qint64 id = InsertConversion(3, WithCommissions(45, 2));
    state().CurrentUserID = 2;
    // Both sign flags set turn the paying side's row into income and the receiving side's into
    // outcome.
    ExchangeValues v = WithCommissions(60, 4, true, true);
    v.description = "  Обмен валюты ";
    v.sumFrom = 4000;
    v.currencyToId = 1;
    v.rateTo = 31;
    v.number = "8";
    v.date = QDate(2026, 1, 2);
    v.plan = true;
    UpdateConversion(id, v);
    const QVariantMap op = OperationRow(id);
    EXPECT_EQ(op["OPERTYPE"].toInt(), 3);
    EXPECT_EQ(op["ACCOUNTID"].toInt(), 3);
    EXPECT_EQ(op["OUSERID"].toInt(), 1);
    // Only the editor column takes the current user; type, account and author stay as first
    // written.
    EXPECT_EQ(op["EDITOUSERID"].toInt(), 2);
    EXPECT_DOUBLE_EQ(op["SUMFROM"].toDouble(), 4000);
    EXPECT_EQ(op["CURRTOID"].toInt(), 1);
    EXPECT_DOUBLE_EQ(op["RATETO"].toDouble(), 31);
    EXPECT_EQ(op["OPERNUMBER"].toString(), "8");
    EXPECT_EQ(op["PLAN"].toInt(), 1);
    EXPECT_EQ(op["ISSIGN"].toInt(), 1);
    EXPECT_EQ(dateFromVariant(op["OPERDATE"]), QDate(2026, 1, 2));
    EXPECT_EQ(Decoded(op["DESCRIPTION"]), "  Обмен валюты "); // as typed
    const QList<QVariantMap> rows = CommissionRowsOf(id);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["OPERTYPE"].toInt(), 1); // paying side, IsSign: income
    EXPECT_EQ(rows[1]["OPERTYPE"].toInt(), 2); // receiving side, IsSignTo: outcome
    for (const QVariantMap &r : rows) {
        EXPECT_EQ(r["ACCOUNTID"].toInt(), 3);
        // The commission rows are rewritten with the editor as their author, unlike the conversion
        // row.
        EXPECT_EQ(r["OUSERID"].toInt(), 2);
        EXPECT_EQ(r["PLAN"].toInt(), 1);
    }
    // The blanks of the typed description are kept inside the text; 1.5 % of 4000 is the 60 stored
    // as the amount.
    EXPECT_EQ(Decoded(rows[0]["DESCRIPTION"]), "Комиссия за   Обмен валюты  (1.5 % от 4000.00) на счет");
}

TEST_P(ConvertBookings, AFailedEditChangesNothing)
{
    const qint64 id = InsertConversion(1, WithCommissions(45, 2));
    // A plain income row, used as an id that is not a conversion.
    const qint64 income = InsertRawOperation({{"OPERTYPE", 1}, {"ACCOUNTID", 1}, {"ISCOMMISSION", 0},
                                              {"OPERDATE", QDate(2026, 1, 1)}, {"SUMTO", 5.0}});
    const QList<QVariantMap> before = AllOperations();
    EXPECT_THROW(UpdateConversion(income, WithCommissions(1, 1)), DbError); // not a conversion
    FailCommissionInserts();
    // Here the edit fails while writing its new commission row.
    EXPECT_THROW(UpdateConversion(id, WithCommissions(50, 0)), DbError);
    // Neither refusal leaves a trace: the conversion keeps its old values and its old commission
    // rows.
    EXPECT_EQ(AllOperations(), before);
    EXPECT_EQ(conn().transactionDepth(), 0);
}

TOBRIX_BOTH_KINDS(ConvertBookings);

// The sums that give no usable rate are refused in the interface language.
TEST(RatesFromSumsRefusal, SpeaksTheInterfaceLanguage)
{
    // The language lives in shared state, so it is restored after the loop.
    const int was = state().CurrentLanguageID;
    for (const int language : {1, 2}) {
        state().CurrentLanguageID = language;
        // Returns the DbError's text, or an empty string when nothing is thrown, so a missing
        // refusal shows as a mismatch.
        const auto refusal = [](auto f) {
            try {
                f();
            } catch (const DbError &e) {
                return e.text();
            }
            return QString();
        };
        // No paid sum: a rate of 0.
        EXPECT_EQ(refusal([] { RatesFromSums(1, 2, 0, 100, 30, 30); }),
                  language == 1 ? QStringLiteral("Суммы дают курс 0") : QStringLiteral("The sums give a rate of 0"));
        // A quotient no double holds.
        EXPECT_EQ(refusal([] { RatesFromSums(1, 2, 1e300, 1e-300, 30, 30); }),
                  language == 1 ? QStringLiteral("Курс вне допустимых пределов")
                                : QStringLiteral("The rate is out of range"));
    }
    state().CurrentLanguageID = was;
}
