#pragma once
// What the subsystems above the shell need of the main window: its pages
// with the sort states they share with their grids, its commands by name,
// the account its selector shows and the reloads of its lists. The shell's
// window is one; the installers of mainextension.h are handed it.
#include "mainpage.h"

#include <QString>
#include <functional>

class QAction;
class QToolBar;
class QWidget;

class TMainWindow {
public:
    // ---- Pages ----------------------------------------------------------
    TMainPage *JournalPage = nullptr;  // "MainForm"
    TMainPage *ReportPage = nullptr;   // "MainForm1"
    TMainPage *DebtPage = nullptr;     // "MainForm2"
    TMainPage *DebtToPage = nullptr;   // "MainForm3"

    // Sort states of the four grids, shared with their pages.
    TSortState Sort;        // SortField, SortOrder, SortColumn
    TSortState DebtSort;    // DebtSortField, ...
    TSortState DebtToSort;  // DebtToSortField, ...
    TSortState ReportSort;  // ReportSortField, ...
    // Set by a title click in any grid, cleared by a data-cell click in any.
    bool TitleClicked = false;

    // ---- Commands -------------------------------------------------------
    // Every command under its name (objectName of the QAction).
    virtual QAction *Action(const QString &name) const = 0;
    // Binds a command's handler. The window runs it through Execute: a
    // disabled command does nothing, and an exception never leaves it.
    using THandler = std::function<void()>;
    virtual void SetHandler(const QString &name, THandler handler) = 0;
    // The command boundary: rights test, handler, errors shown.
    virtual void Execute(const QString &name) = 0;

    // The window itself: the parent of the dialogs its commands open.
    virtual QWidget *Widget() = 0;
    // The tool bar of the page of debts owed to us, or of ours.
    virtual QToolBar *DebtToolBar(bool ours) const = 0;

    // ---- The lists ------------------------------------------------------
    virtual qint64 GetAccountID() const = 0;
    virtual void GetRecords(qint64 id, qint64 accountId, const QString &sortField, const QString &sortOrder) = 0;
    // Reloads the journal of the account the selector shows, staying on the
    // current row; when that row is gone, on the row now at its place.
    virtual void ReloadJournalOnCurrentRow() = 0;
    virtual void GetDebtRecords(qint64 id, const QString &sortField, const QString &sortOrder) = 0;
    virtual void GetDebtToRecords(qint64 id, const QString &sortField, const QString &sortOrder) = 0;
    virtual void GetReportRecords(qint64 id, const QString &sortField, const QString &sortOrder) = 0;

protected:
    TMainWindow() = default;
    ~TMainWindow() = default;
    TMainWindow(const TMainWindow &) = delete;
    TMainWindow &operator=(const TMainWindow &) = delete;
};
