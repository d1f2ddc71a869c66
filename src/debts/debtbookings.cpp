#include "debtbookings.h"

#include "bookingrows.h"
#include "dberror.h"
#include "debtmath.h"
#include "dmunit.h"
#include "encoding.h"
#include "language.h"
#include "numbers.h"
#include "operationcommands.h"
#include "programstate.h"
#include "statement.h"
#include "storedtable.h"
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
        throw DbError(UiText(QStringLiteral("Долг %1 больше не открыт"), QStringLiteral("Debt %1 is no longer open"))
                          .arg(id));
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

namespace {

// One open debt row. A remainder left by a partial repayment carries the
// head of its chain in OPERID (chainHead > 0); a new debt has none.
StoredRow OpenDebtRow(int operType, const DebtValues &v, qint64 chainHead)
{
    const DebtSide side = PrincipalSide(operType);
    StoredRow r(OperationTable());
    if (chainHead > 0)
        r.setInt("OPERID", chainHead);
    r.setInt("DEBTSTATE", DebtOpen);
    r.setInt("INPERIOD", v.periodKind);
    r.setNumber("FINESUM", v.fine);
    r.setNumber("PERCENTDEBT", v.percent);
    r.setDate("DATETO", v.dueDate);
    r.setInt("ISDEBT", 1);
    r.setNumber(side.rate, v.rate);
    r.setInt(side.currency, v.currencyId);
    r.setNumber("SUMTO", operType == DebtOurs ? v.sum : 0.0);
    r.setNumber("SUMFROM", operType == DebtOwedToUs ? v.sum : 0.0);
    r.setDate("OPERDATE", v.issueDate);
    r.setInt("OPERTYPE", operType);
    r.setText("DESCRIPTION", StoredOperationDescription(v.description));
    r.setInt("ACCOUNTID", v.accountId);
    r.setInt("ARTICLEID", v.articleId);
    r.setInt("PROJECTID", v.projectId);
    r.setInt("CONTRAGENTID", v.contragentId);
    r.stampCreated();
    return r;
}

} // namespace

qint64 InsertDebt(int operType, const DebtValues &v)
{
    CheckKind(operType);
    return OpenDebtRow(operType, v, 0).insert();
}

namespace {

// The repayment side of an open row: state, date, rate, currency and amount.
StoredRow RepaymentRow(const DebtRow &row, int newState, const QDate &payDate, double rate, double repaidSum,
                       double paySum)
{
    const DebtSide side = RepaymentSide(row.operType);
    StoredRow r(OperationTable());
    r.setNumber("PAYSUM", paySum);
    r.setInt("DEBTSTATE", newState);
    r.setDate("RETURNDATE", payDate);
    r.setNumber(side.rate, rate);
    r.setInt(side.currency, row.currency());
    r.setNumber(side.sum, repaidSum);
    r.stampEdited();
    return r;
}

} // namespace

void LiquidateDebt(int operType, qint64 id, const QDate &payDate, double rate, double toPay)
{
    CheckKind(operType);
    if (!payDate.isValid())
        throw DbError(QStringLiteral("The pay date is no date"));
    Transaction tr(conn());
    const DebtRow row = RowInState(operType, id, DebtOpen);
    RepaymentRow(row, DebtRepaid, payDate, rate, toPay, toPay).update(row.id);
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
    const StoredRow repayment = RepaymentRow(row, DebtPartlyRepaid, v.payDate, v.rate, RoundTo(paid + rest, 2), paid);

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
    // Both rows are checked before either is written.
    const StoredRow remainderRow = OpenDebtRow(operType, remainder, row.chainHead());
    repayment.update(row.id);
    const qint64 newId = remainderRow.insert();
    if (remainder.accountId != row.accountId)
        MoveRemainder(row, remainder, newId);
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

// The repaid row as it was before its partial repayment: open, nothing on
// its repayment side.
void ReopenRepaidRow(const DebtRow &row)
{
    const DebtSide side = RepaymentSide(row.operType);
    StoredRow r(OperationTable());
    r.setNull("PAYSUM");
    r.setInt("DEBTSTATE", DebtOpen);
    r.setNull("RETURNDATE");
    r.setNull(side.rate);
    r.setNull(side.currency);
    r.setNumber(side.sum, 0.0);
    r.stampEdited();
    r.update(row.id);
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

namespace {

// An open row that a partial repayment left (the last row of its chain,
// continuing a partly repaid row), with the row it continues and the move
// that took its principal to another account.
struct OpenRemainder {
    DebtRow repaid;
    bool moved = false; // its move is known by its key

    // Whether the money of the row is known: it has its move, or needs none.
    bool known(const DebtRow &row) const { return moved || row.accountId == repaid.accountId; }
};

std::optional<OpenRemainder> RemainderOf(const DebtRow &row)
{
    if (row.operId <= 0)
        return std::nullopt;
    const std::vector<qint64> chain = ChainRows(row.chainHead());
    if (chain.size() < 2 || chain.back() != row.id)
        return std::nullopt;
    const auto previous = ReadDebtRow(chain[chain.size() - 2]);
    if (!previous || previous->debtState != DebtPartlyRepaid)
        return std::nullopt;
    return OpenRemainder{*previous, !RemainderTransferLegs(row.id).isEmpty()};
}

QString RemainderCorrectionRefusal(const DebtRow &row, const char *ru, const char *en)
{
    const auto head = ReadDebtRow(row.chainHead());
    const QString description = head ? head->shownDescription() : row.shownDescription();
    const QString date = DateText(head ? head->operDate : row.operDate);
    if (state().language() == Language::English)
        return QStringLiteral("The row continues the debt \"%1\" of %2 after a partial repayment: %3 To change it, "
                              "delete the row (which undoes that partial repayment) and repay again.")
            .arg(description, date, QString::fromUtf8(en));
    return QStringLiteral("Строка продолжает долг \"%1\" от %2 после частичного погашения: %3 Чтобы изменить это, "
                          "удалите строку (это отменит частичное погашение) и погасите долг снова.")
        .arg(description, date, QString::fromUtf8(ru));
}

// Why the correction of an open row cannot be stored; nothing when it can.
std::optional<QString> CorrectionRefusal(const DebtRow &row, const std::optional<OpenRemainder> &rest,
                                         const DebtValues &v)
{
    if (!rest)
        return std::nullopt;
    if (v.currencyId != row.currency())
        return RemainderCorrectionRefusal(row, "её валюта — валюта долга, она не меняется.",
                                          "its currency is the debt's and does not change.");
    if (v.issueDate != row.operDate)
        return RemainderCorrectionRefusal(row, "её дата — день того погашения, она не меняется.",
                                          "its date is the day of that repayment and does not change.");
    const bool moneyChanged = v.accountId != row.accountId || RoundTo(v.sum, 2) != RoundTo(row.principal(), 2);
    if (moneyChanged && !rest->known(row))
        return RemainderCorrectionRefusal(
            row,
            "она лежит на другом счете, чем погашенная строка, а перевод, которым её сумма туда перенесена, "
            "записан прежней версией программы и не известен, поэтому счет и сумма не меняются.",
            "it lies on another account than the repaid row, and the transfer that moved its amount there was "
            "booked by an older release and is not known, so its account and amount do not change.");
    return std::nullopt;
}

} // namespace

std::optional<QString> DebtUpdateRefusal(int operType, qint64 id, const DebtValues &v)
{
    const auto row = ReadDebtRow(id);
    if (!row || row->operType != operType)
        return std::nullopt;
    return CorrectionRefusal(*row, RemainderOf(*row), v);
}

void UpdateDebt(int operType, qint64 id, const DebtValues &v)
{
    CheckKind(operType);
    const DebtSide side = PrincipalSide(operType);
    // Every value is checked before anything is written.
    StoredRow corrected(OperationTable());
    corrected.setNumber(side.rate, v.rate);
    corrected.setInt(side.currency, v.currencyId);
    corrected.setNumber(side.sum, v.sum);
    corrected.setDate("OPERDATE", v.issueDate);
    corrected.setInt("ARTICLEID", v.articleId);
    corrected.setInt("PROJECTID", v.projectId);
    corrected.setInt("CONTRAGENTID", v.contragentId);
    corrected.setText("DESCRIPTION", StoredOperationDescription(v.description));
    corrected.setNumber("FINESUM", v.fine);
    corrected.setNumber("PERCENTDEBT", v.percent);
    corrected.setDate("DATETO", v.dueDate);
    corrected.setInt("ACCOUNTID", v.accountId);
    corrected.setInt("INPERIOD", v.periodKind);
    corrected.stampEdited();
    Transaction tr(conn());
    const DebtRow row = RowInState(operType, id, DebtOpen);
    const std::optional<OpenRemainder> rest = RemainderOf(row);
    if (const auto refusal = CorrectionRefusal(row, rest, v))
        throw DbError(*refusal);
    corrected.update(id);
    // A remainder whose move is not known keeps it as it is: only its
    // description and terms changed (CorrectionRefusal).
    if (rest && rest->known(row)) {
        // The repaid row holds what was owed at the pay date, the pay sum
        // plus this remainder (as this release books it): a corrected
        // principal corrects that figure, or the repaid row's account would
        // count money that never moved.
        const DebtRow &repaid = rest->repaid;
        const DebtSide repaidSide = RepaymentSide(repaid.operType);
        const double held = RoundTo(repaid.operType == DebtOurs ? repaid.sumFrom : repaid.sumTo, 2);
        const double oldSum = RoundTo(row.principal(), 2), newSum = RoundTo(v.sum, 2);
        if (newSum != oldSum && held == RoundTo(RoundTo(repaid.paySum, 2) + oldSum, 2)) {
            StoredRow(OperationTable())
                .setNumber(repaidSide.sum, RoundTo(RoundTo(repaid.paySum, 2) + newSum, 2))
                .update(repaid.id);
        }
        // The move follows the remainder: booked again from its new values,
        // or gone when the remainder is back on the repaid row's account.
        DeleteRemainderTransfer(row.id);
        if (v.accountId != repaid.accountId)
            MoveRemainder(repaid, v, row.id);
    }
    tr.commit();
}

void MoveRemainder(const DebtRow &repaid, const DebtValues &remainder, qint64 remainderId)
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
    InsertTransfer(ours ? remainder.accountId : repaid.accountId, t, FirstLeg::Outgoing, remainderId);
}

QString DebtChainDeleteRefusal(const QString &chainDescription, const QDate &chainIssueDate)
{
    const QString date = DateText(chainIssueDate);
    if (state().language() == Language::English)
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
    // A move goes with the row whose key it carries, whatever the chain
    // around it holds (a file may bind one to any row it continues): left
    // behind, its legs would name no row and be refused for good. Its own
    // move alone: a transfer of the same values that the user booked stays.
    DeleteRemainderTransfer(row->id);
    // The last row of a chain that continues a repaid row: the partial
    // repayment that made it is undone, so no row keeps counting money
    // that nothing explains any more.
    if (row->operId > 0 && chain.size() >= 2) {
        const qint64 previousId = chain[chain.size() - 2];
        const auto previous = ReadDebtRow(previousId);
        if (previous && previous->debtState == DebtPartlyRepaid)
            ReopenRepaidRow(*previous);
    }
    DeleteStoredRows(OperationTable(), {{QStringLiteral("ID"), id}, {QStringLiteral("OPERTYPE"), {6, 7}}});
    tr.commit();
}
