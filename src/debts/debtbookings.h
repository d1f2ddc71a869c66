#pragma once
// Debts as rows of OPERATION: reading one, writing a new or corrected one,
// deleting it, and the two repayments. A debt owed to us (OPERTYPE 6) keeps
// its principal on the leaving side (SUMFROM, CURRFROMID, RATEFROM) and gets
// its repayment on the arriving side; our debt (7) is the mirror image.
// Every writer is all or nothing and refuses a row that is no longer in the
// state it was shown in (another user may have repaid it meanwhile). Errors
// are thrown as DbError; the command layer catches and shows them.
#include <QDate>
#include <QString>
#include <QtGlobal>
#include <optional>

enum DebtKind : int {
    DebtOwedToUs = 6, // "Нам должны"
    DebtOurs = 7,     // "Мы должны"
};

enum DebtState : int {
    DebtOpen = 1,
    DebtRepaid = 2,
    DebtPartlyRepaid = 3,
};

// The column names of the principal side and of the repayment side.
struct DebtSide {
    QString sum, currency, rate;
};
DebtSide PrincipalSide(int operType);
DebtSide RepaymentSide(int operType);

// A debt row as stored.
struct DebtRow {
    qint64 id = 0;
    int operType = 0;
    int debtState = 0;
    qint64 operId = 0; // 0: NULL, the first row of its chain
    QDate operDate, dateTo, returnDate;
    double sumFrom = 0, sumTo = 0, rateFrom = 0, rateTo = 0;
    qint64 currFromId = 0, currToId = 0;
    double percent = 0, fine = 0, paySum = 0;
    int inPeriod = 0;
    qint64 accountId = 0, articleId = 0, projectId = 0, contragentId = 0;
    QString description; // decoded, not trimmed

    double principal() const { return operType == DebtOurs ? sumTo : sumFrom; }
    qint64 currency() const { return operType == DebtOurs ? currToId : currFromId; }
    double rate() const { return operType == DebtOurs ? rateTo : rateFrom; }
    // The rate of the repayment side (what the views of repaid rows show).
    double repaymentRate() const { return operType == DebtOurs ? rateFrom : rateTo; }
    // The chain's first row: OPERID, or the row itself when it has none.
    qint64 chainHead() const { return operId > 0 ? operId : id; }
    // Decoded description without its leading blanks.
    QString shownDescription() const;
};

// The debt row with the id; nothing when there is none or it is no debt.
std::optional<DebtRow> ReadDebtRow(qint64 id);

// The rate currency of a currency: the base currency and the reference
// foreign currency both show currency 2's rate and unit label.
qint64 DebtRateCurrency(qint64 currencyId);

// ---- arithmetic at a given end date (dialogs) -------------------------------
struct DebtAmounts {
    int interestDays = 0;
    int overdueDays = 0;
    double interest = 0;
    double fine = 0;
    double toPay = 0;
};
// Interest, fine and amount to pay at `end`, all dates taken at midnight.
// An invalid date counts no days.
DebtAmounts DebtAmountsAt(const QDate &issue, const QDate &due, const QDate &end, double principal,
                          double percent, int periodKind, double finePerDay);

// ---- new and corrected debts -------------------------------------------------
struct DebtValues {
    QDate issueDate, dueDate;
    QString description; // readable; cut to 255 bytes and encoded when stored
    qint64 accountId = 1, articleId = 1, projectId = 1, contragentId = 1, currencyId = 1;
    int periodKind = 1;
    double sum = 0, rate = 0, percent = 0, fine = 0;
};

qint64 InsertDebt(int operType, const DebtValues &v);
// Corrects an open debt of that kind; refuses any other row. A remainder of
// a partial repayment takes its move along (MoveRemainder): a new account or
// principal books the move again from the corrected values in the same
// transaction (none when the remainder is back on the repaid row's account),
// and a new principal also corrects what the repaid row received. Its date
// and currency, which the repayment fixed, are refused (DbError with
// DebtUpdateRefusal's text).
void UpdateDebt(int operType, qint64 id, const DebtValues &v);
// Why the correction cannot be stored, in the interface language; nothing
// when it can.
std::optional<QString> DebtUpdateRefusal(int operType, qint64 id, const DebtValues &v);
// Deletes a debt row. A row that a later row of its chain continues is
// refused (DbError with DebtDeleteRefusal's text): a chain is deleted from
// its end. Deleting the last row of a chain, a remainder, undoes the partial
// repayment that made it: the repaid row is open again with nothing on its
// repayment side. The transfer whose legs carry the row's key (a
// remainder's move, MoveRemainder) goes with the row in every case.
void DeleteDebt(qint64 id);
// Why the row may not be deleted, in the interface language; nothing when
// it may.
std::optional<QString> DebtDeleteRefusal(qint64 id);
QString DebtChainDeleteRefusal(const QString &chainDescription, const QDate &chainIssueDate);

// ---- full repayment ----------------------------------------------------------
// The open debt becomes repaid: the amount to pay goes to the repayment side
// in the debt's currency at `rate`, and into PAYSUM.
void LiquidateDebt(int operType, qint64 id, const QDate &payDate, double rate, double toPay);

// ---- partial repayment -------------------------------------------------------
struct PartialValues {
    QDate payDate, newDueDate;
    QString description;
    double rate = 0, paySum = 0, newSum = 0, percent = 0, fine = 0;
    qint64 accountId = 1, articleId = 1, projectId = 1, contragentId = 1;
    int periodKind = 1;
};
// The open debt becomes partly repaid and what is still owed (`newSum`)
// continues as a new open debt of the chain. The repaid row's repayment side
// gets the amount to pay at the pay date (pay sum + newSum), PAYSUM the pay
// sum: the account's balance over a chain is then principal out minus every
// payment in, however often it was repaid in part. A remainder on another
// account than the repaid row's takes its principal along (MoveRemainder),
// so each account holds the cash that moved on it. All rows or none.
// Returns the new row's key.
qint64 PartialRepayDebt(int operType, qint64 id, const PartialValues &v);

// The remainder's principal moves, on the pay date, from the repaid row's
// account to the remainder's (our debt: back from the remainder's), booked
// as a transfer in the debt's currency: the repaid row's repayment side holds
// the whole amount owed on its own account, and the remainder's principal
// leaves the account where no cash left. Both legs carry the remainder's key
// (REMAINDERID), by which alone the move is found again. Runs inside the
// caller's transaction.
void MoveRemainder(const DebtRow &repaid, const DebtValues &remainder, qint64 remainderId);
