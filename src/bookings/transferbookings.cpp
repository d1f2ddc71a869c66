#include "transferbookings.h"
#include "bookingrows.h"

#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "numbers.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"
#include "transaction.h"

namespace {

// The columns a leg writes of its own side.
struct LegSide {
    int operType;
    QString rate, currency;
};
LegSide SideOfLeg(bool outgoing)
{
    if (outgoing)
        return {OperTransferFrom, QStringLiteral("RATEFROM"), QStringLiteral("CURRFROMID")};
    return {OperTransferTo, QStringLiteral("RATETO"), QStringLiteral("CURRTOID")};
}

// The rate and currency of the leg's own side.
void BindLegSide(Statement &st, const LegSide &side, bool outgoing, const ExchangeValues &v)
{
    st.bindDouble(side.rate, RoundRate(outgoing ? v.rateFrom : v.rateTo));
    st.bindInt(side.currency, outgoing ? v.currencyFromId : v.currencyToId);
}

// One leg; `twinId` 0 leaves OPERID out (the first leg: its twin does not
// exist yet).
qint64 InsertLeg(bool outgoing, qint64 accountId, qint64 otherAccountId, qint64 twinId, const ExchangeValues &v)
{
    const LegSide side = SideOfLeg(outgoing);
    const bool linked = twinId > 0;
    Statement st(conn(),
                 QStringLiteral("INSERT INTO OPERATION (TACCOUNTID, ISCOMMISSION, OPERNUMBER, ISSIGN, ISSIGNTO, "
                                "COMMISSION, COMMISSIONTO, COMMISSIONSUM, COMMISSIONSUMTO, ") +
                     (linked ? QStringLiteral("OPERID, ") : QString()) + side.rate + QStringLiteral(", ") +
                     PlanColumn() + QStringLiteral(", ") + side.currency +
                     QStringLiteral(", SUMTO, SUMFROM, OPERDATE, OPERTYPE, DESCRIPTION, ACCOUNTID, ARTICLEID, "
                                    "PROJECTID, CONTRAGENTID, OUSERID, EDITOUSERID, EDITDATE) VALUES (:TACCOUNTID, "
                                    ":ISCOMMISSION, :OPERNUMBER, :ISSIGN, :ISSIGNTO, :COMMISSION, :COMMISSIONTO, "
                                    ":COMMISSIONSUM, :COMMISSIONSUMTO, ") +
                     (linked ? QStringLiteral(":OPERID, ") : QString()) + u':' + side.rate +
                     QStringLiteral(", :PLAN, :") + side.currency +
                     QStringLiteral(", :SUMTO, :SUMFROM, :OPERDATE, :OPERTYPE, :DESCRIPTION, :ACCOUNTID, "
                                    ":ARTICLEID, :PROJECTID, :CONTRAGENTID, :OUSERID, :EDITOUSERID, :EDITDATE)"));
    BindSharedColumns(st, v);
    BindExchangeCommissionSettings(st, v);
    BindLegSide(st, side, outgoing, v);
    st.bindInt("TACCOUNTID", otherAccountId);
    st.bindInt("ISCOMMISSION", 0);
    if (linked)
        st.bindInt("OPERID", twinId);
    st.bindDouble("SUMTO", outgoing ? 0.0 : RoundTo(v.sumTo, 2));
    st.bindDouble("SUMFROM", outgoing ? RoundTo(v.sumFrom, 2) : 0.0);
    st.bindInt("OPERTYPE", side.operType);
    st.bindInt("ACCOUNTID", accountId);
    st.bindInt("OUSERID", state().CurrentUserID);
    return st.execInsert(QStringLiteral("OPERATION"));
}

void UpdateLeg(bool outgoing, qint64 id, qint64 accountId, qint64 otherAccountId, const ExchangeValues &v)
{
    const LegSide side = SideOfLeg(outgoing);
    // The outgoing leg keeps its account (the source never changes), so its
    // statement does not name ACCOUNTID.
    Statement st(conn(),
                 QStringLiteral("UPDATE OPERATION SET TACCOUNTID = :TACCOUNTID, OPERNUMBER=:OPERNUMBER, "
                                "ISSIGN=:ISSIGN, ISSIGNTO=:ISSIGNTO, COMMISSION=:COMMISSION, "
                                "COMMISSIONTO=:COMMISSIONTO, COMMISSIONSUM=:COMMISSIONSUM, "
                                "COMMISSIONSUMTO=:COMMISSIONSUMTO, ") +
                     (outgoing ? QString() : QStringLiteral("ACCOUNTID = :ACCOUNTID, ")) + side.rate +
                     QStringLiteral(" = :") + side.rate + QStringLiteral(", ") + PlanColumn() +
                     QStringLiteral(" = :PLAN, ") + side.currency + QStringLiteral(" = :") + side.currency +
                     (outgoing ? QStringLiteral(", SUMFROM = :SUMFROM") : QStringLiteral(", SUMTO = :SUMTO")) +
                     QStringLiteral(", OPERDATE = :OPERDATE, ARTICLEID = :ARTICLEID, PROJECTID = :PROJECTID, "
                                    "CONTRAGENTID = :CONTRAGENTID, DESCRIPTION = :DESCRIPTION, "
                                    "EDITOUSERID = :EDITOUSERID, EDITDATE = :EDITDATE WHERE ID = :ID"));
    BindSharedColumns(st, v);
    BindExchangeCommissionSettings(st, v);
    BindLegSide(st, side, outgoing, v);
    st.bindInt("TACCOUNTID", otherAccountId);
    if (!outgoing)
        st.bindInt("ACCOUNTID", accountId);
    if (outgoing)
        st.bindDouble("SUMFROM", RoundTo(v.sumFrom, 2));
    else
        st.bindDouble("SUMTO", RoundTo(v.sumTo, 2));
    st.bindInt("ID", id);
    st.exec();
}

void DeleteCommissionRowsOf(qint64 legId)
{
    Statement st(conn(),
                 QStringLiteral("DELETE FROM OPERATION WHERE (OPERATION.OPERID = :OPERID) AND (ISCOMMISSION=1)"));
    st.bindInt("OPERID", legId);
    st.exec();
}

// The number of the leg's first commission row; empty when it has none.
QString CommissionNumberOfLeg(qint64 legId)
{
    Statement st(conn(), QStringLiteral("SELECT OPERNUMBER FROM OPERATION WHERE (OPERID=:ID) AND (ISCOMMISSION=1) "
                                        "ORDER BY OPERATION.ID"));
    st.bindInt("ID", legId);
    st.exec();
    return st.next() ? st.toText("OPERNUMBER") : QString();
}

void CheckDestination(const ExchangeValues &v)
{
    if (v.destinationAccountId <= 0)
        throw DbError(QStringLiteral("The transfer has no destination account"));
}

} // namespace

StoredTransfer ReadStoredTransfer(qint64 legId)
{
    const StoredExchange row = ReadStoredExchange(legId);
    if (row.isCommission || (row.operType != OperTransferFrom && row.operType != OperTransferTo))
        throw DbError(QStringLiteral("Operation %1 is not a transfer leg").arg(legId));
    // A leg whose twin is gone (deleted by another user, a damaged file).
    const auto otherLegMissing = [](qint64 leg) {
        return UiText(QStringLiteral("Второй части перевода %1 нет в базе данных"),
                      QStringLiteral("The other leg of transfer %1 does not exist"))
            .arg(leg);
    };
    const bool outgoing = row.operType == OperTransferFrom;
    if (row.operId <= 0)
        throw DbError(otherLegMissing(legId));
    StoredExchange twin;
    try {
        twin = ReadStoredExchange(row.operId);
    } catch (const DbError &) {
        throw DbError(otherLegMissing(legId));
    }
    if (twin.operType != (outgoing ? OperTransferTo : OperTransferFrom) || twin.isCommission)
        throw DbError(otherLegMissing(legId));
    const StoredExchange &out = outgoing ? row : twin;
    const StoredExchange &in = outgoing ? twin : row;

    StoredTransfer t;
    t.outgoingId = out.id;
    t.incomingId = in.id;
    t.sourceAccountId = out.accountId;
    t.values = row.values;
    t.values.currencyFromId = out.values.currencyFromId;
    t.values.sumFrom = out.values.sumFrom;
    t.values.rateFrom = out.values.rateFrom;
    t.values.currencyToId = in.values.currencyToId;
    t.values.sumTo = in.values.sumTo;
    t.values.rateTo = in.values.rateTo;
    t.values.destinationAccountId = in.accountId;
    return t;
}

TransferIds InsertTransfer(qint64 sourceAccountId, const ExchangeValues &v, FirstLeg first)
{
    CheckDestination(v);
    const qint64 source = sourceAccountId;
    const qint64 destination = v.destinationAccountId;
    const bool outgoingFirst = first == FirstLeg::Outgoing;
    const QString number = StoredExchangeNumber(v.number);
    auto accountOf = [&](bool outgoing) { return outgoing ? source : destination; };

    Transaction tr(conn());
    TransferIds ids;
    const qint64 firstId = InsertLeg(outgoingFirst, accountOf(outgoingFirst), accountOf(!outgoingFirst), 0, v);
    WriteSideCommission(outgoingFirst, firstId, accountOf(outgoingFirst), v, NewCommissionNumber(number));
    const qint64 secondId = InsertLeg(!outgoingFirst, accountOf(!outgoingFirst), accountOf(outgoingFirst), firstId, v);
    Statement link(conn(), QStringLiteral("UPDATE OPERATION SET OPERID = :OPERID WHERE OPERATION.ID = :ID"));
    link.bindInt("OPERID", secondId);
    link.bindInt("ID", firstId);
    link.exec();
    WriteSideCommission(!outgoingFirst, secondId, accountOf(!outgoingFirst), v, NewCommissionNumber(number));
    tr.commit();
    ids.outgoing = outgoingFirst ? firstId : secondId;
    ids.incoming = outgoingFirst ? secondId : firstId;
    return ids;
}

void UpdateTransfer(qint64 outgoingId, const ExchangeValues &v)
{
    CheckDestination(v);
    Transaction tr(conn());
    if (const auto refusal = RemainderTransferRefusal(outgoingId))
        throw DbError(*refusal);
    const StoredTransfer before = ReadStoredTransfer(outgoingId);
    if (before.outgoingId != outgoingId)
        throw DbError(QStringLiteral("A transfer is changed through its outgoing leg"));
    const qint64 source = before.sourceAccountId;
    const qint64 destination = v.destinationAccountId;

    QString leavingNumber = CommissionNumberOfLeg(before.outgoingId);
    QString arrivingNumber = CommissionNumberOfLeg(before.incomingId);
    if (leavingNumber.isEmpty())
        leavingNumber = arrivingNumber;
    if (arrivingNumber.isEmpty())
        arrivingNumber = leavingNumber;

    UpdateLeg(false, before.incomingId, destination, source, v);
    DeleteCommissionRowsOf(before.incomingId);
    WriteSideCommission(false, before.incomingId, destination, v, arrivingNumber);
    UpdateLeg(true, before.outgoingId, source, destination, v);
    DeleteCommissionRowsOf(before.outgoingId);
    WriteSideCommission(true, before.outgoingId, source, v, leavingNumber);
    tr.commit();
}

void LinkTransferToRemainder(const TransferIds &ids, qint64 remainderId)
{
    Statement st(conn(), QStringLiteral("UPDATE OPERATION SET REMAINDERID = :REMAINDER WHERE OPERATION.ID = :OUT "
                                        "OR OPERATION.ID = :IN"));
    st.bindInt("REMAINDER", remainderId).bindInt("OUT", ids.outgoing).bindInt("IN", ids.incoming).exec();
}

namespace {

// A remainder is a debt row that continues its chain. A key that names no
// such row (a damaged file: no row, or a row of another kind) is no link:
// it neither locks the legs that carry it nor goes with the row it names.
const QString kNamesARemainder = QStringLiteral(
    "EXISTS (SELECT 1 FROM OPERATION R WHERE R.ID = OPERATION.REMAINDERID AND R.OPERTYPE IN (6, 7) "
    "AND R.OPERID > 0)");

} // namespace

QList<qint64> RemainderTransferLegs(qint64 remainderId)
{
    QList<qint64> legs;
    Statement st(conn(), QStringLiteral("SELECT ID FROM OPERATION WHERE REMAINDERID = :REMAINDER "
                                        "AND OPERTYPE IN (4, 5) AND ") +
                             kNamesARemainder + QStringLiteral(" ORDER BY OPERATION.ID"));
    st.bindInt("REMAINDER", remainderId).exec();
    while (st.next())
        legs << st.toInt("ID");
    return legs;
}

QList<qint64> DeleteRemainderTransfer(qint64 remainderId)
{
    const QList<qint64> legs = RemainderTransferLegs(remainderId);
    for (qint64 leg : legs) {
        DeleteCommissionRowsOf(leg);
        Statement st(conn(), QStringLiteral("DELETE FROM OPERATION WHERE OPERATION.ID = :ID"));
        st.bindInt("ID", leg).exec();
    }
    return legs;
}

qint64 RemainderOfLeg(qint64 legId)
{
    Statement st(conn(), QStringLiteral("SELECT REMAINDERID FROM OPERATION WHERE OPERATION.ID = :ID AND "
                                        "OPERTYPE IN (4, 5) AND ") +
                             kNamesARemainder);
    st.bindInt("ID", legId).exec();
    return st.next() ? st.toInt("REMAINDERID") : 0;
}

std::optional<QString> RemainderTransferRefusal(qint64 legId)
{
    const qint64 remainder = RemainderOfLeg(legId);
    if (remainder <= 0)
        return std::nullopt;
    // The debt as the refusals of its page name it: its chain's first row,
    // by description and issue date.
    QString description;
    QDate issued;
    Statement st(conn(), QStringLiteral("SELECT H.DESCRIPTION, H.OPERDATE FROM OPERATION R JOIN OPERATION H ON H.ID = "
                                        "COALESCE(R.OPERID, R.ID) WHERE R.ID = :ID"));
    st.bindInt("ID", remainder).exec();
    if (st.next()) {
        description = ReadableOperationDescription(st.toText("DESCRIPTION"));
        issued = st.toDate("OPERDATE");
    }
    const QString date = DateText(issued);
    if (state().language() == Language::English)
        return QStringLiteral("This transfer moves the remainder of the debt \"%1\" of %2 to the account the "
                              "remainder was put on. It is changed and deleted with that debt: correct or delete "
                              "the debt's last row on its debt page.")
            .arg(description, date);
    return QStringLiteral("Этот перевод переносит остаток долга \"%1\" от %2 на счет, на который записан остаток. "
                          "Он изменяется и удаляется вместе с долгом: исправьте или удалите последнюю строку долга "
                          "на странице долгов.")
        .arg(description, date);
}
