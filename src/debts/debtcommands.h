#pragma once
// The debt pages' commands, kept out of the main window so they run and are
// tested without it. Each takes what it needs of the window as arguments,
// shows its dialog through ui(), lets no exception out and returns what the
// window does next. The current row is read afresh from the database by its
// id: another user may have repaid or deleted it since the list was loaded.
//
// Rights: each command re-tests its own command and, as the pages have it,
// the matching command of the page of debts owed to us: new "ActionNewDebt",
// delete "ActionDeleteDebt", edit, repayments and the views of repaid debts
// "ActionEditDebt"; the journal's views of open debts "ActionEditOperation".
#include "debtbookings.h"

#include <QString>
#include <functional>

class QWidget;
struct JournalContext;
struct JournalRow;
struct JournalNext;

struct DebtContext {
    QWidget *parent = nullptr;
    std::function<bool(const QString &commandName)> commandEnabled;
    bool enabled(const QString &name) const { return commandEnabled && commandEnabled(name); }
};

// What the window does after a command: reload the page's list on the id
// with its own sort, then the journal for account 1 with no row to locate.
struct DebtNext {
    bool reload = false;
    qint64 positionId = 0;
    static DebtNext Nothing() { return {}; }
    static DebtNext Reload(qint64 id) { return {true, id}; }
    bool operator==(const DebtNext &) const = default;
};

// The page's list as shown, for the row to stand on after a deletion.
struct DebtListView {
    int rowCount = 0;
    int currentIndex = -1;
    std::function<qint64(int index)> idAt;
};

// The command names of a page (kind 6 or 7).
QString DebtCommandName(int kind, const QString &base); // "ActionNewDebt" -> "ActionNewDebtTo"

DebtNext NewDebtCommand(const DebtContext &ctx, int kind);
// The edit dispatch: by the row's state the editor, the repaid view or the
// partly repaid view. A set titleClicked is cleared and swallows the call.
DebtNext EditDebtCommand(const DebtContext &ctx, int kind, qint64 currentId, bool &titleClicked);
DebtNext EditOpenDebt(const DebtContext &ctx, int kind, qint64 currentId);
DebtNext DeleteDebtCommand(const DebtContext &ctx, int kind, const DebtListView &list);
DebtNext LiquidateDebtCommand(const DebtContext &ctx, int kind, qint64 currentId);
DebtNext PartialDebtCommand(const DebtContext &ctx, int kind, qint64 currentId);

// Read-only views; they write nothing.
void ViewRepaidDebt(const DebtContext &ctx, qint64 id);
void ViewPartlyRepaidDebt(const DebtContext &ctx, qint64 id);
// The journal's view of an open debt (tests "ActionEditOperation").
void ViewOpenDebt(const DebtContext &ctx, qint64 id);

// The six routines the journal's edit command routes debt rows to.
JournalNext JournalEditDebt(const JournalContext &ctx, const JournalRow &row);
JournalNext JournalEditLiquidateDebt(const JournalContext &ctx, const JournalRow &row);
JournalNext JournalEditPartialDebt(const JournalContext &ctx, const JournalRow &row);
// Puts them into the journal's routing.
void InstallJournalDebtViews();
