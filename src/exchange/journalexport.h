#pragma once
// The journal's list document: the rows the journal shows, headed by the
// user's saved filter and closed by per-currency totals.
#include "journalquery.h"
#include "language.h"
#include "listdocument.h"
#include "uiseam.h"
#include "userparam.h"

#include <functional>
#include <vector>

class QWidget;
class TJournalModel;

struct TJournalExportRow {
    int OperType = 0;
    QString OperDate, Description; // description readable, leading blanks removed
    double SumTo = 0, SumFrom = 0;
    QString CurrToDesc, CurrFromDesc, ArticleDesc, ProjectDesc, ContragentDesc, AccountDesc,
        TAccountDesc;
};

// The kind text of an OPERTYPE in the interface language.
QString JournalKindText(int operType, Language language);

// The currencies the closing block lists: the saved currency filter's one,
// or every currency, by ID. Database errors are thrown.
QList<TCurrencyRow> JournalExportCurrencies(const TJournalFilter &filter);

// The whole document. `sum` gives one total (currency, income).
using TExportSum = std::function<double(qint64 currencyId, bool income)>;
TListDocument JournalExportDocument(Language language, qint64 accountId, const TJournalFilter &filter,
                                    const std::vector<TJournalExportRow> &rows, const QList<TCurrencyRow> &currencies,
                                    const TExportSum &sum);

// The twelve cells of one row of the document.
QStringList JournalExportCells(const TJournalExportRow &row, Language language);

// The export command: builds the document from the journal's rows (those
// still being read first) and the account's saved filter, writes
// "operlist.xls" and opens it, showing over `window` how far it is; the
// person may stop it, and the file that was there stays as it was. Each row
// is read from the journal's rows as it is written, so memory stays the
// same whatever their number; the grid's current row stays. Errors reach
// the caller.
void ActionExportExecute(QWidget *window, qint64 accountId, TJournalModel &model);
