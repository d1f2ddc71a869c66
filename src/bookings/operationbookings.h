#pragma once
// Incomes and outcomes as rows of OPERATION, with the commission row each may
// carry. Every writer here is all or nothing: the operation row and its
// commission row are written in one transaction, so a failure in the middle
// leaves the journal as it was. Errors are thrown as DbError; the command
// layer (operationcommands.h) catches and shows them.
#include <QDate>
#include <QString>
#include <QtGlobal>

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

// What the operation dialog hands back (amounts already parsed).
struct OperationValues {
    QDate date;
    QString number;
    QString description; // readable; cut and encoded when stored
    qint64 articleId = 1;
    qint64 projectId = 1;
    qint64 contragentId = 1;
    qint64 currencyId = 1;
    double sum = 0;
    double rate = 0;
    double commission = 0;    // percent
    double commissionSum = 0; // amount; 0 writes no commission row
    bool plan = false;
    bool isSign = false; // book the commission against the row's direction
};

// An income or outcome row as stored, read for copies, edits and views.
struct StoredOperation {
    qint64 id = 0;
    int operType = 0;
    qint64 accountId = 0;
    qint64 operId = 0;
    bool isCommission = false;
    qint64 ouserId = 0;
    OperationValues values; // the side of the row's own direction
};

// The project's default commission percent; 0 when the project does not
// exist. A database error is shown and gives 0.
double GetProjectCommission(qint64 projectId);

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

// The commission row of an income or outcome when its commission sum,
// rounded to cents, is not 0; true when a row was written. Runs inside the
// caller's transaction.
bool WriteIncomeOutcomeCommission(int operType, qint64 parentId, qint64 accountId, const OperationValues &v,
                                  const CommissionNumbering &number);

// New income or outcome (also what a copy writes) on the account, with its
// commission row when the commission sum is not 0. Returns the new row's id.
qint64 InsertIncomeOutcome(int operType, qint64 accountId, const OperationValues &v);

// Changes an income or outcome in place: account, type and author stay; its
// commission rows are replaced by one built from the new values (numbered as
// the old one was). Returns the row's id.
qint64 UpdateIncomeOutcome(int operType, qint64 id, const OperationValues &v);

// Reads a row of OPERATION for the dialog: the side of its type (the arriving
// side for type 1, the leaving side otherwise); the description decoded with
// leading blanks and control characters removed. Throws when the row does
// not exist.
StoredOperation ReadStoredOperation(qint64 id);

// The number of the row's present commission row, empty when it has none.
QString CommissionNumberOf(qint64 parentId);
