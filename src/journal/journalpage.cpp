// The operations journal page: its loader, grid handlers and commands.
#include "frmmain.h"
#include "dmunit.h"
#include "statement.h"

// Wires the page to the form: an edit request runs the edit-operation action, and each key press
// goes to JournalKeyDown, whose answer is handed back to the page.
void TMainForm::InstallJournalPage()
{
    JournalPage->OnEdit = [this] { Execute(QStringLiteral("ActionEditOperation")); };
    JournalPage->OnKey = [this](QKeyEvent *e) { return JournalKeyDown(e); };
}

// Of these arguments only the account is kept; the row-count panel is then refreshed so that it
// reflects that account.
void TMainForm::GetRecords(qint64 id, qint64 accountId, const QString &sortField, const QString &sortOrder)
{
    Q_UNUSED(id);
    Q_UNUSED(sortField);
    Q_UNUSED(sortOrder);
    m_journalAccount = accountId;
    UpdateRowCountPanel();
}

bool TMainForm::JournalKeyDown(QKeyEvent *)
{
    return false;
}

TJournalModel *TMainForm::JournalModel() const
{
    return nullptr;
}

// Zero while the page or its model does not exist yet.
int TMainForm::JournalRowCount() const
{
    return JournalPage && JournalPage->Model() ? JournalPage->Model()->rowCount() : 0;
}

qint64 TMainForm::CurrentJournalID() const
{
    return JournalPage->CurrentID();
}

bool TMainForm::CurrentJournalRecord(TJournalRecord &) const
{
    return false;
}

// Rebuilds QueryCurrency from scratch in currency ID order, one entry per row holding its ID and
// description; earlier entries never survive a call.
void TMainForm::GetCurrencyRecord()
{
    QueryCurrency.clear();
    Statement st(dm->ZConnection, QStringLiteral("SELECT * FROM OCURRENCY ORDER BY OCURRENCY.ID"));
    st.exec();
    while (st.next())
        QueryCurrency.append({st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION"))});
}

void TMainForm::ActionSelectExecute() {}
void TMainForm::ActionShowTotalExecute() {}

double TMainForm::GetTotalSum(qint64, qint64, bool)
{
    return 0;
}
