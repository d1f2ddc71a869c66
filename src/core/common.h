#pragma once
// Shared lookups of every subsystem. Table and column names come from the
// calling code; they are checked against fixed lists before they reach SQL.
#include <QString>

// True when a row of the table has exactly this DESCRIPTION.
void DescriptionExists(const QString &table, const QString &name, bool &exists);
bool DescriptionExists(const QString &table, const QString &name);

// Name of the row with the id; empty when there is none. A database error is
// shown and leaves the out-argument as it was.
void GetDescriptionByID(const QString &table, qint64 id, QString &description);
QString GetDescriptionByID(const QString &table, qint64 id);

// One column of an OPERATION row as text (numbers with '.', dates as
// "dd.MM.yyyy"); empty when the row does not exist.
void GetOperationField(const QString &column, qint64 id, QString &value);
QString GetOperationField(const QString &column, qint64 id);

QString GetCurrencyUnit(qint64 currencyId);
double GetCurrencyRate(qint64 currencyId);

// Number of operations whose column holds the id. A database error is shown
// and counts as "in use" (1), so a failed check never lets a deletion on.
int IsUsedInOperations(const QString &column, qint64 id);

