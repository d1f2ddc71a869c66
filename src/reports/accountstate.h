#pragma once
// Balances of accounts for the two state windows: the table of every account
// in every currency at one date, and the statement of one account (or all)
// over a period. Plain functions, callable without a window. A failing read
// throws DbError and gives no figures at all.
#include "language.h"
#include <QDate>
#include <QString>
#include <QtGlobal>
#include <vector>

// Colours in the toolkit's form: blue, green, red from the high byte down.
namespace statecolor {
constexpr int Black = 0x000000;
constexpr int Red = 0x0000FF;
constexpr int Yellow = 0x00FFFF;
constexpr int SteelBlue = 0xD1B499;
constexpr int Blue = 0xFF0000;
} // namespace statecolor

struct TStateCurrency {
    qint64 ID = 0;
    QString DESCRIPTION;
};

// "SELECT * FROM OCURRENCY ORDER BY ID".
std::vector<TStateCurrency> ReadStateCurrencies();

// The text of a figure: empty for exactly 0, else the grouped form.
QString FigureText(double value);
// Red for a figure below zero, else black.
int FigureColor(double value);

// ---- Accounts on one date ---------------------------------------------------

struct TAccountsStateRow {
    qint64 AccountID = 0;
    QString Name;
    std::vector<double> Balances; // one per currency, in the currencies' order
};

struct TAccountsState {
    std::vector<TStateCurrency> Currencies;
    std::vector<TAccountsStateRow> Rows; // accounts ordered by name
    std::vector<double> Totals;          // over all accounts, from the journal itself
};

TAccountsState ReadAccountsState(const QString &dateText);

// ---- One account over a period ----------------------------------------------

struct TAccountStateRow {
    QString Currency;
    double Start = 0;    // before the from date
    double Movement = 0; // from the from date to the to date
    double End = 0;      // on or before the to date
};

std::vector<TAccountStateRow> ReadAccountState(qint64 accountId, const QDate &from, const QDate &to);

// The state window's caption; accountId below 1 stands for all accounts.
QString AccountStateCaption(qint64 accountId, const QString &fromText, const QString &toText, Language language);

// ---- The accounts-state export ------------------------------------------------

namespace accountstate {

// What the export reads of the grid as it was last filled and laid out.
struct TGridSnapshot {
    int Width = 0;
    int Height = 0;
    std::vector<int> ColumnWidths;
    std::vector<int> RowHeights;
    std::vector<std::vector<QString>> Texts; // row 0 holds the column titles
};

// The HTML table document, one entry per line (without line ends).
std::vector<QString> ExportDocument(const TGridSnapshot &grid);

// Saving and opening: gridexport.h (SaveDocument, OpenDocument).

} // namespace accountstate
