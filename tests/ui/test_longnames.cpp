// Long names in windows of a fixed size: every list ends a name that does
// not fit by "…" (its face and its open list), a label of a fixed width
// does the same, a long tool tip wraps within the screen, and a window
// larger than the screen is brought onto it.
#include "qtelide.h"
#include "qttextfit.h"
#include "tooltips.h"
#include "qtwindowrules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

const QChar kEllipsis(0x2026);

QString LongName(int length)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(u'А' + i % 32);
    return s;
}

} // namespace

// A list made anywhere, by the program's own code or not, ends its face and
// its items by "…": Qt would cut the face and elide items in the middle.
TEST(LongNames, EveryListElidesAtTheEnd)
{
    QComboBox list;
    list.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list.setMinimumContentsLength(10);
    const QString name = LongName(255);
    list.addItem(name);
    list.addItem(QStringLiteral("Касса"));
    list.resize(200, list.sizeHint().height());
    list.show();
    EXPECT_TRUE(ElidesAtEnd(&list));
    EXPECT_EQ(list.view()->textElideMode(), Qt::ElideRight);
    const QString shown = ShownText(&list);
    EXPECT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
    EXPECT_TRUE(name.startsWith(shown.chopped(1)));
    EXPECT_EQ(list.toolTip(), name);
    list.setCurrentIndex(1);
    EXPECT_EQ(ShownText(&list), QStringLiteral("Касса"));
    EXPECT_TRUE(list.toolTip().isEmpty());
}

// A header's title width follows its style sheet and its font: a width
// measured before a change is not taken for one after it. A header that
// never had the width asked for is the reference.
TEST(LongNames, HeaderTitleWidthFollowsTheStyleSheetAndTheFont)
{
    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("Остаток")));
    const auto widthOn = [&model](const QString &sheet, const QFont &font, QTableView *kept) {
        QTableView fresh;
        QTableView *view = kept ? kept : &fresh;
        view->setModel(&model);
        view->setStyleSheet(sheet);
        view->horizontalHeader()->setFont(font);
        return HeaderWidthFor(view->horizontalHeader(), QStringLiteral("Остаток"), true);
    };
    const QString narrow = QStringLiteral("QHeaderView::section { padding: 0 2px; }");
    const QString wide = QStringLiteral("QHeaderView::section { padding: 0 40px; }");
    QFont larger = QApplication::font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    QTableView view;
    const int before = widthOn(narrow, QApplication::font(), &view);
    EXPECT_EQ(before, widthOn(narrow, QApplication::font(), nullptr));
    const int padded = widthOn(wide, QApplication::font(), &view);
    EXPECT_EQ(padded, widthOn(wide, QApplication::font(), nullptr));
    EXPECT_GT(padded, before);
    const int enlarged = widthOn(wide, larger, &view);
    EXPECT_EQ(enlarged, widthOn(wide, larger, nullptr));
    EXPECT_GT(enlarged, padded);
}

// The status bar's user is a label of a fixed width.
TEST(LongNames, ElidingLabelShowsTheStartAndTheWholeAsTip)
{
    QLabel label;
    label.setFixedWidth(300);
    ElideAtEnd(&label);
    label.setText(QStringLiteral("Пользователь системы: Кассир"));
    label.show();
    EXPECT_EQ(ShownText(&label), label.text());
    const QString user = QStringLiteral("Пользователь системы: ") + LongName(45);
    label.setText(user);
    const QString shown = ShownText(&label);
    ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
    EXPECT_TRUE(user.startsWith(shown.chopped(1)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), 300);
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&label, &help);
    EXPECT_EQ(label.toolTip(), user);
    EXPECT_EQ(ShownTip(), user);
    QToolTip::hideText();
}

// A name of 255 letters without a space, as a tip: wrapped, every letter
// kept, and the tip's window within the screen.
TEST(LongNames, LongToolTipWrapsWithinTheScreen)
{
    const QString name = LongName(255) + QStringLiteral(" <&> ") + LongName(255);
    QLabel owner(QStringLiteral("x"));
    owner.setToolTip(name);
    owner.show();
    const QString wrapped = WrappedToolTip(name, &owner);
    ASSERT_TRUE(Qt::mightBeRichText(wrapped));
    QTextDocument doc;
    doc.setHtml(wrapped);
    EXPECT_EQ(doc.toPlainText().remove(QChar(0x200B)), name) << "every character kept, markup shown as typed";
    EXPECT_EQ(WrappedToolTip(QStringLiteral("Касса"), &owner), QStringLiteral("Касса")) << "a short tip as it is";

    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), owner.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&owner, &help);
    EXPECT_EQ(ShownTip(), name);
    QWidget *tip = TipWindow();
    ASSERT_NE(tip, nullptr);
    const QRect screen = owner.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(tip->geometry())) << tip->geometry().width() << "x" << tip->geometry().height()
                                                  << " on " << screen.width() << "x" << screen.height();
    QToolTip::hideText();
}

struct FitCase {
    QRect frame, expected;
};

// Shrunk where larger than the screen, then moved the least way onto it.
TEST(ScreenFit, FrameIsShrunkAndMovedOntoTheAvailableArea)
{
    const QRect available(0, 0, 1280, 770);
    const FitCase cases[] = {
        {QRect(-167, -63, 1613, 927), QRect(0, 0, 1280, 770)},
        {QRect(100, 50, 1075, 618), QRect(100, 50, 1075, 618)},
        {QRect(900, 600, 1075, 618), QRect(205, 152, 1075, 618)},
        {QRect(-50, 100, 1400, 300), QRect(0, 100, 1280, 300)},
        {QRect(10, -40, 300, 900), QRect(10, 0, 300, 770)},
    };
    for (const FitCase &c : cases)
        EXPECT_EQ(FitWithin(c.frame, available), c.expected) << c.frame.x() << "," << c.frame.y();
    EXPECT_EQ(FitWithin(QRect(0, 0, 500, 500), QRect(1280, 30, 1024, 738)), QRect(1280, 30, 500, 500))
        << "a second screen's area";
}

// A window whose layout asks for more than the screen opens within it.
TEST(ScreenFit, WindowWiderThanTheScreenOpensOnIt)
{
    QMainWindow window;
    auto *wide = new QLabel(QStringLiteral("x"));
    const QRect screen = window.screen()->availableGeometry();
    wide->setMinimumSize(screen.width() + 300, screen.height() + 200);
    window.setCentralWidget(wide);
    window.move(-100, -50);
    window.show();
    FitOnScreen(&window);
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
}
