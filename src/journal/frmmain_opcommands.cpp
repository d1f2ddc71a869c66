// The operation commands of the journal page. Their bookings (entry,
// conversion, transfer, copy, edit, deletion) are bound here; until then
// each command does nothing.
#include "frmmain.h"

void TMainForm::BindOperationHandlers()
{
    auto bind = [this](const char *name, void (TMainForm::*fn)()) {
        SetHandler(QString::fromLatin1(name), [this, fn] { (this->*fn)(); });
    };
    bind("ActionIncome", &TMainForm::ActionIncomeExecute);
    bind("ActionOutcome", &TMainForm::ActionOutcomeExecute);
    bind("ActionConvert", &TMainForm::ActionConvertExecute);
    bind("ActionTransfer", &TMainForm::ActionTransferExecute);
    bind("ActionCopyOperation", &TMainForm::ActionCopyOperationExecute);
    bind("ActionEditOperation", &TMainForm::ActionEditOperationExecute);
    bind("ActionDeleteOperation", &TMainForm::ActionDeleteOperationExecute);
}

void TMainForm::ActionIncomeExecute() {}
void TMainForm::ActionOutcomeExecute() {}
void TMainForm::ActionConvertExecute() {}
void TMainForm::ActionTransferExecute() {}
void TMainForm::ActionCopyOperationExecute() {}

void TMainForm::ActionEditOperationExecute()
{
    // A double click that a title click produced never opens an operation.
    if (TitleClicked) {
        TitleClicked = false;
        return;
    }
}

void TMainForm::ActionDeleteOperationExecute() {}
