// The application-wide window rules settle the Tab order of the program's own
// dialogs only; Qt's message boxes and file dialogs keep the order Qt gave.
#include "frmlogin.h"
#include "taborder.h"
#include "testdb.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// The widgets of `stops` in the order Tab visits them, from the first of
// them on (the focus chain is a ring).
QList<QWidget *> VisitOrder(QWidget *window, const QList<QWidget *> &stops)
{
    QList<QWidget *> order;
    for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (stops.contains(w))
            order.append(w);
    const qsizetype first = order.indexOf(stops.first());
    if (first > 0)
        std::rotate(order.begin(), order.begin() + first, order.end());
    return order;
}

struct DialogCase {
    const char *what;
    std::function<std::unique_ptr<QDialog>()> make;
    bool ours;
};

void PrintTo(const DialogCase &c, std::ostream *os)
{
    *os << c.what;
}

class WindowRules : public DesktopDb, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(WindowRules, OnlyTheProgramsOwnDialogsGetTheReadingOrder)
{
    const DialogCase &c = GetParam();
    std::unique_ptr<QDialog> dialog = c.make();
    dialog->adjustSize();
    // A Tab order that is not the reading order, given before the show.
    QList<QWidget *> given = ReadingTabOrder(dialog.get());
    ASSERT_GE(given.size(), 2) << c.what;
    std::reverse(given.begin(), given.end());
    for (qsizetype i = 0; i + 1 < given.size(); ++i)
        QWidget::setTabOrder(given[i], given[i + 1]);

    dialog->show();
    const QList<QWidget *> reading = ReadingTabOrder(dialog.get());
    ASSERT_NE(reading, given) << c.what;
    if (c.ours) {
        EXPECT_EQ(VisitOrder(dialog.get(), reading), reading) << c.what;
    } else {
        EXPECT_EQ(VisitOrder(dialog.get(), given), given) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, WindowRules,
    ::testing::Values(
        DialogCase{"MessageBox",
                   [] {
                       auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("?"),
                                                                QStringLiteral("?"));
                       box->addButton(QMessageBox::Yes);
                       box->addButton(QMessageBox::No);
                       box->addButton(QMessageBox::Cancel);
                       return std::unique_ptr<QDialog>(std::move(box));
                   },
                   false},
        DialogCase{"FileDialog",
                   [] {
                       auto files = std::make_unique<QFileDialog>();
                       files->setOption(QFileDialog::DontUseNativeDialog);
                       return std::unique_ptr<QDialog>(std::move(files));
                   },
                   false},
        DialogCase{"LoginWindow", [] { return std::unique_ptr<QDialog>(std::make_unique<TLoginForm>()); },
                   true}),
    [](const ::testing::TestParamInfo<DialogCase> &info) {
        return std::string(info.param.what);
    });

} // namespace
