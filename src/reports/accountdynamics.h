#pragma once
// Day-by-day balances for the dynamics chart: every bar is the running
// balance at the end of its day over every currency, converted into one
// currency at the current rates (rate mode 1) or at the operations' rates (0).
#include "language.h"
#include <QDate>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

// Toolkit colour values of the bars.
constexpr int DynamicsGreen = 0x008000;
constexpr int DynamicsRed = 0x0000FF;

struct TDynamicPoint {
    QDate Day;
    double Balance = 0; // rounded to 2 decimals
    int Color = DynamicsGreen;
};

// Whole days from the from date to the to date, never negative, plus one.
int DynamicsBarCount(const QDate &from, const QDate &to);

// One point per day from the from date on; progress gets 1, 2, ... after
// each day. A failing read, or a currency that cannot be converted, throws
// DbError: no points rather than points of 0.
std::vector<TDynamicPoint> ComputeDynamics(qint64 accountId, qint64 toCurrencyId, int rateMode, const QDate &from,
                                           const QDate &to, const std::function<void(int)> &progress = {});

// The chart's title; the name's Latin letters a to z become capitals.
QString DynamicsTitle(const QString &accountName, const QString &fromText, const QString &toText, Language language);
