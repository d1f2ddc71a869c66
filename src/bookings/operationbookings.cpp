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
#include "textutil.h"
#include "transaction.h"

namespace {

// The money side an income (arriving) or outcome (leaving) row uses.
struct Side {
    QString currency, sum, rate, otherSum;
};
Side SideOf(int operType)
{
    if (operType == OperIncome)
        return {"CURRTOID", "SUMTO", "RATETO", "SUMFROM"};
    return {"CURRFROMID", "SUMFROM", "RATEFROM", "SUMTO"};
}

void CheckIncomeOutcome(int operType)
{
    if (operType != OperIncome && operType != OperOutcome)
        throw DbError(QStringLiteral("Not an income or outcome: type %1").arg(operType));
}

// The commission settings an income or outcome row keeps.
void BindCommissionSettings(Statement &st, const OperationValues &v)
{
    st.bindDouble("COMMISSIONSUM", RoundTo(v.commissionSum, 2));
    st.bindInt("ISSIGN", v.isSign ? 1 : 0);
    st.bindDouble("COMMISSION", RoundTo(v.commission, 2));
}

} // namespace

bool WriteIncomeOutcomeCommission(int operType, qint64 parentId, qint64 accountId, const OperationValues &v,
                                  const CommissionNumbering &number)
{
    CommissionMoney m;
    m.rowType = CommissionRowType(operType == OperIncome, v.isSign);
    m.currencyId = v.currencyId;
    m.rate = v.rate;
    m.amount = v.commissionSum;
    m.percent = v.commission;
    m.base = v.sum;
    return WriteCommissionWhenDue(m, parentId, accountId, number, v);
}

double GetProjectCommission(qint64 projectId)
{
    try {
        Statement st(conn(), QStringLiteral("SELECT COMMISSION FROM PROJECT WHERE PROJECT.ID = :ID"));
        st.bindInt("ID", projectId);
        st.exec();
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
    Transaction tr(conn());
    Statement st(conn(), QStringLiteral("INSERT INTO OPERATION (ISCOMMISSION, COMMISSIONSUM, OPERNUMBER, ISSIGN, "
                                        "COMMISSION, ") +
                             side.rate + QStringLiteral(", ") + PlanColumn() + QStringLiteral(", ") + side.currency +
                             QStringLiteral(", SUMTO, SUMFROM, OPERDATE, OPERTYPE, DESCRIPTION, ACCOUNTID, ARTICLEID, "
                                            "PROJECTID, CONTRAGENTID, OUSERID, EDITOUSERID, EDITDATE) VALUES "
                                            "(:ISCOMMISSION, :COMMISSIONSUM, :OPERNUMBER, :ISSIGN, :COMMISSION, :") +
                             side.rate + QStringLiteral(", :PLAN, :") + side.currency +
                             QStringLiteral(", :SUMTO, :SUMFROM, :OPERDATE, :OPERTYPE, :DESCRIPTION, :ACCOUNTID, "
                                            ":ARTICLEID, :PROJECTID, :CONTRAGENTID, :OUSERID, :EDITOUSERID, :EDITDATE)"));
    BindSharedColumns(st, v);
    BindCommissionSettings(st, v);
    st.bindInt("ISCOMMISSION", 0);
    st.bindDouble(side.rate, RoundTo(v.rate, 4));
    st.bindInt(side.currency, v.currencyId);
    st.bindDouble(side.sum, RoundTo(v.sum, 2));
    st.bindDouble(side.otherSum, 0.0);
    st.bindInt("OPERTYPE", operType);
    st.bindInt("ACCOUNTID", accountId);
    st.bindInt("OUSERID", state().CurrentUserID);
    const qint64 id = st.execInsert("OPERATION");
    WriteIncomeOutcomeCommission(operType, id, accountId, v, NewCommissionNumber(StoredOperationNumber(v.number)));
    tr.commit();
    return id;
}

qint64 UpdateIncomeOutcome(int operType, qint64 id, const OperationValues &v)
{
    CheckIncomeOutcome(operType);
    const Side side = SideOf(operType);
    Transaction tr(conn());
    const StoredOperation before = ReadStoredOperation(id);
    if (before.operType != operType || before.isCommission)
        throw DbError(QStringLiteral("Operation %1 is not an editable row of type %2").arg(id).arg(operType));
    const QString commissionNumber = CommissionNumberOf(id);

    Statement st(conn(), QStringLiteral("UPDATE OPERATION SET OPERNUMBER=:OPERNUMBER, COMMISSIONSUM=:COMMISSIONSUM, "
                                        "ISSIGN=:ISSIGN, COMMISSION=:COMMISSION, ") +
                             side.rate + QStringLiteral(" = :") + side.rate + QStringLiteral(", ") + PlanColumn() +
                             QStringLiteral(" = :PLAN, ") + side.currency + QStringLiteral(" = :") + side.currency +
                             QStringLiteral(", ") + side.sum + QStringLiteral(" = :") + side.sum +
                             QStringLiteral(", OPERDATE = :OPERDATE, ARTICLEID = :ARTICLEID, PROJECTID = :PROJECTID, "
                                            "CONTRAGENTID = :CONTRAGENTID, DESCRIPTION = :DESCRIPTION, "
                                            "EDITOUSERID = :EDITOUSERID, EDITDATE = :EDITDATE WHERE ID = :ID"));
    BindSharedColumns(st, v);
    BindCommissionSettings(st, v);
    st.bindDouble(side.rate, RoundTo(v.rate, 4));
    st.bindInt(side.currency, v.currencyId);
    st.bindDouble(side.sum, RoundTo(v.sum, 2));
    st.bindInt("ID", id);
    st.exec();
    DeleteRowsBelongingTo(id);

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
    const Side side = SideOf(r.operType == OperIncome ? OperIncome : OperOutcome);
    OperationValues &v = r.values;
    v.currencyId = st.toInt(side.currency);
    v.sum = st.toDouble(side.sum);
    v.rate = st.toDouble(side.rate);
    return r;
}
