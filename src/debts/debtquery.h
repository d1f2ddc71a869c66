#pragma once
// The SQL of the two debt pages: the saved filter of a page (DEBT row 1 for
// the debts owed to us, row 2 for ours), the list statement with its joins,
// filter lines and fixed sort names, and the per-currency sums of the
// totals. Plain functions, usable without a window; errors are thrown as
// DbError unless a function says otherwise.
#include "journalquery.h" // TSqlText, TCurrencyTotal
#include "savedfilter.h"

#include <QString>
#include <QStringList>
#include <vector>

class Connection;
class Dialect;

// The pages: which DEBT row, which OPERTYPE.
constexpr int kDebtFromRow = 1, kDebtToRow = 2;
inline int DebtFilterRow(bool ours) { return ours ? kDebtToRow : kDebtFromRow; }
inline int DebtOperType(bool ours) { return ours ? 7 : 6; }

// One column of a DEBT row as text (StoredColumnText: a NULL as empty text,
// dates as "dd.MM.yyyy"); empty when the row does not exist. A column DEBT
// has not or a database error is shown and the value stays empty.
QString GetDebtField(const QString &column, qint64 id);

// The saved filter of a page: the shared part (its period's switch is
// DEBT.INTERVAL) and the account.
struct TDebtFilter : TSavedFilter {
    int ISACCOUNT = 0;
    qint64 ACCOUNTID = 0;
    bool AnyOn() const;
};

// Reads the saved filter of the DEBT row; a missing row gives an empty
// filter. Errors are thrown.
TDebtFilter ReadDebtFilter(int debtRow);
// Updates the DEBT row (never inserts; the two rows ship with every
// database). Every value is stored whatever its switch; an empty date is
// stored as no date, a text that is not a date is an error.
void StoreDebtFilter(int debtRow, const TDebtFilter &filter);

// The filter's condition lines (each beginning with "AND") and their
// values; a date bound that is not a date is an error. The interval tests
// the rows' OPERDATE, or for a side's sums the day that side's money moved.
TSqlText DebtFilterLines(const Dialect &dialect, const TDebtFilter &filter, IntervalDay day = IntervalDay::Row);

// The sort names a debt grid may pass, and the SQL expression of each.
const QStringList &DebtSortFields(bool ours);
QString DebtSortExpression(bool ours, const QString &sortField);

// The list statement of a page under the filter, in the given order (the ID
// breaks ties in the same direction); with onlyId > 0 just that row.
TSqlText DebtListQuery(bool ours, const TDebtFilter &filter, const QString &sortField,
                       const QString &sortOrder, qint64 onlyId = 0);

// The statements of a page's list read in windows (debtmodel.h); the same
// rows, filter and order as DebtListQuery:
// - its first `rows` rows, with the day of each remainder's chain
//   (CHAINDATE); with a `dayWindow` on the desktop kind and the date sort,
//   only those among the first `dayWindow` operations of all kinds in that
//   order: the first rows of the page when it finds `rows` of them;
TSqlText DebtHeadQuery(Connection &conn, bool ours, const TDebtFilter &filter, const QString &sortField,
                       const QString &sortOrder, int rows, int dayWindow = 0);
// - the keys (ID) in the list's order; for the description sort the keys
//   and the stored texts (DESCRIPTION) unordered: that order is the readable
//   text's, not the stored one's (ReadDebtOrder sorts them);
TSqlText DebtKeysQuery(const Dialect &dialect, bool ours, const TDebtFilter &filter, const QString &sortField, const QString &sortOrder);
// - the number of its rows (N);
TSqlText DebtCountQuery(const Dialect &dialect, bool ours, const TDebtFilter &filter);
// - the rows of the given keys (a few hundred at most), with CHAINDATE, in
//   no particular order.
TSqlText DebtListRowsOf(bool ours, const std::vector<qint64> &ids);

// One balance (arriving minus leaving, rounded to 2 decimals) for every
// currency in the order of its ID; `sum` gives one side's sum.
std::vector<TCurrencyTotal> DebtTotals(const TSumFunction &sum);

// The sums of SUMTO (arriving side) and SUMFROM (leaving side) of a debt
// page's rows under the saved filter of the DEBT row, for every currency at
// once: one grouped statement whatever the number of currencies. A failure
// is shown and every sum is 0.
TSumFunction DebtTotalSums(int debtRow, int operType);
