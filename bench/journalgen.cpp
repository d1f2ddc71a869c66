/*
 * Fills the journal tables with reproducible generated data. GenerateJournal first inserts
 * reference rows through insertNamed, then draws operations from one seeded generator and writes
 * each through a single prepared INSERT. Every draw goes through the same generator, so the same
 * options and seed give the same rows. Transfers and commissions write a second row tied to the
 * first through OPERID. All rows are written inside one transaction that is committed at the end.
 */
#include "journalgen.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "statement.h"
#include "transaction.h"

#include <QDate>
#include <QStringList>
#include <random>

namespace {

// Inserts one reference row with its description bound as :D. extraCols and extraVals each start
// with a comma and must list matching columns and values, for example ", RATE, CURRUNIT" with ",
// 35, 'RUB/EUR'".
void insertNamed(const QString &table, const QString &name, const QString &extraCols = {},
                 const QString &extraVals = {})
{
    Statement st(conn(), QStringLiteral("INSERT INTO %1 (DESCRIPTION%2, OUSERID, EDITOUSERID, EDITDATE) "
                                                 "VALUES (:D%3, 1, 1, '01.01.2026 00:00:00')")
                                      .arg(table, extraCols, extraVals));
    st.bindText("D", name).exec();
}

} // namespace

qint64 GenerateJournal(const TJournalGenOptions &o)
{
    std::mt19937 rng(o.Seed);
    // Both bounds are inclusive, so pick(1, 10) <= 6 holds for 6 of its 10 values.
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    Transaction tr(conn());
    // Adds Accounts - 1 rows, 19 with the default 20, while operations later pick account ids from
    // 1 to Accounts.
    for (int i = 2; i <= o.Accounts; ++i)
        insertNamed(QStringLiteral("ACCOUNT"), QStringLiteral("Счет %1").arg(i, 3, 10, QLatin1Char('0')));
    const char *codes[] = {"EUR", "GBP", "CNY", "CHF"};
    for (const char *c : codes)
        insertNamed(QStringLiteral("OCURRENCY"), QString::fromLatin1(c), QStringLiteral(", RATE, CURRUNIT"),
                    QStringLiteral(", 35, 'RUB/%1'").arg(QString::fromLatin1(c)));
    for (int i = 3; i <= o.Articles; ++i)
        insertNamed(QStringLiteral("ARTICLE"), QStringLiteral("Статья %1").arg(i));
    for (int i = 4; i <= o.Projects; ++i)
        insertNamed(QStringLiteral("PROJECT"), QStringLiteral("Проект %1").arg(i), QStringLiteral(", COMMISSION"),
                    QStringLiteral(", 1.5"));
    for (int i = 2; i <= o.Contragents; ++i)
        insertNamed(QStringLiteral("CONTRAGENT"), QStringLiteral("Контрагент %1").arg(i),
                    QStringLiteral(", ISGROUP, PARENTID"), QStringLiteral(", 0, 0"));
    for (const char *u : {"Бухгалтер", "Кассир", "Менеджер"})
        insertNamed(QStringLiteral("OUSER"), QString::fromUtf8(u));
    // Currency ids drawn below run from 1 to 6. Id 1 always gets rate 1.0, and ids 2 to 6 get a
    // drawn rate.
    const int currencies = 2 + int(std::size(codes));
    const int users = 4;

    const QStringList words = {QStringLiteral("Оплата"),   QStringLiteral("аренды"),  QStringLiteral("Сбербанк"),
                               QStringLiteral("зарплата"), QStringLiteral("налог"),   QStringLiteral("Покупка"),
                               QStringLiteral("офис"),     QStringLiteral("invoice"), QStringLiteral("счет"),
                               QStringLiteral("Продажа"),  QStringLiteral("услуги"),  QStringLiteral("Перевод")};
    // The plan flag's column name from PlanColumn is spliced into the statement text, while its
    // value is bound as :PLAN.
    const QString plan = PlanColumn();
    Statement st(conn(),
                 QStringLiteral("INSERT INTO OPERATION (OPERTYPE, OPERDATE, OPERNUMBER, DESCRIPTION, ACCOUNTID, "
                                "TACCOUNTID, ARTICLEID, PROJECTID, CONTRAGENTID, CURRFROMID, SUMFROM, RATEFROM, "
                                "CURRTOID, SUMTO, RATETO, %1, OPERID, ISCOMMISSION, ISDEBT, DEBTSTATE, DATETO, "
                                "PERCENTDEBT, INPERIOD, FINESUM, PAYSUM, OUSERID, EDITOUSERID, EDITDATE) VALUES "
                                "(:OPERTYPE, :OPERDATE, :OPERNUMBER, :DESCRIPTION, :ACCOUNTID, :TACCOUNTID, "
                                ":ARTICLEID, :PROJECTID, :CONTRAGENTID, :CURRFROMID, :SUMFROM, :RATEFROM, :CURRTOID, "
                                ":SUMTO, :RATETO, :PLAN, :OPERID, :ISCOMMISSION, :ISDEBT, :DEBTSTATE, :DATETO, "
                                ":PERCENTDEBT, :INPERIOD, :FINESUM, :PAYSUM, :OUSERID, :EDITOUSERID, :EDITDATE)")
                     .arg(plan));
    // Sets the out row's OPERID after the in row exists, because the in row's id is not known when
    // the out row is written.
    Statement link(conn(), QStringLiteral("UPDATE OPERATION SET OPERID=:OPERID WHERE ID=:ID"));
    const QDate first(2016, 1, 1);
    // Counts the days from the first day of 2016 to the last day of 2025, so first.addDays(pick(0,
    // days)) lands anywhere in those ten years.
    const int days = int(first.daysTo(QDate(2025, 12, 31)));
    qint64 written = 0;
    qint64 lastId = 0;

    // Writes one OPERATION row and returns its id. A zero taccount binds a null. A zero debtState
    // leaves ISDEBT and DEBTSTATE null and the other debt columns at zero or an empty date. State
    // 2 sets PAYSUM to sumFrom + sumTo, and in the debt calls below one of those two is zero.
    // Rates are 1.0 for currency 1 and 30.00 to 40.00 otherwise.
    auto write = [&](int type, int account, int taccount, int currFrom, double sumFrom, int currTo, double sumTo,
                     const QVariant &planFlag, const QVariant &operId, int commission, int debtState,
                     const QDate &date) {
        // Builds the description from two words drawn with repeats allowed, followed by a number
        // from 1 to 99999.
        QString desc = words[pick(0, int(words.size()) - 1)] + u' ' + words[pick(0, int(words.size()) - 1)] +
                       QStringLiteral(" №%1").arg(pick(1, 99999));
        st.bindInt("OPERTYPE", type)
            .bindDate("OPERDATE", date)
            .bindText("OPERNUMBER", QString::number(pick(1, 9999)))
            .bindText("DESCRIPTION", EncodeStoredText(desc))
            .bindInt("ACCOUNTID", account)
            .bind("TACCOUNTID", taccount ? QVariant(taccount) : QVariant(QMetaType(QMetaType::Int)))
            .bindInt("ARTICLEID", pick(1, o.Articles))
            .bindInt("PROJECTID", pick(1, o.Projects))
            .bindInt("CONTRAGENTID", pick(1, o.Contragents))
            .bindInt("CURRFROMID", currFrom)
            .bindDouble("SUMFROM", sumFrom)
            .bindDouble("RATEFROM", currFrom == 1 ? 1.0 : 30.0 + pick(0, 1000) / 100.0)
            .bindInt("CURRTOID", currTo)
            .bindDouble("SUMTO", sumTo)
            .bindDouble("RATETO", currTo == 1 ? 1.0 : 30.0 + pick(0, 1000) / 100.0)
            .bind("PLAN", planFlag)
            .bind("OPERID", operId)
            .bindInt("ISCOMMISSION", commission)
            .bind("ISDEBT", debtState ? QVariant(1) : QVariant(QMetaType(QMetaType::Int)))
            .bind("DEBTSTATE", debtState ? QVariant(debtState) : QVariant(QMetaType(QMetaType::Int)))
            .bindDate("DATETO", debtState ? date.addDays(90) : QDate())
            .bindDouble("PERCENTDEBT", debtState ? 1.0 : 0.0)
            .bindInt("INPERIOD", debtState ? 3 : 0)
            .bindDouble("FINESUM", 0.0)
            .bindDouble("PAYSUM", debtState == 2 ? sumFrom + sumTo : 0.0)
            .bindInt("OUSERID", pick(1, users))
            .bindInt("EDITOUSERID", pick(1, users))
            .bindText("EDITDATE", date.toString(QStringLiteral("dd.MM.yyyy")) +
                                      QStringLiteral(" %1:%2:00").arg(pick(8, 19), 2, 10, QLatin1Char('0')).arg(pick(0, 59), 2, 10, QLatin1Char('0')));
        // The id is returned so that a commission or transfer row can refer back to this row.
        lastId = st.execInsert(QStringLiteral("OPERATION"));
        ++written;
        return lastId;
    };

    // Stops once written reaches Operations, which can overshoot by one: with 99999 rows written,
    // a transfer ends the loop at 100001.
    for (qint64 n = 0; written < o.Operations; ++n) {
        const QDate date = first.addDays(pick(0, days));
        const int account = pick(1, o.Accounts);
        // Sixty percent of operations use currency 1, and the rest use one of 2 to 6.
        const int curr = pick(1, 10) <= 6 ? 1 : pick(2, currencies);
        // Draws whole cents from 1.00 to 500000.00.
        const double amount = pick(100, 50000000) / 100.0;
        const QVariant planned = QVariant(pick(1, 10) == 1 ? 1 : 0);
        // The default share of debts draws exactly as before, so that the
        // generated journals stay the same.
        const bool debt = o.DebtPercent == 8 ? false : pick(1, 100) <= o.DebtPercent;
        // With the default 8, one draw from 1 to 100 chooses the kind, and 93 to 100 fall to
        // debts, which is 8 percent. With DebtPercent 20, 20 percent are debts and the rest draw
        // from 1 to 92, so income keeps its 35 of 92 parts.
        const int kind = debt ? 100 : o.DebtPercent == 8 ? pick(1, 100) : pick(1, 92);
        if (kind <= 35) {
            const qint64 id = write(1, account, 0, 0, 0, curr, amount, planned, QVariant(QMetaType(QMetaType::Int)), 0, 0, date);
            // One income in ten is followed by a commission outlay tied to it through OPERID. Its
            // sum is the amount's whole units divided by 100 in integer arithmetic, so 1234.56
            // gives 1234 / 100 = 12.
            if (pick(1, 10) == 1)
                write(2, account, 0, curr, double(qint64(amount) / 100), 0, 0, planned, id, 1, 0, date);
        } else if (kind <= 70) {
            write(2, account, 0, curr, amount, 0, 0, planned, QVariant(QMetaType(QMetaType::Int)), 0, 0, date);
        } else if (kind <= 80) {
            // An exchange always has currency 1 on exactly one side, and the receiving side gets
            // 1.1 times the amount.
            const int other = curr == 1 ? pick(2, currencies) : 1;
            write(3, account, 0, curr, amount, other, amount * 1.1, planned, QVariant(QMetaType(QMetaType::Int)), 0, 0, date);
        } else if (kind <= 92) {
            // Picks the next account, wrapping at the end: account 7 of 20 goes to 8, and account
            // 20 goes to 1. With only one account, the target is the account itself.
            const int target = account % o.Accounts + 1;
            const qint64 out = write(4, account, target, curr, amount, 0, 0, planned, QVariant(QMetaType(QMetaType::Int)), 0, 0, date);
            // The in row points to the out row through OPERID, and the update below points the out
            // row back at it.
            const qint64 in = write(5, target, account, 0, 0, curr, amount, planned, out, 0, 0, date);
            link.bindInt("OPERID", in).bindInt("ID", out).exec();
        } else {
            // Type 6 puts the amount on the from side and type 7 on the to side. Both get no plan
            // flag, a state from 1 to 3, and a DATETO 90 days after the date.
            const int type = pick(6, 7);
            const int stateNo = pick(1, 3);
            write(type, account, 0, type == 6 ? curr : 0, type == 6 ? amount : 0, type == 7 ? curr : 0,
                  type == 7 ? amount : 0, QVariant(QMetaType(QMetaType::Int)), QVariant(QMetaType(QMetaType::Int)), 0, stateNo, date);
        }
    }
    // The reference rows and all operations go in within the one transaction opened above and are
    // committed together here.
    tr.commit();
    return written;
}
