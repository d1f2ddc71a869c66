#pragma once
// The printouts of the debt pages: the page's list as it shows it, through
// the template of the page and language ("Reports/debt.lrf", "debten.lrf",
// "debtto.lrf", "debttoen.lrf" in the working folder), with the saved
// filter in words and the derived values of each row.
#include "debtmodel.h"
#include "language.h"
#include "printreport.h"

#include <optional>

class QWidget;

QString DebtTemplatePath(bool ours, Language language);
// "frDBDataSetDebt" / "frDBDataSetDebtTo".
QString DebtDataSetName(bool ours);

struct TDebtPrintData {
    const TDebtModel *Rows = nullptr;
    bool Ours = false;
    Language TextLanguage = Language::Russian;
    QDateTime Now; // invalid: the clock at each request
};

// The get-value event for the row the table stands on (-1 outside it);
// nothing for a name that is not the printout's own. The saved filter is
// read afresh on every request.
std::optional<QVariant> DebtPrintValue(const TDebtPrintData &data, const QString &name, int record);

// Over a copy of `data`; the page's model must outlive the source and the pages.
TReportSource DebtReportSource(const TDebtPrintData &data);
// Loads the template and prepares the report, each debt a step of `going`.
// Throws TPrintError (TPrintStopped when `going` stopped it).
TPreparedReport PrepareDebtReport(const TDebtPrintData &data, const TProgressStep &going = {});

// The print command of a page: the rows of its list (`ours` selects the
// page as in debtlists.h) in a preview over `window`, or a message for a
// faulty template.
void PrintDebtList(QWidget *window, const TDebtModel *rows, bool ours);
