#include "debtbookings.h"

#include "bookingrows.h"
#include "dberror.h"
#include "debtmath.h"
#include "dmunit.h"
#include "encoding.h"
#include "numbers.h"
#include "operationcommands.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"
#include "transaction.h"
#include "transferbookings.h"

#include <cmath>
#include <vector>

namespace {

// OPERATION.DESCRIPTION is varchar(255) on the server kind: a booking must
// not pass on one kind and fail on the other.

void CheckKind(int operType)
{
    if (operType != DebtOwedToUs && operType != DebtOurs)
        throw DbError(QStringLiteral("Operation type %1 is no debt").arg(operType));
}

// Reads the row inside the caller's transaction and insists that it is a
// debt of that kind in the expected state.
DebtRow RowInState(int operType, qint64 id, int expectedState)
{
    const auto row = ReadDebtRow(id);
    if (!row || row->operType != operType)
        throw DbError(QStringLiteral("Debt %1 does not exist").arg(id));
    // An empty state reads as 0 and counts as open, as the lists show it.
    const int st = row->debtState == 0 ? DebtOpen : row->debtState;
    if (st != expectedState)
        throw DbError(QStringLiteral("Debt %1 is no longer open").arg(id));
    return *row;
}

} // namespace

DebtSide PrincipalSide(int operType)
{
    if (operType == DebtOurs)
        return {QStringLiteral("SUMTO"), QStringLiteral("CURRTOID"), QStringLiteral("RATETO")};
    return {QStringLiteral("SUMFROM"), QStringLiteral("CURRFROMID"), QStringLiteral("RATEFROM")};
}

DebtSide RepaymentSide(int operType)
{
    return PrincipalSide(operType == DebtOurs ? DebtOwedToUs : DebtOurs);
}

QString DebtRow::shownDescription() const
{
    qsizetype i = 0;
    while (i < description.size() && description.at(i) == u' ')
        ++i;
    return description.mid(i);
}

std::optional<DebtRow> ReadDebtRow(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE ID = :ID AND OPERTYPE IN (6, 7)"));
    st.bindInt("ID", id);
    st.exec();
    if (!st.next())
        return std::nullopt;
    DebtRow r;
    r.id = st.toInt("ID");
    r.operType = static_cast<int>(st.toInt("OPERTYPE"));
    r.debtState = static_cast<int>(st.toInt("DEBTSTATE"));
    r.operId = st.isNull("OPERID") ? 0 : st.toInt("OPERID");
    r.operDate = st.toDate("OPERDATE");
    r.dateTo = st.toDate("DATETO");
    r.returnDate = st.toDate("RETURNDATE");
    r.sumFrom = st.toDouble("SUMFROM");
    r.sumTo = st.toDouble("SUMTO");
    r.rateFrom = st.toDouble("RATEFROM");
    r.rateTo = st.toDouble("RATETO");
    r.currFromId = st.toInt("CURRFROMID");
    r.currToId = st.toInt("CURRTOID");
    r.percent = st.toDouble("PERCENTDEBT");
    r.fine = st.toDouble("FINESUM");
    r.paySum = st.toDouble("PAYSUM");
    r.inPeriod = static_cast<int>(st.toInt("INPERIOD"));
    r.accountId = st.toInt("ACCOUNTID");
    r.articleId = st.toInt("ARTICLEID");
    r.projectId = st.toInt("PROJECTID");
    r.contragentId = st.toInt("CONTRAGENTID");
    r.description = DecodeStoredText(st.toText("DESCRIPTION"));
    return r;
}

qint64 DebtRateCurrency(qint64 currencyId)
{
    return (currencyId == 1 || currencyId == 2) ? 2 : currencyId;
}

double DailyRate(double percent, int periodKind)
{
    return DebtDailyRate(percent, periodKind);
}

DebtAmounts DebtAmountsAt(const QDate &issue, const QDate &due, const QDate &end, double principal,
                          double percent, int periodKind, double finePerDay)
{
    // The dialogs count between dates: the same derivation as the lists,
    // with the payment date at midnight as the end.
    DebtAmounts a;
    if (!end.isValid()) {
        a.toPay = principal;
        return a;
    }
    TDebtRow row;
    row.OperType = DebtOwedToUs;
    row.SumFrom = principal;
    row.OperDate = issue;
    row.DateTo = due;
    row.PercentDebt = percent;
    row.InPeriod = periodKind;
    row.FineSum = finePerDay;
    const TDebtFigures f = DebtFiguresAt(row, QDateTime(end, QTime(0, 0)));
    a.interestDays = f.InterestDays;
    a.overdueDays = f.OverdueDays;
    a.interest = f.Interest;
    a.fine = f.Fine;
    a.toPay = f.ToPay;
    return a;
}

QString StoredDebtDescription(const QString &readable)
{
    return EncodeStoredText(CutUtf8(readable, kOperationDescriptionBytes));
}

namespace {

// One open debt row. A remainder left by a partial repayment carries the
// head of its chain in OPERID (chainHead > 0); a new debt has none.
qint64 InsertOpenDebt(int operType, const DebtValues &v, qint64 chainHead)
{
    const DebtSide side = PrincipalSide(operType);
    const bool chained = chainHead > 0;
    Statement st(conn(),
                 QStringLiteral("INSERT INTO OPERATION (") + (chained ? QStringLiteral("OPERID, ") : QString()) +
                     QStringLiteral("DEBTSTATE, INPERIOD, FINESUM, PERCENTDEBT, DATETO, ISDEBT, ") + side.rate +
                     QStringLiteral(", ") + side.currency +
                     QStringLiteral(", SUMTO, SUMFROM, OPERDATE, OPERTYPE, DESCRIPTION, ACCOUNTID, ARTICLEID, PROJECTID, "
                                    "CONTRAGENTID, OUSERID, EDITOUSERID, EDITDATE) VALUES (") +
                     (chained ? QStringLiteral(":OPERID, ") : QString()) +
                     QStringLiteral(":DEBTSTATE, :INPERIOD, :FINESUM, :PERCENTDEBT, :DATETO, 1, :") + side.rate +
                     QStringLiteral(", :") + side.currency +
                     QStringLiteral(", :SUMTO, :SUMFROM, :OPERDATE, :OPERTYPE, :DESCRIPTION, :ACCOUNTID, :ARTICLEID, "
                                    ":PROJECTID, :CONTRAGENTID, :OUSERID, :EDITOUSERID, :EDITDATE)"));
    if (chained)
        st.bindInt("OPERID", chainHead);
    st.bindInt("DEBTSTATE", DebtOpen);
    st.bindInt("INPERIOD", v.periodKind);
    st.bindDouble("FINESUM", RoundTo(v.fine, 2));
    st.bindDouble("PERCENTDEBT", RoundTo(v.percent, 2));
    st.bindDate("DATETO", v.dueDate);
    st.bindDouble(side.rate, RoundTo(v.rate, 4));
    st.bindInt(side.currency, v.currencyId);
    st.bindDouble("SUMFROM", operType == DebtOwedToUs ? RoundTo(v.sum, 2) : 0.0);
    st.bindDouble("SUMTO", operType == DebtOurs ? RoundTo(v.sum, 2) : 0.0);
    st.bindDate("OPERDATE", v.issueDate);
    st.bindInt("OPERTYPE", operType);
    st.bindText("DESCRIPTION", StoredDebtDescription(v.description));
    st.bindInt("ACCOUNTID", v.accountId);
    st.bindInt("ARTICLEID", v.articleId);
    st.bindInt("PROJECTID", v.projectId);
    st.bindInt("CONTRAGENTID", v.contragentId);
    st.bindInt("OUSERID", state().CurrentUserID);
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    st.bindText("EDITDATE", EditDateNow());
    return st.execInsert("OPERATION");
}

} // namespace

qint64 InsertDebt(int operType, const DebtValues &v)
{
    CheckKind(operType);
    return InsertOpenDebt(operType, v, 0);
}

void UpdateDebt(int operType, qint64 id, const DebtValues &v)
{
    CheckKind(operType);
    const DebtSide side = PrincipalSide(operType);
    Transaction tr(conn());
    RowInState(operType, id, DebtOpen);
    Statement st(conn(), QStringLiteral("UPDATE OPERATION SET ") + side.rate + QStringLiteral(" = :") + side.rate +
                             QStringLiteral(", ") + side.currency + QStringLiteral(" = :") + side.currency +
                             QStringLiteral(", ") + side.sum + QStringLiteral(" = :") + side.sum +
                             QStringLiteral(", OPERDATE = :OPERDATE, ARTICLEID = :ARTICLEID, PROJECTID = :PROJECTID, "
                                            "CONTRAGENTID = :CONTRAGENTID, DESCRIPTION = :DESCRIPTION, "
                                            "EDITOUSERID = :EDITOUSERID, FINESUM=:FINESUM, PERCENTDEBT=:PERCENTDEBT, "
                                            "DATETO=:DATETO, ACCOUNTID=:ACCOUNTID, INPERIOD=:INPERIOD, "
                                            "EDITDATE = :EDITDATE WHERE ID = :ID"));
    st.bindDouble(side.rate, RoundTo(v.rate, 4));
    st.bindInt(side.currency, v.currencyId);
    st.bindDouble(side.sum, RoundTo(v.sum, 2));
    st.bindDate("OPERDATE", v.issueDate);
    st.bindInt("ARTICLEID", v.articleId);
    st.bindInt("PROJECTID", v.projectId);
    st.bindInt("CONTRAGENTID", v.contragentId);
    st.bindText("DESCRIPTION", StoredDebtDescription(v.description));
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    st.bindDouble("FINESUM", RoundTo(v.fine, 2));
    st.bindDouble("PERCENTDEBT", RoundTo(v.percent, 2));
    st.bindDate("DATETO", v.dueDate);
    st.bindInt("ACCOUNTID", v.accountId);
    st.bindInt("INPERIOD", v.periodKind);
    st.bindText("EDITDATE", EditDateNow());
    st.bindInt("ID", id);
    st.exec();
    tr.commit();
}

namespace {

// The repayment side of an open row: state, date, rate, currency and amount.
void WriteRepayment(const DebtRow &row, int newState, const QDate &payDate, double rate, double repaidSum,
                    double paySum)
{
    const DebtSide side = RepaymentSide(row.operType);
    Statement st(conn(), QStringLiteral("UPDATE OPERATION SET PAYSUM=:PAYSUM, DEBTSTATE=:DEBTSTATE, "
                                        "RETURNDATE=:RETURNDATE, ") +
                             side.rate + QStringLiteral(" = :") + side.rate + QStringLiteral(", ") + side.currency +
                             QStringLiteral(" = :") + side.currency + QStringLiteral(", ") + side.sum +
                             QStringLiteral(" = :") + side.sum +
                             QStringLiteral(", EDITOUSERID = :EDITOUSERID, EDITDATE = :EDITDATE WHERE ID = :ID"));
    st.bindDouble("PAYSUM", RoundTo(paySum, 2));
    st.bindInt("DEBTSTATE", newState);
    st.bindDate("RETURNDATE", payDate);
    st.bindDouble(side.rate, RoundTo(rate, 4));
    st.bindInt(side.currency, row.currency());
    st.bindDouble(side.sum, RoundTo(repaidSum, 2));
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    st.bindText("EDITDATE", EditDateNow());
    st.bindInt("ID", row.id);
    st.exec();
}

} // namespace

void LiquidateDebt(int operType, qint64 id, const QDate &payDate, double rate, double toPay)
{
    CheckKind(operType);
    if (!payDate.isValid())
        throw DbError(QStringLiteral("The pay date is no date"));
    Transaction tr(conn());
    const DebtRow row = RowInState(operType, id, DebtOpen);
    WriteRepayment(row, DebtRepaid, payDate, rate, toPay, toPay);
    tr.commit();
}

qint64 PartialRepayDebt(int operType, qint64 id, const PartialValues &v)
{
    CheckKind(operType);
    if (!v.payDate.isValid() || !v.newDueDate.isValid())
        throw DbError(QStringLiteral("The pay date or the new due date is no date"));
    if (RoundTo(v.paySum, 2) <= 0.0 || RoundTo(v.newSum, 2) <= 0.0)
        throw DbError(QStringLiteral("A partial repayment must leave a part of the debt"));
    Transaction tr(conn());
    const DebtRow row = RowInState(operType, id, DebtOpen);
    // The repayment side gets what was owed at the pay date (the pay sum
    // plus the rest carried on), not the principal: the rest leaves the
    // account again as the new row's principal, so interest and fine settled
    // so far stay in the balance. PAYSUM holds what was actually paid.
    const double paid = RoundTo(v.paySum, 2);
    const double rest = RoundTo(v.newSum, 2);
    WriteRepayment(row, DebtPartlyRepaid, v.payDate, v.rate, RoundTo(paid + rest, 2), paid);

    // The rest is a new open debt on the pay date, in the debt's currency.
    DebtValues remainder;
    remainder.issueDate = v.payDate;
    remainder.dueDate = v.newDueDate;
    remainder.description = v.description;
    remainder.accountId = v.accountId;
    remainder.articleId = v.articleId;
    remainder.projectId = v.projectId;
    remainder.contragentId = v.contragentId;
    remainder.currencyId = row.currency();
    remainder.periodKind = v.periodKind;
    remainder.sum = rest;
    remainder.rate = v.rate;
    remainder.percent = v.percent;
    remainder.fine = v.fine;
    const qint64 newId = InsertOpenDebt(operType, remainder, row.chainHead());
    if (remainder.accountId != row.accountId)
        MoveRemainder(row, remainder);
    tr.commit();
    return newId;
}

namespace {

// The keys of a chain's rows in the order they were booked: its first row
// and every remainder that names it.
std::vector<qint64> ChainRows(qint64 head)
{
    Statement st(conn(), QStringLiteral("SELECT ID FROM OPERATION WHERE (OPERATION.ID = :HEAD OR OPERATION.OPERID = "
                                        ":HEAD) AND OPERTYPE IN (6, 7) ORDER BY OPERATION.ID"));
    st.bindInt("HEAD", head);
    st.exec();
    std::vector<qint64> ids;
    while (st.next())
        ids.push_back(st.toInt("ID"));
    return ids;
}

// The move of a remainder booked on another account (MoveRemainder), found
// by what it was written with: its outgoing leg, booked after the
// remainder. 0 when there is none (never made, or changed since).
qint64 RemainderMoveLeg(const DebtRow &repaid, const DebtRow &remainder)
{
    const bool ours = repaid.operType == DebtOurs;
    const double rest = RoundTo(RoundTo(ours ? repaid.sumFrom : repaid.sumTo, 2) - RoundTo(repaid.paySum, 2), 2);
    Statement st(conn(), QStringLiteral("SELECT O.ID FROM OPERATION O JOIN OPERATION T ON T.ID = O.OPERID "
                                        "WHERE O.OPERTYPE = :OUTTYPE AND T.OPERTYPE = :INTYPE AND O.ID > :REMAINDER AND "
                                        "O.ACCOUNTID = :SOURCE AND T.ACCOUNTID = :DESTINATION AND "
                                        "O.OPERDATE = :PAYDATE AND O.CURRFROMID = :CURRENCY AND T.CURRTOID = :CURRENCY "
                                        "AND O.SUMFROM > :LOW AND O.SUMFROM < :HIGH AND T.SUMTO > :LOW AND "
                                        "T.SUMTO < :HIGH ORDER BY O.ID"));
    st.bindInt("OUTTYPE", OperTransferFrom);
    st.bindInt("INTYPE", OperTransferTo);
    st.bindInt("REMAINDER", remainder.id);
    st.bindInt("SOURCE", ours ? remainder.accountId : repaid.accountId);
    st.bindInt("DESTINATION", ours ? repaid.accountId : remainder.accountId);
    st.bindDate("PAYDATE", repaid.returnDate);
    st.bindInt("CURRENCY", repaid.currency());
    // A cent either side, exclusive: the server binds these at the column's
    // two decimals, where half a cent would round onto the amount itself.
    st.bindDouble("LOW", RoundTo(rest - 0.01, 2));
    st.bindDouble("HIGH", RoundTo(rest + 0.01, 2));
    st.exec();
    return st.next() ? st.toInt("ID") : 0;
}

// The repaid row as it was before its partial repayment: open, nothing on
// its repayment side.
void ReopenRepaidRow(const DebtRow &row)
{
    const DebtSide side = RepaymentSide(row.operType);
    Statement st(conn(), QStringLiteral("UPDATE OPERATION SET PAYSUM = NULL, DEBTSTATE = :DEBTSTATE, "
                                        "RETURNDATE = NULL, ") +
                             side.rate + QStringLiteral(" = NULL, ") + side.currency + QStringLiteral(" = NULL, ") +
                             side.sum + QStringLiteral(" = 0, EDITOUSERID = :EDITOUSERID, EDITDATE = :EDITDATE "
                                                       "WHERE ID = :ID"));
    st.bindInt("DEBTSTATE", DebtOpen);
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    st.bindText("EDITDATE", EditDateNow());
    st.bindInt("ID", row.id);
    st.exec();
}

std::optional<QString> RefusalFor(const DebtRow &row, const std::vector<qint64> &chain)
{
    if (chain.empty() || chain.back() == row.id)
        return std::nullopt;
    const auto head = ReadDebtRow(row.chainHead());
    return DebtChainDeleteRefusal(head ? head->shownDescription() : row.shownDescription(),
                                  head ? head->operDate : row.operDate);
}

} // namespace

void MoveRemainder(const DebtRow &repaid, const DebtValues &remainder)
{
    // As a transfer: a debt owed to us moves the claim from the repaid row's
    // account to the remainder's, our debt moves the liability back.
    const bool ours = repaid.operType == DebtOurs;
    ExchangeValues t;
    t.date = remainder.issueDate;
    t.description = remainder.description;
    t.articleId = remainder.articleId;
    t.projectId = remainder.projectId;
    t.contragentId = remainder.contragentId;
    t.currencyFromId = t.currencyToId = repaid.currency();
    t.sumFrom = t.sumTo = RoundTo(remainder.sum, 2);
    t.rateFrom = t.rateTo = remainder.rate;
    t.destinationAccountId = ours ? repaid.accountId : remainder.accountId;
    InsertTransfer(ours ? remainder.accountId : repaid.accountId, t, FirstLeg::Outgoing);
}

QString DebtChainDeleteRefusal(const QString &chainDescription, const QDate &chainIssueDate)
{
    const QString date = DateText(chainIssueDate);
    if (state().isEnglish())
        return QStringLiteral("The row belongs to the debt chain \"%1\" of %2 and a later row of the chain "
                              "continues it. Delete the chain from its last row: deleting the last row undoes the "
                              "partial repayment that made it.")
            .arg(chainDescription, date);
    return QStringLiteral("Строка входит в цепочку долга \"%1\" от %2, и её продолжает более поздняя строка "
                          "цепочки. Удаляйте цепочку с последней строки: удаление последней строки отменяет "
                          "частичное погашение, которое её создало.")
        .arg(chainDescription, date);
}

std::optional<QString> DebtDeleteRefusal(qint64 id)
{
    const auto row = ReadDebtRow(id);
    if (!row)
        return std::nullopt;
    return RefusalFor(*row, ChainRows(row->chainHead()));
}

void DeleteDebt(qint64 id)
{
    Transaction tr(conn());
    // Only a debt row: an id that meanwhile belongs to nothing deletes nothing.
    const auto row = ReadDebtRow(id);
    if (!row)
        return;
    const std::vector<qint64> chain = ChainRows(row->chainHead());
    if (const auto refusal = RefusalFor(*row, chain))
        throw DbError(*refusal);
    // The last row of a chain that continues a repaid row: the partial
    // repayment that made it is undone, so no row keeps counting money
    // that nothing explains any more.
    if (row->operId > 0 && chain.size() >= 2) {
        const qint64 previousId = chain[chain.size() - 2];
        const auto previous = ReadDebtRow(previousId);
        if (previous && previous->debtState == DebtPartlyRepaid) {
            if (previous->accountId != row->accountId)
                if (const qint64 leg = RemainderMoveLeg(*previous, *row))
                    DeleteOperation(leg);
            ReopenRepaidRow(*previous);
        }
    }
    Statement st(conn(), QStringLiteral("DELETE FROM OPERATION WHERE OPERATION.ID = :ID AND OPERTYPE IN (6, 7)"));
    st.bindInt("ID", id);
    st.exec();
    tr.commit();
}
