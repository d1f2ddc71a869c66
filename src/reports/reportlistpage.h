#pragma once
// The report page of the main window: its rows and its commands. The
// commands are plain functions on the window so the extension binds them.
#include "mainpage.h"
#include "reportstore.h"

class TMainWindow;

class TReportListModel : public TGridModel {
    Q_OBJECT
public:
    using TGridModel::TGridModel;
    void SetRows(std::vector<TReportListRow> rows);
    const std::vector<TReportListRow> &Rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    qint64 IdAt(int row) const override;
    int RowOfId(qint64 id) const override;
    QVariant Cell(int row, const TGridColumn &column, int role) const override;

private:
    std::vector<TReportListRow> m_rows;
};

// Installs the model, loader, double click and keys on the report page.
void InstallReportListPage(TMainWindow &form);

void ReportListLoad(TMainWindow &form, qint64 id, const QString &sortField, const QString &sortOrder);
void ActionNewReportExecute(TMainWindow &form);
void ActionEditReportExecute(TMainWindow &form);
void ActionDeleteReportExecute(TMainWindow &form);
void ActionRefreshReportExecute(TMainWindow &form);

