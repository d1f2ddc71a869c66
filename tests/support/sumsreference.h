#pragma once
// Figures computed the obvious way, one statement per figure: the references
// the program's grouped readers are compared with. Nothing of the program
// calls them, and they call none of the program's pieces that make a figure
// (side days, filters, conversions): each rule is written out again here,
// so that a fault in the program's own shows as a difference.
//
// The operation sums and counts for one currency and one side of the money:
// the arriving side (CURRTOID, SUMTO, RATETO) or the leaving side
// (CURRFROMID, SUMFROM, RATEFROM). A balance is arriving minus leaving;
// callers make it from two calls. Each side counts on the day its money
// moved (ReferenceSideDay).
//
// Every routine runs one statement and catches its own errors: the error is
// shown (ShowErrorMessage) and the result is 0. Dates are texts in the short
// date format "dd.MM.yyyy", every bound inclusive. An account id below 0
// means all accounts.
//
// The id lists of the filtered routines are texts of comma-separated
// integers ("1, 2, 3"). Each element is checked to be an integer and the IN
// clause is rebuilt from the numbers; an empty list matches no row.
#include "reportcalc.h"

#include <QString>
#include <QtGlobal>
#include <optional>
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

// Arriving minus leaving amounts of the account (-1: all accounts) in the
// currency, of every operation side dated on or before the date text.
double AccountBalance(qint64 accountId, qint64 currencyId, const QString &dateText);

// ---- One report figure per statement ------------------------------------------

// The day a side of the row moved, as an expression over OPERATION.
QString ReferenceSideDay(bool arriving);
// The key in `keyColumn` names a row of the kind's table that the report
// (bound as :REPORTID) does not exclude.
QString ReferenceIncludedCondition(ReportItemKind kind, const QString &keyColumn);

// The report filters as plain conditions after a WHERE that holds one
// already, each excluded kind an IN list of the items it keeps (a subquery
// per row): the slow form the one-pass reads are held to. The period bounds
// `dateColumn` (a side's day, ReferenceSideDay, for a side's figures).
// BindReferenceFilters binds what they name.
QString ReferenceFilterConditions(const ReportFilters &f,
                                  const QString &dateColumn = QStringLiteral("OPERATION.OPERDATE"));
class Statement;
void BindReferenceFilters(Statement &st, const ReportFilters &f);
// "1, 2, 3" for an IN list of a few keys (the currencies a figure reads).
QString ReportKeyList(const QList<qint64> &ids);
// Sum of SUMTO over rows arriving in the currency (income) or of SUMFROM
// over rows leaving in it, under the filters. Errors are thrown (DbError).
double ReportSideTotal(qint64 currency, bool income, const ReportFilters &f);
// The same sum in the target currency, by the report's conversion rules:
// nothing when a rate it divides by is 0.
std::optional<double> ReportSideTotalConverted(qint64 currency, bool income, const ReportFilters &f,
                                               qint64 toCurrency, int rateMode);
// Rows whose arriving (income) or leaving side is in one of the currencies
// and moved under the filters.
int ReportOperationCount(const QList<qint64> &currencies, bool income, const ReportFilters &f);
// One side of an operation in the report currency at today's current rates.
std::optional<ReportConversion> ConvertOperationSide(double amount, qint64 opCurrency, double storedRate,
                                                     qint64 reportCurrency, int rateFlag);

// ---- The totals windows, one statement per sum -----------------------------------

// Sum of SUMTO (income) or SUMFROM of the operations under the saved journal
// filter of (user, account) in one currency; account 0 or less: all
// accounts. Database errors are thrown.
double JournalTotalSum(int userId, qint64 accountId, qint64 currencyId, bool income);
// Sum of SUMTO (arriving side) or SUMFROM (leaving side) of a debt page's
// rows in a currency under the saved filter of the DEBT row. Errors thrown.
double DebtTotalSum(int debtRow, int operType, qint64 currencyId, bool arriving);
