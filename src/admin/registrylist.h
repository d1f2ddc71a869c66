#pragma once
// The plain list window of the administration: a tool bar with the new,
// edit and delete commands, a read-only whole-row grid with blue titles, its
// pop-up menu, the Enter / Insert / Delete / Left / Right keys and the delete
// flow with its confirmation. The form and command lists of the registry and
// the language list build on it. It tests no rights and sorts only as its
// query does.
#include "frmreflist.h"

// The grid's rows with every title in blue (the reference lists leave their
// icon column's title black; these grids have none).
class AdminGridModel : public RefGridModel {
public:
    using RefGridModel::RefGridModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

// A read-only grid of whole rows, single selection, no row header.
QTableView *MakeListGrid(QWidget *parent, AdminGridModel *model, const std::vector<GridColumn> &columns);

class TRegistryListForm : public TListWindow {
    Q_OBJECT
public:
    TRegistryListForm(const QString &objectName, const std::vector<GridColumn> &columns, QWidget *parent);

    // True when the key was one of the grid's commands (consumed).
    bool DBGridKeyDown(int key);
    void DBGridDblClick();
    void ActionNewExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();

    void setCurrentRow(int row);
    AdminGridModel *model() const { return m_model; }

protected:
    // Each writes and reloads itself; database errors are thrown and shown
    // by the command that called them.
    virtual void newRecord() = 0;
    virtual void editRecord(int row) = 0;
    virtual void deleteRecord(qint64 id) = 0;
    // Reopens the list positioned on the id (the first row when absent).
    virtual void reload(qint64 id) = 0;

    // Runs the query and positions on the id. On an error the error is shown
    // and the list keeps the rows it showed.
    void loadRows(qint64 id, const ListQuery &query);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AdminGridModel *m_model = nullptr;
};
