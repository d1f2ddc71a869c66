/*
 * Implements the debt-page helpers. One returns the record under the chosen page's cursor from
 * that page's model. The other loads one debt by ID through the page's own list query with an
 * empty filter.
 */
#include "debtpagetestutil.h"

#include "debtlists.h"
#include "debtquery.h"
#include "debtrecords.h"
#include "dmunit.h"
#include "frmmain.h"

const TDebtRecord *CurrentDebtRecord(const TMainForm &form, bool ours)
{
    TDebtModel *m = DebtListModel(form, ours);
    TMainPage *page = ours ? form.DebtToPage : form.DebtPage;
    // Null when either the model or the page is missing.
    return m && page ? m->Record(page->CurrentRow()) : nullptr;
}

std::optional<TDebtRecord> ReadDebtRecord(qint64 id, bool ours)
{
    // IDs of zero or below name no row, so the query is not run.
    if (id <= 0)
        return std::nullopt;
    std::vector<TDebtRecord> rows =
        ReadDebtRecords(conn(), DebtListQuery(ours, TDebtFilter{}, QStringLiteral("OPERDATE"), QStringLiteral("ASC"), id),
                        ours);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}
