#pragma once
// Helpers of the debt booking, dialog and command tests: raw rows, counts,
// failing triggers and command contexts.
#include "debtcommands.h"

#include <QStringList>
#include <QVariantMap>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

void DebtTestExec(const QString &sql);
// The shared message texts in the language (1 Russian, 2 English).
void DebtTestMessages(int languageId);
int DebtRowCount();
// The OPERATION row as column -> value; empty when there is none.
QVariantMap DebtRaw(qint64 id);
QList<QVariantMap> AllDebtRows();
// A debt row with the given principal, dates and terms, open unless told.
struct SeedDebt {
    int kind = DebtOwedToUs;
    double principal = 1000;
    qint64 currency = 1;
    double rate = 1;
    QDate issue, due;
    double percent = 36.5;
    int period = 4;
    double fine = 5;
    int state = DebtOpen;
    QString description = QStringLiteral("Заём соседу");
    qint64 operId = 0;
    QDate returnDate;
    double paySum = 0;
    double repaidSum = 0; // the repayment side's amount
    double repaidRate = 0;
};
qint64 InsertSeedDebt(const SeedDebt &d);
qint64 AddTestCurrency(const QString &code, double rate, const QString &unit);
// Makes the database refuse inserting rows that carry an OPERID.
void FailChainInserts();
void FailDebtDeleteOf(qint64 id);
// A context whose enabled commands are exactly `allowed` ("*" for all).
DebtContext DebtTestContext(const QStringList &allowed = {QStringLiteral("*")});
