// A main window grid over a list of millions: the view holds the rows in
// sight, whatever the list's length, and keys, the scroll bar, the current
// row and its selection behave on the whole list as on a short one.
#include "mainpage.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Rows that cost nothing to hold: row r shows r and has the ID r + 1.
class CountedRows : public TGridModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    qint64 IdAt(int row) const override { return row >= 0 && row < m_rows ? row + 1 : 0; }
    int RowOfId(qint64 id) const override { return id >= 1 && id <= m_rows ? int(id - 1) : -1; }
    QVariant Cell(int row, const TGridColumn &, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(row) : QVariant();
    }
    bool RowsToComeAbove() const override { return Above; }
    void Insert(int at, int rows)
    {
        beginInsertRows({}, at, at + rows - 1);
        m_rows += rows;
        endInsertRows();
    }
    bool Above = false;

private:
    int m_rows = 0;
};

struct Grid {
    TSortState sort;
    TGridView view;
    QToolBar bar;
    QMenu popup;
    std::unique_ptr<TMainPage> page;
    CountedRows *rows = new CountedRows;

    explicit Grid(int rowCount)
    {
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        std::vector<TGridColumn> columns(2);
        columns[0].FieldName = columns[0].Title = "A";
        columns[1].FieldName = columns[1].Title = "B";
        page = std::make_unique<TMainPage>("MainForm", &view, &bar, &popup, std::move(columns), sort);
        page->SetModel(rows);
        page->SetGridMetrics(8, 20);
        view.resize(400, 20 * 10 + view.horizontalHeader()->sizeHint().height() + 2 * view.frameWidth() + 7);
        view.show();
        if (rowCount > 0)
            rows->Insert(0, rowCount);
        QCoreApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view, Qt::Key(key), modifiers);
    }
    int whole() const { return view.viewport()->height() / 20; }
    // The current row is the view's one selected cell row, wholly in sight.
    void expectShown(int row)
    {
        EXPECT_EQ(page->CurrentRow(), row);
        const QModelIndex cell = view.CellOf(row, 0);
        ASSERT_TRUE(cell.isValid()) << "the current row out of sight";
        EXPECT_EQ(view.currentIndex().row(), cell.row());
        const QModelIndexList selected = view.selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0].row(), cell.row());
        EXPECT_EQ(view.model()->data(cell).toInt(), row) << "the cell shows another row";
        const QRect r = view.visualRect(cell);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), view.viewport()->height() - 1);
    }
};

TEST(GridView, HoldsTheRowsInSightOfAListOfMillions)
{
    const int rows = 10'000'000;
    Grid g(rows);
    // Wholly in sight: 10 rows and a part of the 11th.
    EXPECT_EQ(g.whole(), 10);
    EXPECT_LE(g.view.model()->rowCount(), 11);
    EXPECT_LE(g.view.verticalHeader()->count(), 11);
    EXPECT_EQ(g.view.verticalScrollBar()->maximum(), rows - g.whole());
    g.page->LocateLast();
    g.expectShown(rows - 1);
    EXPECT_EQ(g.view.verticalScrollBar()->value(), rows - g.whole());
    EXPECT_EQ(g.page->CurrentID(), rows);
    EXPECT_LE(g.view.verticalHeader()->count(), 11);
}

TEST(GridView, KeysMoveOverTheWholeList)
{
    const int rows = 1000;
    Grid g(rows);
    const int page = g.whole(); // the rows a page key moves (the viewport is 10 rows and 7 pixels high)
    struct Case {
        const char *what;
        int from;
        int key;
        Qt::KeyboardModifiers modifiers;
        int to;
    };
    const Case cases[] = {
        {"Down in the middle", 500, Qt::Key_Down, {}, 501},
        {"Down on the last row", rows - 1, Qt::Key_Down, {}, rows - 1},
        {"Up on the first row", 0, Qt::Key_Up, {}, 0},
        {"Up in the middle", 500, Qt::Key_Up, {}, 499},
        {"Page Down", 500, Qt::Key_PageDown, {}, 500 + page + 1},
        {"Page Down near the end", rows - 3, Qt::Key_PageDown, {}, rows - 1},
        {"Page Up", 500, Qt::Key_PageUp, {}, 500 - page - 1},
        {"Page Up near the top", 3, Qt::Key_PageUp, {}, 0},
        {"Home", 500, Qt::Key_Home, {}, 0},
        {"End", 500, Qt::Key_End, {}, rows - 1},
        {"Ctrl+Home", 500, Qt::Key_Home, Qt::ControlModifier, 0},
        {"Ctrl+End", 500, Qt::Key_End, Qt::ControlModifier, rows - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g.page->LocateRow(c.from);
        g.expectShown(c.from);
        g.press(c.key, c.modifiers);
        g.expectShown(c.to);
    }
}

TEST(GridView, MovesOverTheWindowsEdgeScrollByTheRowsMoved)
{
    Grid g(1000);
    g.page->LocateRow(0);
    const int whole = g.whole();
    // Down to the last row wholly in sight, then one more: the rows in sight
    // move by one.
    for (int i = 1; i < whole; ++i)
        g.press(Qt::Key_Down);
    EXPECT_EQ(g.view.TopRow(), 0);
    g.expectShown(whole - 1);
    g.press(Qt::Key_Down);
    EXPECT_EQ(g.view.TopRow(), 1);
    g.expectShown(whole);
    // Back up to the first row in sight, and past it.
    for (int i = 0; i < whole - 1; ++i)
        g.press(Qt::Key_Up);
    EXPECT_EQ(g.view.TopRow(), 1);
    g.expectShown(1);
    g.press(Qt::Key_Up);
    EXPECT_EQ(g.view.TopRow(), 0);
    g.expectShown(0);
}

TEST(GridView, TheSelectedRowStaysWhileTheBarScrollsAwayAndBack)
{
    Grid g(100000);
    g.page->LocateRow(40);
    QScrollBar *bar = g.view.verticalScrollBar();
    for (const int top : {5000, 99000, 0, 35}) {
        SCOPED_TRACE(top);
        bar->setValue(top);
        EXPECT_EQ(g.view.TopRow(), top);
        EXPECT_EQ(g.view.model()->data(g.view.model()->index(0, 0)).toInt(), top) << "the first row in sight";
        EXPECT_EQ(g.page->CurrentRow(), 40);
        if (g.view.CellOf(40, 0).isValid()) {
            g.expectShown(40);
        } else {
            EXPECT_FALSE(g.view.currentIndex().isValid()) << "another row shown current";
            EXPECT_FALSE(g.view.selectionModel()->hasSelection()) << "another row shown selected";
        }
    }
    // A key moves from the current row, wherever the bar left the rows in
    // sight.
    bar->setValue(70000);
    g.press(Qt::Key_Down);
    g.expectShown(41);
    EXPECT_EQ(g.view.TopRow(), 41) << "the row moved to at the top, as the view scrolls up to a row";
}

TEST(GridView, RowsGoingInAboveKeepTheRowsInSightAndTheCurrentRow)
{
    // The journal puts its counted rows above the rows it opened with (the
    // first step at the top, the next ones after it), a debt page after
    // its first rows.
    struct Case {
        const char *list;
        bool above;
    };
    for (const Case c : {Case{"journal", true}, Case{"debt page", false}}) {
        SCOPED_TRACE(c.list);
        Grid g(0);
        g.rows->Above = c.above;
        g.rows->Insert(0, 40); // the rows the list opened with
        g.page->LocateLast();
        const int top = g.view.TopRow();
        const int total = 4'000'000, step = 131072;
        for (int held = 40; held < total; held += step) {
            const int rows = std::min(step, total - held);
            g.rows->Insert(c.above ? held - 40 : held, rows);
            ASSERT_LE(g.view.verticalHeader()->count(), 11) << "sections with " << g.rows->rowCount() << " rows in";
        }
        g.rows->Above = false;
        const int shift = c.above ? total - 40 : 0;
        EXPECT_EQ(g.view.TopRow(), top + shift) << "the same rows in sight";
        g.expectShown(39 + shift);
        EXPECT_EQ(g.view.verticalScrollBar()->maximum(), total - g.whole());
    }
}

} // namespace
