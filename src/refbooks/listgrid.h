#pragma once
// What the list windows share, the reference lists (frmreflist.h), the
// contragent list's group tree and the registry lists of the administration
// (registrylist.h): their commands as actions, the read-only grid, its
// pop-up menu, and the keys and double click of a list.
#include "refbookdata.h"

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QAbstractItemModel;
class QAction;
class QEvent;
class QMenu;
class QObject;
class QTableView;

// A command of a list window: caption, hint (tool tip and status tip) and
// the icon of the image list.
QAction *MakeListAction(QObject *owner, const char *name, const QString &caption, const QString &hint, int icon);

// The grid of whole rows: read-only, single selection, no row header, left
// aligned titles, the columns at their widths.
void ConfigureListGrid(QTableView *grid, QAbstractItemModel *model, const std::vector<GridColumn> &columns);
// Grows every column to its title, with room for the sort picture; the
// grid calls it itself when its titles or rows change, a window after it
// changed the grid's font.
void FitListGridTitles(QTableView *grid);

// The pop-up menu opens where the view is right-clicked.
void AttachPopupMenu(QAbstractScrollArea *view, QMenu *menu);

// The commands the keys of a list run: Enter, Delete, Insert.
struct ListKeyCommands {
    std::function<void()> enter, remove, insert;
};
// Runs the command of the key; Left and Right scroll `sideways` by a step
// when it is given. True when the key was one of them (consumed).
bool RunListKey(int key, const ListKeyCommands &commands, QAbstractScrollArea *sideways = nullptr);

// The event filter part of a list view: a key press without Ctrl or Alt
// on the view goes to onKey (which tells whether it consumed it), a double
// click on its viewport to onDoubleClick. Nothing when the event is none of
// these, so the caller's own filter goes on.
std::optional<bool> FilterListEvent(QObject *watched, QEvent *event, QAbstractScrollArea *view,
                                    const std::function<bool(int)> &onKey,
                                    const std::function<void()> &onDoubleClick);

// The current row of a list grid: the first row when none is current, -1
// for an empty list.
int CurrentListRow(const QTableView *grid);
// The id of the row, 0 for none (-1).
qint64 IdOfListRow(const RowSet &rows, int row);

class QWidget;
// The delete flow of a list after the caller's own checks: the confirmation
// (`confirmPrefix`, the row's DESCRIPTION, "\"?"), then `remove` and a reload
// on the row's neighbour. A database error is shown.
void RunListDelete(QWidget *parent, const RowSet &rows, int row, const QString &confirmPrefix,
                   const std::function<void(qint64)> &remove, const std::function<void(qint64)> &reload);
