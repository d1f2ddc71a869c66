#pragma once
// What a person sees of a window's texts, measured with the widgets' own
// fonts against the room the style leaves them: labels, buttons, check
// boxes, group box titles, tabs, entry fields, column titles, tool bar
// commands that fell into the overflow menu, and widgets that cover one
// another. Each finding reads "<window>/<widget>: <what>".
#include <QList>
#include <QStringList>

class QTableView;
class QWidget;

// Every text of the shown window (and its visible children) that does not
// show whole. Empty when everything fits.
QStringList CutTexts(QWidget *window);

// Cells of the grid whose text does not show whole in its cell, in the
// given columns (every column when empty), all rows.
QStringList CutCells(const QTableView *view, const QList<int> &columns = {});

// The texts that would not show whole in the column's cells.
QStringList TextsCutInColumn(const QTableView *view, int column, const QStringList &texts);
