/*
 * Writes and reads OPERATION's income and outcome rows, together with the commission row that a
 * commission amount adds under its parent through OPERID. Inserting and updating each run in one
 * transaction: first the parent's money goes on the side SideOf picks, then WriteCommissionOf and
 * InsertCommissionRow write the commission row. Text is cut to the server's byte widths, and
 * descriptions pass through EncodeStoredText, which ReadStoredOperation reverses. Sums are rounded
 * to 2 decimals and rates to 4 before they are bound.
 */
#include "operationbookings.h"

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

// Column widths of OPERATION on the server kind; the desktop kind would
// store more, but a booking must not succeed on one kind and fail on the
// other.
constexpr int kDescriptionBytes = 255;
// The width of OPERNUMBER in bytes; numbers are cut with CutUtf8 to fit it.
constexpr int kNumberBytes = 25;

// Throws DbError when the data module is missing, instead of dereferencing it.
Connection &conn()
{
    if (!dm)
        throw DbError(QStringLiteral("The data module is not created"));
    return dm->ZConnection;
}

// Drops leading characters with codes up to 0x20, which covers spaces, tabs, line breaks and other
// control characters. Trailing characters stay.
QString TrimLeftBlanks(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].unicode() <= 0x20)
        ++i;
    return s.mid(i);
}

// The money side an income (arriving) or outcome (leaving) row uses.
struct Side {
    // Column names: the currency, sum and rate of the row's own side, and the other side's sum,
    // which the writers set to 0.
    QString currency, sum, rate, otherSum;
};
// Only OperIncome gets the TO columns; every other type gets the FROM columns.
Side SideOf(int operType)
{
    if (operType == OperIncome)
        return {"CURRTOID", "SUMTO", "RATETO", "SUMFROM"};
    return {"CURRFROMID", "SUMFROM", "RATEFROM", "SUMTO"};
}

// Guards SideOf's callers, since SideOf would treat any type that is not income as an outcome.
void CheckIncomeOutcome(int operType)
{
    if (operType != OperIncome && operType != OperOutcome)
        throw DbError(QStringLiteral("Not an income or outcome: type %1").arg(operType));
}

// The readable text is cut to 255 UTF-8 bytes first and encoded afterwards.
QString StoredDescription(const QString &readable)
{
    return EncodeStoredText(CutUtf8(readable, kDescriptionBytes));
}

// Writes the commission row of an income or outcome when it carries a
// commission amount.
void WriteCommissionOf(int operType, qint64 parentId, qint64 accountId, const OperationValues &v,
                       const QString &number)
{
    // An amount that rounds to 0.00 writes no commission row. A negative amount that does not
    // round to zero still writes one.
    const double amount = RoundTo(v.commissionSum, 2);
    if (amount == 0.0)
        return;
    CommissionRow c;
    c.parentId = parentId;
    c.rowType = CommissionRowType(operType == OperIncome, v.isSign);
    c.currencyId = v.currencyId;
    c.rate = v.rate;
    c.amount = amount;
    // The parent's description is cut before it is placed in the text. InsertCommissionRow then
    // cuts the whole text again.
    c.text = CommissionText(c.rowType, CutUtf8(v.description, kDescriptionBytes), v.commission, v.sum);
    c.date = v.date;
    c.number = number;
    c.plan = v.plan;
    c.accountId = accountId;
    c.articleId = v.articleId;
    c.projectId = v.projectId;
    c.contragentId = v.contragentId;
    InsertCommissionRow(c);
}

} // namespace

// A missing project and a failed read both give 0, after the error has been shown, so callers
// cannot tell the two apart.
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

// A true/false mismatch of the two flags gives an income row. So an arriving side without the sign
// flag gives OperIncome, the sign flag turns it into OperOutcome, and a leaving side with the sign
// flag gives OperIncome.
int CommissionRowType(bool sideArrives, bool isSign)
{
    return sideArrives != isSign ? OperIncome : OperOutcome;
}

QString CommissionText(int commissionRowType, const QString &parentDescription, double percent,
                       double base)
{
    // The percent is rounded to 2 decimals and printed with up to 15 significant digits, so 1.5
    // shows as "1.5". The base always keeps 2 decimals.
    const QString p = QString::number(RoundTo(percent, 2), 'g', 15);
    const QString s = FormatFixed(base, 2);
    const bool toAccount = commissionRowType == OperIncome;
    // An income row reads as money to the account and any other type as money from it. Russian
    // text is used unless the state is English.
    if (state().isEnglish())
        return QStringLiteral("Commission for ") + parentDescription + QStringLiteral(" (") + p +
               QStringLiteral(" % from ") + s +
               (toAccount ? QStringLiteral(") to account") : QStringLiteral(") from account"));
    return QStringLiteral("Комиссия за ") + parentDescription + QStringLiteral(" (") + p +
           QStringLiteral(" % от ") + s +
           (toAccount ? QStringLiteral(") на счет") : QStringLiteral(") со счета"));
}

// Fills only the row's own side with rate, currency and amount; the other side's sum is 0, and its
// currency and rate columns are not named. Returns the new ID. It opens no transaction of its own;
// the callers here run it inside theirs.
qint64 InsertCommissionRow(const CommissionRow &row)
{
    const bool income = row.rowType == OperIncome;
    const QString sql = QStringLiteral("INSERT INTO OPERATION (DESCRIPTION, OUSERID, OPERID, EDITOUSERID, EDITDATE, ") +
                        (income ? QStringLiteral("RATETO, CURRTOID, SUMTO, SUMFROM, ")
                                : QStringLiteral("RATEFROM, CURRFROMID, SUMFROM, SUMTO, ")) +
                        PlanColumn() +
                        QStringLiteral(", OPERDATE, OPERNUMBER, OPERTYPE, ISCOMMISSION, ACCOUNTID, ARTICLEID, "
                                       "PROJECTID, CONTRAGENTID) VALUES (:DESCRIPTION, :OUSERID, :OPERID, "
                                       ":EDITOUSERID, :EDITDATE, ") +
                        (income ? QStringLiteral(":RATETO, :CURRTOID, :SUMTO, :SUMFROM, ")
                                : QStringLiteral(":RATEFROM, :CURRFROMID, :SUMFROM, :SUMTO, ")) +
                        QStringLiteral(":PLAN, :OPERDATE, :OPERNUMBER, :OPERTYPE, :ISCOMMISSION, :ACCOUNTID, "
                                       ":ARTICLEID, :PROJECTID, :CONTRAGENTID)");
    Statement st(conn(), sql);
    // The parent's description may fill its 255 bytes; the commission text
    // around it must still fit the column.
    st.bindText("DESCRIPTION", StoredDescription(row.text));
    st.bindInt("OUSERID", state().CurrentUserID);
    st.bindInt("OPERID", row.parentId);
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    // The commission row's edit stamp comes from EditDateToday, while the parent rows use
    // EditDateNow.
    st.bindText("EDITDATE", EditDateToday());
    st.bindDouble(income ? "RATETO" : "RATEFROM", RoundTo(row.rate, 4));
    st.bindInt(income ? "CURRTOID" : "CURRFROMID", row.currencyId);
    st.bindDouble(income ? "SUMTO" : "SUMFROM", RoundTo(row.amount, 2));
    st.bindDouble(income ? "SUMFROM" : "SUMTO", 0.0);
    st.bindInt("PLAN", row.plan ? 1 : 0);
    st.bindDate("OPERDATE", row.date);
    // It is cut again here because a 25-byte parent number plus "/42" is 28 bytes.
    st.bindText("OPERNUMBER", CutUtf8(row.number, kNumberBytes));
    st.bindInt("OPERTYPE", row.rowType);
    st.bindInt("ISCOMMISSION", 1);
    st.bindInt("ACCOUNTID", row.accountId);
    st.bindInt("ARTICLEID", row.articleId);
    st.bindInt("PROJECTID", row.projectId);
    st.bindInt("CONTRAGENTID", row.contragentId);
    return st.execInsert("OPERATION");
}

// The parent's number, a slash, then OPERATION's row count plus one: "A7" with 41 rows gives
// "A7/42".
QString NewCommissionNumber(const QString &parentNumber)
{
    return parentNumber + u'/' + QString::number(GetRecordCount("OPERATION") + 1);
}

qint64 InsertIncomeOutcome(int operType, qint64 accountId, const OperationValues &v)
{
    // A wrong type throws before the transaction is opened and before anything is written.
    CheckIncomeOutcome(operType);
    const Side side = SideOf(operType);
    Transaction tr(conn());
    // Only the own side's rate and currency are named. Both sums are named: the own side gets the
    // amount and the other gets 0.
    Statement st(conn(), QStringLiteral("INSERT INTO OPERATION (ISCOMMISSION, COMMISSIONSUM, OPERNUMBER, ISSIGN, "
                                        "COMMISSION, ") +
                             side.rate + QStringLiteral(", ") + PlanColumn() + QStringLiteral(", ") + side.currency +
                             QStringLiteral(", SUMTO, SUMFROM, OPERDATE, OPERTYPE, DESCRIPTION, ACCOUNTID, ARTICLEID, "
                                            "PROJECTID, CONTRAGENTID, OUSERID, EDITOUSERID, EDITDATE) VALUES "
                                            "(:ISCOMMISSION, :COMMISSIONSUM, :OPERNUMBER, :ISSIGN, :COMMISSION, :") +
                             side.rate + QStringLiteral(", :PLAN, :") + side.currency +
                             QStringLiteral(", :SUMTO, :SUMFROM, :OPERDATE, :OPERTYPE, :DESCRIPTION, :ACCOUNTID, "
                                            ":ARTICLEID, :PROJECTID, :CONTRAGENTID, :OUSERID, :EDITOUSERID, :EDITDATE)"));
    st.bindInt("ISCOMMISSION", 0);
    st.bindDouble("COMMISSIONSUM", RoundTo(v.commissionSum, 2));
    st.bindText("OPERNUMBER", CutUtf8(v.number, kNumberBytes));
    st.bindInt("ISSIGN", v.isSign ? 1 : 0);
    st.bindDouble("COMMISSION", RoundTo(v.commission, 2));
    st.bindDouble(side.rate, RoundTo(v.rate, 4));
    st.bindInt("PLAN", v.plan ? 1 : 0);
    st.bindInt(side.currency, v.currencyId);
    st.bindDouble(side.sum, RoundTo(v.sum, 2));
    st.bindDouble(side.otherSum, 0.0);
    st.bindDate("OPERDATE", v.date);
    st.bindInt("OPERTYPE", operType);
    st.bindText("DESCRIPTION", StoredDescription(v.description));
    st.bindInt("ACCOUNTID", accountId);
    st.bindInt("ARTICLEID", v.articleId);
    st.bindInt("PROJECTID", v.projectId);
    st.bindInt("CONTRAGENTID", v.contragentId);
    st.bindInt("OUSERID", state().CurrentUserID);
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    st.bindText("EDITDATE", EditDateNow());
    const qint64 id = st.execInsert("OPERATION");
    // The number is built, and OPERATION counted, before WriteCommissionOf decides whether a row
    // is needed, so the count runs even when no commission row follows. The parent and its
    // commission row are committed together below.
    WriteCommissionOf(operType, id, accountId, v, NewCommissionNumber(CutUtf8(v.number, kNumberBytes)));
    tr.commit();
    return id;
}

// Returns the OPERNUMBER of a row whose OPERID is the parent, or an empty string when there is
// none. No ORDER BY is given, so among several rows the one returned is whichever comes first.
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
    // Only a non-commission row of the same type may be edited, so the side columns that were read
    // and the ones about to be rewritten are the same.
    if (before.operType != operType || before.isCommission)
        throw DbError(QStringLiteral("Operation %1 is not an editable row of type %2").arg(id).arg(operType));
    // The number is read before the delete below removes the row that holds it, so a rewritten
    // commission keeps its number. An operation that had no commission row gets an empty number
    // when one is added.
    const QString commissionNumber = CommissionNumberOf(id);

    // ACCOUNTID is not in the SET list, so the account never changes, and the commission row is
    // written under the stored account. The other side's sum is left as stored.
    Statement st(conn(), QStringLiteral("UPDATE OPERATION SET OPERNUMBER=:OPERNUMBER, COMMISSIONSUM=:COMMISSIONSUM, "
                                        "ISSIGN=:ISSIGN, COMMISSION=:COMMISSION, ") +
                             side.rate + QStringLiteral(" = :") + side.rate + QStringLiteral(", ") + PlanColumn() +
                             QStringLiteral(" = :PLAN, ") + side.currency + QStringLiteral(" = :") + side.currency +
                             QStringLiteral(", ") + side.sum + QStringLiteral(" = :") + side.sum +
                             QStringLiteral(", OPERDATE = :OPERDATE, ARTICLEID = :ARTICLEID, PROJECTID = :PROJECTID, "
                                            "CONTRAGENTID = :CONTRAGENTID, DESCRIPTION = :DESCRIPTION, "
                                            "EDITOUSERID = :EDITOUSERID, EDITDATE = :EDITDATE WHERE ID = :ID"));
    st.bindText("OPERNUMBER", CutUtf8(v.number, kNumberBytes));
    st.bindDouble("COMMISSIONSUM", RoundTo(v.commissionSum, 2));
    st.bindInt("ISSIGN", v.isSign ? 1 : 0);
    st.bindDouble("COMMISSION", RoundTo(v.commission, 2));
    st.bindDouble(side.rate, RoundTo(v.rate, 4));
    st.bindInt("PLAN", v.plan ? 1 : 0);
    st.bindInt(side.currency, v.currencyId);
    st.bindDouble(side.sum, RoundTo(v.sum, 2));
    st.bindDate("OPERDATE", v.date);
    st.bindInt("ARTICLEID", v.articleId);
    st.bindInt("PROJECTID", v.projectId);
    st.bindInt("CONTRAGENTID", v.contragentId);
    st.bindText("DESCRIPTION", StoredDescription(v.description));
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    st.bindText("EDITDATE", EditDateNow());
    st.bindInt("ID", id);
    st.exec();

    // Every row under this parent is removed, and WriteCommissionOf adds back at most one, so a
    // commission that rounds to zero stays removed.
    Statement del(conn(), QStringLiteral("DELETE FROM OPERATION WHERE OPERATION.OPERID = :OPERID"));
    del.bindInt("OPERID", id);
    del.exec();

    WriteCommissionOf(operType, id, before.accountId, v, commissionNumber);
    tr.commit();
    return id;
}

// Throws DbError when the ID is missing. Any type other than income is read from the FROM columns.
StoredOperation ReadStoredOperation(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE OPERATION.ID = :ID"));
    st.bindInt("ID", id);
    st.exec();
    if (!st.next())
        throw DbError(QStringLiteral("Operation %1 does not exist").arg(id));
    StoredOperation r;
    r.id = id;
    r.operType = int(st.toInt("OPERTYPE"));
    r.accountId = st.toInt("ACCOUNTID");
    r.operId = st.toInt("OPERID");
    // This flag, PLAN and ISSIGN are true only when the stored value is exactly 1.
    r.isCommission = st.toInt("ISCOMMISSION") == 1;
    r.ouserId = st.toInt("OUSERID");
    const Side side = SideOf(r.operType == OperIncome ? OperIncome : OperOutcome);
    OperationValues &v = r.values;
    v.date = st.toDate("OPERDATE");
    v.number = st.toText("OPERNUMBER");
    // Descriptions are decoded before their leading blanks are dropped, which is why the result
    // can differ from the stored text.
    v.description = TrimLeftBlanks(DecodeStoredText(st.toText("DESCRIPTION")));
    v.articleId = st.toInt("ARTICLEID");
    v.projectId = st.toInt("PROJECTID");
    v.contragentId = st.toInt("CONTRAGENTID");
    v.currencyId = st.toInt(side.currency);
    v.sum = st.toDouble(side.sum);
    v.rate = st.toDouble(side.rate);
    v.commission = st.toDouble("COMMISSION");
    v.commissionSum = st.toDouble("COMMISSIONSUM");
    v.plan = st.toInt(PlanColumn()) == 1;
    v.isSign = st.toInt("ISSIGN") == 1;
    return r;
}
