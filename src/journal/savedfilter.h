#pragma once
// What the journal's and the debt pages' saved filters share: a period, a
// part of the description, an article, a project and a contragent, each with
// its switch. One user's journal filter of an account is an OUSERPARAM row,
// a debt page's the DEBT row of the page; both are read and written here by
// their tables' descriptions, the rows of the one shared part alike.
#include <QDate>
#include <QString>

class StoredRow;
class StoredRowRead;

// The date of a saved filter, written "dd.MM.yyyy": a text that is no date
// throws DbError naming it.
QDate FilterDate(const QString &text);
// The same as a filter stores it: an empty text is no date.
QDate StoredFilterDate(const QString &text);

// Switches are on when they hold 1. The dates are texts as the filter shows
// them (StoredDateText: "dd.MM.yyyy", empty when not stored).
struct TSavedFilter {
    int ISINTERVAL = 0; // OUSERPARAM.ISINTERVAL, DEBT.INTERVAL
    QString DATEFROM, DATETO;
    int ISDESCRIPTION = 0;
    QString OPERDESC; // in the stored-text encoding
    int ISARTICLE = 0;
    qint64 ARTICLEID = 0;
    int ISPROJECT = 0;
    qint64 PROJECTID = 0;
    int ISCONTRAGENT = 0;
    qint64 CONTRAGENTID = 0;

    // Any of the shared switches on.
    bool AnySharedOn() const;
};

// The shared part from a saved row; `intervalColumn` names the period's
// switch in its table.
void ReadSavedFilter(const StoredRowRead &row, const QString &intervalColumn, TSavedFilter &filter);
// What a saved filter keeps of the description it looks for, in stored
// characters: the journal's filters and the debt pages' have one column for
// it (OPERDESC).
int SavedDescriptionWidth();
// The shared part into a row to write, every value whatever its switch; a
// date text that is no date throws DbError before anything is set.
void SetSavedFilter(StoredRow &row, const QString &intervalColumn, const TSavedFilter &filter);
