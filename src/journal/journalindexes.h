#pragma once
// Whether a statement over the journal offers the planner its indexes. An
// index serves a filter that keeps a small share of the journal; where the
// filter keeps much of it, looking its rows up one by one costs more than one
// pass over the table, and neither engine's planner knows the share (the
// rows of one account or one year lie all over the table). So the share is
// estimated cheaply first and the condition written to match.
#include <QDate>
#include <QString>

class Connection;

enum class JournalIndexes { Offered, Kept };

// A column written so that neither kind reads it through an index (a
// unary plus on the desktop, "+0" on the server).
QString NoIndexColumn(const QString &column);
// The column as written when `indexes` are offered, else kept off its index.
QString JournalColumn(const QString &column, JournalIndexes indexes);

// For a period of days (both included): kept when it spans more than a
// small part of the days the journal holds (its first and last OPERDATE,
// read from the date index).
JournalIndexes IndexesForPeriod(const QDate &from, const QDate &to);
// For the rows of one account: kept on the desktop when the account holds
// more than a small part of the journal (its entries counted in the
// account's index against the highest key, the count stopping once it is
// past that part). The server keeps its plans: a count there visits every
// row it counts.
JournalIndexes IndexesForAccount(qint64 accountId);

// For a read of the whole journal in an order one of its indexes gives (the
// days, the kinds): offered on the desktop while the journal's table stays in
// the connection's page cache, where each row looked up through the index is
// a step in memory and no sort is needed; kept once it does not, where every
// lookup may read a page from the file and one pass over the table sorted
// after costs less. The server plans such reads itself: offered there.
JournalIndexes IndexesForWholeJournal(Connection &c);
