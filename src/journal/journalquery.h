#pragma once
// The journal's SQL: the list query with its joins and the saved filter's
// conditions, the per-currency sums of the totals, and the sort names that
// may reach ORDER BY. Plain functions, usable without a window.
#include "journalindexes.h"
#include "sqldialect.h"
#include "sqltext.h"
#include "userparam.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// The select list and the joins of the journal query (without WHERE): the
// columns a listed row holds (TJournalModel::Row) and its names, what the
// grid and the walks of every row read, and no more.
QString JournalSelectFrom();

// The names a listed row shows, in the order of TJournalModel's name slots:
// the column the joined read gives each (ACCOUNTDESC, ...), the reference
// table it is the DESCRIPTION of and OPERATION's column holding its key.
struct TJournalNameColumn {
    const char *Name;
    const char *Table;
    const char *Key;
};
const std::vector<TJournalNameColumn> &JournalNameColumns();

// The day a side's amount moved. A debt row holds its principal on one side
// and, once repaid, the repayment on the other, both on one row: the
// principal moved on OPERDATE, the repayment on RETURNDATE (a debt owed to
// us is repaid on the arriving side, our debt on the leaving side). A
// repayment side without a RETURNDATE counts on OPERDATE. Every figure of
// money on a day or in a period dates a side by this; lists show the rows
// as they are.
QString SideDateColumn(bool isIncome);

// Which day a filter's date interval tests: the row's OPERDATE (what the
// lists show), or the day the money of one side moved (what the totals sum).
enum class IntervalDay { Row, Arriving, Leaving };

// The lines of a saved date interval (each starting with "AND") and their
// values :DATATO and :DATAFROM, both days included. The side forms keep to
// plain comparisons of OPERDATE and RETURNDATE so that the date indexes can
// serve them. A date text that is no date throws DbError.
TSqlText IntervalFilterLines(const QString &fromText, const QString &toText, IntervalDay day);
// The same test as one condition without the leading "AND"; with the
// indexes kept, none of its columns is read through one.
TSqlText IntervalCondition(const QString &fromText, const QString &toText, IntervalDay day,
                           JournalIndexes indexes = JournalIndexes::Offered);

// The lines the journal's and the debt pages' saved filters share (each
// starting with "AND") and their values: the interval, the description and
// the reference columns of OPERATION, each tested when its switch is 1.
struct TIdFilter {
    int on;
    const char *column;
    qint64 id;
};
TSqlText OperationFilterLines(const Dialect &dialect, bool interval, const QString &fromText, const QString &toText, IntervalDay day,
                              bool description, const QString &needle, std::initializer_list<TIdFilter> ids);

// The filter's condition lines (each starting with "AND") and their values.
// The currency switch is left out when `withCurrency` is false (the totals
// choose their currencies themselves). A saved date that is not a date
// throws DbError.
TSqlText JournalFilterLines(const Dialect &dialect, const TJournalFilter &filter, bool withCurrency,
                            IntervalDay day = IntervalDay::Row);

// The ORDER BY expression for a sort name of the journal grid; throws
// DbError for a name outside the fixed list.
QString JournalSortExpression(const QString &sortField);

// ORDER BY for the same order in SQL (the key breaks ties in the same
// direction), for readers that walk the journal's rows in the database;
// with `offIndexes`, every term written off the indexes in its dialect.
QString JournalOrderBy(const QString &sortField, const QString &sortOrder, const Dialect *offIndexes = nullptr);


// The journal's WHERE clause for an account (0 or less: all accounts) under
// the filter, starting with " WHERE (1=1)", in the SQL of the connection it
// will run on (the order's own thread has a connection of its own).
TSqlText JournalConditions(const Dialect &dialect, const TJournalFilter &filter, qint64 accountId);

// What the journal grid's order is read from: the key of every row the
// filter keeps and the value it sorts by (column K; none for "ID"), with
// only the join that value needs. `kind` tells how K reads.
enum class TJournalKeyKind { None, Date, Text, DecodedText, Number, Name };
struct TJournalIndexQuery {
    TSqlText Query;
    TJournalKeyKind Kind = TJournalKeyKind::None;
    bool Ordered = false; // the statement asks for the grid's order
};
// Where the grid's order is read on from: the start, past a row (its sort
// value as read and its key) or, in a descending order, the rows without a
// sort value, which come last.
struct TJournalOrderFrom {
    enum Where { Start, After, WithoutValue } At = Start;
    QVariant Value;
    qint64 ID = 0;
};
// Where an index gives the grid's order for free (the desktop kind: day,
// type or key; the server: day or key) and the filter keeps to what that
// index holds (the account, the period), the statement asks for it (the
// keys then come sorted, the server walking the index as for a first-rows
// read) and may start further on (`from`). A filter on another column
// (article, currency, type, ...) runs first instead: walking the whole date
// index with a row looked up for each entry costs many times a pass over
// the table, and the keys kept are sorted in memory. For the whole order at
// once (`whole`) the server reads the rows where they lie and they are sorted
// here too: its walk of an index looks every row up apart, which costs more
// than that sort once nothing is wanted before the last row. Throws DbError
// for a name outside the fixed sort list.
TJournalIndexQuery JournalIndexQuery(const Dialect &dialect, const TJournalFilter &filter, qint64 accountId,
                                     const QString &sortField, bool ascending, const TJournalOrderFrom &from = {},
                                     bool whole = false);

// The journal's columns for up to `batch` operations by key, bound as K0,
// K1, ... (an unbound key is NULL and matches nothing).
QString JournalBatchQuery(int batch);

// The same columns of every row the filter keeps, the names' keys in place
// of the names (TJournalNameColumn::Key: a walk looks the names up in the
// reference tables it read, instead of joining nine of them to every row),
// in the grid's order, from one statement: where an index gives that order (JournalIndexQuery's
// Ordered), the plan that read the grid's keys, or for the whole journal
// (every account, every day) where `whole` says kept (IndexesForWholeJournal),
// one pass over the table sorted in that order; `whole` is asked only for
// the whole journal. The name slots in `joinedNames` (bits in
// JournalNameColumns' order) come as their names, joined in, instead of
// their keys: a walk of few rows joins a reference table far larger than
// itself rather than read it whole. None where the keys are sorted in
// memory. Throws DbError for a name outside the fixed sort list.
std::optional<TSqlText> JournalRowsInOrder(const Dialect &dialect, const TJournalFilter &filter, qint64 accountId,
                                           const QString &sortField, bool ascending,
                                           const std::function<JournalIndexes()> &whole = {},
                                           unsigned joinedNames = 0);

// A currency row of the journal's currency list (printout and export walk it).
struct TCurrencyRow {
    qint64 ID = 0;
    QString DESCRIPTION;
};

// One row of the totals window.
struct TCurrencyTotal {
    qint64 CurrencyID = 0;
    QString Description;
    double Balance = 0; // income minus outgoing, rounded to 2 decimals
};

// The journal's totals for every currency the saved filter allows, in the
// order of the currencies' ID. `sum` gives one sum (currency, income); the
// window passes its form that shows an error and goes on with 0.
// Errors of the currency list are thrown.
using TSumFunction = std::function<double(qint64 currencyId, bool income)>;
std::vector<TCurrencyTotal> JournalTotals(int userId, qint64 accountId, const TSumFunction &sum);

// A saved date interval, both days as the filter stores them.
struct TFilterInterval {
    QString From, To;
};

// Every currency's sums of both sides of the rows the conditions keep
// (lines each starting with "AND"), a side counting only when its day lies
// in the interval if one is given, from one grouped statement, as a sum
// function. Database errors are thrown.
TSumFunction GroupedSideSums(const TSqlText &common, const std::optional<TFilterInterval> &interval);

// The sums of both sides of the operations under the saved filter of (user,
// account) for every currency at once (account 0 or less: all accounts):
// one grouped statement whatever the number of currencies. Database
// errors are thrown: sums of 0 would look computed.
TSumFunction JournalTotalSums(int userId, qint64 accountId);
