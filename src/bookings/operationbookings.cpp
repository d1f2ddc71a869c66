#include "operationbookings.h"
#include "bookingrows.h"

#include "common.h"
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

int CommissionRowType(bool sideArrives, bool isSign)
{
    return sideArrives != isSign ? OperIncome : OperOutcome;
}

QString CommissionText(int commissionRowType, const QString &parentDescription, double percent,
                       double base)
{
    const QString p = QString::number(RoundTo(percent, 2), 'g', 15);
    const QString s = FormatFixed(base, 2);
    const bool toAccount = commissionRowType == OperIncome;
    if (state().isEnglish())
        return QStringLiteral("Commission for ") + parentDescription + QStringLiteral(" (") + p +
               QStringLiteral(" % from ") + s +
               (toAccount ? QStringLiteral(") to account") : QStringLiteral(") from account"));
    return QStringLiteral("Комиссия за ") + parentDescription + QStringLiteral(" (") + p +
           QStringLiteral(" % от ") + s +
           (toAccount ? QStringLiteral(") на счет") : QStringLiteral(") со счета"));
}

qint64 InsertCommissionRow(const CommissionRow &row)
{
    const bool income = row.rowType == OperIncome;
    // A new number carries the row's own key: taken here, inside the
    // booking's transaction, and given to the insert, so that concurrent
    // bookings can never share it.
    const qint64 key = row.number.fresh ? ReserveNextKey(QStringLiteral("OPERATION")) : 0;
    const QString number = row.number.fresh ? CommissionNumber(row.number.number, key) : row.number.number;
    const QString keyColumn = key > 0 ? QStringLiteral("ID, ") : QString();
    const QString keyParam = key > 0 ? QStringLiteral(":ID, ") : QString();
    const QString sql = QStringLiteral("INSERT INTO OPERATION (") + keyColumn +
                        QStringLiteral("DESCRIPTION, OUSERID, OPERID, EDITOUSERID, EDITDATE, ") +
                        (income ? QStringLiteral("RATETO, CURRTOID, SUMTO, SUMFROM, ")
                                : QStringLiteral("RATEFROM, CURRFROMID, SUMFROM, SUMTO, ")) +
                        PlanColumn() +
                        QStringLiteral(", OPERDATE, OPERNUMBER, OPERTYPE, ISCOMMISSION, ACCOUNTID, ARTICLEID, "
                                       "PROJECTID, CONTRAGENTID) VALUES (") +
                        keyParam + QStringLiteral(":DESCRIPTION, :OUSERID, :OPERID, :EDITOUSERID, :EDITDATE, ") +
                        (income ? QStringLiteral(":RATETO, :CURRTOID, :SUMTO, :SUMFROM, ")
                                : QStringLiteral(":RATEFROM, :CURRFROMID, :SUMFROM, :SUMTO, ")) +
                        QStringLiteral(":PLAN, :OPERDATE, :OPERNUMBER, :OPERTYPE, :ISCOMMISSION, :ACCOUNTID, "
                                       ":ARTICLEID, :PROJECTID, :CONTRAGENTID)");
    Statement st(conn(), sql);
    // The parent's description may fill its 255 bytes; the commission text
    // around it must still fit the column.
    st.bindText("DESCRIPTION", StoredOperationDescription(row.text));
    st.bindInt("OUSERID", state().CurrentUserID);
    st.bindInt("OPERID", row.parentId);
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    st.bindText("EDITDATE", EditDateToday());
    st.bindDouble(income ? "RATETO" : "RATEFROM", RoundTo(row.rate, 4));
    st.bindInt(income ? "CURRTOID" : "CURRFROMID", row.currencyId);
    st.bindDouble(income ? "SUMTO" : "SUMFROM", RoundTo(row.amount, 2));
    st.bindDouble(income ? "SUMFROM" : "SUMTO", 0.0);
    st.bindInt("PLAN", row.plan ? 1 : 0);
    st.bindDate("OPERDATE", row.date);
    if (key > 0)
        st.bindInt("ID", key);
    st.bindText("OPERNUMBER", StoredOperationNumber(number));
    st.bindInt("OPERTYPE", row.rowType);
    st.bindInt("ISCOMMISSION", 1);
    st.bindInt("ACCOUNTID", row.accountId);
    st.bindInt("ARTICLEID", row.articleId);
    st.bindInt("PROJECTID", row.projectId);
    st.bindInt("CONTRAGENTID", row.contragentId);
    return st.execInsert("OPERATION");
}

CommissionNumbering NewCommissionNumber(const QString &parentNumber)
{
    return CommissionNumbering::New(parentNumber);
}

QString CommissionNumber(const QString &parentNumber, qint64 commissionKey)
{
    // The key part is what keeps the number apart from every other: a long
    // parent number gives way to it within the column's bytes.
    const QString key = u'/' + QString::number(commissionKey);
    return CutUtf8(parentNumber, kOperationNumberBytes - int(key.size())) + key;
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

QString CommissionNumberOf(qint64 parentId)
{
    Statement st(conn(), QStringLiteral("SELECT OPERNUMBER FROM OPERATION WHERE OPERID=:ID"));
    st.bindInt("ID", parentId);
    st.exec();
    return st.next() ? st.toText("OPERNUMBER") : QString();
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
        throw DbError(QStringLiteral("Operation %1 does not exist").arg(id));
    StoredOperation r;
    ReadSharedColumns(st, id, r);
    const Side side = SideOf(r.operType == OperIncome ? OperIncome : OperOutcome);
    OperationValues &v = r.values;
    v.currencyId = st.toInt(side.currency);
    v.sum = st.toDouble(side.sum);
    v.rate = st.toDouble(side.rate);
    return r;
}
