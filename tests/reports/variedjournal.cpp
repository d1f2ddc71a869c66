/*
 * Builds a journal of 140 varied operations and then four rows whose key is empty or names no row,
 * and returns every id used and the span of dates. Each choice of type, day, currency, amount,
 * rate, item and plan comes from one Sequence, so the same calls in the same order always produce
 * the same journal. Adding or moving a seq.next call changes every later row. Debt rows may also
 * get a repayment date, which can push Last past the last operation day.
 */
#include "variedjournal.h"

#include "dmunit.h"
#include "reportcalctest.h"
#include "statefixture.h"
#include "statement.h"

#include <QString>

namespace {

qint64 AddContragentRow(const QString &name)
{
    // The new contragent is not a group, has no parent, and is owned and edited by user 1. The new
    // row's id is returned.
    Statement st(conn(), QStringLiteral("INSERT INTO CONTRAGENT (DESCRIPTION, ISGROUP, PARENTID, OUSERID, "
                                                 "EDITOUSERID) VALUES (:D, 0, 0, 1, 1)"));
    st.bindText(QStringLiteral("D"), name);
    return st.execInsert(QStringLiteral("CONTRAGENT"));
}

// A small fixed sequence, so that every run writes the same journal.
struct Sequence {
    quint32 state = 12345;
    // Returns a value from 0 to n-1, so n must be positive. For example, next(7) gives 0 to 6,
    // which makes the types 1 to 7. The unsigned product wraps modulo 2^32.
    int next(int n)
    {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % quint32(n));
    }
};

} // namespace

VariedIds VariedJournal()
{
    VariedIds ids;
    // The second currency's rate is set before the rows are written. KZT is added with a zero
    // rate.
    SetCurrencyRate(2, 90.5);
    ids.Currencies = {1, 2, AddCurrencyRow(QStringLiteral("EUR"), 98.25), AddCurrencyRow(QStringLiteral("KZT"), 0)};
    ids.Accounts = {1, AddStateAccount(QStringLiteral("Карта")), AddStateAccount(QStringLiteral("Сейф"))};
    ids.Articles = {1, 2, AddArticleRow(QStringLiteral("Аренда")), AddArticleRow(QStringLiteral("Бонус"))};
    ids.Projects = {1, 2, 3, AddProjectRow(QStringLiteral("Дача"))};
    ids.Contragents = {1, AddContragentRow(QStringLiteral("Банк")), AddContragentRow(QStringLiteral("Сосед"))};
    ids.First = QDate(2024, 1, 3);
    ids.Last = ids.First;
    Sequence seq;
    // The list includes 0.0 so that some rows carry a zero stored rate.
    const double storedRates[] = {90.5, 88.0, 0.0, 101.75};
    for (int i = 0; i < 140; ++i) {
        const int type = 1 + seq.next(7);
        // Weeks 0 to 11 plus 0 to 2 extra days give offsets from 0 to 11×7+2 = 79 days, which
        // leaves days with no operations between the weeks.
        const QDate day = ids.First.addDays(seq.next(12) * 7 + seq.next(3)); // quiet days between weeks
        ids.Last = qMax(ids.Last, day);
        const qint64 to = ids.Currencies[seq.next(4)], from = ids.Currencies[seq.next(4)];
        // sumTo runs from 10.00 to 5009.99 and sumFrom from 5.00 to 3004.99, in steps of 0.01.
        const double sumTo = 10 + seq.next(500000) / 100.0, sumFrom = 5 + seq.next(300000) / 100.0;
        QVariantMap c{{"OPERTYPE", type},
                      {"OPERDATE", day},
                      {"DESCRIPTION", (i % 5 == 0 ? QStringLiteral("  ") : QString()) + QStringLiteral("Строка %1").arg(i)},
                      {"ACCOUNTID", ids.Accounts[seq.next(3)]},
                      {"ARTICLEID", ids.Articles[seq.next(4)]},
                      {"PROJECTID", ids.Projects[seq.next(4)]},
                      {"CONTRAGENTID", ids.Contragents[seq.next(3)]},
                      {"PLAN", seq.next(6) == 0 ? 1 : 0}};
        // One call in nine gives no rate. The first two currencies pick a stored rate. The others
        // get 0.0 one time in five, or otherwise 97 to 100 by i.
        auto rate = [&](qint64 currency) {
            if (seq.next(9) == 0)
                return QVariant(); // no stored rate
            return QVariant(currency <= 2 ? storedRates[seq.next(4)] : (seq.next(5) == 0 ? 0.0 : 97.0 + i % 4));
        };
        // Type 3 both arrives and leaves. Types 2, 4 and 6 only leave, and types 1, 5 and 7 only
        // arrive.
        const bool arrives = type == 1 || type == 3 || type == 5 || type == 7;
        const bool leaves = type == 2 || type == 3 || type == 4 || type == 6;
        if (arrives) {
            c["CURRTOID"] = to;
            c["SUMTO"] = sumTo;
            c["RATETO"] = rate(to);
        }
        if (leaves) {
            c["CURRFROMID"] = from;
            c["SUMFROM"] = sumFrom;
            c["RATEFROM"] = rate(from);
        }
        // Types 6 and 7 are debts. One in three of them is rewritten as a repaid debt whose
        // outgoing side is half the incoming sum.
        if (type >= 6) {
            c["PLAN"] = QVariant(); // debt rows are written without a plan value
            if (seq.next(3) == 0) { // a repaid debt: both sides in one currency
                c["CURRTOID"] = c["CURRFROMID"] = to;
                c["SUMTO"] = sumTo;
                c["SUMFROM"] = sumTo / 2;
                c["RATETO"] = c["RATEFROM"] = 90.5;
                // Repaid some days after the issue, or (some rows of older
                // releases) without a repayment date.
                if (i % 4 != 0) {
                    // The repayment comes 3 to 22 days after the issue, and Last is widened to
                    // include it.
                    const QDate paid = day.addDays(3 + i % 20);
                    c["RETURNDATE"] = paid;
                    ids.Last = qMax(ids.Last, paid);
                }
            }
        }
        Op(c);
    }
    // Rows whose item is none or names no row (older files have both):
    // no report counts them.
    for (const char *key : {"PROJECTID", "CONTRAGENTID", "ACCOUNTID", "ARTICLEID"}) {
        QVariantMap c{{"OPERTYPE", 1},          {"OPERDATE", ids.First.addDays(8)}, {"DESCRIPTION", QStringLiteral("Без ключа")},
                      {"ACCOUNTID", ids.Accounts[0]}, {"ARTICLEID", ids.Articles[0]}, {"PROJECTID", ids.Projects[0]},
                      {"CONTRAGENTID", ids.Contragents[0]}, {"PLAN", 0}, {"CURRTOID", 1}, {"SUMTO", 7.5}, {"RATETO", 1.0}};
        // Every other key stays at the first id of its list, so each row differs from a counted
        // row in this one key only.
        c[QLatin1String(key)] = QLatin1String(key) == QLatin1String("PROJECTID") ? QVariant() : QVariant(987654);
        Op(c);
    }
    return ids;
}
