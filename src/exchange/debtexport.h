#pragma once
// The list documents of the two debt pages: the rows a page shows, with
// interest, fine and amount to pay worked out for each debt, headed by the
// page's saved filter. `ours` selects the page as in the debt lists: false =
// debts owed to us, true = our debts.
#include "debtmodel.h"
#include "language.h"
#include "listdocument.h"

#include <QDateTime>
#include <functional>
#include <vector>

class TMainWindow;

// The issue date of a chain's first debt by its ID ("dd.MM.yyyy").
using TChainDate = std::function<QString(qint64 operId)>;

// The 23 cell texts of one debt at the moment `now`. The description of a
// remainder row takes its chain's issue date from `chainDate`, or without
// one looks the chain's first debt up in OPERATION.
QStringList DebtExportCells(const TDebtRecord &record, Language language, const QDateTime &now,
                            const TChainDate &chainDate = {});

// The whole document: caption and filter lines from the saved filter (names
// looked up for the switches that are on), the columns and one row per
// record, in the order given. No closing block.
TListDocument DebtExportDocument(Language language, const TDebtFilter &filter, const std::vector<TDebtRecord> &rows,
                                 const QDateTime &now, const TChainDate &chainDate = {});

// Appends one row per record to the document, each a step of `going` (of
// the records' count); false when `going` stopped it.
bool AppendDebtExportRows(TListDocument &doc, const std::vector<TDebtRecord> &rows, Language language,
                          const QDateTime &now, const TChainDate &chainDate, const TProgressStep &going);

// The export command of a page: the rows its list holds, in its order,
// written as "debt.xls" and opened, showing how far it is; the person may
// stop it, and the file that was there stays as it was. Runs only while the
// export command of the page of debts owed to us is enabled. Errors reach
// the caller, and nothing is written then.
void ActionExportDebtExecute(TMainWindow &form, bool ours);
