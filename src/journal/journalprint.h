#pragma once
// The journal's printout: the operations the journal lists, with the saved
// filter in words and the totals of each currency, through the template of
// the language ("Reports/operationlist.lrf" or "operationlisten.lrf" in the
// working folder). The values a template may ask for are answered here.
#include "journalquery.h"
#include "language.h"
#include "printreport.h"

#include <QList>
#include <functional>
#include <optional>

class TJournalModel;

// The template of the language (English, otherwise Russian).
QString JournalTemplatePath(Language language);

// Names of the two data sets a journal template runs its tables over.
extern const QString kJournalDataSet;  // the listed operations
extern const QString kCurrencyDataSet; // the currencies of the totals

struct TJournalPrintData {
    const TJournalModel *Rows = nullptr; // the journal as it lists its operations
    QList<TCurrencyRow> Currencies;
    int UserID = 0;
    qint64 AccountID = -1; // below 1: all accounts
    Language TextLanguage = Language::Russian;
    // One per-currency sum under the saved filter (the totals' own sums,
    // read before the report is prepared).
    std::function<double(qint64 currencyId, bool income)> Sum;
};

// The get-value event: the value of a name for the operation and currency
// records the tables stand on (-1 outside their table); nothing for a
// name that is not the printout's own.
std::optional<QVariant> JournalPrintValue(const TJournalPrintData &data, const QString &name, int operation,
                                          int currency);

// The data sets (columns of the listed rows and of the currencies) and the
// get-value event, over a copy of `data`; the journal's model it points to
// must outlive the source and the pages.
TReportSource JournalReportSource(const TJournalPrintData &data);

// Loads the language's template and prepares the report, each listed
// operation a step of `going`. Throws TPrintError (TPrintStopped when
// `going` stopped it).
TPreparedReport PrepareJournalReport(const TJournalPrintData &data, const TProgressStep &going = {});
