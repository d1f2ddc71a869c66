// The operations journal page: its loader, grid handlers, filter and totals
// commands, and the currency list of the printout and the export.
#include "dmunit.h"
#include "encoding.h"
#include "frmmain.h"
#include "frmselect.h"
#include "frmtotal.h"
#include "journalmodel.h"
#include "journalprint.h"
#include "journalquery.h"
#include "numbers.h"
#include "printpreview.h"
#include "languages.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"
#include "uiseam.h"

#include <QAction>
#include <QKeyEvent>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

void TMainForm::InstallJournalPage(long insertRows)
{
    auto *model = new TJournalModel(insertRows);
    JournalPage->SetModel(model);
    // The rest of an order read after its last rows brings the count.
    connect(model, &TJournalModel::OrderCompleted, this, &TMainForm::UpdateRowCountPanel);
    JournalPage->Loader = [this](qint64 id, const QString &field, const QString &order) {
        GetRecords(id, GetAccountID(), field, order);
    };
    JournalPage->OnEdit = [this] { Execute(QStringLiteral("ActionEditOperation")); };
    JournalPage->OnKey = [this](QKeyEvent *e) { return JournalKeyDown(e); };

    // The filter button shows whether a filter is active; the button takes
    // its icon back from the command whenever the command changes.
    QAction *select = Action(QStringLiteral("ActionSelect"));
    connect(select, &QAction::changed, this, [this] {
        if (auto *b = ToolBar->findChild<QToolButton *>(QStringLiteral("btnSelect")))
            b->setIcon(dm->ImageList.icon(m_filterIcon));
    });
}

void TMainForm::SetFilterIcon(int index)
{
    m_filterIcon = index;
    if (auto *b = ToolBar->findChild<QToolButton *>(QStringLiteral("btnSelect")))
        b->setIcon(dm->ImageList.icon(index));
}

TJournalModel *TMainForm::JournalModel() const
{
    return static_cast<TJournalModel *>(JournalPage->Model());
}

void TMainForm::GetRecords(qint64 id, qint64 accountId, const QString &sortField, const QString &sortOrder)
{
    // Fitted to the rows it opens on, not to the first ones.
    TMainPage::FitOnce fit(*JournalPage);
    RunGuarded([&] {
        m_journalAccount = accountId;
        // A failed count stops here: counting 0 would hide the saved filter.
        const std::optional<int> count = TryGetUserParamCount(state().CurrentUserID, accountId);
        if (!count)
            return;
        TJournalFilter filter;
        if (*count >= 1)
            filter = ReadJournalFilter(state().CurrentUserID, accountId);
        SetFilterIcon(filter.AnyActive() ? 27 : 22);
        JournalModel()->Load(conn(), filter, accountId, sortField, sortOrder, id <= 0);
        if (id > 0)
            JournalPage->Locate(id);
        else
            JournalPage->LocateLast();
    });
    UpdateRowCountPanel();
}

bool TMainForm::JournalKeyDown(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Execute(QStringLiteral("ActionEditOperation"));
        break;
    case Qt::Key_Delete:
        Execute(QStringLiteral("ActionDeleteOperation"));
        break;
    case Qt::Key_Insert:
        Execute(QStringLiteral("ActionIncome"));
        break;
    default:
        break;
    }
    // The key goes on to the grid.
    return false;
}

int TMainForm::JournalRowCount() const
{
    return JournalPage && JournalPage->Model() ? JournalPage->Model()->rowCount() : 0;
}

qint64 TMainForm::CurrentJournalID() const
{
    return JournalPage->CurrentID();
}

void TMainForm::GetCurrencyRecord()
{
    const TJournalFilter filter = ReadJournalFilter(state().CurrentUserID, GetAccountID());
    LoadCurrencies(filter.ISCURRENCY == 1 ? filter.CURRENCYID : 0);
}

void TMainForm::LoadCurrencies(qint64 onlyCurrency)
{
    QList<TCurrencyRow> rows;
    Statement st(conn(), onlyCurrency > 0
                                      ? QStringLiteral("SELECT * FROM OCURRENCY WHERE OCURRENCY.ID=:CURRENCYID "
                                                       "ORDER BY OCURRENCY.ID")
                                      : QStringLiteral("SELECT * FROM OCURRENCY ORDER BY OCURRENCY.ID"));
    if (onlyCurrency > 0)
        st.bindInt("CURRENCYID", onlyCurrency);
    st.exec();
    while (st.next())
        rows.append({st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION"))});
    QueryCurrency = rows;
}

// ---- The filter command -----------------------------------------------------------

void TMainForm::ActionSelectExecute()
{
    const qint64 account = GetAccountID();
    const int user = state().CurrentUserID;
    // A failed count stops the command: counting 0 would insert a second row.
    const std::optional<int> count = TryGetUserParamCount(user, account);
    if (!count)
        return;
    const bool exists = *count >= 1;

    TJournalFilter start;
    QString description;
    if (!exists) {
        const QDate today = QDate::currentDate();
        start.DATEFROM = DateText(QDate(today.year(), today.month(), 1));
        start.DATETO = DateText(today);
        start.ARTICLEID = start.PROJECTID = start.CONTRAGENTID = start.CURRENCYID = 1;
    } else {
        start = ReadJournalFilter(user, account);
        description = WithoutLeadingBlanks(DecodeStoredTextOrEmpty(start.OPERDESC));
    }

    TSelectForm dlg(this);
    dlg.SetValues(start, description);
    if (state().language() == Language::English)
        dlg.SetEnglish();
    if (ui().execDialog(&dlg) != QDialog::Accepted)
        return;

    const TJournalFilter chosen = dlg.Values();
    StoreJournalFilter(user, account, chosen, exists);
    LoadCurrencies(chosen.ISCURRENCY == 1 ? chosen.CURRENCYID : 0);
    GetRecords(0, account, Sort.Field, Sort.Order);
}

// ---- Totals -------------------------------------------------------------------------

void TMainForm::ActionShowTotalExecute()
{
    const qint64 account = GetAccountID();
    const std::vector<TCurrencyTotal> totals =
        JournalTotals(state().CurrentUserID, account, JournalTotalSums(state().CurrentUserID, account));
    TTotalForm form(nullptr);
    FillTotalForm(form, totals);
    ui().execDialog(&form);
}

// ---- Printout ----------------------------------------------------------------------

void PrintJournalList(TMainForm &form)
{
    // The currency band follows the saved filter of the journal as it is
    // now (account and user may have changed since the list was last read).
    form.GetCurrencyRecord();
    TJournalPrintData data;
    // Every row of the list is printed, those still being read included; a
    // failed read is shown and nothing is printed.
    if (!form.JournalModel()->CompleteOrder())
        return;
    data.Rows = form.JournalModel();
    data.Currencies = form.QueryCurrency;
    data.UserID = state().CurrentUserID;
    data.AccountID = form.GetAccountID();
    data.TextLanguage = InterfaceLanguage();
    const qint64 account = data.AccountID;
    data.Sum = JournalTotalSums(data.UserID, account);

    PrepareAndPreview(&form, [&data](const TProgressStep &going) { return PrepareJournalReport(data, going); });
}
