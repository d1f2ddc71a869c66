/*
 * Finds debt remainders whose previous row in the chain is partly repaid and sits on another
 * account, then looks for the one transfer that moved each one. First, every remainder's candidate
 * transfer pairs are gathered: an outgoing leg (OPERTYPE 4) and its incoming leg (OPERTYPE 5),
 * each naming the other in OPERID and neither carrying REMAINDERID yet. Claims on each outgoing
 * leg are counted across all remainders. Only then is REMAINDERID written, to both legs, for a
 * remainder with a single candidate that no other remainder claims.
 */
#include "remaindermoves.h"

#include "dmunit.h"
#include "numbers.h"
#include "statement.h"
#include "storedtable.h"

#include <QDate>
#include <QHash>
#include <vector>

namespace {

// accountId is the remainder's own account and repaidAccountId the previous row's. sum is the
// principal rounded to cents.
struct Remainder {
    qint64 id = 0, accountId = 0, repaidAccountId = 0, currencyId = 0;
    int kind = 0;
    QDate payDate;
    double sum = 0;
};

// Every remainder whose chain's previous row is partly repaid and lies on
// another account. The previous row is the chain's row booked last before
// it.
std::vector<Remainder> RemaindersOnAnotherAccount()
{
    // The join keeps chain rows that share the remainder's root (P.ID or P.OPERID equal to
    // R.OPERID) and come earlier. The NOT EXISTS drops any P that has a later chain row before R,
    // so each remainder pairs with its immediate predecessor at most once.
    Statement st(conn(),
                 QStringLiteral("SELECT R.ID, R.OPERTYPE, R.ACCOUNTID, R.SUMFROM, R.SUMTO, R.CURRFROMID, R.CURRTOID, "
                                "P.ACCOUNTID AS PACCOUNTID, P.RETURNDATE AS PRETURNDATE FROM OPERATION R "
                                "JOIN OPERATION P ON P.OPERTYPE = R.OPERTYPE AND (P.ID = R.OPERID OR P.OPERID = "
                                "R.OPERID) AND P.ID < R.ID AND P.DEBTSTATE = 3 "
                                "WHERE R.OPERTYPE IN (6, 7) AND R.OPERID > 0 AND P.ACCOUNTID <> R.ACCOUNTID AND "
                                "NOT EXISTS (SELECT 1 FROM OPERATION B WHERE B.OPERTYPE = R.OPERTYPE AND "
                                "(B.ID = R.OPERID OR B.OPERID = R.OPERID) AND B.ID > P.ID AND B.ID < R.ID) "
                                "ORDER BY R.ID"));
    st.exec();
    std::vector<Remainder> out;
    while (st.next()) {
        Remainder r;
        r.id = st.toInt("ID");
        r.kind = int(st.toInt("OPERTYPE"));
        // Kind 7 reads its amount and currency from the TO side, the other kind from the FROM
        // side.
        const bool ours = r.kind == 7;
        r.accountId = st.toInt("ACCOUNTID");
        r.repaidAccountId = st.toInt("PACCOUNTID");
        r.currencyId = st.toInt(ours ? "CURRTOID" : "CURRFROMID");
        r.sum = RoundTo(st.toDouble(ours ? "SUMTO" : "SUMFROM"), 2);
        r.payDate = st.toDate("PRETURNDATE");
        // A predecessor whose return date does not read as a valid date gives no pay date to match
        // on, so its remainder is left out.
        if (r.payDate.isValid())
            out.push_back(r);
    }
    return out;
}

} // namespace

void LinkRemainderMoves()
{
    const std::vector<Remainder> remainders = RemaindersOnAnotherAccount();
    // The outgoing legs that match each remainder: as the partial repayment
    // booked the move.
    Statement match(conn(),
                    QStringLiteral("SELECT O.ID AS OUTID, T.ID AS INID FROM OPERATION O JOIN OPERATION T ON T.ID = "
                                   "O.OPERID WHERE O.OPERTYPE = 4 AND T.OPERTYPE = 5 AND T.OPERID = O.ID AND "
                                   "O.REMAINDERID IS NULL AND T.REMAINDERID IS NULL AND O.ID > :REMAINDER AND "
                                   "O.ACCOUNTID = :SOURCE AND T.ACCOUNTID = :DESTINATION AND O.OPERDATE = :PAYDATE "
                                   "AND O.CURRFROMID = :CURRENCY AND T.CURRTOID = :CURRENCY AND O.SUMFROM > :LOW "
                                   "AND O.SUMFROM < :HIGH AND T.SUMTO > :LOW AND T.SUMTO < :HIGH ORDER BY O.ID"));
    struct Pair {
        qint64 out = 0, in = 0;
    };
    // Candidates are indexed like remainders. Nothing is written until every remainder has been
    // matched, so claims is complete when the second loop reads it.
    std::vector<std::vector<Pair>> candidates(remainders.size());
    QHash<qint64, int> claims; // outgoing leg -> number of remainders it matches
    for (size_t i = 0; i < remainders.size(); ++i) {
        const Remainder &r = remainders[i];
        const bool ours = r.kind == 7;
        match.bindInt("REMAINDER", r.id);
        // Kind 7 looks for money moving from the remainder's account to the repaid account; the
        // other kind looks for the reverse direction.
        match.bindInt("SOURCE", ours ? r.accountId : r.repaidAccountId);
        match.bindInt("DESTINATION", ours ? r.repaidAccountId : r.accountId);
        match.bindDate("PAYDATE", r.payDate);
        match.bindInt("CURRENCY", r.currencyId);
        // A cent either side, exclusive: the server binds these at the
        // column's two decimals, where half a cent would round onto the
        // amount itself.
        match.bindDouble("LOW", RoundTo(r.sum - 0.01, 2));
        // Example: sum 100.00 binds LOW 99.99 and HIGH 100.01. The strict comparisons then admit
        // only 100.00 at two decimals.
        match.bindDouble("HIGH", RoundTo(r.sum + 0.01, 2));
        match.exec();
        while (match.next()) {
            const Pair p{match.toInt("OUTID"), match.toInt("INID")};
            candidates[i].push_back(p);
            ++claims[p.out];
        }
        // finish() resets the statement so the next remainder can bind new values.
        match.finish();
    }

    for (size_t i = 0; i < remainders.size(); ++i) {
        const auto &found = candidates[i];
        // Example: if two remainders each find only outgoing leg 40, claims[40] is 2 and neither
        // remainder is linked.
        if (found.size() != 1 || claims.value(found.front().out) > 1)
            continue;
        // The same row values are written to the outgoing and the incoming leg, so both carry the
        // remainder's ID.
        const StoredRow link = StoredRow(OperationTable()).setInt("REMAINDERID", remainders[i].id);
        link.update(found.front().out);
        link.update(found.front().in);
    }
}
