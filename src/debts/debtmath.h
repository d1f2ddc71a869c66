#pragma once
// What a debt row shows but never stores: its interest, fine, amount to pay,
// overdue status and the state, period and description texts. Every place
// that shows or books a debt derives these values here, at the moment it
// shows them, so the grids, the printouts and the repayment dialogs agree.
//
// Moments are wall-clock (day number + time of day, no time zones), so a
// day is always 24 hours, also across a daylight-saving change. Dates stored
// in a row count as midnight of their day.
#include <QDate>
#include <QDateTime>
#include <QString>

// The columns of an OPERATION debt row that the derivations read. A NULL
// number is 0; a NULL date is an invalid QDate.
struct TDebtRow {
    qint64 ID = 0;
    int OperType = 0;        // 6 owed to us, 7 our debt
    double SumFrom = 0;      // principal of a debt owed to us
    double SumTo = 0;        // principal of our debt
    QDate OperDate;          // issue date: interest runs from it
    QDate DateTo;            // due date: the fine runs from it
    QString ReturnDate;      // "dd.MM.yyyy" or empty while nothing is repaid
    double PercentDebt = 0;  // rate in percent per period
    int InPeriod = 0;        // 1 day, 2 week, 3 month, 4 year
    double FineSum = 0;      // fine per overdue day
    double PaySum = 0;       // paid so far (shown only)
    int DebtState = 0;       // 1 open, 2 repaid, 3 partly repaid
    QString Description;     // stored-text encoding
    qint64 OperID = 0;       // first row of a repayment chain; 0 = NULL
};

// Values of the derivation for one end date.
struct TDebtFigures {
    int InterestDays = 0;
    double DailyRate = 0;
    double Interest = 0;
    int OverdueDays = 0;
    double Fine = 0;
    double ToPay = 0;
};

// SUMFROM for a debt owed to us (type 6), SUMTO otherwise.
double DebtPrincipal(const TDebtRow &row);

// RETURNDATE read as a date; an invalid QDate when empty or not a date.
QDate DebtReturnDate(const TDebtRow &row);

// Percent per day for the period; 0 for a period outside 1..4.
double DebtDailyRate(double percent, int inPeriod);

// Figures with an explicit end date (the repayment dialogs pass their
// payment date).
TDebtFigures DebtFiguresAt(const TDebtRow &row, const QDateTime &end);
// Figures up to the row's own end date (RETURNDATE or now).
TDebtFigures DebtFigures(const TDebtRow &row, const QDateTime &now);

// Overdue: nothing repaid yet (RETURNDATE empty), DATETO before now and at
// least one whole day past it. DEBTSTATE is not consulted.
bool DebtIsOverdue(const TDebtRow &row, const QDateTime &now);

// State text by DEBTSTATE, replaced by the overdue word; language 2 English.
QString DebtStateName(int debtState, int languageId);
QString DebtOverdueWord(int languageId);
QString DebtStateText(const TDebtRow &row, int languageId, const QDateTime &now);

// "в день" / "in day" ... by INPERIOD; empty outside 1..4.
QString DebtPeriodText(int inPeriod, int languageId);

// The description decoded, leading blanks removed; with an OPERID the issue
// date of the chain's first row in front ("( с dd.MM.yyyy) ...").
QString DebtDescriptionText(const QString &storedDescription, bool hasChain,
                            const QString &chainIssueDate, int languageId);
// Looks the chain's first row up in OPERATION (needs dm).
QString DebtDescriptionText(const TDebtRow &row, int languageId);

// Icon index of the state column: 13 open, 3/4 repaid (owed to us / ours),
// 31 partly repaid, 26 overdue; -1 for none. ourDebtsPage selects the
// repaid icon of the page of our debts.
int DebtStateIcon(const TDebtRow &row, bool ourDebtsPage, const QDateTime &now);
