// Debts travel in the exchange file with every debt column, their chains
// re-linked on import; texts with characters XML cannot carry still give a
// file every reader accepts.
#include "accountstate.h"
#include "debtbookings.h"
#include "debtexport.h"
#include "debtmodel.h"
#include "debtquery.h"
#include "debtrecords.h"
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "journalfixture.h"
#include "numbers.h"
#include "operationbookings.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "transferbookings.h"
#include "xmlexchange.h"
#include "xmltestutil.h"

#include <QFile>
#include <algorithm>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

namespace {

const QDate kFrom(2026, 11, 1), kTo(2026, 12, 31);
const QDateTime kMoment(QDate(2026, 12, 20), QTime(12, 0));

// Every account's balance in every currency, by names.
std::map<QString, double> Balances()
{
    const TAccountsState s = ReadAccountsState(QStringLiteral("31.12.2030"));
    std::map<QString, double> m;
    for (const auto &row : s.Rows)
        for (size_t c = 0; c < s.Currencies.size(); ++c)
            if (RoundTo(row.Balances[c], 2) != 0.0)
                m[row.Name + u'/' + s.Currencies[c].DESCRIPTION] = RoundTo(row.Balances[c], 2);
    return m;
}

// Both debt pages as their documents show them at one moment, the chain
// dates of remainder rows included.
QStringList DebtPages()
{
    QStringList lines;
    for (const bool ours : {false, true}) {
        const auto records = ReadDebtRecords(
            conn(), DebtListQuery(ours, TDebtFilter{}, QStringLiteral("OPERDATE"), QStringLiteral("ASC")), ours);
        for (const TDebtRecord &r : records)
            lines << QString::number(int(ours)) + u'|' + DebtExportCells(r, Language::Russian, kMoment).join(u'|');
    }
    return lines;
}

QSet<qint64> Candidates()
{
    QSet<qint64> ids;
    for (const auto &item : ExportCandidates(kFrom, kTo, -1))
        ids.insert(item.ID);
    return ids;
}

qint64 Count(const QString &where)
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION WHERE ") + where);
    st.exec();
    st.next();
    return st.toInt(QStringLiteral("N"));
}

DebtValues Debt(const QDate &issue, const QDate &due, const QString &text, double sum, qint64 currency)
{
    DebtValues v;
    v.issueDate = issue;
    v.dueDate = due;
    v.description = text;
    v.sum = sum;
    v.rate = 1;
    v.currencyId = currency;
    return v;
}

PartialValues Partial(const QDate &pay, const QDate &newDue, double paid, double rest)
{
    PartialValues p;
    p.payDate = pay;
    p.newDueDate = newDue;
    p.description = QStringLiteral("Остаток");
    p.rate = 1;
    p.paySum = paid;
    p.newSum = rest;
    return p;
}

// A day of a bookkeeper's debts: a loan repaid in part twice and then in
// full, one repaid in part and still open, an open and a repaid debt of
// ours in another currency, and an income beside them.
void BookDebts()
{
    state().CurrentUserID = 1;
    const qint64 loan = InsertDebt(DebtOwedToUs, Debt(QDate(2026, 12, 1), QDate(2026, 12, 10),
                                                      QStringLiteral("Заём Ивану"), 2000, 1));
    const qint64 rest1 = PartialRepayDebt(DebtOwedToUs, loan, Partial(QDate(2026, 12, 8), QDate(2026, 12, 12), 400, 1600));
    const qint64 rest2 = PartialRepayDebt(DebtOwedToUs, rest1, Partial(QDate(2026, 12, 10), QDate(2026, 12, 14), 600, 1000));
    LiquidateDebt(DebtOwedToUs, rest2, QDate(2026, 12, 14), 1, 1000);

    const qint64 other = InsertDebt(DebtOwedToUs, Debt(QDate(2026, 12, 2), QDate(2026, 12, 30),
                                                       QStringLiteral("Аванс поставщику"), 500, 1));
    PartialRepayDebt(DebtOwedToUs, other, Partial(QDate(2026, 12, 9), QDate(2026, 12, 31), 135.74, 364.26));

    InsertDebt(DebtOurs, Debt(QDate(2026, 12, 3), QDate(2027, 1, 31), QStringLiteral("Кредит"), 70, 2));
    const qint64 repaid = InsertDebt(DebtOurs, Debt(QDate(2026, 11, 20), QDate(2026, 12, 5),
                                                    QStringLiteral("Займ у партнёра"), 300, 2));
    LiquidateDebt(DebtOurs, repaid, QDate(2026, 12, 4), 1, 300);

    OperationValues income;
    income.date = QDate(2026, 12, 1);
    income.number = QStringLiteral("1");
    income.description = QStringLiteral("Выручка");
    income.currencyId = 1;
    income.sum = 10000;
    income.rate = 1;
    InsertIncomeOutcome(OperIncome, 1, income);
}

} // namespace

class XmlDebts : public BothKinds {
protected:
    // Imports the records into a fresh database: refused, naming the
    // attribute, and nothing of the file stored.
    void ExpectRefusedIntoAFreshDatabase(const std::vector<TExchangeRecord> &records, const QString &attribute)
    {
        CloseDatabase();
        ASSERT_TRUE(OpenFreshDatabase(GetParam()));
        state().CurrentUserID = 1;
        const qint64 before = Count(QStringLiteral("1 = 1"));
        try {
            ImportExchangeRecords(records);
            ADD_FAILURE() << "no refusal";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().contains(attribute)) << e.text().toStdString();
        }
        EXPECT_EQ(Count(QStringLiteral("1 = 1")), before);
    }
};

TEST_P(XmlDebts, OpenPartlyRepaidAndRepaidDebtsArriveWithTheirChains)
{
    BookDebts();
    const auto balances = Balances();
    const QStringList pages = DebtPages();
    ASSERT_EQ(pages.size(), 7) << pages.join(u'\n').toStdString();

    const QSet<qint64> ids = Candidates();
    EXPECT_EQ(ids.size(), 8) << "every debt row is offered, with the income";
    const QByteArray file = ExportFile(kFrom, kTo, -1, ids);
    EXPECT_EQ(file.count(" DEBTCHAIN=\""), 3) << "the three remainder rows name their chain's first record";

    CloseDatabase();
    ASSERT_TRUE(OpenFreshDatabase(GetParam()));
    state().CurrentUserID = 1;
    EXPECT_EQ(ImportExchangeDocument(file), 8);

    EXPECT_EQ(Balances(), balances);
    EXPECT_EQ(DebtPages().join(u'\n').toStdString(), pages.join(u'\n').toStdString());
    // Every remainder row points at the first row of its chain, not at the
    // row it continues.
    EXPECT_EQ(Count(QStringLiteral("OPERID IS NOT NULL")), 3);
    EXPECT_EQ(Count(QStringLiteral("OPERID IN (SELECT F.ID FROM OPERATION F WHERE F.OPERID IS NULL AND F.OPERTYPE = 6 "
                                   "AND F.SUMFROM IN (2000, 500))")),
              3);
    EXPECT_EQ(ExportFile(kFrom, kTo, -1, Candidates()), file) << "exported again, the same file";
}

// A remainder whose chain starts outside the file travels as a debt of its
// own: its money arrives, and the file names no record it does not hold.
TEST_P(XmlDebts, ARemainderWithoutItsChainStartArrivesAsADebtOfItsOwn)
{
    BookDebts();
    QSet<qint64> remainders;
    {
        Statement st(conn(), QStringLiteral("SELECT ID FROM OPERATION WHERE OPERID IS NOT NULL AND DEBTSTATE = 1"));
        st.exec();
        while (st.next())
            remainders.insert(st.toInt(QStringLiteral("ID")));
    }
    ASSERT_EQ(remainders.size(), 1);
    const QByteArray file = ExportFile(kFrom, kTo, -1, remainders);
    EXPECT_EQ(file.count("<RECORD"), 1);
    EXPECT_FALSE(file.contains("DEBTCHAIN"));

    CloseDatabase();
    ASSERT_TRUE(OpenFreshDatabase(GetParam()));
    state().CurrentUserID = 1;
    EXPECT_EQ(ImportExchangeDocument(file), 1);
    EXPECT_EQ(Count(QStringLiteral("OPERTYPE = 6 AND DEBTSTATE = 1 AND OPERID IS NULL AND SUMFROM = 364.26")), 1);
}

// Controls and other characters XML 1.0 cannot carry are left out of the
// file; the rest of the description, tab and line feed included, arrives.
TEST_P(XmlDebts, ADescriptionWithControlCharactersGivesAWellFormedFile)
{
    state().CurrentUserID = 1;
    QString text = QStringLiteral("Счет");
    for (const char16_t c : {0x01, 0x08, 0x0B, 0x0C, 0x0E, 0x1F})
        text += QChar(c) + QString::number(int(c));
    text += QStringLiteral("\tконец\nстроки");
    OperationValues v;
    v.date = QDate(2026, 12, 5);
    v.number = QStringLiteral("7");
    v.description = text;
    v.currencyId = 1;
    v.sum = 10;
    v.rate = 1;
    InsertIncomeOutcome(OperIncome, 1, v);

    const QString path = WriteExchangeFile(TestTempDir(), kFrom, kTo, -1, ChosenIds(Candidates()), QDate(2026, 12, 13));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const char c : {'\x01', '\x08', '\x0B', '\x0C', '\x0E', '\x1F'})
        EXPECT_FALSE(bytes.contains(c)) << int(c);
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();

    CloseDatabase();
    ASSERT_TRUE(OpenFreshDatabase(GetParam()));
    state().CurrentUserID = 1;
    EXPECT_EQ(ImportExchangeFile(path), 1);
    Statement st(conn(), QStringLiteral("SELECT DESCRIPTION FROM OPERATION WHERE OPERTYPE = 1"));
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(DecodeStoredText(st.toText(QStringLiteral("DESCRIPTION"))),
              QStringLiteral("Счет1811121431\tконец\nстроки"));
}

namespace {

// Remainders put on another account than the rows they continue, each with
// its move, and the user's own transfer of the first move's very values.
void BookMoves()
{
    state().CurrentUserID = 1;
    const qint64 bank = AddAccount(QStringLiteral("Банк"));
    const qint64 loan = InsertDebt(DebtOwedToUs, Debt(QDate(2026, 12, 1), QDate(2026, 12, 10),
                                                      QStringLiteral("Заём Ивану"), 1000, 1));
    PartialValues toBank = Partial(QDate(2026, 12, 5), QDate(2026, 12, 20), 400, 600);
    toBank.accountId = bank;
    PartialRepayDebt(DebtOwedToUs, loan, toBank);
    DebtValues credit = Debt(QDate(2026, 12, 2), QDate(2026, 12, 30), QStringLiteral("Кредит"), 500, 1);
    credit.accountId = bank;
    PartialValues toCash = Partial(QDate(2026, 12, 6), QDate(2026, 12, 31), 100, 400);
    toCash.accountId = 1;
    PartialRepayDebt(DebtOurs, InsertDebt(DebtOurs, credit), toCash);

    ExchangeValues own;
    own.date = QDate(2026, 12, 5);
    own.description = QStringLiteral("Мой перевод");
    own.currencyFromId = own.currencyToId = 1;
    own.sumFrom = own.sumTo = 600;
    own.rateFrom = own.rateTo = 1;
    own.destinationAccountId = bank;
    InsertTransfer(1, own, FirstLeg::Outgoing);
}

// The open remainders and how many legs carry each one's key.
std::vector<std::pair<qint64, qint64>> RemainderMoves()
{
    Statement st(conn(), QStringLiteral("SELECT R.ID, (SELECT COUNT(*) FROM OPERATION L WHERE L.REMAINDERID = "
                                                 "R.ID AND L.OPERTYPE IN (4, 5)) AS N FROM OPERATION R WHERE "
                                                 "R.OPERTYPE IN (6, 7) AND R.OPERID IS NOT NULL ORDER BY R.ID"));
    st.exec();
    std::vector<std::pair<qint64, qint64>> r;
    while (st.next())
        r.emplace_back(st.toInt(QStringLiteral("ID")), st.toInt(QStringLiteral("N")));
    return r;
}

} // namespace

// A remainder's move travels with it and arrives bound to it again, in a
// fresh database of either kind: nothing doubled, deleting the remainder
// there deletes its move, and the user's own transfer arrives as the user's.
TEST_P(XmlDebts, RemaindersArriveWithTheirMovesBound)
{
    BookMoves();
    const auto balances = Balances();
    QSet<qint64> ids = Candidates();
    const QByteArray file = ExportFile(kFrom, kTo, -1, ids);
    EXPECT_EQ(file.count(" DEBTMOVE=\""), 2) << "each move names its remainder's record, the user's transfer none";
    // A remainder chosen without its move takes it along.
    for (const auto &[remainder, legs] : RemainderMoves()) {
        ASSERT_EQ(legs, 2);
        Statement st(conn(), QStringLiteral("SELECT ID FROM OPERATION WHERE REMAINDERID = :R AND OPERTYPE = 4"));
        st.bindInt(QStringLiteral("R"), remainder).exec();
        ASSERT_TRUE(st.next());
        ids.remove(st.toInt(QStringLiteral("ID")));
    }
    EXPECT_EQ(ExportFile(kFrom, kTo, -1, ids), file);
    const QString path = WriteExchangeFile(TestTempDir(), kFrom, kTo, -1, ChosenIds(ids), QDate(2026, 12, 14));

    for (const TestKind kind : {TestKind::Desktop, TestKind::Server}) {
        SCOPED_TRACE(kind == TestKind::Server ? "into the server kind" : "into the desktop kind");
        CloseDatabase();
        if (!OpenFreshDatabase(kind))
            continue; // failed or skipped by the house rule
        state().CurrentUserID = 1;
        EXPECT_EQ(ImportExchangeFile(path), 10);
        EXPECT_EQ(Balances(), balances);
        EXPECT_EQ(Count(QStringLiteral("OPERTYPE IN (4, 5)")), 6) << "two moves and the user's transfer, none doubled";
        const auto moves = RemainderMoves();
        ASSERT_EQ(moves.size(), 2u);
        for (const auto &[remainder, legs] : moves)
            EXPECT_EQ(legs, 2) << "remainder " << remainder;
        EXPECT_EQ(ExportFile(kFrom, kTo, -1, Candidates()), file) << "exported again";
        for (const auto &[remainder, legs] : moves)
            DeleteDebt(remainder);
        EXPECT_EQ(Count(QStringLiteral("OPERTYPE IN (4, 5)")), 2) << "the user's transfer stays";
        EXPECT_EQ(Count(QStringLiteral("OPERTYPE = 4 AND SUMFROM = 600 AND REMAINDERID IS NULL")), 1);
    }
}

// A file may bind a move to a row whose chain holds no partial repayment
// before it: deleting that row still takes the move along, so no leg is
// left naming a row that is gone (such a leg could never be deleted).
TEST_P(XmlDebts, AMoveGoesWithItsRowWhateverTheChainBeforeIt)
{
    BookMoves();
    std::vector<TExchangeRecord> records = ExportRecords(kFrom, kTo, -1, Candidates());
    const QString chain = QString::fromLatin1(kDebtChainAttribute);
    // Every chain start arrives open, as if never repaid in part.
    QSet<int> starts;
    for (const TExchangeRecord &r : records)
        if (r.contains(chain))
            starts.insert(r.value(chain).toInt());
    ASSERT_EQ(starts.size(), 2);
    for (const int start : starts)
        records[size_t(start - 1)].insert(QStringLiteral("DEBTSTATE"), QString::number(DebtOpen));
    CloseDatabase();
    ASSERT_TRUE(OpenFreshDatabase(GetParam()));
    state().CurrentUserID = 1;
    ImportExchangeRecords(records);
    const auto moves = RemainderMoves();
    ASSERT_EQ(moves.size(), 2u);
    for (const auto &[remainder, legs] : moves) {
        ASSERT_EQ(legs, 2);
        DeleteDebt(remainder);
    }
    EXPECT_EQ(Count(QStringLiteral("REMAINDERID IS NOT NULL")), 0) << "no leg names a deleted row";
    EXPECT_EQ(Count(QStringLiteral("OPERTYPE IN (4, 5)")), 2) << "the user's transfer stays";
}

// A move that names no remainder written before it is refused, naming the
// record and the attribute, and nothing of the file is stored.
TEST_P(XmlDebts, AMoveNamingNoRemainderIsRefused)
{
    BookMoves();
    std::vector<TExchangeRecord> records = ExportRecords(kFrom, kTo, -1, Candidates());
    const QString move = QString::fromLatin1(kDebtMoveAttribute);
    int named = 0;
    for (TExchangeRecord &r : records)
        if (r.contains(move)) {
            r.insert(move, QStringLiteral("1")); // the first record: a loan, no remainder
            ++named;
        }
    ASSERT_EQ(named, 2);
    ExpectRefusedIntoAFreshDatabase(records, move);
}

// A remainder has one move: a second record naming the same remainder is
// refused, and nothing of the file is stored.
TEST_P(XmlDebts, ASecondMoveOfOneRemainderIsRefused)
{
    BookMoves();
    std::vector<TExchangeRecord> records = ExportRecords(kFrom, kTo, -1, Candidates());
    const QString move = QString::fromLatin1(kDebtMoveAttribute);
    const auto first = std::find_if(records.begin(), records.end(),
                                    [&move](const TExchangeRecord &r) { return r.contains(move); });
    ASSERT_NE(first, records.end());
    records.push_back(*first);
    ExpectRefusedIntoAFreshDatabase(records, move);
}

TOBRIX_BOTH_KINDS(XmlDebts);
