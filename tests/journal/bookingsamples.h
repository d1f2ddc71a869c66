#pragma once
// Bookings the failure tests give again and again: an income of 200 numbered
// "11", a transfer of 100 numbered "11" and a conversion of 3000 into 100
// numbered "7", each with the commissions asked for.
#include "convertbookings.h"
#include "operationbookings.h"
#include "converttestutil.h"

inline OperationValues SampleIncome(double commissionSum)
{
    OperationValues v;
    v.date = QDate(2026, 3, 14);
    v.number = QStringLiteral("11");
    v.description = QStringLiteral("Зарплата");
    v.currencyId = 1;
    v.sum = 200;
    v.rate = 30;
    v.commission = 1.5;
    v.commissionSum = commissionSum;
    return v;
}

// 100 of currency 1 leaving, 1.5 of currency 2 arriving.
inline ExchangeValues SampleTransfer(qint64 destination, double leavingCommission, double arrivingCommission)
{
    ExchangeValues v = SampleExchange();
    v.number = QStringLiteral("11");
    v.sumFrom = 100;
    v.sumTo = 1.5;
    v.commission = 1;
    v.commissionSum = leavingCommission;
    v.commissionTo = 2;
    v.commissionSumTo = arrivingCommission;
    v.destinationAccountId = destination;
    return v;
}

inline ExchangeValues SampleConversion(double leavingCommission, double arrivingCommission)
{
    ExchangeValues v = SampleExchange();
    v.commission = 1.5;
    v.commissionSum = leavingCommission;
    v.commissionTo = 2;
    v.commissionSumTo = arrivingCommission;
    return v;
}
