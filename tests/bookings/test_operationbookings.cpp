// Incomes and outcomes as rows: the operation row, its commission row, the
// all-or-nothing rule, copies and edits. On both database kinds, since the
// statements differ by kind (PLAN / OPLAN) and the server has column widths.
#include "journaltestutil.h"
#include "operationbookings.h"

#include "dberror.h"
#include "tablekeys.h"
#include "dmunit.h"
#include "statement.h"
#include "encoding.h"
#include "programstate.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Builds the income every booking test starts from: 200 at rate 30, a 1.5 percent commission and,
// by default, a commission sum of 3. Tests pass a commission sum of 0 when they want no commission
// row, and isSign to flip the commission's direction.
OperationValues Income200(double commissionSum = 3.0, bool isSign = false)
{
    OperationValues v;
    v.date = QDate(2026, 3, 14);
    v.number = QStringLiteral("11");
    v.description = QStringLiteral("Зарплата");
    v.articleId = 2;
    v.projectId = 3;
    v.contragentId = 1;
    v.currencyId = 1;
    v.sum = 200;
    v.rate = 30;
    v.commission = 1.5;
    v.commissionSum = commissionSum;
    v.plan = true;
    v.isSign = isSign;
    return v;
}

// Descriptions are stored in encoded form, so a test decodes a row's DESCRIPTION before comparing
// it with plain text.
QString Decoded(const QVariant &v)
{
    return DecodeStoredText(v.toString());
}

} // namespace

// TOBRIX_BOTH_KINDS, further down the file, runs every test of this fixture once on each database
// kind.
class Bookings : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // When the base setup skipped or failed there may be no database, so the messages switch
        // is left alone.
        if (IsSkipped() || HasFailure())
            return;
        // False selects the Russian commission texts that most expectations here quote. The
        // English test switches to true itself.
        SetSharedMessages(false);
    }
};

TEST_P(Bookings, IncomeWithCommissionWritesExactlyTheIncomeAndItsCommissionRow)
{
    // With ten seeded rows the income takes key 11 and its commission row takes key 12, which
    // gives the "11/12" checked below.
    SeedOperations(10);
    const qint64 id = InsertIncomeOutcome(OperIncome, 1, Income200());
    // 12 is the 10 seeded rows plus the income plus its commission row.
    ASSERT_EQ(OperationCount(), 12);

    const QVariantMap op = OperationRow(id);
    EXPECT_EQ(op["OPERTYPE"].toInt(), 1);
    EXPECT_EQ(op["ISCOMMISSION"].toInt(), 0);
    EXPECT_DOUBLE_EQ(op["SUMTO"].toDouble(), 200);
    EXPECT_DOUBLE_EQ(op["SUMFROM"].toDouble(), 0);
    EXPECT_DOUBLE_EQ(op["RATETO"].toDouble(), 30);
    EXPECT_EQ(op["CURRTOID"].toInt(), 1);
    // An income books only the receiving side, so the paying currency and the parent link stay
    // empty.
    EXPECT_TRUE(op["CURRFROMID"].isNull());
    EXPECT_TRUE(op["OPERID"].isNull());
    EXPECT_DOUBLE_EQ(op["COMMISSION"].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(op["COMMISSIONSUM"].toDouble(), 3);
    EXPECT_EQ(op["ISSIGN"].toInt(), 0);
    EXPECT_EQ(op["PLAN"].toInt(), 1);
    EXPECT_EQ(op["OPERNUMBER"].toString(), "11");
    EXPECT_EQ(Decoded(op["DESCRIPTION"]), "Зарплата");

    // Exactly one row points back at the income, so a duplicate commission row would show up here.
    ASSERT_EQ(CountWhere("OPERID = :P", {{"P", id}}), 1);
    const QList<QVariantMap> all = AllOperations();
    // Relies on AllOperations listing the commission row last, since it is inserted after its
    // income.
    const QVariantMap c = all.last();
    EXPECT_EQ(c["OPERID"].toLongLong(), id);
    EXPECT_EQ(c["OPERTYPE"].toInt(), 1);
    EXPECT_EQ(c["ISCOMMISSION"].toInt(), 1);
    // The commission row's amount is the commission sum (3) on the receiving side. The percent is
    // not applied again here.
    EXPECT_DOUBLE_EQ(c["SUMTO"].toDouble(), 3);
    EXPECT_DOUBLE_EQ(c["SUMFROM"].toDouble(), 0);
    EXPECT_DOUBLE_EQ(c["RATETO"].toDouble(), 30);
    EXPECT_EQ(c["CURRTOID"].toInt(), 1);
    // The commission number is the parent's number, a slash, and the commission row's own key.
    EXPECT_EQ(c["OPERNUMBER"].toString(), "11/12");
    // The text is built from the description, the percent, the sum with two decimals and an ending
    // that names the direction.
    EXPECT_EQ(Decoded(c["DESCRIPTION"]), "Комиссия за Зарплата (1.5 % от 200.00) на счет");
    EXPECT_EQ(c["PLAN"].toInt(), 1);
    EXPECT_EQ(c["ACCOUNTID"].toInt(), 1);
    EXPECT_EQ(c["ARTICLEID"].toInt(), 2);
    EXPECT_EQ(c["PROJECTID"].toInt(), 3);
    EXPECT_EQ(c["CONTRAGENTID"].toInt(), 1);
    EXPECT_EQ(dateFromVariant(c["OPERDATE"]), QDate(2026, 3, 14));
    // The percent and the sign live only on the parent row. The commission row leaves them NULL.
    EXPECT_TRUE(c["COMMISSION"].isNull());
    EXPECT_TRUE(c["ISSIGN"].isNull());
}

// The direction table: which side the commission row books, and its text.
TEST_P(Bookings, CommissionDirectionFollowsKindAndSign)
{
    // rowType 1 books the commission on the TO columns and 2 on the FROM columns. The sign flips
    // the direction the kind alone would give.
    struct Case {
        int kind;
        bool isSign;
        int rowType;
        const char *ending;
    } cases[] = {
        {OperIncome, false, 1, ") на счет"},
        {OperIncome, true, 2, ") со счета"},
        {OperOutcome, false, 2, ") со счета"},
        {OperOutcome, true, 1, ") на счет"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " sign " << k.isSign);
        const qint64 id = InsertIncomeOutcome(k.kind, 1, Income200(3, k.isSign));
        const QVariantMap op = OperationRow(id);
        // The operation's own side follows its kind only. Income is SUMTO and outcome is SUMFROM,
        // whatever the sign.
        const QString own = k.kind == OperIncome ? "SUMTO" : "SUMFROM";
        EXPECT_DOUBLE_EQ(op[own].toDouble(), 200);
        // The commission row is found through its parent's id. One row is expected.
        Statement st(conn(), "SELECT ID FROM OPERATION WHERE OPERID = :P");
        st.bindInt("P", id);
        st.exec();
        ASSERT_TRUE(st.next());
        const QVariantMap c = OperationRow(st.toInt("ID"));
        EXPECT_EQ(c["OPERTYPE"].toInt(), k.rowType);
        // All four column names follow the row type, so one check covers both directions.
        const QString side = k.rowType == 1 ? "SUMTO" : "SUMFROM";
        const QString other = k.rowType == 1 ? "SUMFROM" : "SUMTO";
        const QString currency = k.rowType == 1 ? "CURRTOID" : "CURRFROMID";
        const QString rate = k.rowType == 1 ? "RATETO" : "RATEFROM";
        EXPECT_DOUBLE_EQ(c[side].toDouble(), 3);
        EXPECT_DOUBLE_EQ(c[other].toDouble(), 0);
        EXPECT_EQ(c[currency].toInt(), 1);
        EXPECT_DOUBLE_EQ(c[rate].toDouble(), 30);
        EXPECT_TRUE(Decoded(c["DESCRIPTION"]).endsWith(QString::fromUtf8(k.ending)));
    }
}

TEST_P(Bookings, PercentWithoutCommissionSumWritesNoCommissionRow)
{
    // A percent with a zero commission sum still stores the percent, but writes no second row, so
    // the count stays at 1.
    OperationValues v = Income200(0);
    v.commission = 5;
    const qint64 id = InsertIncomeOutcome(OperOutcome, 1, v);
    EXPECT_EQ(OperationCount(), 1);
    EXPECT_DOUBLE_EQ(OperationRow(id)["COMMISSION"].toDouble(), 5);
}

// Sums are kept to two decimals: 1234.565 becomes 1234.57 and the commission sum 1.005 becomes
// 1.01.
TEST_P(Bookings, AmountsAreRoundedBeforeTheyAreStored)
{
    OperationValues v = Income200(1.005);
    v.sum = 1234.565;
    v.rate = 30.1234567891;
    v.commission = 0.1234567891;
    const qint64 id = InsertIncomeOutcome(OperIncome, 1, v);
    const QVariantMap op = OperationRow(id);
    EXPECT_NEAR(op["SUMTO"].toDouble(), 1234.57, 1e-9);
    // A rate and a percent to the eight decimals their columns keep: the
    // field that took them showed them so.
    EXPECT_NEAR(op["RATETO"].toDouble(), 30.12345679, 1e-12);
    EXPECT_NEAR(op["COMMISSION"].toDouble(), 0.12345679, 1e-12);
    EXPECT_NEAR(op["COMMISSIONSUM"].toDouble(), 1.01, 1e-9);
}

TEST_P(Bookings, EnglishUserGetsTheEnglishCommissionText)
{
    // English texts for this test only. SetUp chose Russian.
    SetSharedMessages(true);
    OperationValues v = Income200(2, true);
    v.description = "Rent";
    v.commission = 2;
    InsertIncomeOutcome(OperOutcome, 1, v);
    // An outcome with the sign set books the commission to the account. The percent 2 prints
    // without decimals and the sum with two.
    EXPECT_EQ(Decoded(AllOperations().last()["DESCRIPTION"]), "Commission for Rent (2 % from 200.00) to account");
}

// A long Cyrillic description is cut to 255 bytes at a letter boundary, and
// the commission text built around it still fits the column (the server
// would refuse a longer one).
TEST_P(Bookings, LongDescriptionsAreCutAtACharacterBoundary)
{
    // 200 two-byte letters make 400 bytes. The longest cut within 255 bytes that ends on a whole
    // letter is 127 letters, or 254 bytes.
    OperationValues v = Income200(3);
    v.description = QString(200, QChar(0x0416)); // "Ж", two bytes each
    // 30 digits come back as 25, the width of the number column.
    v.number = QString(30, u'9');
    const qint64 id = InsertIncomeOutcome(OperIncome, 1, v);
    const QString stored = Decoded(OperationRow(id)["DESCRIPTION"]);
    EXPECT_EQ(stored, QString(127, QChar(0x0416)));
    EXPECT_EQ(OperationRow(id)["OPERNUMBER"].toString(), QString(25, u'9'));
    const QString commission = Decoded(AllOperations().last()["DESCRIPTION"]);
    // Measured in UTF-8 bytes, since the column limit counts bytes, not letters.
    EXPECT_LE(commission.toUtf8().size(), 255);
    EXPECT_TRUE(commission.startsWith("Комиссия за ЖЖЖ"));
}

TEST_P(Bookings, AFailedCommissionInsertLeavesNoIncomeBehind)
{
    SeedOperations(3);
    const QList<QVariantMap> before = AllOperations();
    // From here on every commission insert fails, so the income insert must be undone along with
    // it.
    FailCommissionInserts();
    EXPECT_THROW(InsertIncomeOutcome(OperIncome, 1, Income200()), DbError);
    EXPECT_EQ(AllOperations(), before);
    // A depth of 0 shows the failed booking closed its transaction instead of leaving it open.
    EXPECT_EQ(conn().transactionDepth(), 0);
    // Without a commission the same booking goes through.
    EXPECT_GT(InsertIncomeOutcome(OperIncome, 1, Income200(0)), 0);
    EXPECT_EQ(OperationCount(), 4);
}

TEST_P(Bookings, EditKeepsAccountTypeAndAuthorAndRenumbersTheCommissionAsBefore)
{
    OperationValues v = Income200(3);
    // The income takes key 1 and its commission row key 2, hence "11/2" below.
    const qint64 id = InsertIncomeOutcome(OperIncome, 1, v);
    // Move it to another account behind the booking's back, as a transfer of
    // the row would: the edit must keep whatever account the row has.
    Statement mv(conn(), "UPDATE OPERATION SET ACCOUNTID = 7 WHERE ID = :ID");
    mv.bindInt("ID", id);
    mv.exec();
    const QString oldNumber = AllOperations().last()["OPERNUMBER"].toString();
    ASSERT_EQ(oldNumber, "11/2");

    // Another user edits. The author column must keep user 1 and only the editor column takes user
    // 2.
    state().CurrentUserID = 2;
    // The leading spaces are dropped by the time the value is read back, as the check below shows.
    v.description = "  Премия";
    v.sum = 500;
    v.commissionSum = 4;
    v.number = "12";
    // The sign turns the commission of an income into a type 2 row on the FROM side.
    v.isSign = true;
    EXPECT_EQ(UpdateIncomeOutcome(OperIncome, id, v), id);

    const QVariantMap op = OperationRow(id);
    EXPECT_EQ(op["ACCOUNTID"].toInt(), 7);
    EXPECT_EQ(op["OPERTYPE"].toInt(), 1);
    EXPECT_EQ(op["OUSERID"].toInt(), 1);
    EXPECT_EQ(op["EDITOUSERID"].toInt(), 2);
    EXPECT_DOUBLE_EQ(op["SUMTO"].toDouble(), 500);
    EXPECT_EQ(op["OPERNUMBER"].toString(), "12");
    EXPECT_EQ(ReadStoredOperation(id).values.description, "Премия");

    ASSERT_EQ(OperationCount(), 2);
    const QVariantMap c = AllOperations().last();
    EXPECT_EQ(c["OPERID"].toLongLong(), id);
    EXPECT_EQ(c["OPERTYPE"].toInt(), 2);
    EXPECT_DOUBLE_EQ(c["SUMFROM"].toDouble(), 4);
    EXPECT_EQ(c["ACCOUNTID"].toInt(), 7);
    // The new commission row keeps the old number "11/2", even though the parent number is now
    // "12".
    EXPECT_EQ(c["OPERNUMBER"].toString(), oldNumber);
}

TEST_P(Bookings, EditWithCommissionZeroRemovesTheCommissionRow)
{
    OperationValues v = Income200(3);
    const qint64 id = InsertIncomeOutcome(OperOutcome, 1, v);
    ASSERT_EQ(OperationCount(), 2);
    v.commissionSum = 0;
    UpdateIncomeOutcome(OperOutcome, id, v);
    EXPECT_EQ(OperationCount(), 1);
    EXPECT_EQ(CountWhere("OPERID = :P", {{"P", id}}), 0);
}

// A row that had no commission has no earlier commission number to keep, so the new commission
// row's number stays empty.
TEST_P(Bookings, EditGivingACommissionToARowWithoutOneLeavesItsNumberEmpty)
{
    OperationValues v = Income200(0);
    const qint64 id = InsertIncomeOutcome(OperIncome, 1, v);
    v.commissionSum = 2;
    UpdateIncomeOutcome(OperIncome, id, v);
    ASSERT_EQ(OperationCount(), 2);
    EXPECT_TRUE(AllOperations().last()["OPERNUMBER"].toString().isEmpty());
}

TEST_P(Bookings, AFailedEditLeavesTheRowAndItsCommissionAsTheyWere)
{
    OperationValues v = Income200(3);
    const qint64 id = InsertIncomeOutcome(OperIncome, 1, v);
    const QList<QVariantMap> before = AllOperations();
    FailCommissionInserts();
    // The sum changes too, so the comparison below proves the parent's update was also rolled
    // back, not just the commission.
    v.sum = 999;
    v.commissionSum = 9;
    EXPECT_THROW(UpdateIncomeOutcome(OperIncome, id, v), DbError);
    EXPECT_EQ(AllOperations(), before);
}

// Reading back an outcome gives FROM-side values and strips leading spaces and tabs from the
// description. An unknown id throws DbError.
TEST_P(Bookings, ReadStoredOperationGivesTheSideOfTheRowsKind)
{
    OperationValues v = Income200(0);
    v.description = " \t Аренда";
    v.currencyId = 2;
    const qint64 id = InsertIncomeOutcome(OperOutcome, 1, v);
    const StoredOperation s = ReadStoredOperation(id);
    EXPECT_EQ(s.operType, 2);
    EXPECT_EQ(s.values.currencyId, 2);
    EXPECT_DOUBLE_EQ(s.values.sum, 200);
    EXPECT_DOUBLE_EQ(s.values.rate, 30);
    EXPECT_TRUE(s.values.plan);
    EXPECT_EQ(s.values.date, QDate(2026, 3, 14));
    EXPECT_EQ(s.values.description, "Аренда");
    EXPECT_THROW(ReadStoredOperation(id + 100), DbError);
}

TEST_P(Bookings, ProjectCommission)
{
    const qint64 p = AddProject("Банк", 1.5);
    EXPECT_DOUBLE_EQ(GetProjectCommission(p), 1.5);
    // Both a project with no percent (1) and an id that does not exist (9999) give 0 instead of
    // throwing.
    EXPECT_DOUBLE_EQ(GetProjectCommission(1), 0.0);
    EXPECT_DOUBLE_EQ(GetProjectCommission(9999), 0.0);
}

// Numbers come from the key sequence: count + 1 while nothing was deleted,
// and never a number given before once something was.
TEST_P(Bookings, ProposedAndCommissionNumbersNeverRepeatAfterDeletes)
{
    // Five seeded rows take keys 1 to 5, so the first proposal is 6.
    SeedOperations(5);
    EXPECT_EQ(ProposedOperationNumber(), QString::number(OperationCount() + 1));
    Statement del(conn(), QStringLiteral("DELETE FROM OPERATION WHERE ID = :ID"));
    // After deleting keys 5 and 3, three rows remain.
    for (const qint64 id : {5, 3}) {
        del.bindInt("ID", id);
        del.exec();
    }
    // The count would propose 4, the number row 4 carries.
    EXPECT_EQ(ProposedOperationNumber(), QStringLiteral("6"));

    OperationValues v = Income200();
    v.number = ProposedOperationNumber();
    // Proposing twice consumed nothing: the income takes key 6 and its commission row key 7, hence
    // "6/7".
    const qint64 id = InsertIncomeOutcome(OperIncome, 1, v);
    const QVariantMap c = AllOperations().last();
    ASSERT_EQ(c["OPERID"].toLongLong(), id);
    EXPECT_EQ(c["OPERNUMBER"].toString(), QStringLiteral("6/%1").arg(c["ID"].toLongLong()));
    EXPECT_EQ(c["OPERNUMBER"].toString(), QStringLiteral("6/7"));

    // Deleting the newest rows gives their numbers back to nobody.
    for (const qint64 gone : {id, c["ID"].toLongLong()}) {
        del.bindInt("ID", gone);
        del.exec();
    }
    // Keys 6 and 7 are spent, so after deleting both rows the next proposal is 8. The booking then
    // gives "8/9".
    EXPECT_EQ(ProposedOperationNumber(), QStringLiteral("8"));
    v.number = ProposedOperationNumber();
    InsertIncomeOutcome(OperIncome, 1, v);
    EXPECT_EQ(AllOperations().last()["OPERNUMBER"].toString(), QStringLiteral("8/9"));
    QSet<QString> numbers;
    for (const QVariantMap &row : AllOperations())
        EXPECT_FALSE(numbers.contains(row["OPERNUMBER"].toString())) << row["OPERNUMBER"].toString().toStdString();
}

// A parent number that fills the column leaves room for the key part, which
// is what keeps commission numbers apart.
TEST_P(Bookings, ALongParentNumberKeepsTheCommissionKey)
{
    OperationValues v = Income200();
    // The number fills the 25-character column. With key 2 the commission number is 23 nines
    // followed by "/2".
    v.number = QString(25, QLatin1Char('9'));
    InsertIncomeOutcome(OperIncome, 1, v);
    const QVariantMap c = AllOperations().last();
    const QString key = QStringLiteral("/%1").arg(c["ID"].toLongLong());
    EXPECT_EQ(c["OPERNUMBER"].toString(), QString(25 - key.size(), QLatin1Char('9')) + key);
}

// Instantiates the Bookings tests for each database kind.
TOBRIX_BOTH_KINDS(Bookings);

// Three clients booking incomes with commissions at once on the server,
// each a process of its own with its own connection: no commission number
// is given twice.
namespace {

// Holds the server database path. A child process started with it set acts as one writer.
const char *kWriterDb = "TOBRIX_NUMBER_WRITER_DB";

} // namespace

// Disabled so normal runs skip it. The three-writer test starts it in child processes with
// disabled tests allowed.
TEST(ConcurrentNumbers, DISABLED_OneWriter)
{
    const QString path = qEnvironmentVariable(kWriterDb);
    if (path.isEmpty()) {
        GTEST_SKIP() << "run by ThreeServerWritersShareNoCommissionNumber";
    }
    SetProgramDefaults();
    CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    state().CurrentUserID = 1;
    // All three writers wait for a shared start time, 1500 ms after the parent set it, so that
    // their inserts overlap.
    const qint64 startAt = qEnvironmentVariable("TOBRIX_NUMBER_WRITER_START").toLongLong();
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::msleep(2);
    for (int i = 0; i < 60; ++i) {
        OperationValues v = Income200();
        // Writers may propose the same number as each other. Only the key part of the commission
        // number keeps their rows apart.
        v.number = ProposedOperationNumber();
        InsertIncomeOutcome(OperIncome, 1, v);
    }
    CloseDatabase();
}

TEST(ConcurrentNumbers, ThreeServerWritersShareNoCommissionNumber)
{
    QString why;
    const QString path = FreshServerDatabase(&why);
    if (path.isEmpty()) {
        // With no server the test is skipped, unless the environment demands a server. Then it
        // fails with the reason.
        if (ServerRequired()) {
            FAIL() << why.toStdString();
        }
        GTEST_SKIP() << why.toStdString();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWriterDb), path);
    env.insert(QStringLiteral("TOBRIX_NUMBER_WRITER_START"),
               QString::number(QDateTime::currentMSecsSinceEpoch() + 1500));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        // Merged channels let the failure message show the child's error output too.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ConcurrentNumbers.DISABLED_OneWriter"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
        writers.push_back(std::move(p));
    }
    for (auto &p : writers) {
        // Each writer has 120 seconds to finish its 60 bookings.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }

    SetProgramDefaults();
    // The parent connects only after the writers finish, and reads every commission row they
    // wrote.
    CreateServerDataModule(QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"), TestServerPassword());
    Statement st(conn(),
                 QStringLiteral("SELECT ID, OPERNUMBER FROM OPERATION WHERE ISCOMMISSION = 1 ORDER BY ID"));
    st.exec();
    QSet<QString> numbers, keys;
    int rows = 0;
    while (st.next()) {
        ++rows;
        const QString number = st.toText("OPERNUMBER");
        EXPECT_FALSE(numbers.contains(number)) << number.toStdString();
        numbers.insert(number);
        // The key is the part after the last slash. It must equal the row's ID, so primary keys
        // alone guarantee uniqueness.
        const QString key = number.section(u'/', -1);
        EXPECT_FALSE(keys.contains(key)) << number.toStdString();
        keys.insert(key);
        EXPECT_EQ(key, QString::number(st.toInt("ID")));
    }
    // 3 writers × 60 incomes, each with one commission row.
    EXPECT_EQ(rows, 180);
    CloseDatabase();
}
