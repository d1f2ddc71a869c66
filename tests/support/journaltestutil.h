#pragma once
// Small helpers of the bookings' and the journal's tests: raw rows, counts, failing
// triggers and command contexts.
#include "operationcommands.h"

#include <QMap>
#include <QStringList>
#include <QVariant>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// The interface language, with the shared message texts in it.
void SetSharedMessages(bool english);

// An OPERATION row with exactly these columns ("PLAN" is mapped to the
// kind's column). Returns its id.
qint64 InsertRawOperation(const QMap<QString, QVariant> &columns);
// n plain incomes on account 1, to give the table a known size.
void SeedOperations(int n);
int OperationCount();
int CountWhere(const QString &condition, const QMap<QString, QVariant> &binds = {});
// The row as a map of column -> value; empty when there is none.
QVariantMap OperationRow(qint64 id);
// Every row of OPERATION, column by column, for before/after comparisons.
QList<QVariantMap> AllOperations();
// The commission rows booked with the row `parent`, in key order.
QList<QVariantMap> CommissionRowsOf(qint64 parent);

// A currency with its own rate and label; returns its id.
qint64 AddCurrency(const QString &name, double rate, const QString &unit);
qint64 AddProject(const QString &name, double commission);

// Makes the database refuse inserts of commission rows.
void FailCommissionInserts();
// Makes the database refuse deleting the row with this id.
void FailDeleteOf(qint64 id);

// A context whose enabled commands are exactly `allowed` ("*" for all).
JournalContext Context(qint64 accountId, const QStringList &allowed = {QStringLiteral("*")});

// What a command answered, readable in test failures.
void PrintTo(const JournalNext &n, std::ostream *os);
