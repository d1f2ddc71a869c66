// The operation commands of the journal page. The work itself (dialogs,
// bookings, routing by kind, deletion) lives in operationcommands.h and, for
// conversions and transfers, exchangecommands.h; the
// window only says what it shows and applies what the command answers.
#include "actionrights.h"
#include "exchangecommands.h"
#include "frmmain.h"
#include "journalmodel.h"
#include "operationcommands.h"

#include <QAction>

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

JournalContext TMainForm::OperationContext() const
{
    JournalContext ctx;
    ctx.parent = const_cast<TMainForm *>(this);
    ctx.accountId = GetAccountID();
    // The commands test their own rights: the keys and the double click
    // reach the handlers without passing the command's enabled state.
    ctx.commandEnabled = [this](const QString &name) { return CommandAllowed(Action(name)); };
    return ctx;
}

JournalRow TMainForm::CurrentOperationRow() const
{
    // Read afresh: another user may have changed the row's state (a debt
    // repaid) or deleted it since the list was loaded.
    return ReadJournalRow(CurrentJournalID());
}

JournalListView TMainForm::JournalListShown() const
{
    const TJournalModel *model = JournalModel();
    return {JournalRowCount(), JournalPage->CurrentRow(), [model](int i) { return model->IdAt(i); }};
}

void TMainForm::ApplyJournalNext(const JournalNext &next)
{
    if (next.reload)
        GetRecords(next.positionId, next.accountId, Sort.Field, Sort.Order);
}

void TMainForm::ActionIncomeExecute()
{
    RunGuarded([this] { ApplyJournalNext(::ActionIncomeExecute(OperationContext())); });
}

void TMainForm::ActionOutcomeExecute()
{
    RunGuarded([this] { ApplyJournalNext(::ActionOutcomeExecute(OperationContext())); });
}

void TMainForm::ActionConvertExecute()
{
    RunGuarded([this] { ApplyJournalNext(::ActionConvertExecute(OperationContext())); });
}

void TMainForm::ActionTransferExecute()
{
    RunGuarded([this] { ApplyJournalNext(::ActionTransferExecute(OperationContext())); });
}

void TMainForm::ActionCopyOperationExecute()
{
    RunGuarded([this] { ApplyJournalNext(::ActionCopyOperationExecute(OperationContext(), CurrentOperationRow())); });
}

void TMainForm::ActionEditOperationExecute()
{
    // TitleClicked goes along: a double click that a title click produced
    // never opens an operation, and the command clears the mark.
    RunGuarded([this] {
        ApplyJournalNext(::ActionEditOperationExecute(OperationContext(), CurrentOperationRow(), TitleClicked));
    });
}

void TMainForm::ActionDeleteOperationExecute()
{
    RunGuarded([this] {
        ApplyJournalNext(
            ::ActionDeleteOperationExecute(OperationContext(), CurrentOperationRow(), JournalListShown()));
    });
}
