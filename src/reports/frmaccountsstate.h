#pragma once
// Balances of every account in every currency at one date, with a totals
// row over all accounts and an export for the spreadsheet program.
#include "accountstate.h"

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class TStateGrid;

class TAccountsStateForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccountsStateForm(QWidget *parent = nullptr);

    // Builds the whole table anew for the date text. Reading the currencies
    // or the accounts may throw DbError; the rows built so far stay.
    void Fill(const QString &dateText);
    // A date accepted in the calendar: the table and the field follow it.
    void edtDateToAcceptDate(const QDate &date);
    // Shows the date in the field without refilling.
    void ShowDate(const QDate &date);
    void FormShow();
    void SetTranslate();
    void btnExportExcelClick();

    accountstate::TGridSnapshot Snapshot() const;

    QWidget *Panel1 = nullptr;
    QLabel *lblDate = nullptr;
    QDateEdit *edtDateTo = nullptr;
    TStateGrid *TotalGrid = nullptr;
    QWidget *Panel = nullptr;
    QPushButton *btnExportExcel = nullptr;

private:
    void FitToFigures();
    bool m_settingDate = false;
};

// The command: the window on the date, shown modally.
void ShowAccountsState(QWidget *parent, const QDate &date);
