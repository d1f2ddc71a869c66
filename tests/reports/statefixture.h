#pragma once
// Small journals for the balance tests, written straight into OPERATION.
#include <QDate>
#include <QString>
#include <QVariantMap>

// One OPERATION row; PLAN goes into the kind's plan column. Returns its ID.
qint64 AddOp(const QVariantMap &columns);
// An arriving row (income) and a leaving row (outcome) of one account.
qint64 AddIncome(qint64 account, qint64 currency, double sum, const QDate &day, double rate = 1.0, int plan = 0);
qint64 AddOutcome(qint64 account, qint64 currency, double sum, const QDate &day, double rate = 1.0, int plan = 0);
// Both legs of a transfer of the sum from one account to another.
void AddTransfer(qint64 from, qint64 to, qint64 currency, double sum, const QDate &day);

qint64 AddStateAccount(const QString &name);
qint64 AddStateCurrency(const QString &name, double rate);
void SetRate(qint64 currency, double rate);
