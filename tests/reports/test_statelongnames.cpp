// The accounts-state window with currencies named as long as their column
// holds (255 characters, with and without blanks): every currency's column
// keeps within the title room, all of them show at a normal window width,
// a cut title ends by "…" and its tool tip wraps within the screen.
#include "frmaccountsstate.h"
#include "qttextfit.h"
#include "statefixture.h"
#include "stategrid.h"
#include "statewindowfixture.h"
#include "textutil.h"
#include "tooltips.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

namespace {

TEST_F(StateWindowTest, AccountsStateShowsEveryCurrencyAtItsLongestName)
{
    const QDate today = QDate::currentDate();
    QString spaced;
    while (spaced.size() < 255)
        spaced += QStringLiteral("Длинное название валюты ");
    spaced = spaced.left(255);
    const QString solid(255, QChar(u'Ж'));
    const qint64 a = AddStateCurrency(spaced, 2);
    const qint64 b = AddStateCurrency(solid, 3);
    AddIncome(1, a, 1234.5, today, 2);
    AddIncome(1, b, 99.5, today, 3);
    AddIncome(1, 1, 9999999999999.99, today); // the widest figure a column holds

    TAccountsStateForm w;
    w.Fill(DateText(today));
    w.FormShow();
    w.show();
    ProcessStateEvents();
    TStateGrid *g = w.TotalGrid;
    QHeaderView *h = g->horizontalHeader();
    ASSERT_EQ(g->ColumnCount(), 5); // the accounts, RUB, USD and the two long names
    EXPECT_EQ(g->Cell(3, 0), spaced);
    EXPECT_EQ(g->Cell(4, 0), solid);

    // Each column's header within the title room (or its widest figure).
    const int figure = HeaderWidthFor(h, QStringLiteral("9 999 999 999 999.99"), false) + 16;
    for (int c = 1; c < g->ColumnCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_LE(g->columnWidth(c), std::max(HeaderTitleRoom(h) + 24, figure));
    }
    EXPECT_TRUE(HeaderTitleCut(h, 3));
    EXPECT_TRUE(HeaderTitleCut(h, 4));
    EXPECT_FALSE(HeaderTitleCut(h, 1));
    EXPECT_EQ(h->textElideMode(), Qt::ElideRight);

    // At a normal window width every column is in view, with no scrolling.
    w.resize(1280, 400);
    ProcessStateEvents();
    EXPECT_LE(h->length(), g->viewport()->width());
    EXPECT_FALSE(g->horizontalScrollBar()->isVisible());

    // The cut titles' tool tip is the whole name, wrapped within the screen.
    const QRect screen = w.screen()->availableGeometry();
    for (int c : {3, 4}) {
        SCOPED_TRACE(c);
        const QPoint at(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, h->viewport()->mapToGlobal(at));
        QApplication::sendEvent(h->viewport(), &help);
        QWidget *tip = TipWindow();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(ShownTip().simplified(), g->Cell(c, 0).simplified());
        EXPECT_LE(tip->width(), screen.width());
        EXPECT_GT(tip->height(), tip->fontMetrics().height() * 2); // more than one line
        QToolTip::hideText();
    }
}

} // namespace
