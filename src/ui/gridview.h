#pragma once
// The main window's grids over lists of any length. A table view keeps a
// header section for every row of its model, so the view here is given a
// window of the list instead: the rows that fit its height, moved over the
// list as the user scrolls and moves. Its vertical scroll bar spans the
// whole list (its value is the first row in sight), and the current row is
// kept as a row of the whole list, so that what the view holds does not
// grow with the list.
#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QTableView>

class TGridModel;

// The rows of a list a grid shows: rows [Top(), Top() + rowCount()) of the
// list, with the list's columns, titles and cells.
class TGridWindow : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    TGridModel *Rows() const { return m_rows; }
    int Top() const { return m_top; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The list's own, so that a list with check boxes is ticked in the view.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    friend class TGridView;
    TGridModel *m_rows = nullptr;
    int m_top = 0;
    int m_count = 0;
};

class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget *parent = nullptr);

    // The list shown; the view keeps its current row and the rows in sight
    // on the same rows of the list as rows go in or out above them.
    void SetRows(TGridModel *rows);
    TGridModel *Rows() const { return m_window->Rows(); }
    int RowCount() const;

    // Rows of the whole list: the current one (-1: none), the first in sight.
    int CurrentRow() const;
    int CurrentColumn() const; // the current cell's column; -1 without a current row
    int TopRow() const { return m_window->Top(); }
    // Makes the row current and selected (-1: none), in the column given
    // (-1: the current cell's), and brings it into sight.
    void SetCurrentRow(int row, int column = -1);
    // The view's cell of a row of the list: invalid when out of sight.
    QModelIndex CellOf(int row, int column) const;
    // Brings a row of the list into sight as `hint` says.
    void ScrollToRow(int row, ScrollHint hint = EnsureVisible);

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int rowHeight() const;
    // Rows wholly in sight, and rows in sight at all (the last one cut).
    int wholeRows() const;
    int rowsInSight() const;
    // The window moved to the scroll bar's row, sized to the viewport, the
    // scroll bar's range to the list and the view's current cell to the
    // current row.
    void refresh();
    void refreshOnce();
    void applyRange();
    void showCurrent();
    // The view's own header is never scrolled: the window is.
    void keepHeaderStill();

    TGridWindow *m_window;
    QPersistentModelIndex m_current; // in the list, column 0
    int m_column = 0;
    int m_insertShift = 0; // rows going in above the rows in sight
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    // Depths of the view's own scroll bar changes (the table view's, or the
    // window's range put back) and of the current cell set to the current
    // row: they move nothing.
    int m_settingCurrent = 0;
    int m_inBase = 0;
};
