/*
 * Builds the modal window that lists every account's balance in each currency at one date.
 * ShowAccountsState fills the grid before the window appears, so a read error there ends the
 * command. After that, each date picked in the calendar refills the grid through
 * edtDateToAcceptDate, which catches errors and shows them. ShowDate raises m_settingDate around
 * its own setDate, so the field's dateChanged handler does not refill a second time. The Excel
 * export takes a Snapshot of the grid's current widths, heights and texts and turns it into
 * document lines with accountstate::ExportDocument.
 */
#include "frmaccountsstate.h"
#include "entryfields.h"
#include "maincommands.h"
#include "gridexport.h"
#include "errormessage.h"
#include "dberror.h"
#include "imagelist.h"
#include "dmunit.h"
#include "programstate.h"
#include "qttextfit.h"
#include "stategrid.h"
#include "textutil.h"
#include "uiseam.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

TAccountsStateForm::TAccountsStateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountsStateForm"));
    setWindowTitle(QStringLiteral("Остатки по счетам"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    // This is only a starting size; FitToFigures later widens the window to fit its columns.
    resize(462, 306);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(40);
    lblDate = new QLabel(QStringLiteral("На дату:"), Panel1);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setStyleSheet(QStringLiteral("color: #0000FF;"));
    // The date changes only through the calendar; Tab, Enter and Escape still
    // do what they do everywhere.
    edtDateTo = new TCalendarDateEdit(Panel1, QStringLiteral("edtDateTo"));
    edtDateTo->setContextMenuPolicy(Qt::NoContextMenu);
    // ShowDate sets m_settingDate while it changes the field, so only a date the person picks
    // refills the grid; without the check, each programmatic setDate would call Fill again.
    connect(edtDateTo, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_settingDate)
            edtDateToAcceptDate(d);
    });
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 4, 8, 4);
    top->addWidget(lblDate);
    top->addWidget(edtDateTo);
    top->addStretch(1);

    TotalGrid = new TStateGrid(QStringLiteral("TotalGrid"), this);

    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFixedHeight(36);
    btnExportExcel = new QPushButton(QStringLiteral("Экспорт в Excel"), Panel);
    btnExportExcel->setObjectName(QStringLiteral("btnExportExcel"));
    btnExportExcel->setAutoDefault(false);
    if (dm)
        btnExportExcel->setIcon(dm->ImageList.icon(MainCommandIcon("ActionExport")));
    connect(btnExportExcel, &QPushButton::clicked, this, [this] {
        // The export's errors stay inside the window.
        try {
            btnExportExcelClick();
        } catch (const std::exception &e) {
            ShowErrorMessage(e);
        }
    });
    auto *bottom = new QHBoxLayout(Panel);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addWidget(btnExportExcel);
    bottom->addStretch(1);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(Panel1);
    v->addWidget(TotalGrid, 1);
    v->addWidget(Panel);
}

// Clears everything first, so a refill never adds to the old columns. Column 0 holds account
// names, then one column per currency in the order ReadAccountsState returns them.
void TAccountsStateForm::Fill(const QString &dateText)
{
    const bool en = state().isEnglish();
    TotalGrid->ClearAll();
    TotalGrid->AddColumn(150, Qt::AlignLeft, en ? QStringLiteral("Account") : QStringLiteral("Счет"));
    const TAccountsState s = ReadAccountsState(dateText);
    for (const TStateCurrency &c : s.Currencies)
        TotalGrid->AddColumn(100, Qt::AlignRight, c.DESCRIPTION);

    auto addRow = [this](const QString &name, int nameColor, const std::vector<double> &balances) {
        const int r = TotalGrid->AddRow();
        TotalGrid->SetCell(0, r, name);
        TotalGrid->SetObject(0, r, TSGRowObject{0, nameColor});
        // Balance k goes to column k + 1. A row's balances therefore line up with the currency
        // columns only while they follow the order of s.Currencies.
        for (size_t k = 0; k < balances.size(); ++k) {
            const int col = static_cast<int>(k) + 1;
            TotalGrid->SetCell(col, r, FigureText(balances[k]));
            // Each figure cell gets a colour picked by FigureColor from its own value; the name
            // cell gets the colour the row was given.
            TotalGrid->SetObject(col, r, TSGRowObject{0, FigureColor(balances[k])});
        }
    };
    for (const TAccountsStateRow &row : s.Rows)
        addRow(row.Name, statecolor::Yellow, row.Balances);
    // The totals row always comes last, after every account row, and is drawn in steel blue
    // instead of yellow.
    addRow(en ? QStringLiteral("TOTAL:") : QStringLiteral("ИТОГО:"), statecolor::SteelBlue, s.Totals);
    FitToFigures();
}

void TAccountsStateForm::FitToFigures()
{
    // Every currency's column shows its widest figure, and the window grows
    // to show every column, up to the width of the screen; beyond that the
    // grid scrolls.
    TotalGrid->FitColumns();
    WidenToGrid(this, TotalGrid);
    // If the widened window is wider than the available area of its screen, it is cut back to that
    // width, and the grid scrolls horizontally.
    if (const QScreen *s = screen(); s && width() > s->availableGeometry().width())
        resize(s->availableGeometry().width(), height());
}

// An error from Fill is shown and not passed on; ShowDate still runs afterwards, so the field
// shows the accepted date whether or not the refill worked.
void TAccountsStateForm::edtDateToAcceptDate(const QDate &date)
{
    try {
        Fill(DateText(date));
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
    ShowDate(date);
}

void TAccountsStateForm::ShowDate(const QDate &date)
{
    m_settingDate = true;
    edtDateTo->setDate(date);
    m_settingDate = false;
}

// The saved row height and font size apply only when they are positive; zero keeps the grid's
// defaults. FitToFigures runs afterwards because a new font changes how wide the figures are.
void TAccountsStateForm::FormShow()
{
    SetTranslate();
    if (state().GridRowHeight > 0)
        TotalGrid->verticalHeader()->setDefaultSectionSize(state().GridRowHeight);
    if (state().GridFontSize > 0) {
        QFont f = TotalGrid->font();
        f.setPointSize(state().GridFontSize);
        TotalGrid->setFont(f);
    }
    FitToFigures();
}

void TAccountsStateForm::SetTranslate()
{
    if (!state().isEnglish())
        return;
    setWindowTitle(QStringLiteral("Accounts state"));
    lblDate->setText(QStringLiteral("Date:"));
    btnExportExcel->setText(QStringLiteral("Export to Excel"));
}

accountstate::TGridSnapshot TAccountsStateForm::Snapshot() const
{
    accountstate::TGridSnapshot g;
    g.Width = TotalGrid->width();
    g.Height = TotalGrid->height();
    // Snapshot row 0 gets the grid's default row height, and each later row r gets the height of
    // grid row r − 1.
    const int rowHeight = TotalGrid->verticalHeader()->defaultSectionSize();
    for (int c = 0; c < TotalGrid->ColumnCount(); ++c)
        g.ColumnWidths.push_back(TotalGrid->columnWidth(c));
    for (int r = 0; r < TotalGrid->RowCount(); ++r) {
        g.RowHeights.push_back(r == 0 ? rowHeight : TotalGrid->rowHeight(r - 1));
        std::vector<QString> texts;
        for (int c = 0; c < TotalGrid->ColumnCount(); ++c)
            texts.push_back(TotalGrid->Cell(c, r));
        g.Texts.push_back(std::move(texts));
    }
    return g;
}

void TAccountsStateForm::btnExportExcelClick()
{
    // The export uses the grid as it looks now, so the document copies any column widths the
    // person has changed.
    const std::vector<QString> lines = accountstate::ExportDocument(Snapshot());
    SaveAndOpenDocument(QStringList(lines.begin(), lines.end()), QStringLiteral("accountreport.xls"),
                        OpenMode::Spreadsheet);
}

void ShowAccountsState(QWidget *parent, const QDate &date)
{
    // The form lives on the stack, and execDialog shows it modally until it closes.
    TAccountsStateForm form(parent);
    const QString d = DateText(date);
    form.Fill(d); // an error here ends the command before the window shows
    form.ShowDate(date);
    form.FormShow();
    ui().execDialog(&form);
}
