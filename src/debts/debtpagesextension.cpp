/*
 * Sets up the two debt pages of the main window and wires their commands; `ours` picks the page of
 * our debts, otherwise the page of debts owed to us. Install, registered as the "debtpages" main
 * extension, gives each page its column widths and sort names, a delegate, a TDebtModel and a
 * loader, then binds the filter, totals and print commands. Each load goes through LoadDebtList,
 * which reads the stored filter, sets the filter button's icon, loads the model and places the
 * cursor. SelectDebtFilter stores a new filter and reloads through the same path with the sort the
 * form holds, and printing completes the model's order before the printout walks the rows.
 */
#include "debtextension.h"

#include "debtlists.h"
#include "debtmath.h"
#include "debtprint.h"
#include "dmunit.h"
#include "encoding.h"
#include "mainwindow.h"
#include "frmselectdebt.h"
#include "frmtotal.h"
#include "mainextension.h"
#include "languages.h"
#include "programstate.h"
#include "uiseam.h"

#include <QAction>
#include <QKeyEvent>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {

TMainPage *PageOf(const TMainWindow &form, bool ours) { return ours ? form.DebtToPage : form.DebtPage; }

// Every state text a debt may show, the overdue word included.
QStringList DebtStateTexts(Language language)
{
    // The three state names and the overdue word, so the state column can be made wide enough for
    // any of them.
    return {DebtStateName(1, language), DebtStateName(2, language), DebtStateName(3, language),
            DebtOverdueWord(language)};
}

// Widths and sort names of the debt grids; the frame built the columns with
// their titles, which its translation step keeps setting.
void SetUpColumns(TMainPage *page, bool ours)
{
    // Entries match the page's columns by position, entry i setting column i. An empty field marks
    // a currency column, whose field and sort name are the currency description of the page's
    // side. The two sort names pick by side: the SFROM column sorts by SUMFROM on the page of
    // debts owed to us and by SUMTO on ours.
    static const struct {
        const char *field;
        int width;
        const char *sortFrom;
        const char *sortTo;
    } columnDefs[] = {{"PIC", 34, "", ""},
                {"STATE", 100, "DEBTSTATE", "DEBTSTATE"},
                {"OPERDATE", 100, "OPERDATE", "OPERDATE"},
                {"DESCRIPTIONDECODE", 200, "DESCRIPTION", "DESCRIPTION"},
                {"SFROM", 90, "SUMFROM", "SUMTO"},
                {"", 40, "", ""},
                {"PERCENT", 90, "PERCENTDEBT", "PERCENTDEBT"},
                {"INPERIODDESC", 70, "INPERIOD", "INPERIOD"},
                {"PERCENTSUM", 90, "", ""},
                {"", 40, "", ""},
                {"SFINE", 90, "FINESUM", "FINESUM"},
                {"", 40, "", ""},
                {"TOTALFINE", 90, "", ""},
                {"", 40, "", ""},
                {"STOPAY", 90, "", ""},
                {"", 40, "", ""},
                {"STO", 90, "PAYSUM", "PAYSUM"},
                {"", 40, "", ""},
                {"DATETO", 90, "DATETO", "DATETO"},
                {"RETURNDATE", 90, "RETURNDATE", "RETURNDATE"},
                {"ARTICLEDESC", 150, "ARTICLEDESC", "ARTICLEDESC"},
                {"PROJECTDESC", 150, "PROJECTDESC", "PROJECTDESC"},
                {"CONTRAGENTDESC", 150, "CONTRAGENTDESC", "CONTRAGENTDESC"},
                {"OUSERDESC", 150, "OUSERDESC", "OUSERDESC"},
                {"EDITOUSERDESC", 150, "EDITOUSERDESC", "EDITOUSERDESC"},
                {"EDITDATE", 150, "EDITDATE", "EDITDATE"}};
    const QString curr = ours ? QStringLiteral("CURRTODESC") : QStringLiteral("CURRFROMDESC");
    // Only as many columns as both the page and the table have are set; any extra columns on
    // either side are left as they are.
    const size_t n = std::min(page->Columns.size(), std::size(columnDefs));
    for (size_t i = 0; i < n; ++i) {
        TGridColumn &c = page->Columns[i];
        const bool currency = !*columnDefs[i].field;
        c.FieldName = currency ? curr : QString::fromLatin1(columnDefs[i].field);
        c.SortField = currency ? curr : QString::fromLatin1(ours ? columnDefs[i].sortTo : columnDefs[i].sortFrom);
        c.Width = columnDefs[i].width;
        // Only the first column (PIC) is the icon column.
        c.IconColumn = i == 0;
        // The three date columns are centred; columns 4 to 16 (sums, rate, interest, fines, amount
        // to pay) are right-aligned, except the currency columns and the period text.
        if (c.FieldName == QLatin1String("OPERDATE") || c.FieldName == QLatin1String("DATETO") ||
            c.FieldName == QLatin1String("RETURNDATE"))
            c.Align = Qt::AlignCenter;
        else if (i >= 4 && i <= 16 && !currency && c.FieldName != QLatin1String("INPERIODDESC"))
            c.Align = Qt::AlignRight | Qt::AlignVCenter;
        // Dates and amounts show whole, and the state column every state
        // word it may come to show; descriptions and names keep their width.
        // Currency names are mostly short: they show whole too, a long one
        // up to a bound.
        c.WholeContents = c.Align != (Qt::AlignLeft | Qt::AlignVCenter) || currency;
        // Currency columns are marked as name columns, which per the comment above show whole only
        // up to a bound.
        c.NameColumn = currency;
        if (c.FieldName == QLatin1String("STATE"))
            c.WholeTexts = [] { return DebtStateTexts(InterfaceLanguage()); };
        else if (c.Align == (Qt::AlignRight | Qt::AlignVCenter) && c.FieldName != QLatin1String("PERCENT"))
            c.WholeTexts = WidestAmountTexts; // an amount holds the widest one before it is in view
        // The width is set on the page's grid as well as on the column record.
        page->SetColumnWidth(int(i), columnDefs[i].width);
    }
}

void SetFilterButtonIcon(TMainWindow &form, bool ours, bool anyOn)
{
    QToolBar *bar = form.DebtToolBar(ours);
    const QString name = ours ? QStringLiteral("btnSelectDebtTo") : QStringLiteral("btnSelectDebt");
    // A toolbar without the named button is left as it is; `anyOn` picks between two images of the
    // data module's image list.
    if (auto *b = bar->findChild<QToolButton *>(name))
        b->setIcon(dm->ImageList.icon(anyOn ? 27 : 22));
}

// The printout walks every row of the list: its whole order first.
void PrintDebtPage(TMainWindow &form, bool ours)
{
    TDebtModel *model = DebtListModel(form, ours);
    // A failed read of the rest of the order, already shown by the model, stops the printout;
    // without a model, a null model is passed on.
    if (model && !model->CompleteOrder())
        return;
    PrintDebtList(form.Widget(), model, ours);
}

void InstallPage(TMainWindow &form, bool ours)
{
    TMainPage *page = PageOf(form, ours);
    SetUpColumns(page, ours);
    page->Grid->setItemDelegate(new TDebtDelegate(page->Grid));
    page->Grid->setAlternatingRowColors(true);
    page->SetModel(new TDebtModel(ours, kDebtListSteps, page));
    // The loader holds the form by reference, so the form must outlive the page; the frame's
    // refresh reloads through it.
    page->Loader = [&form, ours](qint64 id, const QString &field, const QString &order) {
        LoadDebtList(form, ours, id, field, order);
    };
    // The suffix selects the command names of our page, e.g. "ActionEditDebtTo".
    const QString suffix = ours ? QStringLiteral("To") : QString();
    page->OnEdit = [&form, suffix] { form.Execute(QStringLiteral("ActionEditDebt") + suffix); };
    page->OnKey = [&form, suffix](QKeyEvent *e) {
        // Enter, Delete and Insert run the page's own commands and go on to
        // the grid.
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: form.Execute(QStringLiteral("ActionEditDebt") + suffix); break;
        case Qt::Key_Delete: form.Execute(QStringLiteral("ActionDeleteDebt") + suffix); break;
        case Qt::Key_Insert: form.Execute(QStringLiteral("ActionNewDebt") + suffix); break;
        default: break;
        }
        return false;
    };
}

void Install(TMainWindow &form)
{
    InstallPage(form, false);
    InstallPage(form, true);
    form.SetHandler(QStringLiteral("ActionSelectDebt"), [&form] { SelectDebtFilter(form, false); });
    form.SetHandler(QStringLiteral("ActionSelectDebtTo"), [&form] { SelectDebtFilter(form, true); });
    form.SetHandler(QStringLiteral("ActionShowTotalDebtFrom"), [&form] { ShowDebtTotals(form, false); });
    form.SetHandler(QStringLiteral("ActionShowTotalDebtTo"), [&form] { ShowDebtTotals(form, true); });
    form.SetHandler(QStringLiteral("ActionPrintDebt"), [&form] { PrintDebtPage(form, false); });
    form.SetHandler(QStringLiteral("ActionPrintDebtTo"), [&form] { PrintDebtPage(form, true); });
    // Refresh is the frame's own (ActionRefreshDebt(To)Execute): it reloads
    // through the loader installed above.
}

} // namespace

TDebtModel *DebtListModel(const TMainWindow &form, bool ours)
{
    TMainPage *page = PageOf(form, ours);
    // Null when the page is missing or its model is not a TDebtModel.
    return page ? qobject_cast<TDebtModel *>(page->Model()) : nullptr;
}

void ReloadDebtList(TMainWindow &form, bool ours, qint64 id)
{
    // Each page reloads with the sort field and order the form keeps for it; `id` is the row to
    // stand on afterwards.
    if (ours)
        form.GetDebtToRecords(id, form.DebtToSort.Field, form.DebtToSort.Order);
    else
        form.GetDebtRecords(id, form.DebtSort.Field, form.DebtSort.Order);
}

void LoadDebtList(TMainWindow &form, bool ours, qint64 id, const QString &sortField, const QString &sortOrder)
{
    TMainPage *page = PageOf(form, ours);
    TDebtModel *model = DebtListModel(form, ours);
    if (!model)
        return;
    // The list is cleared before the error goes on, including when the filter read fails before
    // Load is reached, so the grid shows no rows of the previous filter.
    try {
        const TDebtFilter filter = ReadDebtFilter(DebtFilterRow(ours));
        SetFilterButtonIcon(form, ours, filter.AnyOn());
        model->Load(conn(), filter, sortField, sortOrder);
    } catch (...) {
        model->Clear();
        throw;
    }
    // After the load the cursor goes to the row of `id` when it is positive, otherwise to the
    // first row.
    if (id > 0)
        page->Locate(id);
    else
        page->LocateRow(0);
}

void SelectDebtFilter(TMainWindow &form, bool ours)
{
    // Both pages' filters answer to the select command of the first page.
    QAction *guard = form.Action(QStringLiteral("ActionSelectDebt"));
    // While that command is missing or disabled, neither page's filter can be opened.
    if (!guard || !guard->isEnabled())
        return;
    const int row = DebtFilterRow(ours);
    const TDebtFilter saved = ReadDebtFilter(row);
    QString readable = DecodeStoredTextOrEmpty(saved.OPERDESC);
    int lead = 0;
    // Characters at or below a space are stripped from the front of the decoded description before
    // the dialog shows it, so "  rent" becomes "rent".
    while (lead < readable.size() && readable.at(lead) <= QLatin1Char(' '))
        ++lead;
    readable.remove(0, lead);

    TSelectDebtForm dlg(form.Widget());
    dlg.SetValues(saved, readable);
    if (state().language() == Language::English)
        dlg.SetEnglish();
    // A cancelled dialog leaves the stored filter and the list untouched.
    if (ui().execDialog(&dlg) != QDialog::Accepted)
        return;
    StoreDebtFilter(row, dlg.Values());
    // Reloading with id 0 puts the cursor on the first row of the new list.
    ReloadDebtList(form, ours, 0);
}

void ShowDebtTotals(TMainWindow &, bool ours)
{
    const int row = DebtFilterRow(ours), type = DebtOperType(ours);
    // The totals come from the stored filter row and the page's operation type, grouped per
    // currency, and are shown in a modal form with no parent.
    const std::vector<TCurrencyTotal> totals = DebtTotals(DebtTotalSums(row, type));
    TTotalForm totalForm(nullptr);
    FillTotalForm(totalForm, totals);
    ui().execDialog(&totalForm);
}

void RegisterDebtPagesExtension()
{
    // Install runs under the name "debtpages" through the main extension registry.
    RegisterMainExtension(QStringLiteral("debtpages"), Install);
}
