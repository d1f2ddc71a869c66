#pragma once
// Shared lookups of every subsystem. Table and column names come from the
// calling code; they are checked against fixed lists before they reach SQL.
#include <QString>
#include <exception>

class DbError;

// The key this connection's last insert into the table was given.
// Errors are not caught here: they reach the caller.
qint64 GetLastID(const QString &table);
// Number of rows of the table. Errors reach the caller.
int GetRecordCount(const QString &table);

// The highest key the table has ever given, deleted rows included: on the
// server the value of the table's key generator, read without moving it; on
// the desktop kind the AUTOINCREMENT mark (or the highest ID, where the table
// keeps none). It never goes down, and costs no count. Errors reach the
// caller.
qint64 LastKeyEverGiven(const QString &table);
// The key the table's next insert takes, for a row that must carry its own
// key in another column. On the server the generator moves on, so no other
// writer gets it; on the desktop kind it is the next key of the write
// transaction the caller holds (the file admits one writer). Errors reach
// the caller.
qint64 ReserveNextKey(const QString &table);
// The document number the entry dialogs propose: the next key of OPERATION,
// so it never repeats a number given before, and equals the row count plus
// one on a journal nothing was deleted from.
QString ProposedOperationNumber();

// True when a row of the table has exactly this DESCRIPTION.
void DescriptionExists(const QString &table, const QString &name, bool &exists);
bool DescriptionExists(const QString &table, const QString &name);

// The one error report of database code: a plain box with the error text.
// A lost server connection is told in words of its own (connectionlost.h),
// naming the command when the caller passes it.
void ShowErrorMessage(const std::exception &e, const QString &command = {});
void ShowErrorMessage(const QString &text);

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

// amount x rate(from) / rate(to); currency 1 always counts at rate 1. A zero
// divisor is reported to the user and gives 0; never inf or NaN.
double ConvertAmount(qint64 fromCurrency, qint64 toCurrency, double amount, double rateFrom,
                     double rateTo);
// The same rule without the report, for callers that handle the failure.
// Throws DbError on a zero divisor.
double ConvertAmountOrThrow(qint64 fromCurrency, qint64 toCurrency, double amount, double rateFrom,
                            double rateTo);

// Number of operations whose column holds the id. A database error is shown
// and counts as "in use" (1), so a failed check never lets a deletion on.
int IsUsedInOperations(const QString &column, qint64 id);

// Guards for names that callers paste into SQL text.
bool IsKnownTable(const QString &table);
bool IsKnownOperationColumn(const QString &column);
const QString &CheckedTable(const QString &table);
const QString &CheckedOperationColumn(const QString &column);
