/*
 * Books, reads and rewrites transfers, each a pair of OPERATION rows, and manages the REMAINDERID
 * link that ties a transfer to a debt remainder. LegRow builds the columns that insert and update
 * share. NewLegRow and ChangedLegRow add what only creation or only an update writes.
 * InsertTransfer and UpdateTransfer each run inside one Transaction and write the legs together
 * with their commission rows. The remainder functions find legs by REMAINDERID, but only where
 * that key also passes the kNamesARemainder condition, and RemainderTransferRefusal turns such a
 * link into a message for the user.
 */
#include "transferbookings.h"
#include "bookingrows.h"

#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "numbers.h"
#include "programstate.h"
#include "statement.h"
#include "storedread.h"
#include "storedtable.h"
#include "textutil.h"
#include "transaction.h"

namespace {

// The columns a leg writes of its own side.
struct LegSide {
    // The OPERTYPE that a new leg of this side is written with; updates leave the stored type as
    // it is.
    int operType;
    // Column names of this side's rate and currency, so LegRow can write either side with the same
    // code.
    QString rate, currency;
};
// An outgoing leg gets OperTransferFrom, RATEFROM and CURRFROMID; an incoming leg gets the
// matching To type and columns.
LegSide SideOfLeg(bool outgoing)
{
    if (outgoing)
        return {OperTransferFrom, QStringLiteral("RATEFROM"), QStringLiteral("CURRFROMID")};
    return {OperTransferTo, QStringLiteral("RATETO"), QStringLiteral("CURRTOID")};
}

// A leg as insert and update write it alike: the shared columns, the
// commission settings of both sides, the other leg's account and its own
// side's rate, currency and sum.
StoredRow LegRow(bool outgoing, qint64 otherAccountId, const ExchangeValues &v)
{
    const LegSide side = SideOfLeg(outgoing);
    StoredRow r(OperationTable());
    SetSharedColumns(r, v);
    SetExchangeCommissionSettings(r, v);
    // TACCOUNTID holds the other leg's account: the destination on the outgoing leg, the source on
    // the incoming one.
    r.setInt("TACCOUNTID", otherAccountId);
    r.setNumber(side.rate, outgoing ? v.rateFrom : v.rateTo);
    r.setInt(side.currency, outgoing ? v.currencyFromId : v.currencyToId);
    // Each leg writes only its own side's sum. NewLegRow zeroes the other sum; an update does not
    // name it, so it keeps its stored value.
    if (outgoing)
        r.setNumber("SUMFROM", v.sumFrom);
    else
        r.setNumber("SUMTO", v.sumTo);
    return r;
}

// A new leg, without OPERID: the other leg's key is set once it exists.
StoredRow NewLegRow(bool outgoing, qint64 accountId, qint64 otherAccountId, const ExchangeValues &v)
{
    StoredRow r = LegRow(outgoing, otherAccountId, v);
    // Legs are never commission rows, and ReadStoredTransfer rejects any row whose isCommission is
    // set.
    r.setInt("ISCOMMISSION", 0);
    r.setNumber(outgoing ? "SUMTO" : "SUMFROM", 0.0);
    r.setInt("OPERTYPE", SideOfLeg(outgoing).operType);
    r.setInt("ACCOUNTID", accountId);
    // Only new rows get the creation stamp; ChangedLegRow does not set it.
    r.stampCreated();
    return r;
}

// The outgoing leg keeps its account (the source never changes), so its
// update does not name ACCOUNTID.
StoredRow ChangedLegRow(bool outgoing, qint64 accountId, qint64 otherAccountId, const ExchangeValues &v)
{
    StoredRow r = LegRow(outgoing, otherAccountId, v);
    // Naming ACCOUNTID here is what moves the incoming leg when the destination changes.
    if (!outgoing)
        r.setInt("ACCOUNTID", accountId);
    return r;
}

// Removes every commission row attached to the leg, not only the first one.
void DeleteCommissionRowsOf(qint64 legId)
{
    DeleteStoredRows(OperationTable(), {{QStringLiteral("OPERID"), legId}, {QStringLiteral("ISCOMMISSION"), 1}});
}

// The number of the leg's first commission row; empty when it has none.
QString CommissionNumberOfLeg(qint64 legId)
{
    // Ordered by ID, so when a leg has several commission rows the one with the lowest key gives
    // the number.
    StoredSelect st(OperationTable(), {QStringLiteral("OPERNUMBER")},
                    {{QStringLiteral("OPERID"), legId}, {QStringLiteral("ISCOMMISSION"), 1}}, {QStringLiteral("ID")});
    return st.next() ? st.toText("OPERNUMBER") : QString();
}

void CheckDestination(const ExchangeValues &v)
{
    // Both writers call this before building any row, so a zero or negative destination is refused
    // before anything is written.
    if (v.destinationAccountId <= 0)
        throw DbError(QStringLiteral("The transfer has no destination account"));
}

} // namespace

StoredTransfer ReadStoredTransfer(qint64 legId)
{
    const StoredExchange row = ReadStoredExchange(legId);
    // Rejects commission rows and any type other than the two leg types.
    if (row.isCommission || (row.operType != OperTransferFrom && row.operType != OperTransferTo))
        throw DbError(QStringLiteral("Operation %1 is not a transfer leg").arg(legId));
    // A leg whose twin is gone (deleted by another user, a damaged file).
    const auto otherLegMissing = [](qint64 leg) {
        return UiText(QStringLiteral("Второй части перевода %1 нет в базе данных"),
                      QStringLiteral("The other leg of transfer %1 does not exist"))
            .arg(leg);
    };
    const bool outgoing = row.operType == OperTransferFrom;
    // An OPERID of zero or less means the row points at no other leg.
    if (row.operId <= 0)
        throw DbError(otherLegMissing(legId));
    StoredExchange twin;
    // A failed read of the other leg is reported as a missing leg, not as the read's own error.
    try {
        twin = ReadStoredExchange(row.operId);
    } catch (const DbError &) {
        throw DbError(otherLegMissing(legId));
    }
    // The other leg must have the opposite type and must not be a commission row. For example, a
    // From leg whose OPERID names another From leg counts as having no other leg.
    if (twin.operType != (outgoing ? OperTransferTo : OperTransferFrom) || twin.isCommission)
        throw DbError(otherLegMissing(legId));
    // Picks the rows by direction, so asking with either leg's id gives the same ids and the same
    // side values.
    const StoredExchange &out = outgoing ? row : twin;
    const StoredExchange &in = outgoing ? twin : row;

    StoredTransfer t;
    t.outgoingId = out.id;
    t.incomingId = in.id;
    t.sourceAccountId = out.accountId;
    // The whole value set is copied from the leg that was asked for; the two side-specific groups
    // are then overwritten from the leg that owns each side.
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

TransferIds InsertTransfer(qint64 sourceAccountId, const ExchangeValues &v, FirstLeg first, qint64 remainderId)
{
    CheckDestination(v);
    const qint64 source = sourceAccountId;
    const qint64 destination = v.destinationAccountId;
    const bool outgoingFirst = first == FirstLeg::Outgoing;
    const QString number = StoredExchangeNumber(v.number);
    // The outgoing leg lies on the source account and the incoming leg on the destination.
    auto accountOf = [&](bool outgoing) { return outgoing ? source : destination; };

    // Both legs are checked before anything is written.
    StoredRow firstLeg = NewLegRow(outgoingFirst, accountOf(outgoingFirst), accountOf(!outgoingFirst), v);
    // The second leg takes the mirror arguments of the first, so each leg's TACCOUNTID is the
    // other leg's ACCOUNTID.
    StoredRow secondLeg = NewLegRow(!outgoingFirst, accountOf(!outgoingFirst), accountOf(outgoingFirst), v);
    if (remainderId > 0) {
        firstLeg.setInt("REMAINDERID", remainderId);
        secondLeg.setInt("REMAINDERID", remainderId);
    }
    Transaction tr(conn());
    TransferIds ids;
    // The first leg goes in without OPERID because its other leg has no key yet.
    const qint64 firstId = firstLeg.insert();
    WriteSideCommission(outgoingFirst, firstId, accountOf(outgoingFirst), v, NewCommissionNumber(number));
    // The link is closed in two steps. For example, the first insert gets 100, the second is
    // written with OPERID 100 and gets 101, and then row 100 is updated to OPERID 101.
    secondLeg.setInt("OPERID", firstId);
    const qint64 secondId = secondLeg.insert();
    StoredRow(OperationTable()).setInt("OPERID", secondId).update(firstId);
    WriteSideCommission(!outgoingFirst, secondId, accountOf(!outgoingFirst), v, NewCommissionNumber(number));
    tr.commit();
    // The keys are mapped back by direction, whichever leg was inserted first.
    ids.outgoing = outgoingFirst ? firstId : secondId;
    ids.incoming = outgoingFirst ? secondId : firstId;
    return ids;
}

void UpdateTransfer(qint64 outgoingId, const ExchangeValues &v)
{
    CheckDestination(v);
    // Opened before the checks, so the refusal check, the read of both legs and all the writes
    // belong to one transaction.
    Transaction tr(conn());
    if (const auto refusal = RemainderTransferRefusal(outgoingId))
        throw DbError(*refusal);
    const StoredTransfer before = ReadStoredTransfer(outgoingId);
    // Asking with an incoming leg's id would still read the pair, so the ids are compared to
    // reject that case.
    if (before.outgoingId != outgoingId)
        throw DbError(QStringLiteral("A transfer is changed through its outgoing leg"));
    const qint64 source = before.sourceAccountId;
    const qint64 destination = v.destinationAccountId;
    const StoredRow incoming = ChangedLegRow(false, destination, source, v);
    const StoredRow outgoing = ChangedLegRow(true, source, destination, v);

    // The old numbers must be read here, before DeleteCommissionRowsOf removes the rows that hold
    // them. For example, if the outgoing leg had number 7 and the incoming leg had none, both new
    // commission rows get 7.
    QString leavingNumber = CommissionNumberOfLeg(before.outgoingId);
    QString arrivingNumber = CommissionNumberOfLeg(before.incomingId);
    if (leavingNumber.isEmpty())
        leavingNumber = arrivingNumber;
    if (arrivingNumber.isEmpty())
        arrivingNumber = leavingNumber;

    // Each leg is rewritten, its old commission rows are removed, and then its new one is written.
    // The incoming leg goes first.
    incoming.update(before.incomingId);
    DeleteCommissionRowsOf(before.incomingId);
    WriteSideCommission(false, before.incomingId, destination, v, arrivingNumber);
    outgoing.update(before.outgoingId);
    DeleteCommissionRowsOf(before.outgoingId);
    WriteSideCommission(true, before.outgoingId, source, v, leavingNumber);
    tr.commit();
}

void LinkTransferToRemainder(const TransferIds &ids, qint64 remainderId)
{
    // Names only REMAINDERID, so the two updates change that column and leave the rest of each leg
    // as it was.
    const StoredRow link = StoredRow(OperationTable()).setInt("REMAINDERID", remainderId);
    link.update(ids.outgoing);
    link.update(ids.incoming);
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
    // OPERTYPE 4 and 5 are the two leg types. kNamesARemainder is joined with AND, so a key that
    // names no debt row matches nothing.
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
        // Commission rows are deleted before their leg. The returned list is the one read before
        // anything was deleted.
        DeleteCommissionRowsOf(leg);
        DeleteStoredRows(OperationTable(), {{QStringLiteral("ID"), leg}});
    }
    return legs;
}

qint64 RemainderOfLeg(qint64 legId)
{
    // Yields no row, and so 0, when the row is missing, is not a leg, or carries a key that names
    // no remainder.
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
    // COALESCE picks the chain's first row: R.OPERID when it is set, otherwise the remainder row
    // itself. For example, a remainder 40 with OPERID 12 is named by row 12's description and
    // date.
    Statement st(conn(), QStringLiteral("SELECT H.DESCRIPTION, H.OPERDATE FROM OPERATION R JOIN OPERATION H ON H.ID = "
                                        "COALESCE(R.OPERID, R.ID) WHERE R.ID = :ID"));
    st.bindInt("ID", remainder).exec();
    // When the remainder row is not found, the description stays empty and the date stays a null
    // QDate.
    if (st.next()) {
        description = ReadableOperationDescription(st.toText("DESCRIPTION"));
        issued = st.toDate("OPERDATE");
    }
    const QString date = DateText(issued);
    // Only English gets the English text; every other language value gets the Russian one.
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
