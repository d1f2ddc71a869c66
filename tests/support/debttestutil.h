#pragma once
// Debt rows for tests, written the way the debt commands write them.
#include <QDate>
#include <QString>

struct TestDebt {
    int Type = 6;
    QDate OperDate = QDate(2026, 3, 1);
    QDate DateTo = QDate(2026, 4, 1);
    QString Description = QStringLiteral("Заём");
    double Sum = 1000;
    qint64 Currency = 1;
    qint64 Article = 1, Project = 1, Contragent = 1, Account = 1;
    int State = 1;
    QDate ReturnDate;
    double Percent = 0;
    int InPeriod = 4;
    double Fine = 0;
    double Paid = 0;
    qint64 OperID = 0;
    int User = 1, EditUser = 1;
};

// Inserts the debt (the principal on the side of its kind); returns its ID.
qint64 InsertDebt(const TestDebt &d);
