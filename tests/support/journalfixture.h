#pragma once
// A small journal with every kind of row, written straight into OPERATION.
#include <QDate>
#include <QString>
#include <QVariantMap>

// Inserts one OPERATION row; the description is given readable and stored
// encoded. Returns its ID.
qint64 AddOperation(const QVariantMap &columns);

// A second account (2), a second article (2), project 2 and contragent 1
// exist in the shipped database; this adds account 2 "Карта".
qint64 AddAccount(const QString &name);

// Ids of the sample journal, by role.
struct SampleJournal {
    qint64 income = 0;         // account 1, RUB 1000, 2024-01-10, "Сбербанк зарплата"
    qint64 outcomePlanned = 0; // account 1, RUB 300, planned, 2024-01-15, "Тбербанк аренда"
    qint64 conversion = 0;     // account 1, 100 USD -> 3000 RUB, 2024-01-20
    qint64 transferOut = 0;    // account 1 -> 2, RUB 500, 2024-01-31
    qint64 transferIn = 0;     // its incoming leg on account 2
    qint64 commission = 0;     // outcome commission row of the income, RUB 10
    qint64 debtOpen = 0;       // type 6, open, USD 50, 2024-02-01
    qint64 debtRepaid = 0;     // type 6, repaid
    qint64 debtPartly = 0;     // type 6, partly repaid
    qint64 ourDebt = 0;        // type 7, open, RUB 700, account 2
    qint64 incomeAccount2 = 0; // account 2, USD 20, article 2, project 2, contragent 1, "  Премия"
    qint64 account2 = 0;
};

SampleJournal MakeSampleJournal();
