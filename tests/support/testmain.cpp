// Test entry: a QApplication on the offscreen platform and a scripted UI seam.
#include "fakeui.h"
#include "qtwindowrules.h"
#include "testdb.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The program's own rules for every window, as its start installs them.
    InstallWindowRules();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    CloseDatabase();
    DropServerDatabases();
    return result;
}
