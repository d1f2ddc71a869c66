#pragma once
// Incomes and outcomes as rows of OPERATION, with the commission row each may
// carry. Every writer here is all or nothing: the operation row and its
// commission row are written in one transaction, so a failure in the middle
// leaves the journal as it was. Errors are thrown as DbError; the command
// layer (operationcommands.h) catches and shows them.
#include "bookingrows.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

// What the operation dialog hands back (amounts already parsed).
struct OperationValues : BookingHeader {
    qint64 currencyId = 1;
    double sum = 0;
    double rate = 0;
    double commission = 0;    // percent
    double commissionSum = 0; // amount; 0 writes no commission row
    bool isSign = false; // book the commission against the row's direction
};

// An income or outcome row as stored, read for copies, edits and views.
struct StoredOperation : StoredRowHead {
    OperationValues values; // the side of the row's own direction
};

// The project's default commission percent; 0 when the project does not
// exist. A database error is shown and gives 0.
double GetProjectCommission(qint64 projectId);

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
