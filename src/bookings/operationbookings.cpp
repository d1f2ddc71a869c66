/*
 * Writes and reads income and outcome rows of OPERATION. SideOf picks which currency, sum and rate
 * columns a row's direction uses, and MainRow fills the columns that insert and update share. The
 * writers add the commission row through WriteIncomeOutcomeCommission inside the same Transaction.
 * An insert writes the row first, so the commission row can carry the new id as its parent. An
 * update checks the stored row's type, keeps its commission number, rewrites the row and replaces
 * the rows belonging to it. ReadStoredOperation reads a row back through the same Side mapping.
 */
#include "operationbookings.h"
#include "bookingrows.h"

#include "errormessage.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "numbers.h"
#include "programstate.h"
#include "statement.h"
#include "storedread.h"
#include "textutil.h"
#include "transaction.h"

namespace {

// The money side an income (arriving) or outcome (leaving) row uses.
struct Side {
    // Column names, not values: an income keeps its own money in the TO columns and an outcome in
    // the FROM columns; otherSum names the side a row of that direction does not use.
    QString currency, sum, rate, otherSum;
};
Side SideOf(int operType)
{
    // Any type other than OperIncome gets the leaving side, so callers check or map the type
    // before asking.
    if (operType == OperIncome)
        return {"CURRTOID", "SUMTO", "RATETO", "SUMFROM"};
    return {"CURRFROMID", "SUMFROM", "RATEFROM", "SUMTO"};
}

void CheckIncomeOutcome(int operType)
{
    if (operType != OperIncome && operType != OperOutcome)
        throw DbError(QStringLiteral("Not an income or outcome: type %1").arg(operType));
}

// The columns an income or outcome row writes alike on insert and update:
// the shared ones, the commission settings and its money side.
StoredRow MainRow(const Side &side, const OperationValues &v)
{
    StoredRow r(OperationTable());
    SetSharedColumns(r, v);
    r.setNumber("COMMISSIONSUM", v.commissionSum);
    r.setInt("ISSIGN", v.isSign ? 1 : 0);
    // The percent and the rate as their fields show them, to their columns'
    // decimals: a rounding here could turn a value the field took into one
    // its column refuses.
    r.setNumber("COMMISSION", v.commission);
    r.setNumber(side.rate, v.rate);
    r.setInt(side.currency, v.currencyId);
    r.setNumber(side.sum, v.sum);
    return r;
}

} // namespace

bool WriteIncomeOutcomeCommission(int operType, qint64 parentId, qint64 accountId, const OperationValues &v,
                                  const CommissionNumbering &number)
{
    CommissionMoney m;
    // The commission row's type is chosen from the row's direction and isSign together.
    m.rowType = CommissionRowType(operType == OperIncome, v.isSign);
    m.currencyId = v.currencyId;
    m.rate = v.rate;
    m.amount = v.commissionSum;
    m.percent = v.commission;
    // The commission's base is the row's own sum, in the row's currency and at its rate.
    m.base = v.sum;
    return WriteCommissionWhenDue(m, parentId, accountId, number, v);
}

double GetProjectCommission(qint64 projectId)
{
    try {
        StoredSelect st(ProjectTable(), {QStringLiteral("COMMISSION")}, {{QStringLiteral("ID"), projectId}});
        // A missing project gives 0, the same as a project with no commission.
        return st.next() ? st.toDouble("COMMISSION") : 0.0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 0.0;
    }
}

qint64 InsertIncomeOutcome(int operType, qint64 accountId, const OperationValues &v)
{
    CheckIncomeOutcome(operType);
    const Side side = SideOf(operType);
    StoredRow r = MainRow(side, v);
    // A new row is never itself a commission row, and the side its direction does not use is
    // written as 0.
    r.setInt("ISCOMMISSION", 0);
    r.setNumber(side.otherSum, 0.0);
    r.setInt("OPERTYPE", operType);
    r.setInt("ACCOUNTID", accountId);
    r.stampCreated();
    Transaction tr(conn());
    // The operation is inserted before its commission because the commission row needs this id as
    // its parent.
    const qint64 id = r.insert();
    // The commission's number is derived from the operation's own number.
    WriteIncomeOutcomeCommission(operType, id, accountId, v, NewCommissionNumber(StoredOperationNumber(v.number)));
    // The commit comes only after both writes, so a throw from either leaves it out.
    tr.commit();
    return id;
}

qint64 UpdateIncomeOutcome(int operType, qint64 id, const OperationValues &v)
{
    CheckIncomeOutcome(operType);
    const Side side = SideOf(operType);
    // Every value is checked before anything is written.
    const StoredRow r = MainRow(side, v);
    Transaction tr(conn());
    // The stored row is read inside the transaction, so the check and the write below work on the
    // same row.
    const StoredOperation before = ReadStoredOperation(id);
    // A commission row, or a row of the other direction, is refused before anything changes.
    if (before.operType != operType || before.isCommission)
        throw DbError(QStringLiteral("Operation %1 is not an editable row of type %2").arg(id).arg(operType));
    // Taken before the rows belonging to the operation are deleted, so the new commission row gets
    // the old number.
    const QString commissionNumber = CommissionNumberOf(id);

    r.update(id);
    DeleteRowsBelongingTo(id);

    // before.accountId: the account stays the stored one, whatever account the journal shows.
    WriteIncomeOutcomeCommission(operType, id, before.accountId, v, commissionNumber);
    tr.commit();
    return id;
}

StoredOperation ReadStoredOperation(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE OPERATION.ID = :ID"));
    st.bindInt("ID", id);
    st.exec();
    if (!st.next())
        throw DbError(
            UiText(QStringLiteral("Операции %1 нет в базе данных"), QStringLiteral("Operation %1 does not exist"))
                .arg(id));
    StoredOperation r;
    ReadSharedColumns(st, id, r);
    // Any type but income reads the leaving side, as SideOf does.
    const Side side = SideOf(r.operType == OperIncome ? OperIncome : OperOutcome);
    OperationValues &v = r.values;
    v.currencyId = st.toInt(side.currency);
    v.sum = st.toDouble(side.sum);
    v.rate = st.toDouble(side.rate);
    return r;
}
