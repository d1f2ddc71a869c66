#pragma once
// Sums and counts over the operations journal for one currency and one side
// of the money: the arriving side (CURRTOID, SUMTO, RATETO) or the leaving
// side (CURRFROMID, SUMFROM, RATEFROM). A balance is arriving minus leaving;
// callers make it from two calls.
//
// Every routine runs one statement and catches its own errors: the error is
// shown (ShowErrorMessage) and the result is 0, so a report or chart goes on
// with 0 for that figure. Dates are texts in the short date format
// "dd.MM.yyyy", every bound inclusive. An account id below 0 means all
// accounts.
//
// The id lists of the filtered routines are texts of comma-separated
// integers, as the callers build them ("1, 2, 3"). Each element is checked to
// be an integer and the IN clause is rebuilt from the numbers, so no caller's
// text ever reaches the SQL; an empty list matches no row.
#include <QString>
#include <QtGlobal>
#include <vector>

double GetAccountTotalSum(qint64 accountId, qint64 currencyId, bool isIncome, const QString &toDate);
double GetAccountPeriodSum(qint64 accountId, qint64 currencyId, bool isIncome, const QString &fromDate,
                           const QString &toDate);

double GetFilteredTotal(qint64 currencyId, bool isIncome, bool allTime, const QString &fromDate,
                        const QString &toDate, const QString &accountIds, const QString &articleIds,
                        const QString &projectIds, const QString &contragentIds, bool includePlanned,
                        const QString &operTypes);

// rateMode 1: the plain sum converted at the current rates; 0: every row
// converted at the rate it carries (see the .cpp for the table). Any other
// mode gives 0.
double GetFilteredTotalConverted(qint64 currencyId, bool isIncome, bool allTime, const QString &fromDate,
                                 const QString &toDate, const QString &accountIds,
                                 const QString &articleIds, const QString &projectIds,
                                 const QString &contragentIds, bool includePlanned, qint64 toCurrencyId,
                                 int rateMode, const QString &operTypes);

double GetAccountTotalSumConverted(qint64 accountId, qint64 currencyId, bool isIncome, const QString &toDate,
                                   int rateMode, qint64 toCurrencyId);

int GetFilteredOperationCount(const QString &currencyIds, bool isIncome, bool allTime, const QString &fromDate,
                              const QString &toDate, const QString &accountIds, const QString &articleIds,
                              const QString &projectIds, const QString &contragentIds, bool includePlanned,
                              const QString &operTypes);

// ---- Pieces the routines are made of, open for tests ----------------------

// The integers of a comma-separated list; throws DbError when an element is
// not an integer. Blanks around elements are allowed; an empty text is an
// empty list.
std::vector<qint64> ParseIdList(const QString &text);
// "(OPERATION.<column> IN (1, 2))", or a clause matching no row for an empty
// list (Firebird refuses "IN ()", SQLite matches nothing with it).
QString InClause(const QString &column, const QString &idList);

// Line 1 of a sum at the operations' rates: the sum expression for the pair
// (currency, target). needsRate tells whether it holds :RATE.
QString ConvertedSumLine(qint64 currencyId, qint64 toCurrencyId, bool isIncome, bool *needsRate);

// The date column as a condition "up to a date" names it. On the desktop
// kind a unary plus keeps SQLite off the date index: over most of a large
// journal a row lookup per index entry is several times slower than a scan.
QString UpToDateColumn();
// A column as a grouped read over most of the journal groups by it: on the
// desktop kind with a unary plus, so that SQLite sorts the rows of one scan
// instead of walking an index on the column with a row lookup per entry.
QString GroupColumn(const QString &column);
