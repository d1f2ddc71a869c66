#pragma once
// A journal of some hundred rows touching every case the calculations
// distinguish: four currencies (one with a current rate of 0), stored rates
// of 0 and none, planned rows, debt rows without a plan value, conversions,
// transfers, several accounts, articles, projects and contragents, and days
// spread over a few months with quiet days between them.
#include <QDate>
#include <QList>

struct VariedIds {
    QList<qint64> Accounts, Articles, Projects, Contragents, Currencies;
    QDate First, Last; // the earliest and latest day money moved
};

VariedIds VariedJournal();
