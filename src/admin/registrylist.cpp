/*
 * Base of the registry's list windows. The constructor builds the three commands, an icon-only
 * tool bar and the grid over an AdminGridModel, and subclasses supply newRecord, editRecord,
 * deleteRecord and reload. Edit and delete do nothing on an empty list, and new and edit show any
 * exception that the subclass call throws. Deletion goes through RunListDelete with the
 * confirmation text, which is handed deleteRecord and then reload. loadRows replaces the rows and
 * positions on an id.
 */
#include "registrylist.h"
#include "listgrid.h"

#include "errormessage.h"
#include "dmunit.h"
#include "uiseam.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The registry windows are Russian only.
const QString kDeleteConfirm = QStringLiteral("Вы уверены, что хотите удалить запись \"");
} // namespace

QVariant AdminGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal titles' colour is set here; every other role, and the vertical header,
    // come from RefGridModel.
    if (orientation == Qt::Horizontal && role == Qt::ForegroundRole)
        return QColor(0, 0, 255);
    return RefGridModel::headerData(section, orientation, role);
}

QTableView *MakeListGrid(QWidget *parent, AdminGridModel *model, const std::vector<GridColumn> &columns)
{
    auto *grid = new QTableView(parent);
    ConfigureListGrid(grid, model, columns);
    // Rows are four pixels taller than a text line: a font 13 pixels high gives 17-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    return grid;
}

TRegistryListForm::TRegistryListForm(const QString &objectName, const std::vector<GridColumn> &columns,
                                     QWidget *parent)
    : TListWindow(parent)
{
    setObjectName(objectName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    ActionNew = MakeListAction(this, "ActionNew", QStringLiteral("Добавить"), QStringLiteral("Добавить запись"), 0);
    ActionEdit = MakeListAction(this, "ActionEdit", QStringLiteral("Исправить"), QStringLiteral("Редактировать запись"), 1);
    ActionDelete = MakeListAction(this, "ActionDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить запись"), 2);
    connect(ActionNew, &QAction::triggered, this, &TRegistryListForm::ActionNewExecute);
    connect(ActionEdit, &QAction::triggered, this, &TRegistryListForm::ActionEditExecute);
    connect(ActionDelete, &QAction::triggered, this, &TRegistryListForm::ActionDeleteExecute);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    // Icons only: the captions would not fit the narrow registry windows;
    // the hints name the commands.
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar->setIconSize(QSize(16, 16));
    const QList<QPair<QAction *, const char *>> buttons = {
        {ActionNew, "btnNew"}, {ActionEdit, "btnEdit"}, {ActionDelete, "btnDelete"}};
    for (const auto &[action, name] : buttons) {
        ToolBar->addAction(action);
        if (QWidget *w = ToolBar->widgetForAction(action))
            w->setObjectName(QString::fromLatin1(name));
    }

    m_model = new AdminGridModel(columns, this);
    DBGrid = MakeListGrid(this, m_model, columns);
    FinishListFrame(m_model, {ActionNew, ActionEdit, ActionDelete});
}

void TRegistryListForm::setCurrentRow(int row)
{
    // A negative or past-the-end row is ignored; on an empty list even row 0 is.
    if (row < 0 || row >= rowCount())
        return;
    int column = 0;
    // The current cell goes to the first visible column, stopping at the last column; with column
    // 0 hidden and column 1 shown, it lands on column 1.
    while (column < m_model->columnCount() - 1 && DBGrid->isColumnHidden(column))
        ++column;
    DBGrid->setCurrentIndex(m_model->index(row, column));
    DBGrid->selectRow(row);
}

void TRegistryListForm::loadRows(qint64 id, const ListQuery &query)
{
    RowSet loaded;
    try {
        loaded = LoadRows(query);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return;
    }
    m_model->setRows(std::move(loaded));
    // An id of 0, or one no longer among the rows, positions on the first row.
    const int row = id > 0 ? rows().rowOf(id) : -1;
    setCurrentRow(row >= 0 ? row : 0);
}

bool TRegistryListForm::DBGridKeyDown(int key)
{
    return RunListKey(
        key, {[this] { DBGridDblClick(); }, [this] { ActionDeleteExecute(); }, [this] { ActionNewExecute(); }},
        DBGrid);
}

void TRegistryListForm::DBGridDblClick()
{
    // In SelectMode the grid picks the current row instead of editing it.
    if (SelectMode)
        GetCurrentID();
    else
        ActionEditExecute();
}

void TRegistryListForm::ActionNewExecute()
{
    try {
        newRecord();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void TRegistryListForm::ActionEditExecute()
{
    if (rowCount() == 0)
        return;
    try {
        editRecord(currentRow());
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void TRegistryListForm::ActionDeleteExecute()
{
    if (rowCount() == 0)
        return;
    RunListDelete(this, rows(), currentRow(), kDeleteConfirm, [this](qint64 id) { deleteRecord(id); },
                  [this](qint64 id) { reload(id); });
}

bool TRegistryListForm::eventFilter(QObject *watched, QEvent *event)
{
    // When FilterListEvent returns a value, that value is the filter's answer; when it returns
    // none, the event goes on to QDialog::eventFilter.
    if (const auto consumed = FilterListEvent(
            watched, event, DBGrid, [this](int key) { return DBGridKeyDown(key); }, [this] { DBGridDblClick(); }))
        return *consumed;
    return QDialog::eventFilter(watched, event);
}
