#pragma once
// The window that shows a calculated report: the table in a grid coloured
// by row labels and article tags, and two buttons that export the grid for
// a browser or a spreadsheet program. It stores nothing.
#include "gridexport.h"
#include "reportcalc.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDialog>

class QPushButton;
class QTableView;
class QWidget;

// Screen background of a cell (table row index, row 0 the title row); an
// invalid colour where the grid keeps its own.
QColor ReportScreenBackground(const ReportTable &table, int row, int column);
// Format of a cell in the exported document.
GridCellFormat ReportExportFormat(const ReportTable &table, int row, int column);

// The table's rows from the period row on; the title row is the header.
class TReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TReportTableModel(ReportTable table, QObject *parent = nullptr);
    const ReportTable &Table() const { return m_table; }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ReportTable m_table;
};

class TCalculateReportForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalculateReportForm(ReportTable table, QWidget *parent = nullptr);

    QTableView *StringGridReport = nullptr;
    QWidget *Panel1 = nullptr;
    QPushButton *btnExportHTML = nullptr;
    QPushButton *btnExportExcel = nullptr;

    const ReportTable &Table() const { return m_model->Table(); }
    // The grid as it stands now (current column widths and size).
    GridDumpSource DumpSource() const;
    void FormShow();
    void btnExportHTMLClick();
    void btnExportExcelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TReportTableModel *m_model = nullptr;
    bool m_shown = false;
};

// Calculates the definition and shows its result window modally.
void ShowReportResult(QWidget *parent, qint64 reportId);
