// A list's counted rows going in a step at a time never move the grid's row
// sections once the list has said how many are coming: a move of millions
// of sections is a long turn of the message loop. Where the sections are
// is only seen through Qt's private header view, as the program reaches it.
#include "mainpage.h"
#include "rowsections.h"

#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>
#include <private/qheaderview_p.h>

namespace {

class CountedRows : public TGridModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    qint64 IdAt(int) const override { return 0; }
    int RowOfId(qint64) const override { return -1; }
    QVariant Cell(int, const TGridColumn &, int) const override { return {}; }
    void Insert(int at, int rows)
    {
        beginInsertRows({}, at, at + rows - 1);
        m_rows += rows;
        endInsertRows();
    }

private:
    int m_rows = 0;
};

const QHeaderViewPrivate::SectionItem *Sections(QTableView &grid)
{
    return static_cast<QHeaderViewPrivate *>(QObjectPrivate::get(grid.verticalHeader()))->sectionItems.constData();
}

TEST(RowSections, CountedRowsGoInWithoutMovingTheSections)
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
        CountedRows model;
        model.Insert(0, 4); // the rows the list opened with
        QTableView grid;
        grid.setModel(&model);
        MakeRoomForComingRows(grid, model);
        const int total = 4000, step = 100;
        emit model.RowsComing(total);
        const QHeaderViewPrivate::SectionItem *first = nullptr;
        for (int held = 4; held < total; held += step) {
            model.Insert(c.above ? held - 4 : held, std::min(step, total - held));
            if (!first)
                first = Sections(grid);
            ASSERT_EQ(Sections(grid), first) << "sections moved with " << model.rowCount() << " rows in";
        }
        EXPECT_EQ(grid.verticalHeader()->count(), total);
    }
}

} // namespace
