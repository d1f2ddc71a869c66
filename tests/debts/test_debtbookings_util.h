#pragma once
// Helpers of the debt booking, dialog and command tests: seeded debts,
// failing triggers and command contexts (raw rows and counts are the
// journal's helpers).
#include "debtcommands.h"
#include "journaltestutil.h"

#include <QStringList>
#include <QVariantMap>

void DebtTestExec(const QString &sql);
// The shared message texts in the language (1 Russian, 2 English).
void DebtTestMessages(int languageId);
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
