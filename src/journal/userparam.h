#pragma once
// The saved journal filter: one OUSERPARAM row per (user, account), account
// -1 for the all-accounts journal. Read by the journal, its totals, its
// printout and its export; written by the filter dialog.
#include "savedfilter.h"

#include <QString>
#include <QStringList>
#include <optional>

struct TJournalFilter : TSavedFilter {
    int ISCURRENCY = 0;
    qint64 CURRENCYID = 0;
    int ISOPERTYPE = 0, OPERTYPE = 0; // kind position: 0 income .. 3 transfer
    int ISOPERKIND = 0, OPERKIND = 0; // 0 actual only, 1 planned only

    // Any of the eight switches on (the account does not count).
    bool AnyActive() const;
};

// Number of saved rows of (user, account). A database error is shown and
// counts as 0, as the readers of the filter expect.
int GetUserParamCount(int userId, qint64 accountId);
// The same without the fallback: nothing after a database error (which has
// been shown), so that a command can stop instead of counting 0.
std::optional<int> TryGetUserParamCount(int userId, qint64 accountId);

// One column of the saved row as text (StoredColumnText: integers as digits,
// dates as "dd.MM.yyyy", empty columns as empty text); empty when there is no
// row or the column is not an OUSERPARAM column. A database error is shown.
QString GetUserParamField(const QString &column, int userId, qint64 accountId);

// The whole saved row in one statement; every switch 0 without a row.
// Database errors are thrown (DbError).
TJournalFilter ReadJournalFilter(int userId, qint64 accountId, bool *found = nullptr);

// Updates the (user, account) row when `exists`, inserts it otherwise.
// Date texts are read as "dd.MM.yyyy"; an empty text is stored as no date,
// a text that is not a date throws DbError and nothing is stored.
void StoreJournalFilter(int userId, qint64 accountId, const TJournalFilter &filter, bool exists);
