/*
 * Holds the report page of the main window: its list model and its commands. TReportListModel
 * keeps the rows, which ReportListLoad fills from LoadReportList before reselecting a row by id.
 * New and Edit both go through RunReportDialog, which fills the dialog, saves on OK and reloads
 * the list through GetReportRecords so that the saved report stays selected. Delete picks a
 * neighbouring id before deleting, so the reload lands on that row. InstallReportListPage
 * registers the page's loader, its double-click and key handlers and the four action handlers, all
 * keyed by action name.
 */
#include "reportlistpage.h"

#include "dmunit.h"
#include "mainwindow.h"
#include "frmprogress.h"
#include "frmreport.h"
#include "dateedit.h"
#include "programstate.h"
#include "textutil.h"
#include "uiseam.h"
#include "dberror.h"

#include <QAction>
#include <QKeyEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>
#include <memory>


void TReportListModel::SetRows(std::vector<TReportListRow> rows)
{
    // The reset brackets the swap so that attached views drop their old indexes and row counts.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TReportListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so any valid parent index has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

qint64 TReportListModel::IdAt(int row) const
{
    // A row outside the list yields 0 rather than failing.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].ID : 0;
}

int TReportListModel::RowOfId(qint64 id) const
{
    // Linear search over the loaded rows. Returns -1 when the id is not among them.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].ID == id)
            return int(i);
    return -1;
}

QVariant TReportListModel::Cell(int row, const TGridColumn &column, int role) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const TReportListRow &r = m_rows[size_t(row)];
    const QString &f = column.FieldName;
    // Only the PIC column has a decoration, icon 32 of the shared image list.
    if (role == Qt::DecorationRole)
        return f == QLatin1String("PIC") ? QVariant(dm->ImageList.icon(32)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    if (f == QLatin1String("DESCRIPTION"))
        return r.Description;
    if (f == QLatin1String("OUSERDESC"))
        return r.OUserDesc;
    if (f == QLatin1String("EDITOUSERDESC"))
        return r.EditOUserDesc;
    if (f == QLatin1String("EDITDATE"))
        return r.EditDate;
    return {};
}

namespace {

TReportListModel *Model(TMainWindow &form)
{
    return qobject_cast<TReportListModel *>(form.ReportPage->Model());
}

// Indexed by int(TReportItemKind), so the order must follow that enum: articles, projects,
// contragents, currencies, accounts.
const QString kMasterEnglish[ReportItemKindCount] = {"items", "projects", "contractors", "currencies",
                                                     "accounts"};

// Shows the dialog on the definition and saves it on OK; returns the saved id
// (0 when the dialog was cancelled). Errors are thrown to the command boundary.
qint64 RunReportDialog(TMainWindow &form, TReportDefinition def, bool isNew)
{
    TReportForm dlg(form.Widget());
    dlg.LoadFields(def);
    // A new definition starts with today's date in both date fields, rate flag 1 and every item
    // kind set to all. An existing one shows its stored values. A stored item flag outside
    // ItemsNone..ItemsSome leaves the dialog's own state for that kind.
    if (isNew) {
        dlg.edtDateFrom->setText(DateText(QDate::currentDate()));
        dlg.edtDateTo->setText(DateText(QDate::currentDate()));
        dlg.btnRateFlag1->setChecked(true);
        for (TReportItemKind k : AllReportItemKinds)
            dlg.SetMasterState(k, ItemsAll);
    } else {
        dlg.edtDateFrom->setText(def.DateFrom.isValid() ? DateText(def.DateFrom) : QString());
        dlg.edtDateTo->setText(def.DateTo.isValid() ? DateText(def.DateTo) : QString());
        (def.RateFlag == 1 ? dlg.btnRateFlag1 : dlg.btnRateFlag2)->setChecked(true);
        for (TReportItemKind k : AllReportItemKinds) {
            const int s = def.ItemFlag(k);
            if (s >= ItemsNone && s <= ItemsSome)
                dlg.SetMasterState(k, s);
        }
        // Only an existing report passes its id to the dialog.
        dlg.ReportID = def.ID;
    }
    if (state().language() == Language::English)
        for (TReportItemKind k : AllReportItemKinds)
            dlg.SetMasterText(k, kMasterEnglish[static_cast<int>(k)]);

    if (ui().execDialog(&dlg) != QDialog::Accepted)
        return 0;

    // StoreFields runs first. The dates, rate flag and item flags below then overwrite whatever it
    // stored for those fields.
    dlg.StoreFields(def);
    // An empty date field stores no date; a text that is no date stops the
    // saving before anything is written.
    auto dateOf = [](const QString &text) {
        if (text.trimmed().isEmpty())
            return QDate();
        const QDate d = DateFromText(text.trimmed());
        if (!d.isValid())
            throw DbError(QStringLiteral("\"%1\" is not a valid date").arg(text));
        return d;
    };
    def.DateFrom = dateOf(dlg.edtDateFrom->text());
    def.DateTo = dateOf(dlg.edtDateTo->text());
    // Stores 1 when the first rate button is checked and 0 otherwise.
    def.RateFlag = dlg.btnRateFlag1->isChecked() ? 1 : 0;
    for (TReportItemKind k : AllReportItemKinds)
        def.ItemFlags[static_cast<int>(k)] = dlg.MasterState(k);

    qint64 id = 0;
    // Exclusion rows are rewritten only when the dialog reports a change. Otherwise a null pointer
    // tells SaveReportDefinition to leave them alone. The progress window lives until this block
    // ends, and the main window is repainted before the save starts.
    if (dlg.Modified) {
        TReportExclusions ex;
        for (TReportItemKind k : AllReportItemKinds)
            ex[static_cast<int>(k)] = dlg.UncheckedIds(k);
        form.Widget()->repaint();
        auto progress = std::make_unique<TProgressForm>();
        progress->show();
        id = SaveReportDefinition(def, &ex, [&](int p) { progress->SetPosition(p); });
    } else {
        id = SaveReportDefinition(def, nullptr);
    }
    // Reloading with the saved id makes the list select the report just saved.
    form.GetReportRecords(id, form.ReportSort.Field, form.ReportSort.Order);
    return id;
}

} // namespace

void ReportListLoad(TMainWindow &form, qint64 id, const QString &sortField, const QString &sortOrder)
{
    TReportListModel *m = Model(form);
    if (!m)
        return;
    std::vector<TReportListRow> rows;
    // When loading fails the grid is emptied before the error is rethrown, so it never shows the
    // previous rows.
    try {
        rows = LoadReportList(sortField, sortOrder);
    } catch (...) {
        m->SetRows({});
        throw;
    }
    m->SetRows(std::move(rows));
    const int row = id > 0 ? m->RowOfId(id) : -1;
    // Falls back to the first row when id is 0 or no longer listed.
    form.ReportPage->LocateRow(row >= 0 ? row : 0);
}

void ActionNewReportExecute(TMainWindow &form)
{
    RunReportDialog(form, NewReportDefinition(), true);
}

void ActionEditReportExecute(TMainWindow &form)
{
    const qint64 id = form.ReportPage->CurrentID();
    // An id of 0 or below means no report is selected, so the command does nothing.
    if (id <= 0)
        return;
    // Reads the definition together with its exclusions, so the dialog starts from the stored
    // state.
    const std::optional<TReportDefinition> def = ReadReportDefinition(id);
    if (!def)
        throw DbError(UiText(QStringLiteral("Описания отчета больше нет в базе данных."),
                             QStringLiteral("The report definition no longer exists.")));
    RunReportDialog(form, *def, false);
}

void ActionDeleteReportExecute(TMainWindow &form)
{
    TReportListModel *m = Model(form);
    const int row = form.ReportPage->CurrentRow();
    // Without a model or a valid current row there is nothing to delete.
    if (!m || row < 0 || row >= int(m->Rows().size()))
        return;
    // The row is copied, so its id and name do not depend on the model rows that the reload
    // replaces.
    const TReportListRow r = m->Rows()[size_t(row)];
    if (!ui().confirm(form.Widget(), state().msgDeleteConfirm + QuotedText(r.Description) + QStringLiteral("\"?")))
        return;
    // The row that takes its place: the following one, or the previous one
    // when the last row goes.
    const qint64 next = row + 1 < int(m->Rows().size()) ? m->IdAt(row + 1) : m->IdAt(row - 1);
    DeleteReportDefinition(r.ID);
    form.GetReportRecords(next, form.ReportSort.Field, form.ReportSort.Order);
}

void ActionRefreshReportExecute(TMainWindow &form)
{
    form.GetReportRecords(form.ReportPage->CurrentID(), form.ReportSort.Field, form.ReportSort.Order);
}

void InstallReportListPage(TMainWindow &form)
{
    TMainPage *page = form.ReportPage;
    page->SetModel(new TReportListModel(page));
    TMainWindow *f = &form;
    page->Loader = [f](qint64 id, const QString &field, const QString &order) {
        ReportListLoad(*f, id, field, order);
    };
    // The report grid's double click does not look at TitleClicked.
    page->OnEdit = [f] { f->Execute(QStringLiteral("ActionEditReport")); };
    // Keys run the same named actions as the menu. The handler returns false for every key,
    // whether it acted or not.
    page->OnKey = [f](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            f->Execute(QStringLiteral("ActionEditReport"));
            break;
        case Qt::Key_Delete:
            f->Execute(QStringLiteral("ActionDeleteReport"));
            break;
        case Qt::Key_Insert:
            f->Execute(QStringLiteral("ActionNewReport"));
            break;
        default:
            break;
        }
        return false;
    };
    // Registered under the names that the double-click and key handlers pass to Execute.
    form.SetHandler(QStringLiteral("ActionNewReport"), [f] { ActionNewReportExecute(*f); });
    form.SetHandler(QStringLiteral("ActionEditReport"), [f] { ActionEditReportExecute(*f); });
    form.SetHandler(QStringLiteral("ActionDeleteReport"), [f] { ActionDeleteReportExecute(*f); });
    form.SetHandler(QStringLiteral("ActionRefreshReport"), [f] { ActionRefreshReportExecute(*f); });
}
