#pragma once
// The list window of the reference books: a read-only grid of a book's rows
// with their author and last editor, sorting by title click, the Enter /
// Insert / Delete / Left / Right keys, the rights of the window and of its
// commands, the delete flow and the picker protocol. What differs between the
// books is their RefBookDef and their card; a book's window only supplies the
// card (newRecord / editRecord).
#include "language.h"
#include "refbookdata.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QElapsedTimer>
#include <QStyledItemDelegate>

class QAction;
class QMenu;
class QTableView;
class QToolBar;
class QVBoxLayout;
class QKeyEvent;

// The grid's rows: the result set of the list query shown through the book's
// columns. Titles carry the sort arrow; "PIC" cells stay empty (painted).
class RefGridModel : public QAbstractTableModel {
public:
    RefGridModel(const std::vector<GridColumn> &columns, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setRows(RowSet rows);
    const RowSet &rows() const { return m_rows; }
    const GridColumn &column(int i) const { return m_columns[size_t(i)]; }
    void setTitleIcon(int column, int iconIndex); // -1 removes
    void setLanguage(Language language);

private:
    std::vector<GridColumn> m_columns;
    std::vector<int> m_titleIcons;
    RowSet m_rows;
    Language m_language = Language::Russian;
};

// Paints the row icon of the "PIC" column on a white cell, at its top edge.
class PicDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The frame every list window shares (the reference lists and the
// registry lists of the administration): the New / Edit / Delete commands,
// tool bar, grid of rows and its pop-up menu, the picker's choice and the
// row under the cursor.
class TListWindow : public QDialog {
public:
    bool SelectMode = false;
    qint64 SelectedID = 0;

    // Chooses the current row (SelectedID) and closes with OK.
    void GetCurrentID();

    const RowSet &rows() const;
    int rowCount() const;
    int currentRow() const;
    qint64 currentId() const;

    QToolBar *ToolBar = nullptr;
    QTableView *DBGrid = nullptr;
    QAction *ActionNew = nullptr;
    QAction *ActionEdit = nullptr;
    QAction *ActionDelete = nullptr;
    QMenu *PopupMenuList = nullptr;

protected:
    explicit TListWindow(QWidget *parent);
    // Once the tool bar and the grid of `model` are made: the pop-up menu of
    // the commands (nullptr for a separator) attached to the grid, the
    // grid's keys and double clicks sent to the window's event filter, the
    // tool bar above the grid.
    void FinishListFrame(RefGridModel *model, const QList<QAction *> &popup);

    QVBoxLayout *m_layout = nullptr;

private:
    RefGridModel *m_rowsModel = nullptr;
};

class TRefListForm : public TListWindow {
    Q_OBJECT
public:
    TRefListForm(const RefBookDef &book, QWidget *parent = nullptr);

    // Sort state, as callers and handlers use it.
    QString SortField = QStringLiteral("DESCRIPTION");
    QString SortOrder = QStringLiteral("ASC");
    int SortColumn = 1;
    bool TitleClicked = false;

    // Reopens the list ordered by the field and positions on the id (the
    // first row when 0 or absent). Leaves the window's sort state alone.
    void GetRecords(qint64 id, const QString &sortField, const QString &sortOrder);
    // Select mode, narrowed to the name column, positioned on the choice.
    virtual void PrepareAsPicker(qint64 currentId);

    void DBGridTitleClick(int column);
    void DBGridDblClick();
    void DBGridCellClick();
    // True when the key was one of the grid's own commands (consumed).
    bool DBGridKeyDown(int key);
    void ActionNewExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();
    void ActionRefreshExecute();

    const RefBookDef &book() const { return m_book; }
    void setCurrentRow(int row);
    RefGridModel *model() const { return m_model; }

    QAction *ActionRefresh = nullptr;

protected:
    // The book's card: add a row, or edit the given one; each writes and
    // reloads itself. Database errors are thrown; the caller shows them.
    virtual void newRecord() = 0;
    virtual void editRecord(int row) = 0;
    // Whether the row may go: protected rows silently not, rows in use not
    // with a message. Then the confirmation, the neighbour and deleteRecord.
    virtual bool deleteAllowed(qint64 id);
    virtual void deleteRecord(qint64 id);
    // The list query of GetRecords (the contragent list adds its filters).
    virtual ListQuery listQuery(const QString &sortField, const QString &sortOrder) const;
    // Reload after a command, positioned on the id, keeping the sort state.
    virtual void reload(qint64 id);
    // Whether sorting, refreshing and deleting have a list to work on.
    virtual bool listUsable() const { return true; }
    virtual void FormShow();
    virtual void SetTranslate();

    // Select mode, the name column widened and the columns after it hidden.
    void narrowForPicker();
    void fitTexts();
    // The one loader: runs the query, shows an error as an empty list.
    void loadRows(qint64 id, const ListQuery &query);
    // The delete flow with its confirmation text taken from the current row.
    void runDelete();

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refuseAccess();

    const RefBookDef &m_book;
    RefGridModel *m_model = nullptr;
    QElapsedTimer m_lastTitleClick;
    int m_lastTitleSection = -1;
};

// A book whose card holds only the name (articles, accounts).
class TRefCardForm;
struct NameOnlyBook {
    TRefCardForm *(*makeCard)(QWidget *parent);
    qint64 (*insert)(const QString &name);
    void (*update)(qint64 id, const QString &name);
};

class TNameOnlyListForm : public TRefListForm {
public:
    TNameOnlyListForm(const RefBookDef &book, const NameOnlyBook &card, QWidget *parent);

protected:
    void newRecord() override;
    void editRecord(int row) override;

private:
    NameOnlyBook m_card;
};
