#pragma once
// One page of the main window: its tool bar, grid, popup menu and sort
// state, and the behaviour that the page's subsystem plugs in (the loader,
// the grid model, the edit and key handlers). The frame owns the pages and
// routes title clicks, cell clicks, double clicks and keys through them, so
// a subsystem replaces behaviour without touching the frame.
#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QStringList>
#include "gridview.h"
#include "qttextfit.h"
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QMenu;
class QToolBar;
class TMainPage;

// The sort of one grid: the SQL column or alias, "ASC" or "DESC", and the
// grid column that shows the arrow.
struct TSortState {
    QString Field;
    QString Order;
    int Column = -1;
};

// One column of a page grid. SortField is the name that reaches SQL when the
// title is clicked; an empty SortField makes the column unsortable. The
// sort names come from this fixed description, never from the grid.
// The widest amount a grid shows whole, as the grids write it.
QStringList WidestAmountTexts();

struct TGridColumn {
    QString FieldName;
    QString Title;
    int Width = 64;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    QString SortField;
    bool IconColumn = false; // painted by the page: an icon on white
    bool TitleAlignCenter = false;
    // Texts the column shows whole, growing from its width when they need
    // more: every cell's text (amounts, dates), and texts that may come
    // (the state words), asked in the current language.
    bool WholeContents = false;
    std::function<QStringList()> WholeTexts;
    // A column of names grows to its names up to a bound (kNameColumnChars
    // average characters): a longer name ends in "…", its whole text the
    // cell's tool tip, and the other columns stay in sight.
    bool NameColumn = false;
};

// The widest a column of names grows to, in average characters of the
// grid's font.
constexpr int kNameColumnChars = 30;

// Grid model of a page. Subclasses hold the rows; the base answers the
// header from the page's columns and marks the sorted column.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGridModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void SetPage(TMainPage *page) { m_page = page; }
    TMainPage *Page() const { return m_page; }

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The ID of a row (0 outside), and the row of an ID (-1 when absent).
    virtual qint64 IdAt(int row) const = 0;
    virtual int RowOfId(qint64 id) const = 0;
    // Cell content for the column's field; the base handles header roles.
    virtual QVariant Cell(int row, const TGridColumn &column, int role) const = 0;

    // Rows above the first one held that are still to come (a list that
    // opened on its last rows and reads the rest between events). A move to
    // the top puts them in first, so that it lands on the list's first row.
    virtual bool RowsToComeAbove() const { return false; }
    // Puts them in the list now; false when their read failed (shown).
    virtual bool ReadRowsAbove() { return true; }

    // Lets views repaint titles after a sort or translation change.
    void HeaderChanged();

protected:
    TMainPage *m_page = nullptr;
};

// A page whose subsystem has not installed its rows yet: the columns, no rows.
class TEmptyGridModel : public TGridModel {
public:
    using TGridModel::TGridModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    qint64 IdAt(int) const override { return 0; }
    int RowOfId(qint64) const override { return -1; }
    QVariant Cell(int, const TGridColumn &, int) const override { return {}; }
};

// Draws icon columns the journal way: white cell, the icon at the top,
// centred horizontally. Other cells keep the default painting, amounts
// never losing their right end.
class TGridDelegate : public TAmountDelegate {
public:
    using TAmountDelegate::TAmountDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

class TMainPage : public QObject {
    Q_OBJECT
public:
    // The sort state is the main window's own field, shared with the page.
    TMainPage(const QString &formName, TGridView *grid, QToolBar *toolBar, QMenu *popup,
              std::vector<TGridColumn> columns, TSortState &sort, QObject *parent = nullptr);

    // The registry name of the page ("MainForm", "MainForm1", ...).
    const QString FormName;
    TGridView *const Grid;
    QToolBar *const ToolBar;
    QMenu *const Popup;
    std::vector<TGridColumn> Columns;
    TSortState &Sort;

    // The page's model; the page takes ownership and gives it the columns.
    // Asking for it reads a load still waiting for the grid to be shown.
    void SetModel(TGridModel *model);
    TGridModel *Model() const;

    // A load asked for while the grid is out of sight (a page behind
    // another tab) waits until the grid is shown or its rows are asked for:
    // nobody looks at those rows at login. The guard runs a load started
    // by showing the grid, so that its failure is told like a command's.
    bool LoadsWhenShown = false;
    std::function<void(const std::function<void()> &)> Guard;
    // The titles changed: the grid redraws them (reads no rows).
    void TitlesChanged();

    // Reopens the list in the given order, positioned on the id (0 or less:
    // the page's default position). The page's subsystem installs it.
    std::function<void(qint64 id, const QString &sortField, const QString &sortOrder)> Loader;
    // Double click on a data row.
    std::function<void()> OnEdit;
    // Keys in the grid; return true when the key was consumed.
    std::function<bool(QKeyEvent *)> OnKey;

    void Load(qint64 id) { Load(id, Sort.Field, Sort.Order); }
    void Load(qint64 id, const QString &sortField, const QString &sortOrder);
    qint64 CurrentID() const;
    // The row a reload comes back to: the waiting load's, without reading
    // it, or the current one.
    qint64 ReloadID() const;
    int CurrentRow() const;
    void LocateRow(int row);
    void Locate(qint64 id);
    void LocateLast();

    int ColumnOfField(const QString &field) const;
    // Sort after a title click on the column: the fixed sort name of the
    // column, the order toggled on the same column; false when the column
    // does not sort.
    bool ToggleSort(int column);
    void SetSort(const QString &field, const QString &order, int column);

    // Font size of the grid and its row height.
    // A new font for the grid. With `refit`, the user changed the size: the
    // columns keep their share of the text (their widths follow the font)
    // before they grow to what they must show whole.
    void SetGridMetrics(int fontSize, int rowHeight, bool refit = false);
    void SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    void SetColumnVisible(int column, bool visible);
    // Grows each column to its title (with room for the sort picture when
    // it sorts) and to the texts it shows whole; never narrows one. A grid
    // out of sight (a page behind another, a window not shown yet) is
    // fitted when it comes into sight, to the rows it then shows.
    void FitColumns();

    // Fits asked for while one lives (a load resets the rows and titles,
    // then moves to its row) run once, when the last one ends, on the rows
    // in view.
    class FitOnce {
    public:
        explicit FitOnce(TMainPage &page);
        ~FitOnce();
        FitOnce(const FitOnce &) = delete;
        FitOnce &operator=(const FitOnce &) = delete;

    private:
        TMainPage &m_page;
        int m_unwinding;
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitNow();
    // A key that moves the current row up, toward rows still to come above
    // the ones held: those rows go in first (true when it was such a key
    // and they are in).
    void readAboveBefore(const QKeyEvent *key);
    // Home and End move to the first and the last row (rows are selected
    // whole, there is no first cell to go to); true when done.
    bool moveToEnd(const QKeyEvent *key);
    // The current row, cut by the grid's bottom edge, scrolled whole into
    // sight.
    void keepCurrentWhole();
    void runLoad(qint64 id, const QString &sortField, const QString &sortOrder);
    // Reads the waiting load, if any (throws what the load throws).
    void settle() const;

    struct WaitingLoad {
        qint64 Id;
        QString Field, Order;
    };
    mutable std::optional<WaitingLoad> m_waiting;

    TGridModel *m_model = nullptr;
    int m_fitsHeld = 0;
    bool m_fitWanted = false;
};
