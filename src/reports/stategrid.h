#pragma once
// The string grid of the two state windows: row 0 is the fixed title row
// (the header, painted blue), every cell below may carry a TSGRowObject that
// the grid owns. Column 0 is painted on its object's colour, the other
// columns' texts in their object's colour.
#include "frmtotal.h" // TSGRowObject, ToolkitColor

#include <QTableWidget>
#include <map>
#include <memory>

class TStateGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStateGrid(const QString &name, QWidget *parent = nullptr);
    ~TStateGrid() override;

    // Frees every cell object, then removes every column and row.
    void ClearAll();
    void AddColumn(int width, Qt::Alignment cellAlign, const QString &title);
    int AddRow(); // the new row's number, 1 for the first below the titles
    int RowCount() const; // title row included
    int ColumnCount() const { return columnCount(); }
    void SetCell(int column, int row, const QString &text);
    QString Cell(int column, int row) const; // row 0: the title
    void SetObject(int column, int row, const TSGRowObject &object);
    const TSGRowObject *Object(int column, int row) const;
    // The colours the painting step applies.
    QColor CellBackground(int column, int row) const;
    QColor CellTextColor(int column, int row) const;
    // Grows each column to its title, and an amount column (a right-aligned
    // one) to its longest figure.
    void FitColumns();

private:
    std::map<std::pair<int, int>, std::unique_ptr<TSGRowObject>> m_objects;
};
