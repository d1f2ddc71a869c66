/*
 * Helpers every list window calls to build and drive its grid. MakeListAction makes the command
 * actions. ConfigureListGrid sets up the read-only row grid and keeps its title widths fitted.
 * AttachPopupMenu shows the command menu. FilterListEvent and RunListKey turn key presses and
 * double clicks into the window's commands. CurrentListRow and IdOfListRow give the row and id
 * those commands act on, and RunListDelete performs the confirmed delete and the reload. No helper
 * keeps state; each works on the grid, model and callbacks passed in.
 */
#include "listgrid.h"
#include "textutil.h"
#include "qttextfit.h"

#include "errormessage.h"
#include "dmunit.h"
#include "uiseam.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

QAction *MakeListAction(QObject *owner, const char *name, const QString &caption, const QString &hint, int icon)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    // Without dm the action gets no icon.
    if (dm)
        a->setIcon(dm->ImageList.icon(icon));
    return a;
}

void ConfigureListGrid(QTableView *grid, QAbstractItemModel *model, const std::vector<GridColumn> &columns)
{
    grid->setObjectName(QStringLiteral("DBGrid"));
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Widths are set by position, so the columns must be in the model's column order.
    for (int i = 0; i < int(columns.size()); ++i)
        grid->setColumnWidth(i, columns[size_t(i)].width);
    // Titles change with the language, and rows with every reload.
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, grid, [grid] { FitListGridTitles(grid); });
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, [grid] { FitListGridTitles(grid); });
    FitListGridTitles(grid);
}

void FitListGridTitles(QTableView *grid)
{
    // Any titled column may come to carry the sort picture.
    GrowColumns(grid, [grid](int c) {
        TColumnFit fit;
        // A title of blanks only, such as the PIC column's single blank, gets no room for the sort
        // picture.
        fit.SortPicture = !grid->model()->headerData(c, Qt::Horizontal).toString().trimmed().isEmpty();
        return fit;
    });
}

void AttachPopupMenu(QAbstractScrollArea *view, QMenu *menu)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is in viewport coordinates, so the viewport maps it to the screen.
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [view, menu](const QPoint &p) { menu->popup(view->viewport()->mapToGlobal(p)); });
}

bool RunListKey(int key, const ListKeyCommands &commands, QAbstractScrollArea *sideways)
{
    // Return and Enter both run enter. Without sideways, Left and Right count as not consumed and
    // go on to the view's own handling.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commands.enter();
        return true;
    case Qt::Key_Delete:
        commands.remove();
        return true;
    case Qt::Key_Insert:
        commands.insert();
        return true;
    case Qt::Key_Left:
        if (!sideways)
            return false;
        sideways->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    case Qt::Key_Right:
        if (!sideways)
            return false;
        sideways->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    default:
        return false;
    }
}

std::optional<bool> FilterListEvent(QObject *watched, QEvent *event, QAbstractScrollArea *view,
                                    const std::function<bool(int)> &onKey,
                                    const std::function<void()> &onDoubleClick)
{
    if (watched == view && event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        // Ctrl and Alt combinations never reach onKey, so Ctrl+Delete deletes nothing. The result
        // is false, not nullopt, so the caller stops its own filtering there.
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        return onKey(ke->key());
    }
    // The double click is always consumed.
    if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        onDoubleClick();
        return true;
    }
    return std::nullopt;
}

int CurrentListRow(const QTableView *grid)
{
    const QModelIndex i = grid->currentIndex();
    // Example: an empty model gives -1, and three rows with no current index give 0.
    return i.isValid() ? i.row() : (grid->model()->rowCount() > 0 ? 0 : -1);
}

qint64 IdOfListRow(const RowSet &rows, int row)
{
    // For -1 the rows are not read at all.
    return row >= 0 ? rows.id(row) : 0;
}

void RunListDelete(QWidget *parent, const RowSet &rows, int row, const QString &confirmPrefix,
                   const std::function<void(qint64)> &remove, const std::function<void(qint64)> &reload)
{
    const qint64 id = rows.id(row);
    const QString name = rows.text(row, QStringLiteral("DESCRIPTION"));
    if (!ui().confirm(parent, confirmPrefix + QuotedText(name) + QStringLiteral("\"?")))
        return;
    try {
        // The neighbour is taken before remove, while rows still holds the deleted row. A throw
        // from remove or from reload is shown, and declining the confirmation does nothing.
        const qint64 neighbour = NeighbourAfterDelete(rows, row);
        remove(id);
        reload(neighbour);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}
