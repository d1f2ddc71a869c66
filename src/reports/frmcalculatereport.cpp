/*
 * Shows a calculated ReportTable in a read-only grid and exports it. TReportTableModel owns the
 * table and keeps its row 0, the title row, out of the body and in the header, so view row r is
 * table row r + 1. ReportScreenBackground and ReportExportFormat both colour a cell by the label
 * in column 0 of its row and by the cell's article tag, but they use different shades and a
 * different order of precedence. DumpSource gives the view's current widths and the table's texts
 * as callbacks. Both export buttons pass it to GridDumpLines and differ only in a flag, the file
 * name and how the file is opened.
 */
#include "frmcalculatereport.h"

#include "errormessage.h"
#include "programstate.h"
#include "qttextfit.h"
#include "uiseam.h"

#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

// Row 0 never gets a colour, because the model shows it only as the header. Row 1 starts grey, a
// row label replaces that colour, and an article tag replaces both: a tagged income-article cell
// in a project-total row comes out (153,180,209), not yellow.
QColor ReportScreenBackground(const ReportTable &table, int row, int column)
{
    if (row <= 0)
        return {};
    QColor colour;
    if (row == 1)
        colour = QColor(192, 192, 192);
    const QString label = table.text(row, 0);
    if (label == LabelProjectTotal())
        colour = QColor(255, 255, 0);
    else if (label == LabelProjectIncome() || label == LabelTotalIncome())
        colour = QColor(0, 191, 255);
    else if (label == LabelProjectOutlay() || label == LabelTotalOutlay())
        colour = QColor(255, 165, 0);
    switch (table.tag(row, column)) {
    case TagIncomeArticle: colour = QColor(153, 180, 209); break;
    case TagOutlayArticle: colour = QColor(245, 222, 179); break;
    case TagCombinedArticle: colour = QColor(197, 255, 193); break;
    default: break;
    }
    return colour;
}

GridCellFormat ReportExportFormat(const ReportTable &table, int row, int column)
{
    GridCellFormat f;
    // Columns 1 and 2 are left-aligned with LeadIn set; every other column is right-aligned.
    f.RightAlign = column != 1 && column != 2;
    f.LeadIn = !f.RightAlign;
    // The title row and row 1 return early with fixed colours, so labels and tags never recolour
    // them. After that, a matching label comes before any tag, which is the opposite of the
    // screen's order, and only the three project labels are matched.
    if (row == 0) {
        f.Colour = QStringLiteral("#FFCCFF");
        return f;
    }
    if (row == 1) {
        f.Colour = QStringLiteral("#CCCCCC");
        return f;
    }
    const QString label = table.text(row, 0);
    if (label == LabelProjectTotal())
        f.Colour = QStringLiteral("#FFFF00");
    else if (label == LabelProjectIncome())
        f.Colour = QStringLiteral("#00CCFF");
    else if (label == LabelProjectOutlay())
        f.Colour = QStringLiteral("#FF6600");
    else if (table.tag(row, column) == TagIncomeArticle)
        f.Colour = QStringLiteral("#6699FF");
    else if (table.tag(row, column) == TagOutlayArticle)
        f.Colour = QStringLiteral("#FFCC66");
    else if (table.tag(row, column) == TagCombinedArticle)
        f.Colour = QStringLiteral("#66FFCC");
    return f;
}

// ---- Model --------------------------------------------------------------------

TReportTableModel::TReportTableModel(ReportTable table, QObject *parent)
    : QAbstractTableModel(parent), m_table(std::move(table))
{
}

int TReportTableModel::rowCount(const QModelIndex &parent) const
{
    // The title row is left out of the count. std::max keeps an empty table at zero rows instead
    // of −1.
    return parent.isValid() ? 0 : std::max(0, m_table.rowCount() - 1);
}

int TReportTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant TReportTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // View rows start at table row 1, so every table lookup adds the one row that the header
    // takes.
    const int row = index.row() + 1;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return m_table.text(row, column);
    case Qt::TextAlignmentRole:
        return int((m_table.Columns[column].RightAlign ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        const QColor c = ReportScreenBackground(m_table, row, column);
        // An invalid colour becomes an empty QVariant, so the view draws its own default
        // background.
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

QVariant TReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header has text; the vertical header is hidden, and sections outside the
    // table get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_table.columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_table.Columns[section].Title;
    if (role == Qt::TextAlignmentRole)
        return int((m_table.Columns[section].RightAlign ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole)
        return QColor(Qt::blue);
    return {};
}

// ---- Window -------------------------------------------------------------------

TCalculateReportForm::TCalculateReportForm(ReportTable table, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CalculateReportForm"));
    setWindowTitle(table.Caption);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(893, 536);

    // The model takes over the table and is owned by the form; Table() then reads it from the
    // model.
    m_model = new TReportTableModel(std::move(table), this);
    StringGridReport = new QTableView(this);
    StringGridReport->setObjectName(QStringLiteral("StringGridReport"));
    StringGridReport->setModel(m_model);
    StringGridReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridReport->verticalHeader()->hide();
    StringGridReport->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGridReport->horizontalHeader()->setHighlightSections(false);
    StringGridReport->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    StringGridReport->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // An amount never reads as a smaller one: its column grows to the
    // longest amount, and one the person narrows loses its left digits
    // with the whole value in the tool tip.
    StringGridReport->setItemDelegate(new TAmountDelegate(StringGridReport));
    const ReportTable &t = m_model->Table();
    for (int c = 0; c < t.columnCount(); ++c) {
        // Each column starts at the width stored in the table. A stored width of 0 keeps the
        // column collapsed to nothing.
        StringGridReport->setColumnWidth(c, t.Columns[c].Width);
        if (t.Columns[c].Width == 0)
            StringGridReport->horizontalHeader()->resizeSection(c, 0);
    }

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(37);
    Panel1->setToolTip(QString::fromUtf8("Экспорт отчета в Microsoft Excel"));
    btnExportHTML = new QPushButton(QString::fromUtf8("Экспорт в html"), Panel1);
    btnExportHTML->setObjectName(QStringLiteral("btnExportHTML"));
    btnExportHTML->setGeometry(5, 6, 111, 24);
    btnExportHTML->setAutoDefault(false);
    btnExportExcel = new QPushButton(QString::fromUtf8("Экспорт в Excel"), Panel1);
    btnExportExcel->setObjectName(QStringLiteral("btnExportExcel"));
    btnExportExcel->setGeometry(119, 6, 111, 24);
    btnExportExcel->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(StringGridReport, 1);
    layout->addWidget(Panel1);

    // No exception leaves a click: an export failure is shown.
    auto guarded = [](auto fn) {
        return [fn] {
            try {
                fn();
            } catch (const std::exception &e) {
                ShowErrorMessage(e);
            }
        };
    };
    connect(btnExportHTML, &QPushButton::clicked, this, guarded([this] { btnExportHTMLClick(); }));
    connect(btnExportExcel, &QPushButton::clicked, this, guarded([this] { btnExportExcelClick(); }));
    // FormShow runs here, and showEvent runs it once more on the first show only; later shows do
    // not repeat the font and column fitting.
    FormShow();
}

void TCalculateReportForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TCalculateReportForm::FormShow()
{
    if (state().isEnglish()) {
        btnExportHTML->setText(QStringLiteral("Export to HTML"));
        btnExportExcel->setText(QStringLiteral("Export to Excel"));
    }
    if (state().GridFontSize > 0) {
        QFont f = StringGridReport->font();
        f.setPointSize(state().GridFontSize);
        StringGridReport->setFont(f);
    }
    if (state().GridRowHeight > 0) {
        StringGridReport->verticalHeader()->setMinimumSectionSize(1);
        StringGridReport->verticalHeader()->setDefaultSectionSize(state().GridRowHeight);
    }
    // Names and contragents (columns 1 and 2) keep their widths; dates,
    // labels and amounts show whole in the grid's font.
    GrowColumns(StringGridReport, [](int c) {
        TColumnFit fit;
        fit.Contents = c != 1 && c != 2;
        return fit;
    });
}

GridDumpSource TCalculateReportForm::DumpSource() const
{
    GridDumpSource s;
    // The callbacks below capture raw pointers to the table and the view, so the returned source
    // can be used only while this form exists.
    const ReportTable *t = &m_model->Table();
    const QTableView *view = StringGridReport;
    s.Width = view->width();
    s.Height = view->height();
    s.ColumnCount = t->columnCount();
    s.RowCount = t->rowCount();
    s.ColumnWidth = [view](int c) { return view->columnWidth(c); };
    // Every row is reported at the default section height, whatever the view actually draws for
    // it.
    s.RowHeight = [view](int) { return view->verticalHeader()->defaultSectionSize(); };
    // Row 0 is the title row, so its texts come from the column titles, the same texts the header
    // shows.
    s.Text = [t](int r, int c) { return r == 0 ? t->Columns[c].Title : t->text(r, c); };
    s.Format = [t](int r, int c) { return ReportExportFormat(*t, r, c); };
    return s;
}

void TCalculateReportForm::btnExportHTMLClick()
{
    // The two exports differ only in GridDumpLines' flag (false here, true for Excel), the file
    // name and the open mode.
    SaveAndOpenDocument(GridDumpLines(DumpSource(), false), QStringLiteral("report.html"), OpenMode::Shell);
}

void TCalculateReportForm::btnExportExcelClick()
{
    SaveAndOpenDocument(GridDumpLines(DumpSource(), true), QStringLiteral("report.xls"), OpenMode::Spreadsheet);
}

void ShowReportResult(QWidget *parent, qint64 reportId)
{
    const ReportCalcDefinition def = ReadReportCalcDefinition(reportId);
    // The report is always calculated for today's date. An error in reading or calculating leaves
    // before any window is built.
    ReportTable table = CalculateReport(def, QDate::currentDate());
    TCalculateReportForm form(std::move(table), parent);
    ui().execDialog(&form);
}
