// The wait cursor of a running command: one per command however deeply the
// work nests, lifted while the real seam asks the person something, and
// gone on every way out.
#include "busycursor.h"
#include "qtuiseam.h"

#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

bool WaitCursorShown()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

TEST(BusyCursor, NestedWorkSharesOneCursorAndAnExceptionRestoresIt)
{
    ASSERT_FALSE(QGuiApplication::overrideCursor());
    try {
        const BusyCursor command;
        EXPECT_TRUE(WaitCursorShown());
        {
            const BusyCursor reload;
            EXPECT_TRUE(WaitCursorShown());
        }
        EXPECT_TRUE(WaitCursorShown()) << "an inner reload must not end the command's cursor";
        throw std::runtime_error("server gone");
    } catch (const std::runtime_error &) {
        EXPECT_FALSE(QGuiApplication::overrideCursor());
    }
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST(BusyCursor, TheSeamsDialogIsShownWithoutItAndTheCommandGetsItBack)
{
    QtUiSeam seam;
    bool busyWhileAsked = true, busyInDialogsWork = false, busyAfterDialogsWork = true;
    {
        const BusyCursor command;
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            busyWhileAsked = QGuiApplication::overrideCursor() != nullptr;
            {
                const BusyCursor dialogsOwnWork; // e.g. the dialog reading a list
                busyInDialogsWork = WaitCursorShown();
            }
            busyAfterDialogsWork = QGuiApplication::overrideCursor() != nullptr;
            dialog.reject();
        });
        EXPECT_EQ(seam.execDialog(&dialog), QDialog::Rejected);
        EXPECT_FALSE(busyWhileAsked);
        EXPECT_TRUE(busyInDialogsWork);
        EXPECT_FALSE(busyAfterDialogsWork);
        EXPECT_TRUE(WaitCursorShown()) << "the rest of the command is busy again";
    }
    EXPECT_FALSE(QGuiApplication::overrideCursor());

    // Asked outside any command, the seam leaves the cursor alone.
    QDialog plain;
    QTimer::singleShot(0, &plain, [&] { plain.reject(); });
    seam.execDialog(&plain);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

} // namespace
