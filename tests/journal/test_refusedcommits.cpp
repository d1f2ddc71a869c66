// A commit the database refuses once: the booking reports it, none of its
// rows stays (for this connection or any other), and the same booking given
// again is stored whole, with the numbers a booking on a fresh connection
// would give. Also after the server refused to commit the program's read
// transaction. On both database kinds.
#include "bookingsamples.h"
#include "dbfailures.h"
#include "journaltestutil.h"
#include "operationcommands.h"
#include "transferbookings.h"

#include "dberror.h"
#include "dmunit.h"
#include "journalfixture.h"
#include "programstate.h"
#include "testdb.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

QString Money(const QVariant &v)
{
    return QString::number(v.isNull() ? 0.0 : v.toDouble(), 'f', 2);
}

// Rows in key order, one line each: type ("c" before a commission row's),
// number (a number ending in "/" and the row's own key, as commission
// numbers do, shows "/#": keys the server gave the refused booking are not
// given again), leaving/arriving amount, and the position in `rows` of the
// row its OPERID points at ("-" for none).
QStringList Shape(const QList<QVariantMap> &rows)
{
    QStringList lines;
    for (const QVariantMap &r : rows) {
        QString parent = QStringLiteral("-");
        if (!r["OPERID"].isNull())
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i]["ID"].toLongLong() == r["OPERID"].toLongLong())
                    parent = QString::number(i);
        QString number = r["OPERNUMBER"].toString();
        const QString ownKey = u'/' + QString::number(r["ID"].toLongLong());
        if (number.endsWith(ownKey))
            number = number.chopped(ownKey.size()) + QStringLiteral("/#");
        lines << QStringLiteral("%1%2 %3 %4/%5 %6")
                     .arg(r["ISCOMMISSION"].toInt() == 1 ? QStringLiteral("c") : QString())
                     .arg(r["OPERTYPE"].toInt())
                     .arg(number, Money(r["SUMFROM"]), Money(r["SUMTO"]), parent);
    }
    return lines;
}

} // namespace

class RefusedCommits : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        SetSharedMessages(false);
        card = AddAccount(QStringLiteral("Карта"));
        SeedOperations(3);
    }

    // Gives the booking with its commit refused, then again. Returns the
    // rows the second one added, as Shape gives them (positions counted
    // among them).
    QStringList RefusedThenStored(const std::function<void()> &book)
    {
        const QList<QVariantMap> before = AllOperations();
        RefuseNextCommit(Refuse::Writing);
        EXPECT_THROW(book(), DbError) << "the refused commit is reported";
        EXPECT_TRUE(CommitRefusalOver()) << "the refusal was met";
        EXPECT_EQ(conn().transactionDepth(), 0);
        EXPECT_EQ(AllOperations(), before) << "none of the refused booking's rows stays";
        EXPECT_EQ(CommittedOperations(), before) << "nothing of it reached the database";

        book();
        const QList<QVariantMap> after = AllOperations();
        EXPECT_EQ(CommittedOperations(), after) << "the retry is committed, not left in an open transaction";
        return Shape(after.mid(before.size()));
    }

    qint64 card = 0;
};

TEST_P(RefusedCommits, IncomeWithCommission)
{
    const QStringList added = RefusedThenStored([] { InsertIncomeOutcome(OperIncome, 1, SampleIncome(3)); });
    EXPECT_EQ(added, QStringList({"1 11 0.00/200.00 -", "c1 11/# 0.00/3.00 0"}));
}

TEST_P(RefusedCommits, TransferWithTwoCommissions)
{
    const QStringList added =
        RefusedThenStored([this] { InsertTransfer(1, SampleTransfer(card, 3, 4), FirstLeg::Outgoing); });
    EXPECT_EQ(added, QStringList({"4 11 100.00/0.00 2", "c2 11/# 3.00/0.00 0", "5 11 0.00/1.50 0",
                                  "c1 11/# 0.00/4.00 2"}));
}

TEST_P(RefusedCommits, Conversion)
{
    const QStringList added = RefusedThenStored([] { InsertConversion(1, SampleConversion(45, 2)); });
    EXPECT_EQ(added, QStringList({"3 7 3000.00/100.00 -", "c2 7/# 45.00/0.00 0", "c1 7/# 0.00/2.00 0"}));
}

TEST_P(RefusedCommits, Edit)
{
    const qint64 id = InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
    OperationValues v = SampleIncome(4);
    v.sum = 500;
    RefusedThenStored([id, &v] { UpdateIncomeOutcome(OperIncome, id, v); });
    // The edit rewrites in place: the whole journal is the edited booking.
    const QStringList rows = Shape(AllOperations().mid(3));
    // The commission keeps the number it was given at first.
    EXPECT_EQ(rows, QStringList({"1 11 0.00/500.00 -", "c1 11/5 0.00/4.00 0"}));
    EXPECT_EQ(AllOperations()[3]["ID"].toLongLong(), id);
}

TEST_P(RefusedCommits, Delete)
{
    const QList<QVariantMap> seeded = AllOperations();
    const TransferIds ids = InsertTransfer(1, SampleTransfer(card, 3, 4), FirstLeg::Outgoing);
    ASSERT_EQ(OperationCount(), 7);
    RefusedThenStored([&ids] { EXPECT_EQ(DeleteOperation(ids.outgoing).size(), 4); });
    EXPECT_EQ(AllOperations(), seeded);
}

// The program's read transaction is committed when a booking begins. When
// the server refuses that commit, the booking meeting it may report it
// (then nothing of it stays); every booking after it is stored whole and
// numbered from the rows really there.
// Desktop reads run in no transaction of their own: the server's alone.
class RefusedServerCommits : public RefusedCommits {};

TEST_P(RefusedServerCommits, AfterARefusedReadCommitLaterBookingsAreStoredWhole)
{
    ASSERT_EQ(OperationCount(), 3); // the read transaction is open, as when the program idles
    RefuseNextCommit(Refuse::Any);
    bool firstStored = true;
    try {
        InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
    } catch (const DbError &) {
        firstStored = false;
    }
    EXPECT_TRUE(CommitRefusalOver());
    EXPECT_EQ(conn().transactionDepth(), 0);
    EXPECT_EQ(CommittedOperations(), AllOperations());

    InsertTransfer(1, SampleTransfer(card, 3, 4), FirstLeg::Outgoing);
    InsertConversion(1, SampleConversion(45, 2));
    InsertIncomeOutcome(OperIncome, 1, SampleIncome(3));
    const QList<QVariantMap> rows = AllOperations();
    EXPECT_EQ(CommittedOperations(), rows);

    QStringList want;
    if (firstStored)
        want << "1 11 0.00/200.00 -" << "c1 11/# 0.00/3.00 0";
    const int t = int(want.size());
    want << QStringLiteral("4 11 100.00/0.00 %1").arg(t + 2)
         << QStringLiteral("c2 11/# 3.00/0.00 %1").arg(t)
         << QStringLiteral("5 11 0.00/1.50 %1").arg(t)
         << QStringLiteral("c1 11/# 0.00/4.00 %1").arg(t + 2)
         << QStringLiteral("3 7 3000.00/100.00 -")
         << QStringLiteral("c2 7/# 45.00/0.00 %1").arg(t + 4)
         << QStringLiteral("c1 7/# 0.00/2.00 %1").arg(t + 4)
         << QStringLiteral("1 11 0.00/200.00 -")
         << QStringLiteral("c1 11/# 0.00/3.00 %1").arg(t + 7);
    EXPECT_EQ(Shape(rows.mid(3)), want);
}

TOBRIX_BOTH_KINDS(RefusedCommits);
TOBRIX_ONE_KIND(RefusedServerCommits, Server);
