// Operations booked as their dialogs book them, commissions included,
// exported and imported into a fresh database of the same kind: the money
// and every row arrive as they left.
#include "accountstate.h"
#include "convertbookings.h"
#include "dialect.h"
#include "dmunit.h"
#include "numbers.h"
#include "operationbookings.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "transferbookings.h"
#include "xmlexchange.h"
#include "xmltestutil.h"

#include <QSet>
#include <gtest/gtest.h>
#include <map>

namespace {

// The export window covers March 2026, which holds every date both tests book (2 to 6 March).
const QDate kFrom(2026, 3, 1), kTo(2026, 3, 31);

// Inserts one named row owned and last edited by user 1 at a fixed time, and returns its new key.
// The optional cols and vals are spliced into the column and value lists, so each must start with
// a comma and both must name the same number of items, as on the EUR line below.
qint64 AddNamed(const QString &table, const QString &name, const QString &cols = {}, const QString &vals = {})
{
    Statement st(conn(), QStringLiteral("INSERT INTO %1 (DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE%2) "
                                                 "VALUES (:D, 1, 1, '01.03.2026 09:00:00'%3)")
                                      .arg(table, cols, vals));
    // The name is bound as a parameter rather than spliced into the SQL, so quotes in it cannot
    // break the statement.
    st.bindText("D", name);
    return st.execInsert(table);
}

// Every account's balance in every currency, by names.
std::map<QString, double> Balances()
{
    // The state is read at a date far past every booking, so every operation counts toward the
    // balances.
    const TAccountsState s = ReadAccountsState(QStringLiteral("31.12.2030"));
    std::map<QString, double> m;
    // Pairs that round to zero are skipped, so a pair that exists in one database but nets to
    // nothing does not make the two maps differ. Keys read "account/currency".
    for (const auto &row : s.Rows)
        for (size_t c = 0; c < s.Currencies.size(); ++c)
            if (RoundTo(row.Balances[c], 2) != 0.0)
                m[row.Name + u'/' + s.Currencies[c].DESCRIPTION] = RoundTo(row.Balances[c], 2);
    return m;
}

// Every OPERATION row as text, keys replaced by the names they stand for
// and a parent link by the parent's kind, account and number; sorted.
QStringList Rows()
{
    // The plan column's name comes from PlanColumn rather than being written in, and its value is
    // compared like any other column's.
    const QString plan = PlanColumn();
    // Each foreign key is joined to the description it stands for, because keys differ in a fresh
    // database. The parent is joined twice: P gives its type, number and edit time, and PA gives
    // its account's name.
    Statement st(conn(),
                 QStringLiteral("SELECT O.*, A.DESCRIPTION AS N_A, TA.DESCRIPTION AS N_TA, AR.DESCRIPTION AS N_AR, "
                                "PR.DESCRIPTION AS N_PR, CO.DESCRIPTION AS N_CO, CF.DESCRIPTION AS N_CF, "
                                "CT.DESCRIPTION AS N_CT, U.DESCRIPTION AS N_U, EU.DESCRIPTION AS N_EU, "
                                "P.OPERTYPE AS P_TYPE, PA.DESCRIPTION AS P_A, P.OPERNUMBER AS P_NUM, P.EDITDATE AS P_EDIT "
                                "FROM OPERATION O LEFT JOIN ACCOUNT A ON A.ID = O.ACCOUNTID "
                                "LEFT JOIN ACCOUNT TA ON TA.ID = O.TACCOUNTID LEFT JOIN ARTICLE AR ON AR.ID = O.ARTICLEID "
                                "LEFT JOIN PROJECT PR ON PR.ID = O.PROJECTID "
                                "LEFT JOIN CONTRAGENT CO ON CO.ID = O.CONTRAGENTID "
                                "LEFT JOIN OCURRENCY CF ON CF.ID = O.CURRFROMID LEFT JOIN OCURRENCY CT ON CT.ID = O.CURRTOID "
                                "LEFT JOIN OUSER U ON U.ID = O.OUSERID LEFT JOIN OUSER EU ON EU.ID = O.EDITOUSERID "
                                "LEFT JOIN OPERATION P ON P.ID = O.OPERID LEFT JOIN ACCOUNT PA ON PA.ID = P.ACCOUNTID"));
    st.exec();
    // Only these columns, in this order, make up a row's text. IDs and raw keys are left out
    // because they cannot match across databases.
    const QStringList cols = {"OPERTYPE", "OPERDATE", "OPERNUMBER", "DESCRIPTION", "SUMFROM", "RATEFROM", "SUMTO",
                              "RATETO", plan, "ISCOMMISSION", "COMMISSION", "COMMISSIONSUM", "ISSIGN",
                              "COMMISSIONTO", "COMMISSIONSUMTO", "ISSIGNTO", "ISDEBT", "DEBTSTATE", "DATETO",
                              "RETURNDATE", "PERCENTDEBT", "INPERIOD", "FINESUM", "PAYSUM", "EDITDATE", "N_A",
                              "N_TA", "N_AR", "N_PR", "N_CO", "N_CF", "N_CT", "N_U", "N_EU", "P_TYPE", "P_A", "P_NUM"};
    QStringList out;
    while (st.next()) {
        QStringList r;
        // A transfer travels with one last-change text, its outgoing leg's:
        // the incoming leg is compared by that one.
        const bool incoming = st.toInt("OPERTYPE") == 5;
        for (const QString &c : cols) {
            // For example, an incoming leg's EDITDATE cell is filled from P_EDIT, its parent's
            // edit time.
            const QString from = incoming && c == QLatin1String("EDITDATE") ? QStringLiteral("P_EDIT") : c;
            r << c + u'=' + (st.isNull(from) ? QStringLiteral("NULL") : st.value(from).toString());
        }
        out << r.join(u'|');
    }
    // Sorting makes the comparison independent of the order rows come back in.
    out.sort();
    return out;
}

QByteArray ExportPeriod()
{
    // Every candidate of the period is chosen, so the file carries all the operations the test
    // booked.
    QSet<qint64> ids;
    for (const auto &item : ExportCandidates(kFrom, kTo, -1))
        ids.insert(item.ID);
    return ExportFile(kFrom, kTo, -1, ids);
}

// Fills only date, number, text, currency, sum and rate. Each test sets commission fields on the
// result afterwards.
OperationValues Simple(const QDate &d, const QString &number, const QString &text, qint64 currency, double sum,
                       double rate)
{
    OperationValues v;
    v.date = d;
    v.number = number;
    v.description = text;
    v.currencyId = currency;
    v.sum = sum;
    v.rate = rate;
    return v;
}

// The exchange counterpart of Simple: a leaving side and an arriving side, each with currency, sum
// and rate.
ExchangeValues Exchange(const QDate &d, const QString &number, const QString &text, qint64 from, double sumFrom,
                        double rateFrom, qint64 to, double sumTo, double rateTo)
{
    ExchangeValues e;
    e.date = d;
    e.number = number;
    e.description = text;
    e.currencyFromId = from;
    e.sumFrom = sumFrom;
    e.rateFrom = rateFrom;
    e.currencyToId = to;
    e.sumTo = sumTo;
    e.rateTo = rateTo;
    return e;
}

// The three views that must match between the source database and the one imported into.
struct Snapshot {
    std::map<QString, double> balances;
    QStringList rows;
    QByteArray file;
};

Snapshot Take()
{
    // A braced list evaluates left to right, so balances and rows are read before the export runs.
    return {Balances(), Rows(), ExportPeriod()};
}

// A fresh database of the kind with the file imported into it.
Snapshot ImportIntoFresh(TestKind kind, const QByteArray &file)
{
    // If no fresh database opens, an empty snapshot comes back, and the comparisons with the
    // source then fail.
    CloseDatabase();
    if (!OpenFreshDatabase(kind))
        return {};
    state().CurrentUserID = 1;
    ImportExchangeDocument(file);
    return Take();
}

} // namespace

// GetParam gives the database kind each test runs against.
class XmlCommissions : public BothKinds {};

TEST_P(XmlCommissions, EveryKindWithCommissionsArrivesWithTheSameMoneyAndRows)
{
    state().CurrentUserID = 1;
    const qint64 card = AddNamed("ACCOUNT", "Карта");
    const qint64 eur = AddNamed("OCURRENCY", "EUR", ", RATE, CURRUNIT", ", 95.5, 'RUB/EUR'");
    const qint64 shop = AddNamed("ARTICLE", "Магазин");

    // Booked in date order, so commission numbers count the same rows here
    // and in the receiving database.
    OperationValues salary = Simple(QDate(2026, 3, 2), "П-1", "Зарплата за март", 1, 1500, 1);
    // 1.5 percent of 1500 gives the 22.5 commission sum.
    salary.commission = 1.5;
    salary.commissionSum = 22.5;
    InsertIncomeOutcome(OperIncome, 1, salary);

    OperationValues purchase = Simple(QDate(2026, 3, 3), "Р-7", "Покупка & \"сдача\"", eur, 100, 95.5);
    purchase.articleId = shop;
    // 2 percent of 100 gives 2.
    purchase.commission = 2;
    purchase.commissionSum = 2;
    purchase.isSign = true; // booked against the row's direction
    purchase.plan = true;
    InsertIncomeOutcome(OperOutcome, card, purchase);

    ExchangeValues conversion = Exchange(QDate(2026, 3, 4), "К-1", "Обмен", 1, 9000, 1, eur, 95, 94.7368);
    // Leaving side: 1 percent of 9000 is 90. Arriving side: 0.5 percent of 95 is 0.475, stored as
    // 0.48.
    conversion.commission = 1;
    conversion.commissionSum = 90;
    conversion.commissionTo = 0.5;
    conversion.commissionSumTo = 0.48;
    conversion.isSignTo = true;
    InsertConversion(1, conversion);

    // 100 of currency 2 leave account 1, 90 EUR arrive on the card.
    ExchangeValues between = Exchange(QDate(2026, 3, 5), "T-1", "Перевод в евро", 2, 100, 90, eur, 90, 100);
    between.destinationAccountId = card;
    // 1 percent of 100 is 1, and 2 percent of 90 is 1.8.
    between.commission = 1;
    between.commissionSum = 1;
    between.commissionTo = 2;
    between.commissionSumTo = 1.8;
    InsertTransfer(1, between, FirstLeg::Incoming);

    // No commission here, so this transfer adds legs but no commission rows.
    ExchangeValues back = Exchange(QDate(2026, 3, 6), "T-2", "Обратно", 1, 500, 1, 1, 500, 1);
    back.destinationAccountId = 1;
    InsertTransfer(card, back, FirstLeg::Incoming);
    InsertIncomeOutcome(OperIncome, card, Simple(QDate(2026, 3, 6), "", "Возврат", 1, 40, 1));

    const Snapshot source = Take();
    // The eight are the salary, the purchase, the conversion, the refund and two legs each for the
    // two transfers. The six commission rows come from the salary, the purchase, and both sides of
    // the conversion and of the first transfer.
    ASSERT_EQ(source.rows.size(), 14) << "8 operation rows and 6 commission rows";

    const Snapshot imported = ImportIntoFresh(GetParam(), source.file);
    EXPECT_EQ(imported.balances, source.balances);
    // Joined into one string, so a failure prints both full texts.
    EXPECT_EQ(imported.rows.join(u'\n').toStdString(), source.rows.join(u'\n').toStdString());
    // Export, import and export again must give identical bytes.
    EXPECT_EQ(imported.file, source.file) << "exported again, the same file";
}

// A file of an older version carries no arriving side on a transfer and is
// booked as before: the arriving leg mirrors the leaving one, commissions
// and all.
TEST_P(XmlCommissions, OlderFileTransferMirrorsTheLeavingLegWithItsCommissions)
{
    state().CurrentUserID = 1;
    const qint64 card = AddNamed("ACCOUNT", "Карта");
    ExchangeValues t = Exchange(QDate(2026, 3, 5), "T-9", "Перевод", 1, 700, 1, 1, 700, 1);
    t.destinationAccountId = card;
    t.commission = 0.5;
    t.commissionSum = 3.5;
    t.isSign = true;
    t.commissionTo = 1;
    t.commissionSumTo = 7;
    InsertTransfer(1, t, FirstLeg::Incoming);
    OperationValues fee = Simple(QDate(2026, 3, 6), "О-1", "Обслуживание", 1, 300, 1);
    fee.commission = 1;
    fee.commissionSum = 3;
    InsertIncomeOutcome(OperOutcome, card, fee);
    const Snapshot source = Take();

    std::vector<TExchangeRecord> records = ParseExchangeDocument(source.file);
    // The transfer and the fee make the two records.
    ASSERT_EQ(records.size(), 2u);
    for (auto &r : records) {
        // Only records of type 4 lose their arriving currency, unit, rates and SUMTO, so the
        // transfer looks as an older file wrote it.
        if (r.value("OPERTYPE") != QLatin1String("4"))
            continue;
        for (const char *a : {"CURRTODESC", "CURRTORATE", "CURRTOUNIT", "RATETO"})
            r[a] = QString();
        r["SUMTO"] = QStringLiteral("0");
    }
    // The edited records are written back into a document, and that document is imported.
    const Snapshot imported = ImportIntoFresh(GetParam(), WriteExchangeDocument(records));
    EXPECT_EQ(imported.balances, source.balances);
    EXPECT_EQ(imported.rows.join(u'\n').toStdString(), source.rows.join(u'\n').toStdString());
}

TOBRIX_BOTH_KINDS(XmlCommissions);
