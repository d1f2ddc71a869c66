#pragma once
// A main window on a fresh desktop database with the analysis commands
// plugged in, and a scripted user interface.
#include "fakeui.h"
#include "frmmain.h"
#include "testdb.h"

#include <memory>

class StateWindowTest : public DesktopDb {
protected:
    void SetUp() override;
    void TearDown() override;
    TMainForm &Open(int languageId = 1);
    QString TempFolder(const QString &name) const;

    std::unique_ptr<FakeUi> fake;
    std::unique_ptr<TMainForm> form;
};

void ProcessStateEvents();
