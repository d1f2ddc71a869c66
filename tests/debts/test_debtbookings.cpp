// Debts as rows: new, corrected and deleted debts, full and partial
// repayment, on both database kinds (the server has column widths and its
// own date handling). The rows are checked column by column.
#include "test_debtbookings_util.h"

#include "dberror.h"
#include "debtbookings.h"
#include "dmunit.h"
#include "encoding.h"
#include "operationcommands.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "textutil.h"
#include "transferbookings.h"

#include <gtest/gtest.h>

namespace {

// Debt values shared by the tests: currency 2, period kind 3, article 2 and project 3. Rate,
// percent and fine have more decimals than the columns keep. Only the sum varies.
DebtValues Values(double sum = 1000)
{
    DebtValues v;
    v.issueDate = QDate(2026, 3, 1);
    v.dueDate = QDate(2026, 3, 8);
    v.description = QStringLiteral("Заём соседу");
    v.sum = sum;
    v.rate = 3.14159;
    v.percent = 12.345678;
    v.fine = 5.555;
    v.currencyId = 2;
    v.periodKind = 3;
    v.articleId = 2;
    v.projectId = 3;
    return v;
}

// Reads a date column whether the driver returns a QDate or text. When it is text, the first ten
// characters are parsed as yyyy-MM-dd, so a value with a time part still compares by day.
QDate D(const QVariant &v)
{
    const QString s = v.toString().left(10);
    QDate d = v.toDate();
    return d.isValid() ? d : QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
}

} // namespace

class DebtBookings : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // The extra set-up is skipped when the base skipped or has already failed.
        if (IsSkipped() || HasFailure())
            return;
        DebtTestMessages(1);
        // Rows are written with user 1 as author unless a test switches users.
        state().CurrentUserID = 1;
    }
};

TEST_P(DebtBookings, NewDebtOfEitherKindHoldsItsPrincipalOnItsOwnSideOnly)
{
    // Each case names its own principal columns and those of the opposite side: a debt owed to us
    // keeps its principal in the FROM columns, our debt in the TO columns.
    struct Case {
        int kind;
        const char *sum, *cur, *rate, *otherSum, *otherCur, *otherRate;
    } cases[] = {
        {DebtOwedToUs, "SUMFROM", "CURRFROMID", "RATEFROM", "SUMTO", "CURRTOID", "RATETO"},
        {DebtOurs, "SUMTO", "CURRTOID", "RATETO", "SUMFROM", "CURRFROMID", "RATEFROM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Both cases insert the same values, so only where the columns land differs.
        const qint64 id = InsertDebt(c.kind, Values());
        const QVariantMap r = OperationRow(id);
        EXPECT_EQ(r["OPERTYPE"].toInt(), c.kind);
        EXPECT_EQ(r["ISDEBT"].toInt(), 1);
        EXPECT_EQ(r["DEBTSTATE"].toInt(), 1);
        EXPECT_TRUE(r["OPERID"].isNull());
        EXPECT_DOUBLE_EQ(r[c.sum].toDouble(), 1000.0);
        EXPECT_EQ(r[c.cur].toInt(), 2);
        EXPECT_DOUBLE_EQ(r[c.rate].toDouble(), 3.14159); // the rate as given, to its column
        EXPECT_DOUBLE_EQ(r[c.otherSum].toDouble(), 0.0);
        EXPECT_TRUE(r[c.otherCur].isNull());
        EXPECT_TRUE(r[c.otherRate].isNull());
        EXPECT_TRUE(r["PAYSUM"].isNull());
        EXPECT_TRUE(r["RETURNDATE"].isNull());
        // Percent and fine are stored to two decimals: 12.345678 becomes 12.35 and 5.555 becomes
        // 5.56.
        EXPECT_DOUBLE_EQ(r["PERCENTDEBT"].toDouble(), 12.35);
        EXPECT_DOUBLE_EQ(r["FINESUM"].toDouble(), 5.56);
        EXPECT_EQ(r["INPERIOD"].toInt(), 3);
        EXPECT_EQ(D(r["OPERDATE"]), QDate(2026, 3, 1));
        EXPECT_EQ(D(r["DATETO"]), QDate(2026, 3, 8));
        EXPECT_EQ(r["ARTICLEID"].toInt(), 2);
        EXPECT_EQ(r["PROJECTID"].toInt(), 3);
        EXPECT_EQ(r["OUSERID"].toInt(), 1);
        // The description is decoded from its stored form before being compared with the Cyrillic
        // input.
        EXPECT_EQ(DecodeStoredText(r["DESCRIPTION"].toString()), QStringLiteral("Заём соседу"));
    }
}

TEST_P(DebtBookings, LongDescriptionIsCutToWholeCharactersWithin255Bytes)
{
    DebtValues v = Values();
    // Two spaces of one byte each plus 149 characters of two bytes each make 300 bytes, so a cut
    // is needed.
    v.description = QStringLiteral("  ") + QString(149, QChar(0x0436)); // 2 + 298 bytes
    const qint64 id = InsertDebt(DebtOwedToUs, v);
    const QString stored = DecodeStoredText(OperationRow(id)["DESCRIPTION"].toString());
    EXPECT_EQ(stored, CutUtf8(v.description, 255));
    // Cutting at 255 keeps the spaces and 126 characters, 2 + 252 = 254 bytes, since a 127th
    // character would need 256.
    EXPECT_EQ(stored.toUtf8().size(), 254); // the next character would not fit
    // Leading spaces survive, so the cut does not trim.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("  ")));
}

TEST_P(DebtBookings, EditOfOurDebtRewritesItsOwnSideAndKeepsAuthorStateAndRepaymentSide)
{
    SeedDebt s;
    s.kind = DebtOurs;
    s.issue = QDate(2026, 1, 1);
    s.due = QDate(2026, 2, 1);
    const qint64 id = InsertSeedDebt(s);
    // The seed row was written while user 1 was current; the edit runs as user 7.
    state().CurrentUserID = 7;
    DebtValues v = Values(2500);
    v.currencyId = 2;
    UpdateDebt(DebtOurs, id, v);
    const QVariantMap r = OperationRow(id);
    EXPECT_DOUBLE_EQ(r["SUMTO"].toDouble(), 2500.0);
    EXPECT_EQ(r["CURRTOID"].toInt(), 2);
    EXPECT_DOUBLE_EQ(r["RATETO"].toDouble(), 3.14159);
    EXPECT_DOUBLE_EQ(r["SUMFROM"].toDouble(), 0.0);
    EXPECT_TRUE(r["CURRFROMID"].isNull());
    EXPECT_TRUE(r["RATEFROM"].isNull());
    // The author stays 1 and only EDITOUSERID takes the editor.
    EXPECT_EQ(r["OUSERID"].toInt(), 1);
    EXPECT_EQ(r["EDITOUSERID"].toInt(), 7);
    EXPECT_EQ(r["DEBTSTATE"].toInt(), 1);
    // The edit keeps the row's type and its open state.
    EXPECT_EQ(r["OPERTYPE"].toInt(), 7);
}

TEST_P(DebtBookings, WritersRefuseRowsThatAreNoLongerOpenOrOfAnotherKind)
{
    SeedDebt s;
    s.issue = QDate(2026, 1, 1);
    s.due = QDate(2026, 2, 1);
    // The first seed is already fully repaid; the second, built from the same values, is open.
    s.state = DebtRepaid;
    s.returnDate = QDate(2026, 1, 20);
    s.paySum = 1010;
    s.repaidSum = 1010;
    s.repaidRate = 1;
    const qint64 repaid = InsertSeedDebt(s);
    s.state = DebtOpen;
    const qint64 open = InsertSeedDebt(s);
    const auto before = AllOperations();
    PartialValues p;
    p.payDate = QDate(2026, 1, 10);
    p.newDueDate = QDate(2026, 1, 17);
    p.paySum = 100;
    p.newSum = 900;
    p.rate = 1;
    // Every writer must throw on the repaid row instead of writing to it.
    EXPECT_THROW(UpdateDebt(DebtOwedToUs, repaid, Values()), DbError);
    EXPECT_THROW(LiquidateDebt(DebtOwedToUs, repaid, QDate(2026, 1, 10), 1, 1000), DbError);
    EXPECT_THROW(PartialRepayDebt(DebtOwedToUs, repaid, p), DbError);
    // The right row, the wrong page.
    EXPECT_THROW(LiquidateDebt(DebtOurs, open, QDate(2026, 1, 10), 1, 1000), DbError);
    EXPECT_THROW(UpdateDebt(DebtOurs, open, Values()), DbError);
    // No refusal changed any row.
    EXPECT_EQ(AllOperations(), before);
    // The refusal speaks the interface language.
    for (const auto &[language, text] : {std::pair{1, QStringLiteral("Долг %1 больше не открыт")},
                                         std::pair{2, QStringLiteral("Debt %1 is no longer open")}}) {
        // Language 1 expects the Russian message and language 2 the English one, each with the
        // debt's ID in place of %1.
        state().CurrentLanguageID = language;
        try {
            LiquidateDebt(DebtOwedToUs, repaid, QDate(2026, 1, 10), 1, 1000);
            ADD_FAILURE() << "repaid twice";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), text.arg(repaid));
        }
    }
}

TEST_P(DebtBookings, FullRepaymentStoresTheAmountToPayOnTheRepaymentSide)
{
    struct Case {
        int kind;
        const char *principalCol, *repaidSum, *repaidCur, *repaidRate;
    } cases[] = {{DebtOwedToUs, "SUMFROM", "SUMTO", "CURRTOID", "RATETO"},
                 {DebtOurs, "SUMTO", "SUMFROM", "CURRFROMID", "RATEFROM"}};
    const QDate pay(2026, 4, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        SeedDebt s;
        s.kind = c.kind;
        s.currency = 2;
        s.rate = 30;
        // Issued ten days before the pay date and due three days before it.
        s.issue = pay.addDays(-10);
        s.due = pay.addDays(-3);
        const qint64 id = InsertSeedDebt(s);
        // Ten interest days give 10 of interest and three overdue days at a fine of 5 give 15, so
        // 1000 + 10 + 15 = 1025 is to pay.
        const DebtAmounts a = DebtAmountsAt(s.issue, s.due, pay, 1000, 36.5, 4, 5);
        EXPECT_NEAR(a.interest, 10.0, 1e-9);
        EXPECT_NEAR(a.fine, 15.0, 1e-9);
        EXPECT_NEAR(a.toPay, 1025.0, 1e-9);
        // Repaid at rate 31.23456, not the seed's 30. The repayment side stores this rate while
        // the principal column keeps 1000.
        LiquidateDebt(c.kind, id, pay, 31.23456, a.toPay);
        const QVariantMap r = OperationRow(id);
        EXPECT_EQ(r["DEBTSTATE"].toInt(), 2);
        EXPECT_DOUBLE_EQ(r["PAYSUM"].toDouble(), 1025.0);
        EXPECT_DOUBLE_EQ(r[c.repaidSum].toDouble(), 1025.0);
        EXPECT_EQ(r[c.repaidCur].toInt(), 2);
        EXPECT_DOUBLE_EQ(r[c.repaidRate].toDouble(), 31.23456);
        EXPECT_DOUBLE_EQ(r[c.principalCol].toDouble(), 1000.0);
        EXPECT_EQ(D(r["RETURNDATE"]), pay);
        // A full repayment links to no other row.
        EXPECT_TRUE(r["OPERID"].isNull());
    }
}

TEST_P(DebtBookings, PartialRepaymentClosesTheRowAndContinuesTheRestInTheChain)
{
    const QDate today = QDate::currentDate();
    SeedDebt s;
    // Dates are taken relative to today, so the pay date is the current date.
    s.issue = today.addDays(-10);
    s.due = today.addDays(-3);
    const qint64 first = InsertSeedDebt(s);
    PartialValues v;
    v.payDate = today;
    v.newDueDate = today.addDays(7);
    v.description = QStringLiteral("Заём соседу");
    v.rate = 1;
    v.paySum = 400;
    v.newSum = 625;
    v.percent = 24;
    v.periodKind = 3;
    v.fine = 2;
    v.accountId = 1;
    v.articleId = 2;
    const qint64 rest = PartialRepayDebt(DebtOwedToUs, first, v);

    const QVariantMap r = OperationRow(first);
    EXPECT_EQ(r["DEBTSTATE"].toInt(), 3);
    EXPECT_DOUBLE_EQ(r["PAYSUM"].toDouble(), 400.0);
    EXPECT_EQ(D(r["RETURNDATE"]), today);
    // What was owed at the pay date: the pay sum and the rest carried on.
    EXPECT_DOUBLE_EQ(r["SUMTO"].toDouble(), 1025.0);
    EXPECT_DOUBLE_EQ(r["SUMFROM"].toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(r["RATETO"].toDouble(), 1.0);
    EXPECT_EQ(r["CURRTOID"].toInt(), 1);
    EXPECT_DOUBLE_EQ(r["PERCENTDEBT"].toDouble(), 36.5); // the new terms go to the remainder only
    // The repaid row keeps its own article; the new article 2 appears only on the remainder.
    EXPECT_EQ(r["ARTICLEID"].toInt(), 1);

    const QVariantMap n = OperationRow(rest);
    // The remainder of a debt owed to us is an open debt row of type 6 that points at the repaid
    // row through OPERID.
    EXPECT_EQ(n["OPERTYPE"].toInt(), 6);
    EXPECT_EQ(n["DEBTSTATE"].toInt(), 1);
    EXPECT_EQ(n["ISDEBT"].toInt(), 1);
    EXPECT_EQ(n["OPERID"].toLongLong(), first);
    EXPECT_DOUBLE_EQ(n["SUMFROM"].toDouble(), 625.0);
    EXPECT_DOUBLE_EQ(n["SUMTO"].toDouble(), 0.0);
    EXPECT_EQ(n["CURRFROMID"].toInt(), 1);
    EXPECT_EQ(D(n["OPERDATE"]), today);
    EXPECT_EQ(D(n["DATETO"]), today.addDays(7));
    EXPECT_TRUE(n["PAYSUM"].isNull());
    EXPECT_TRUE(n["RETURNDATE"].isNull());
    EXPECT_DOUBLE_EQ(n["PERCENTDEBT"].toDouble(), 24.0);
    EXPECT_EQ(n["INPERIOD"].toInt(), 3);
    EXPECT_EQ(n["ARTICLEID"].toInt(), 2);

    // Repaying the remainder in part again still points at the chain's head.
    v.paySum = 100;
    v.newSum = 525;
    // The remainder is repaid in part again; afterwards it is closed with state 3, like the first
    // row.
    const qint64 third = PartialRepayDebt(DebtOwedToUs, rest, v);
    EXPECT_EQ(OperationRow(third)["OPERID"].toLongLong(), first);
    EXPECT_EQ(OperationRow(rest)["DEBTSTATE"].toInt(), 3);
}

TEST_P(DebtBookings, PartialRepaymentOfOurDebtFillsTheMirrorSides)
{
    SeedDebt s;
    s.kind = DebtOurs;
    s.currency = 2;
    s.rate = 30;
    s.issue = QDate(2026, 5, 1);
    s.due = QDate(2026, 5, 20);
    const qint64 id = InsertSeedDebt(s);
    PartialValues v;
    v.payDate = QDate(2026, 5, 11);
    v.newDueDate = QDate(2026, 5, 4); // earlier than the pay date: stored as chosen
    v.rate = 31;
    v.paySum = 10;
    v.newSum = 1000;
    v.description = QStringLiteral("x");
    const qint64 rest = PartialRepayDebt(DebtOurs, id, v);
    const QVariantMap r = OperationRow(id);
    // Mirrored for our debt: the 1010 owed and the new rate 31 go to the FROM side, while SUMTO
    // keeps the principal.
    EXPECT_DOUBLE_EQ(r["SUMFROM"].toDouble(), 1010.0);
    EXPECT_DOUBLE_EQ(r["PAYSUM"].toDouble(), 10.0);
    EXPECT_EQ(r["CURRFROMID"].toInt(), 2);
    EXPECT_DOUBLE_EQ(r["RATEFROM"].toDouble(), 31.0);
    EXPECT_DOUBLE_EQ(r["SUMTO"].toDouble(), 1000.0);
    const QVariantMap n = OperationRow(rest);
    // Our debt's remainder is type 7, with its principal in SUMTO only.
    EXPECT_EQ(n["OPERTYPE"].toInt(), 7);
    EXPECT_DOUBLE_EQ(n["SUMTO"].toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(n["SUMFROM"].toDouble(), 0.0);
    EXPECT_EQ(n["CURRTOID"].toInt(), 2);
    EXPECT_TRUE(n["CURRFROMID"].isNull());
    EXPECT_EQ(D(n["DATETO"]), QDate(2026, 5, 4));
}

TEST_P(DebtBookings, FailedRemainderLeavesTheDebtOpenAndUntouched)
{
    SeedDebt s;
    s.issue = QDate(2026, 5, 1);
    s.due = QDate(2026, 5, 20);
    const qint64 id = InsertSeedDebt(s);
    // After FailChainInserts the partial repayment is expected to throw. Closing the first row
    // must then be undone as well, leaving every row as it was.
    FailChainInserts();
    const auto before = AllOperations();
    PartialValues v;
    v.payDate = QDate(2026, 5, 11);
    v.newDueDate = QDate(2026, 5, 18);
    v.rate = 1;
    v.paySum = 10;
    v.newSum = 1000;
    EXPECT_THROW(PartialRepayDebt(DebtOwedToUs, id, v), DbError);
    EXPECT_EQ(AllOperations(), before);
}

TEST_P(DebtBookings, DeleteRemovesOnlyTheDebtRowAtTheChainsEnd)
{
    SeedDebt s;
    s.issue = QDate(2026, 5, 1);
    s.due = QDate(2026, 5, 20);
    const qint64 head = InsertSeedDebt(s);
    // The second seed continues the first through OPERID.
    s.operId = head;
    const qint64 rest = InsertSeedDebt(s);
    // A row that a later row of its chain continues stays.
    EXPECT_THROW(DeleteDebt(head), DbError);
    EXPECT_FALSE(OperationRow(head).isEmpty());
    // Once its continuation is gone the head ends the chain, and its delete succeeds.
    DeleteDebt(rest);
    EXPECT_TRUE(OperationRow(rest).isEmpty());
    EXPECT_FALSE(OperationRow(head).isEmpty());
    DeleteDebt(head);
    EXPECT_TRUE(OperationRow(head).isEmpty());
}

// A remainder on another account than the repaid row's takes its principal
// along on the pay date, as a transfer in the debt's currency: out of the
// repaid row's account for a debt owed to us, back into it for our debt.
// On the same account nothing moves.
TEST_P(DebtBookings, RemainderOnAnotherAccountMovesItsPrincipalAsATransfer)
{
    const qint64 a = 1;
    qint64 b = 0;
    {
        // Account B is created here. Account 1 is the seed rows' account, as the same-account
        // cases with no legs show.
        Statement st(conn(),
                     QStringLiteral("INSERT INTO ACCOUNT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('B', 1, 1)"));
        b = st.execInsert(QStringLiteral("ACCOUNT"));
    }
    struct Case {
        int kind;
        qint64 restAccount;
        qint64 from, to; // the transfer's accounts; 0: none
    } cases[] = {
        {DebtOwedToUs, b, a, b},
        {DebtOurs, b, b, a},
        {DebtOwedToUs, a, 0, 0},
        {DebtOurs, a, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " rest on " << c.restAccount);
        {
            // Clears all operations so each case sees only its own rows and legs.
            Statement del(conn(), QStringLiteral("DELETE FROM OPERATION"));
            del.exec();
        }
        SeedDebt s;
        s.kind = c.kind;
        s.issue = QDate(2026, 5, 1);
        s.due = QDate(2026, 5, 8);
        s.currency = 2;
        const qint64 id = InsertSeedDebt(s);
        PartialValues v;
        v.payDate = QDate(2026, 5, 11);
        v.newDueDate = QDate(2026, 5, 31);
        v.rate = 90;
        v.paySum = 400;
        v.newSum = 625;
        v.description = QStringLiteral("Остаток");
        v.accountId = c.restAccount;
        const qint64 rest = PartialRepayDebt(c.kind, id, v);
        const QVariantMap repaid = OperationRow(id);
        // What was owed, 1025, lands on the repayment side of each kind: SUMFROM for our debt,
        // SUMTO for one owed to us.
        EXPECT_DOUBLE_EQ(repaid[c.kind == DebtOurs ? "SUMFROM" : "SUMTO"].toDouble(), 1025.0);
        EXPECT_DOUBLE_EQ(repaid["PAYSUM"].toDouble(), 400.0);
        EXPECT_EQ(OperationRow(rest)["ACCOUNTID"].toLongLong(), c.restAccount);
        QList<QVariantMap> legs;
        // Types 4 and 5 are the transfer's legs; type 4 is the outgoing one.
        for (const QVariantMap &r : AllOperations())
            if (r["OPERTYPE"].toInt() == 4 || r["OPERTYPE"].toInt() == 5)
                legs << r;
        if (c.from == 0) {
            EXPECT_TRUE(legs.isEmpty());
            continue;
        }
        ASSERT_EQ(legs.size(), 2);
        for (const QVariantMap &leg : legs) {
            const bool out = leg["OPERTYPE"].toInt() == 4;
            SCOPED_TRACE(out ? "outgoing" : "incoming");
            EXPECT_EQ(leg["ACCOUNTID"].toLongLong(), out ? c.from : c.to);
            EXPECT_EQ(leg["TACCOUNTID"].toLongLong(), out ? c.to : c.from);
            // Each leg carries the remainder's 625 on its own side, in the debt's currency 2, on
            // the pay date.
            EXPECT_DOUBLE_EQ(leg[out ? "SUMFROM" : "SUMTO"].toDouble(), 625.0);
            EXPECT_EQ(leg[out ? "CURRFROMID" : "CURRTOID"].toInt(), 2);
            EXPECT_EQ(D(leg["OPERDATE"]), QDate(2026, 5, 11));
            // The legs have higher keys than the remainder row.
            EXPECT_GT(leg["ID"].toLongLong(), rest);
        }
    }
}

// A move's key that names no remainder (a damaged file: no row, the chain's
// first row, an income) is no link: its legs are an ordinary transfer that
// the journal deletes, and deleting the row the key names, or the real
// remainder, leaves them alone. The intact key still locks both legs.
TEST_P(DebtBookings, AMoveKeyNamingNoRemainderLocksNothing)
{
    Statement acc(conn(), QStringLiteral("INSERT INTO ACCOUNT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES ('B', 1, 1)"));
    const qint64 b = acc.execInsert(QStringLiteral("ACCOUNT"));
    // Collects the IDs of all transfer legs (types 4 and 5) in the order AllOperations returns
    // them.
    const auto legsOf = [] {
        QList<qint64> legs;
        for (const QVariantMap &r : AllOperations())
            if (r["OPERTYPE"].toInt() == 4 || r["OPERTYPE"].toInt() == 5)
                legs << r["ID"].toLongLong();
        return legs;
    };
    // Overwrites REMAINDERID on each leg with the given key, so the legs name another row or none.
    const auto setKey = [](const QList<qint64> &legs, const QVariant &key) {
        for (qint64 leg : legs) {
            Statement st(conn(), QStringLiteral("UPDATE OPERATION SET REMAINDERID = :R WHERE OPERATION.ID = :ID"));
            st.bind(QStringLiteral("R"), key).bindInt("ID", leg).exec();
        }
    };
    enum Key { Intact, NoRow, ChainStart, Income };
    for (const Key key : {Intact, NoRow, ChainStart, Income}) {
        SCOPED_TRACE(int(key));
        DebtTestExec(QStringLiteral("DELETE FROM OPERATION"));
        SeedDebt s;
        s.issue = QDate(2026, 5, 1);
        s.due = QDate(2026, 5, 8);
        const qint64 head = InsertSeedDebt(s);
        PartialValues v;
        v.payDate = QDate(2026, 5, 11);
        v.newDueDate = QDate(2026, 5, 31);
        v.rate = 1;
        v.paySum = 400;
        v.newSum = 625;
        v.description = QStringLiteral("Остаток");
        v.accountId = b;
        const qint64 rest = PartialRepayDebt(DebtOwedToUs, head, v);
        const QList<qint64> legs = legsOf();
        ASSERT_EQ(legs.size(), 2);
        // With the intact key each leg reports its remainder, has a refusal reason and cannot be
        // deleted on its own.
        if (key == Intact) {
            for (qint64 leg : legs) {
                EXPECT_EQ(RemainderOfLeg(leg), rest);
                EXPECT_TRUE(RemainderTransferRefusal(leg).has_value());
                EXPECT_THROW(DeleteOperation(leg), DbError);
            }
            DeleteDebt(rest);
            EXPECT_TRUE(legsOf().isEmpty()) << "the move goes with its remainder";
            continue;
        }
        // A plain income of type 1 on account 1, used as the row an Income key names.
        DebtTestExec(QStringLiteral("INSERT INTO OPERATION (OPERTYPE, OPERDATE, ACCOUNTID, SUMTO, CURRTOID, "
                                    "RATETO, OUSERID, EDITOUSERID) VALUES (1, '2026-05-02', 1, 5, 1, 1, 1, 1)"));
        const qint64 income = AllOperations().last()["ID"].toLongLong();
        // NoRow uses an ID that matches no row, ChainStart names the head, and Income names the
        // income just inserted.
        const QVariant named = key == NoRow ? QVariant(qint64(987654)) : QVariant(key == ChainStart ? head : income);
        setKey(legs, named);
        for (qint64 leg : legs) {
            // With any of these keys a leg reports no remainder (0) and no refusal.
            EXPECT_EQ(RemainderOfLeg(leg), 0);
            EXPECT_FALSE(RemainderTransferRefusal(leg).has_value());
        }
        // Asking for the legs of the named row finds none.
        EXPECT_TRUE(RemainderTransferLegs(named.toLongLong()).isEmpty());
        // Deleting the real remainder, then the row the key names, leaves
        // the legs; the journal then deletes them as the transfer they are.
        DeleteDebt(rest);
        if (key == ChainStart)
            DeleteDebt(head);
        else if (key == Income)
            DeleteOperation(income);
        EXPECT_EQ(legsOf(), legs);
        // Deleting one leg returns the set of deleted IDs, which must hold both legs.
        const QSet<qint64> gone = DeleteOperation(legs.front());
        EXPECT_TRUE(gone.contains(legs.front()) && gone.contains(legs.back()));
        EXPECT_TRUE(legsOf().isEmpty());
    }
}

TOBRIX_BOTH_KINDS(DebtBookings);

// The arithmetic at a payment date, as the repayment dialogs use it.
TEST(DebtAmountsAt, EdgeCases)
{
    // Each case gives the dates, principal, percent, period kind and fine, then the expected
    // interest and overdue days and the interest, fine and total to pay.
    struct Case {
        const char *what;
        QDate issue, due, end;
        double principal, percent;
        int period;
        double fine;
        int interestDays, overdueDays;
        double interest, fineSum, toPay;
    } cases[] = {
        {"the example", {2026, 4, 10}, {2026, 4, 17}, {2026, 4, 20}, 1000, 36.5, 4, 5, 10, 3, 10, 15, 1025},
        {"paid on the issue date", {2026, 4, 10}, {2026, 4, 17}, {2026, 4, 10}, 1000, 36.5, 4, 5, 0, 0, 0, 0, 1000},
        {"paid on the due date", {2026, 4, 10}, {2026, 4, 17}, {2026, 4, 17}, 1000, 0, 1, 5, 7, 0, 0, 0, 1000},
        {"a day after the due date", {2026, 4, 10}, {2026, 4, 17}, {2026, 4, 18}, 1000, 0, 1, 5, 8, 1, 0, 5, 1005},
        {"month rate in February", {2026, 2, 1}, {2026, 3, 31}, {2026, 3, 1}, 3000, 3, 3, 0, 28, 0, 84, 0, 3084},
        {"week rate", {2026, 2, 1}, {2026, 3, 31}, {2026, 2, 8}, 700, 7, 2, 0, 7, 0, 49, 0, 749},
        {"day rate", {2026, 2, 1}, {2026, 3, 31}, {2026, 2, 3}, 100, 1, 1, 0, 2, 0, 2, 0, 102},
        {"end before issue", {2026, 2, 10}, {2026, 3, 31}, {2026, 2, 1}, 100, 1, 1, 0, 0, 0, 0, 0, 100},
        {"unknown period", {2026, 2, 1}, {2026, 3, 31}, {2026, 2, 3}, 100, 1, 9, 0, 2, 0, 0, 0, 100},
        {"no end date", {2026, 2, 1}, {2026, 1, 1}, {}, 100, 1, 1, 3, 0, 0, 0, 0, 100},
    };
    // Interest days run from issue to the end date and overdue days from due to end. An end before
    // the issue, or no end date, gives no days, and an unknown period kind counts days but gives
    // no interest. A month rate counts February's 28 days as 28/30 of a month: 3000 × 3% × 28/30 =
    // 84.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DebtAmounts a = DebtAmountsAt(c.issue, c.due, c.end, c.principal, c.percent, c.period, c.fine);
        EXPECT_EQ(a.interestDays, c.interestDays);
        EXPECT_EQ(a.overdueDays, c.overdueDays);
        EXPECT_NEAR(a.interest, c.interest, 1e-9);
        EXPECT_NEAR(a.fine, c.fineSum, 1e-9);
        EXPECT_NEAR(a.toPay, c.toPay, 1e-9);
    }
}
