// The desktop's opener as the real seam runs it: its exit status, not its
// start, says whether the file was opened.
#include "qtuiseam.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

TEST(DesktopOpener, ItsExitStatusSaysWhetherTheFileWasOpened)
{
    const struct {
        const char *what;
        QStringList opener;
        bool opened;
    } cases[] = {
        // "xdg-open" without a program for the file type.
        {"nothing can open it", {"sh", "-c", "exit 3", "opener"}, false},
        {"opened", {"sh", "-c", "exit 0", "opener"}, true},
        {"given the file's full path", {"sh", "-c", "[ \"$1\" = /tmp/work/report.xls ]", "opener"}, true},
        {"no opener on this system", {"/nonexistent/xdg-open"}, false},
        // An opener that runs the program in the foreground is left running.
        {"still running the program it found", {"sh", "-c", "sleep 2", "opener"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QtUiSeam seam;
        seam.Opener = c.opener;
        seam.OpenerWaitMs = 500;
        EXPECT_EQ(seam.openUrl(QUrl::fromLocalFile("/tmp/work/report.xls")), c.opened);
    }
}

} // namespace
