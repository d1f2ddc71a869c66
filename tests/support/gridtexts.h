#pragma once
// A table widget's texts as a person reads them: row 0 the column titles,
// rows 1.. the cells.
#include <QTableWidget>

inline int GridRows(const QTableWidget *grid)
{
    return grid->rowCount() + 1;
}

inline QString GridText(const QTableWidget *grid, int column, int row)
{
    if (row == 0) {
        const QTableWidgetItem *title = grid->horizontalHeaderItem(column);
        return title ? title->text() : QString();
    }
    const QTableWidgetItem *item = grid->item(row - 1, column);
    return item ? item->text() : QString();
}
