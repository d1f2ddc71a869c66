// Transfers as rows: the two legs and their link, each leg's commission row,
// the order and numbers of the rows, the all-or-nothing rule, reading both
// legs and edits. On both database kinds.
#include "journalfixture.h"
#include "journaltestutil.h"
#include "converttestutil.h"
#include "transferbookings.h"

#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Passes the stored text through DecodeStoredText, so descriptions are compared as they were
// entered.
QString Decoded(const QVariant &v)
{
    return DecodeStoredText(v.toString());
}

// 100 of currency 1 leaving, 1.5 of currency 2 arriving, to `destination`.
ExchangeValues Transfer(qint64 destination, double leavingCommission = 0, double arrivingCommission = 0)
{
    // Fields left unset here come from SampleExchange, such as the date 2025-12-01 and contragent
    // 1 that the leg checks expect.
    ExchangeValues v = SampleExchange();
    v.number = QStringLiteral("11");
    v.description = QStringLiteral("На карту");
    v.sumFrom = 100;
    v.rateFrom = 30;
    v.sumTo = 1.5;
    v.rateTo = 30;
    // The commission percents are always set (1 and 2), but the amounts default to 0. So the
    // default transfer carries commission settings yet writes no commission row.
    v.commission = 1;
    v.commissionSum = leavingCommission;
    v.commissionTo = 2;
    v.commissionSumTo = arrivingCommission;
    // A destination of 0 is how the failure tests ask for a transfer with no destination.
    v.destinationAccountId = destination;
    v.articleId = 2;
    v.projectId = 3;
    v.plan = true;
    return v;
}

} // namespace

// Account 1 is the source in every test; SetUp adds the destination account and keeps its key in
// card.
class TransferBookings : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // Stops early when the base setup skipped or failed, so AddAccount never runs against an
        // unusable database.
        if (IsSkipped() || HasFailure())
            return;
        // False selects the Russian texts that the description checks expect;
        // EnglishCommissionText switches to true.
        SetSharedMessages(false);
        card = AddAccount("Карта");
    }
    qint64 card = 0;
};

TEST_P(TransferBookings, LegsHoldTheirSidesAndPointAtEachOther)
{
    // User 2 inserts, so both the creator and editor columns on the new legs are expected to be 2.
    state().CurrentUserID = 2;
    const TransferIds ids = InsertTransfer(1, Transfer(card), FirstLeg::Incoming);
    // Both commission amounts are 0 here, so only the two legs are written.
    ASSERT_EQ(OperationCount(), 2);
    const QVariantMap out = OperationRow(ids.outgoing);
    const QVariantMap in = OperationRow(ids.incoming);
    // Type 4 is the outgoing leg on the source and type 5 the incoming leg on the destination;
    // TACCOUNTID on each names the other account.
    EXPECT_EQ(out["OPERTYPE"].toInt(), 4);
    EXPECT_EQ(in["OPERTYPE"].toInt(), 5);
    EXPECT_EQ(out["ACCOUNTID"].toLongLong(), 1);
    EXPECT_EQ(out["TACCOUNTID"].toLongLong(), card);
    EXPECT_EQ(in["ACCOUNTID"].toLongLong(), card);
    EXPECT_EQ(in["TACCOUNTID"].toLongLong(), 1);
    // The link is mutual: each leg's OPERID holds the other leg's ID.
    EXPECT_EQ(out["OPERID"].toLongLong(), ids.incoming);
    EXPECT_EQ(in["OPERID"].toLongLong(), ids.outgoing);
    // Each leg holds only its own side.
    EXPECT_DOUBLE_EQ(out["SUMFROM"].toDouble(), 100);
    // The outgoing leg's arriving-side fields stay 0 or null, and the incoming leg's leaving-side
    // fields do the same.
    EXPECT_DOUBLE_EQ(out["SUMTO"].toDouble(), 0);
    EXPECT_EQ(out["CURRFROMID"].toInt(), 1);
    EXPECT_DOUBLE_EQ(out["RATEFROM"].toDouble(), 30);
    EXPECT_TRUE(out["CURRTOID"].isNull());
    EXPECT_TRUE(out["RATETO"].isNull());
    EXPECT_DOUBLE_EQ(in["SUMTO"].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(in["SUMFROM"].toDouble(), 0);
    EXPECT_EQ(in["CURRTOID"].toInt(), 2);
    EXPECT_DOUBLE_EQ(in["RATETO"].toDouble(), 30);
    EXPECT_TRUE(in["CURRFROMID"].isNull());
    EXPECT_TRUE(in["RATEFROM"].isNull());
    // Both carry the shared values and both sides' commission settings, also
    // when no commission row is written.
    for (const QVariantMap &leg : {out, in}) {
        EXPECT_EQ(leg["OPERNUMBER"].toString(), "11");
        EXPECT_EQ(dateFromVariant(leg["OPERDATE"]), QDate(2025, 12, 1));
        EXPECT_EQ(Decoded(leg["DESCRIPTION"]), "На карту");
        EXPECT_EQ(leg["ARTICLEID"].toInt(), 2);
        EXPECT_EQ(leg["PROJECTID"].toInt(), 3);
        EXPECT_EQ(leg["CONTRAGENTID"].toInt(), 1);
        EXPECT_EQ(leg["PLAN"].toInt(), 1);
        EXPECT_EQ(leg["ISCOMMISSION"].toInt(), 0);
        // The percents 1 and 2 are kept on both legs even though both amounts are 0.
        EXPECT_DOUBLE_EQ(leg["COMMISSION"].toDouble(), 1);
        EXPECT_DOUBLE_EQ(leg["COMMISSIONTO"].toDouble(), 2);
        EXPECT_DOUBLE_EQ(leg["COMMISSIONSUM"].toDouble(), 0);
        EXPECT_DOUBLE_EQ(leg["COMMISSIONSUMTO"].toDouble(), 0);
        EXPECT_EQ(leg["ISSIGN"].toInt(), 0);
        EXPECT_EQ(leg["ISSIGNTO"].toInt(), 0);
        EXPECT_EQ(leg["OUSERID"].toInt(), 2);
        EXPECT_EQ(leg["EDITOUSERID"].toInt(), 2);
        EXPECT_TRUE(leg["DEBTSTATE"].isNull());
    }
}

// The rows in the order they are written, each commission row numbered by
// its leg's number and its own key (the journal is emptied between cases, so
// the keys run on past the count).
TEST_P(TransferBookings, RowsInOrderWithTheirNumbers)
{
    // In rows, "c 11/key" stands for a commission row whose number is "11/" followed by its own
    // ID. This keeps the expected lists independent of key values.
    struct Case {
        const char *name;
        double leaving, arriving;
        FirstLeg first;
        QStringList rows; // type (c: commission of the leg before) and number, in key order
    } cases[] = {
        {"both, new", 3, 4, FirstLeg::Incoming, {"5 11", "c 11/key", "4 11", "c 11/key"}},
        {"leaving only, new", 3, 0, FirstLeg::Incoming, {"5 11", "4 11", "c 11/key"}},
        {"arriving only, new", 0, 4, FirstLeg::Incoming, {"5 11", "c 11/key", "4 11"}},
        {"both, from the incoming leg", 3, 4, FirstLeg::Outgoing, {"4 11", "c 11/key", "5 11", "c 11/key"}},
        {"none", 0, 0, FirstLeg::Incoming, {"5 11", "4 11"}},
    };
    // Each case starts from an emptied journal plus ten filler rows, so mid(10) yields only the
    // transfer's rows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Statement clear(conn(), "DELETE FROM OPERATION");
        clear.exec();
        SeedOperations(10);
        const TransferIds ids = InsertTransfer(1, Transfer(card, c.leaving, c.arriving), c.first);
        QStringList rows;
        // previous holds the ID of the last leg seen. Each commission row's OPERID must equal it,
        // so a commission row must come right after its own leg. For example, "leaving only" gives
        // 5, 4, then the outgoing leg's commission.
        qint64 previous = 0;
        for (const QVariantMap &r : AllOperations().mid(10)) {
            if (r["ISCOMMISSION"].toInt() == 1) {
                EXPECT_EQ(r["OPERID"].toLongLong(), previous) << "a commission row follows its leg";
                // Compares the stored number with "11/<own ID>"; any other value is kept verbatim
                // so it shows up in the failure.
                const QString own = QStringLiteral("11/") + r["ID"].toString();
                rows << "c " + (r["OPERNUMBER"].toString() == own ? QStringLiteral("11/key") : r["OPERNUMBER"].toString());
            } else {
                rows << r["OPERTYPE"].toString() + " " + r["OPERNUMBER"].toString();
                previous = r["ID"].toLongLong();
            }
        }
        EXPECT_EQ(rows, c.rows);
        // The mutual link holds whichever leg is written first.
        EXPECT_EQ(OperationRow(ids.outgoing)["OPERID"].toLongLong(), ids.incoming);
        EXPECT_EQ(OperationRow(ids.incoming)["OPERID"].toLongLong(), ids.outgoing);
    }
}

TEST_P(TransferBookings, EachLegsCommissionBooksOnItsOwnAccount)
{
    // outType and inType are the expected OPERTYPE of the commission rows on the outgoing and
    // incoming legs. Type 1 keeps its amount in the TO fields and ends its text with "на счет";
    // type 2 uses the FROM fields and "со счета".
    struct Case {
        bool isSign, isSignTo;
        int outType, inType;
    } cases[] = {
        {false, false, 2, 1}, // paid from the source, received on the destination
        {true, false, 1, 1},  // the leaving side's commission arrives at the source
        {false, true, 2, 2},  // the arriving side's commission leaves the destination
        {true, true, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.isSign << c.isSignTo);
        // Leaving commission 3 and arriving commission 0.04, so each leg gets exactly one
        // commission row.
        ExchangeValues v = Transfer(card, 3, 0.04);
        v.isSign = c.isSign;
        v.isSignTo = c.isSignTo;
        // A six-decimal rate shows that the incoming commission row takes the leg's rate
        // unchanged.
        v.rateTo = 30.123456;
        const TransferIds ids = InsertTransfer(1, v, FirstLeg::Incoming);
        const QList<QVariantMap> outRows = CommissionRowsOf(ids.outgoing);
        const QList<QVariantMap> inRows = CommissionRowsOf(ids.incoming);
        ASSERT_EQ(outRows.size(), 1);
        ASSERT_EQ(inRows.size(), 1);
        const QVariantMap &o = outRows[0];
        const QVariantMap &i = inRows[0];
        EXPECT_EQ(o["OPERTYPE"].toInt(), c.outType);
        EXPECT_EQ(i["OPERTYPE"].toInt(), c.inType);
        // Each commission row sits on its own leg's account: the source 1 for the outgoing leg,
        // card for the incoming leg.
        EXPECT_EQ(o["ACCOUNTID"].toLongLong(), 1);
        EXPECT_EQ(i["ACCOUNTID"].toLongLong(), card);
        EXPECT_DOUBLE_EQ(o[c.outType == 1 ? "SUMTO" : "SUMFROM"].toDouble(), 3);
        EXPECT_EQ(o[c.outType == 1 ? "CURRTOID" : "CURRFROMID"].toInt(), 1);
        EXPECT_DOUBLE_EQ(i[c.inType == 1 ? "SUMTO" : "SUMFROM"].toDouble(), 0.04);
        EXPECT_EQ(i[c.inType == 1 ? "CURRTOID" : "CURRFROMID"].toInt(), 2);
        EXPECT_DOUBLE_EQ(i[c.inType == 1 ? "RATETO" : "RATEFROM"].toDouble(), 30.123456); // the leg's rate
        // Commission rows carry no target account, no sign flag and no percent, but keep the leg's
        // plan flag and article.
        for (const QVariantMap &r : {o, i}) {
            EXPECT_TRUE(r["TACCOUNTID"].isNull());
            EXPECT_TRUE(r["ISSIGN"].isNull());
            EXPECT_TRUE(r["COMMISSION"].isNull());
            EXPECT_EQ(r["PLAN"].toInt(), 1);
            EXPECT_EQ(r["ARTICLEID"].toInt(), 2);
        }
        // Only the outgoing row's text is checked. It is built from the description, the leaving
        // percent 1 and the leaving sum 100 formatted with two decimals.
        EXPECT_EQ(Decoded(o["DESCRIPTION"]), QStringLiteral("Комиссия за На карту (1 % от 100.00") +
                                                  (c.outType == 1 ? ") на счет" : ") со счета"));
    }
}

TEST_P(TransferBookings, EnglishCommissionText)
{
    SetSharedMessages(true);
    // The percent is printed without trailing zeros (2.0 becomes "2", 1.5 stays "1.5"), while the
    // base sum 1000 keeps two decimals.
    for (const auto &[percent, text] : {std::pair{1.5, "Commission for Rent (1.5 % from 1000.00) to account"},
                                        std::pair{2.0, "Commission for Rent (2 % from 1000.00) to account"}}) {
        // Only the arriving side has a commission (15). With isSignTo false it is type 1, hence
        // "to account".
        ExchangeValues v = Transfer(card, 0, 15);
        v.description = "Rent";
        v.sumTo = 1000;
        v.commissionTo = percent;
        const TransferIds ids = InsertTransfer(1, v, FirstLeg::Incoming);
        // value(0) returns an empty map when no commission row exists, so a missing row fails the
        // comparison instead of crashing.
        EXPECT_EQ(Decoded(CommissionRowsOf(ids.incoming).value(0)["DESCRIPTION"]), text);
    }
}

TEST_P(TransferBookings, AFailureAnywhereLeavesNothing)
{
    // Two seeded rows give a non-empty snapshot, so deleting existing rows would also be caught.
    SeedOperations(2);
    const QList<QVariantMap> before = AllOperations();
    // From here on, every commission row insert throws DbError.
    FailCommissionInserts();
    // Refused at the first leg's commission, and after both legs and the link.
    EXPECT_THROW(InsertTransfer(1, Transfer(card, 0, 4), FirstLeg::Incoming), DbError);
    // Outgoing first: leg 4, leg 5, then the arriving commission fails after both legs exist.
    EXPECT_THROW(InsertTransfer(1, Transfer(card, 0, 4), FirstLeg::Outgoing), DbError);
    EXPECT_THROW(InsertTransfer(1, Transfer(card, 3, 0), FirstLeg::Incoming), DbError);
    EXPECT_THROW(InsertTransfer(1, Transfer(0), FirstLeg::Incoming), DbError); // no destination
    // The whole table equals the snapshot, so no leg or link from any attempt survives.
    EXPECT_EQ(AllOperations(), before);
    // Depth 0 shows that no transaction is left open after the throws.
    EXPECT_EQ(conn().transactionDepth(), 0);
}

TEST_P(TransferBookings, EitherLegReadsTheWholeTransfer)
{
    const TransferIds ids = InsertTransfer(1, Transfer(card, 3, 4), FirstLeg::Incoming);
    // Reading from either leg returns both leg IDs and merges both sides into values, including
    // each side's commission amount.
    for (qint64 leg : {ids.outgoing, ids.incoming}) {
        const StoredTransfer t = ReadStoredTransfer(leg);
        EXPECT_EQ(t.outgoingId, ids.outgoing);
        EXPECT_EQ(t.incomingId, ids.incoming);
        EXPECT_EQ(t.sourceAccountId, 1);
        EXPECT_EQ(t.values.destinationAccountId, card);
        EXPECT_DOUBLE_EQ(t.values.sumFrom, 100);
        EXPECT_DOUBLE_EQ(t.values.sumTo, 1.5);
        EXPECT_EQ(t.values.currencyFromId, 1);
        EXPECT_EQ(t.values.currencyToId, 2);
        EXPECT_DOUBLE_EQ(t.values.commissionSum, 3);
        EXPECT_DOUBLE_EQ(t.values.commissionSumTo, 4);
        EXPECT_EQ(t.values.description, "На карту");
        EXPECT_TRUE(t.values.plan);
    }
    // A leg whose twin is gone, and rows that are no legs.
    Statement st(conn(), "DELETE FROM OPERATION WHERE ID = :ID");
    // Deleting the incoming leg leaves the outgoing leg pointing at a row that no longer exists.
    st.bindInt("ID", ids.incoming);
    st.exec();
    // An orphaned leg, a commission row and an unknown ID all throw DbError rather than returning
    // a partial transfer.
    EXPECT_THROW(ReadStoredTransfer(ids.outgoing), DbError);
    EXPECT_THROW(ReadStoredTransfer(CommissionRowsOf(ids.outgoing).value(0)["ID"].toLongLong()), DbError);
    EXPECT_THROW(ReadStoredTransfer(999999), DbError);
}

TEST_P(TransferBookings, EditChangesBothLegsButNotTheSource)
{
    const qint64 third = AddAccount("Вклад");
    const TransferIds ids = InsertTransfer(1, Transfer(card, 3, 4), FirstLeg::Incoming);
    // The insert above ran before this user change, so the creator stays 1 while the editor
    // becomes 2.
    state().CurrentUserID = 2;
    // With 8 rate decimals, 66.123456789 is stored as 66.12345679.
    state().RateDecimals = 8;
    ExchangeValues v = Transfer(third, 5, 0.06);
    v.sumFrom = 200;
    v.sumTo = 3;
    v.rateTo = 66.123456789;
    v.currencyToId = 2;
    v.description = "На вклад";
    // isSignTo true makes the incoming commission row type 2, so its amount and rate go to SUMFROM
    // and RATEFROM.
    v.isSignTo = true;
    // The edit is addressed by the outgoing leg's ID; AFailedEditChangesNothing shows the incoming
    // ID is refused.
    UpdateTransfer(ids.outgoing, v);

    const QVariantMap out = OperationRow(ids.outgoing);
    const QVariantMap in = OperationRow(ids.incoming);
    // The source stays 1 while both legs move to the new destination third.
    EXPECT_EQ(out["ACCOUNTID"].toLongLong(), 1);
    EXPECT_EQ(out["TACCOUNTID"].toLongLong(), third);
    EXPECT_EQ(in["ACCOUNTID"].toLongLong(), third);
    EXPECT_EQ(in["TACCOUNTID"].toLongLong(), 1);
    // Both IDs and the mutual link survive, so the legs are rewritten in place.
    EXPECT_EQ(out["OPERID"].toLongLong(), ids.incoming);
    EXPECT_EQ(in["OPERID"].toLongLong(), ids.outgoing);
    EXPECT_DOUBLE_EQ(out["SUMFROM"].toDouble(), 200);
    EXPECT_DOUBLE_EQ(in["SUMTO"].toDouble(), 3);
    EXPECT_NEAR(in["RATETO"].toDouble(), 66.12345679, 1e-9);
    for (const QVariantMap &leg : {out, in}) {
        EXPECT_EQ(Decoded(leg["DESCRIPTION"]), "На вклад");
        EXPECT_EQ(leg["OUSERID"].toInt(), 1);
        EXPECT_EQ(leg["EDITOUSERID"].toInt(), 2);
        EXPECT_DOUBLE_EQ(leg["COMMISSIONSUMTO"].toDouble(), 0.06);
        EXPECT_EQ(leg["ISSIGNTO"].toInt(), 1);
    }
    // The commission rows are regenerated: one per leg on the leg's current account.
    const QList<QVariantMap> outRows = CommissionRowsOf(ids.outgoing);
    const QList<QVariantMap> inRows = CommissionRowsOf(ids.incoming);
    ASSERT_EQ(outRows.size(), 1);
    ASSERT_EQ(inRows.size(), 1);
    EXPECT_EQ(outRows[0]["ACCOUNTID"].toLongLong(), 1);
    EXPECT_DOUBLE_EQ(outRows[0]["SUMFROM"].toDouble(), 5);
    EXPECT_EQ(inRows[0]["ACCOUNTID"].toLongLong(), third);
    EXPECT_EQ(inRows[0]["OPERTYPE"].toInt(), 2);
    EXPECT_DOUBLE_EQ(inRows[0]["SUMFROM"].toDouble(), 0.06);
    EXPECT_NEAR(inRows[0]["RATEFROM"].toDouble(), 66.12345679, 1e-9); // the leg's rate as stored
    // 2 legs plus 2 commission rows: the old commission rows did not remain beside the new ones.
    EXPECT_EQ(OperationCount(), 4);
}

// Each side's regenerated commission row keeps the number of that side's
// old row, edit after edit.
TEST_P(TransferBookings, EditKeepsEachSidesCommissionNumber)
{
    // With ten seeded rows the keys run: incoming leg 11, its commission 12, outgoing leg 13, its
    // commission 14. That gives the numbers 11/14 and 11/12.
    SeedOperations(10);
    const TransferIds ids = InsertTransfer(1, Transfer(card, 3, 4), FirstLeg::Incoming);
    // value(0) yields an empty map when a side has no commission row, so its number reads as
    // empty.
    auto numbers = [&] {
        return QStringList{CommissionRowsOf(ids.outgoing).value(0)["OPERNUMBER"].toString(),
                           CommissionRowsOf(ids.incoming).value(0)["OPERNUMBER"].toString()};
    };
    ASSERT_EQ(numbers(), (QStringList{"11/14", "11/12"}));
    // Two edits that change the leaving amount; the regenerated rows keep the old numbers each
    // time.
    for (int edit = 0; edit < 2; ++edit) {
        UpdateTransfer(ids.outgoing, Transfer(card, 3 + edit, 4));
        EXPECT_EQ(numbers(), (QStringList{"11/14", "11/12"})) << "edit " << edit;
    }
    // A side that had none takes the other side's; with none at all, empty.
    UpdateTransfer(ids.outgoing, Transfer(card, 3, 0));
    UpdateTransfer(ids.outgoing, Transfer(card, 3, 4));
    EXPECT_EQ(numbers(), (QStringList{"11/14", "11/14"}));
    UpdateTransfer(ids.outgoing, Transfer(card, 0, 0));
    // With no commission at all, only the 10 seeded rows and the 2 legs remain.
    EXPECT_EQ(OperationCount(), 12);
    UpdateTransfer(ids.outgoing, Transfer(card, 3, 4));
    // No old number is left to inherit, so both new commission rows get an empty number.
    EXPECT_EQ(numbers(), (QStringList{"", ""}));
}

TEST_P(TransferBookings, AFailedEditChangesNothing)
{
    const TransferIds ids = InsertTransfer(1, Transfer(card, 3, 4), FirstLeg::Incoming);
    const QList<QVariantMap> before = AllOperations();
    // Only through the outgoing leg; never without a destination.
    EXPECT_THROW(UpdateTransfer(ids.incoming, Transfer(card, 3, 4)), DbError);
    // Refused because the destination is 0.
    EXPECT_THROW(UpdateTransfer(ids.outgoing, Transfer(0, 3, 4)), DbError);
    FailCommissionInserts();
    // Refused at the leaving side's row, after both legs were rewritten.
    EXPECT_THROW(UpdateTransfer(ids.outgoing, Transfer(card, 5, 0)), DbError);
    EXPECT_EQ(AllOperations(), before);
    EXPECT_EQ(conn().transactionDepth(), 0);
}

TOBRIX_BOTH_KINDS(TransferBookings);
