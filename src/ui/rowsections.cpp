// Qt has no public way to size a header's sections ahead, so this file
// reaches into QHeaderViewPrivate, written against one Qt release: the
// build stops on another (src/ui/CMakeLists.txt checks the version too),
// and a program started on another release's library leaves the header
// alone. Nothing else in the program includes a private Qt header.
#include "rowsections.h"
#include "mainpage.h"

#include <QHeaderView>
#include <QTableView>
#include <QtGlobal>
#include <private/qheaderview_p.h>

#include <memory>

static_assert(QT_VERSION == QT_VERSION_CHECK(6, 4, 2),
              "rowsections.cpp uses QHeaderViewPrivate::sectionItems of Qt 6.4.2: check it on this Qt release");

void MakeRoomForComingRows(QTableView &grid, TGridModel &model)
{
    if (qstrcmp(qVersion(), QT_VERSION_STR) != 0)
        return;
    // The room is made after the next insert, not at once: rows going in at
    // the top of an array with room at its end only are put in the middle
    // of the room (Qt's list keeps free room on both sides then), and the
    // rows after them would meet the room's end halfway and move every
    // section back to its start, touching fresh memory for all of them in
    // one turn. Room made after that insert holds the rows from its start.
    auto coming = std::make_shared<int>(0);
    QObject::connect(&model, &TGridModel::RowsComing, &grid, [coming](int rows) { *coming = rows; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &grid, [&grid, coming] {
        if (*coming <= 0)
            return;
        auto *header = static_cast<QHeaderViewPrivate *>(QObjectPrivate::get(grid.verticalHeader()));
        if (*coming > header->sectionItems.capacity())
            header->sectionItems.reserve(*coming);
        *coming = 0;
    });
}
