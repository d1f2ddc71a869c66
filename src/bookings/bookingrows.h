#pragma once
// What the writers and readers of OPERATION rows share: incomes and outcomes
// (operationbookings), conversions (convertbookings) and transfer legs
// (transferbookings) store the same reference columns, the same cut and
// encoded texts and the same commission rows, under the journal's type codes.
#include "dialect.h"
#include "numbers.h"
#include "programstate.h"
#include "statement.h"
#include "storedtable.h"
#include "textutil.h"

#include <QDate>

class Connection;

// What the main row of every booking carries alike, whatever its money:
// the entry dialogs read it from their shared fields and every main row
// writes it (OperationValues, ExchangeValues).
struct BookingHeader {
    QDate date;
    QString number;
    QString description; // readable; cut and encoded when stored
    qint64 articleId = 1;
    qint64 projectId = 1;
    qint64 contragentId = 1;
    bool plan = false;
};

// What a stored main row carries besides its values: its key, type,
// account, parent (a commission row's) and author.
struct StoredRowHead {
    qint64 id = 0;
    int operType = 0;
    qint64 accountId = 0;
    qint64 operId = 0;
    bool isCommission = false;
    qint64 ouserId = 0;
};

// OPERTYPE codes of the journal.
enum OperType : int {
    OperIncome = 1,
    OperOutcome = 2,
    OperConvert = 3,
    OperTransferFrom = 4,
    OperTransferTo = 5,
    OperDebtGiven = 6,
    OperDebtTaken = 7,
};

// The commission row's type: an income-type row (1) books the commission in
// the arriving direction, an outcome-type row (2) in the leaving one.
// `sideArrives` tells the direction of the side that carries the commission.
int CommissionRowType(bool sideArrives, bool isSign);

// The description of a commission row, in the current language.
// `parentDescription` is the parent's description as stored (already cut).
QString CommissionText(int commissionRowType, const QString &parentDescription, double percent,
                       double base);

// The number a commission row is written with: the one it kept from an
// earlier booking of its parent (an edit keeps it, empty included), or a new
// one made as the row is inserted: the parent's number, "/" and the row's
// own key, which no other row ever had.
struct CommissionNumbering {
    CommissionNumbering(const QString &kept) : number(kept) {} // NOLINT: a kept number reads as one
    static CommissionNumbering New(const QString &parentNumber)
    {
        CommissionNumbering n(parentNumber);
        n.fresh = true;
        return n;
    }
    QString number; // kept: the whole number; new: the parent's number
    bool fresh = false;
};

// One commission row. Runs inside the caller's transaction.
struct CommissionRow {
    qint64 parentId = 0;
    int rowType = OperIncome;
    qint64 currencyId = 0;
    double rate = 0;
    double amount = 0;
    QString text; // readable
    QDate date;
    CommissionNumbering number{QString()};
    bool plan = false;
    qint64 accountId = 0;
    qint64 articleId = 0;
    qint64 projectId = 0;
    qint64 contragentId = 0;
};
qint64 InsertCommissionRow(const CommissionRow &row);

// A new number for the commission row of a parent with this number; the
// key part is taken when the row is inserted, so a booking that writes no
// commission row uses up no key.
CommissionNumbering NewCommissionNumber(const QString &parentNumber);
// The text of a new commission number: the parent's number, "/" and the
// commission row's key.
QString CommissionNumber(const QString &parentNumber, qint64 commissionKey);

// The number of the row's present commission row, empty when it has none.
QString CommissionNumberOf(qint64 parentId);


// The widths of OPERATION's DESCRIPTION (stored characters, one a byte of the
// readable text) and OPERNUMBER (bytes of UTF-8), as its description states
// them; the desktop kind would store more, but a booking must not succeed on
// one kind and fail on the other.
int OperationDescriptionBytes();
int OperationNumberBytes();

// The description and number as stored: cut to the column (the description
// also encoded).
QString StoredOperationDescription(const QString &readable);
QString StoredOperationNumber(const QString &number);
// A description already in the stored form (a saved filter's) as a column of
// `width` stored characters keeps it: never a letter's bytes in part.
QString CutStoredDescription(const QString &stored, int width);
// A stored description as the dialogs show it: decoded, leading blanks and
// control characters removed.
QString ReadableOperationDescription(const QString &stored);

// Removes every row that belongs to the parent (its commission rows).
void DeleteRowsBelongingTo(qint64 parentId);

// Sets the columns every main row writes alike, on insert and on update:
// OPERNUMBER, PLAN, OPERDATE, ARTICLEID, PROJECTID, CONTRAGENTID,
// DESCRIPTION, EDITOUSERID and EDITDATE.
inline void SetSharedColumns(StoredRow &row, const BookingHeader &v)
{
    row.setText("OPERNUMBER", StoredOperationNumber(v.number));
    row.setInt("PLAN", v.plan ? 1 : 0);
    row.setDate("OPERDATE", v.date);
    row.setInt("ARTICLEID", v.articleId);
    row.setInt("PROJECTID", v.projectId);
    row.setInt("CONTRAGENTID", v.contragentId);
    row.setText("DESCRIPTION", StoredOperationDescription(v.description));
    row.stampEdited();
}

// Reads the columns every stored row has alike into a StoredOperation or a
// StoredExchange (the money sides are the caller's).
template <class Stored>
void ReadSharedColumns(Statement &st, qint64 id, Stored &r)
{
    r.id = id;
    r.operType = int(st.toInt("OPERTYPE"));
    r.accountId = st.toInt("ACCOUNTID");
    r.operId = st.toInt("OPERID");
    r.isCommission = st.toInt("ISCOMMISSION") == 1;
    r.ouserId = st.toInt("OUSERID");
    auto &v = r.values;
    v.date = st.toDate("OPERDATE");
    v.number = st.toText("OPERNUMBER");
    v.description = ReadableOperationDescription(st.toText("DESCRIPTION"));
    v.articleId = st.toInt("ARTICLEID");
    v.projectId = st.toInt("PROJECTID");
    v.contragentId = st.toInt("CONTRAGENTID");
    v.commission = st.toDouble("COMMISSION");
    v.commissionSum = st.toDouble("COMMISSIONSUM");
    v.isSign = st.toInt("ISSIGN") == 1;
    v.plan = st.toInt(PlanColumn()) == 1;
}

// The money of one commission row: its type, its side's currency and rate,
// the amount, and the percent and base its text names.
struct CommissionMoney {
    int rowType = OperIncome;
    qint64 currencyId = 0;
    double rate = 0;
    double amount = 0;
    double percent = 0;
    double base = 0;
};
// Writes the commission row of a main row when its amount, rounded to
// cents, is not 0 (true then); the references, date and plan flag come from
// the main row's values. Runs inside the caller's transaction.
inline bool WriteCommissionWhenDue(const CommissionMoney &money, qint64 parentId, qint64 accountId,
                                   const CommissionNumbering &number, const BookingHeader &v)
{
    const double amount = RoundTo(money.amount, 2);
    if (amount == 0.0)
        return false;
    CommissionRow c;
    c.parentId = parentId;
    c.rowType = money.rowType;
    c.currencyId = money.currencyId;
    c.rate = money.rate;
    c.amount = amount;
    c.text = CommissionText(c.rowType, CutUtf8(v.description, OperationDescriptionBytes()), money.percent, money.base);
    c.date = v.date;
    c.number = number;
    c.plan = v.plan;
    c.accountId = accountId;
    c.articleId = v.articleId;
    c.projectId = v.projectId;
    c.contragentId = v.contragentId;
    InsertCommissionRow(c);
    return true;
}
