#include "accountdynamics.h"
#include "dmunit.h"
#include "numbers.h"
#include "operationsums.h"
#include "statement.h"
#include "textutil.h"

int DynamicsBarCount(const QDate &from, const QDate &to)
{
    const qint64 days = from.daysTo(to);
    return static_cast<int>(days < 0 ? 0 : days) + 1;
}

std::vector<TDynamicPoint> ComputeDynamics(qint64 accountId, qint64 toCurrencyId, int rateMode, const QDate &from,
                                           const QDate &to, const std::function<void(int)> &progress)
{
    // Every currency counts, not only the one the chart is drawn in.
    std::vector<qint64> currencies;
    {
        Statement st(dm->ZConnection, QStringLiteral("SELECT * FROM OCURRENCY ORDER BY DESCRIPTION"));
        st.exec();
        while (st.next())
            currencies.push_back(st.toInt(QStringLiteral("ID")));
    }
    const int bars = DynamicsBarCount(from, to);
    std::vector<TDynamicPoint> points;
    points.reserve(bars);
    QDate day = from;
    for (int i = 1; i <= bars; ++i) {
        const QString dayText = DateText(day);
        double arrivals = 0, departures = 0;
        for (qint64 c : currencies) {
            arrivals += GetAccountTotalSumConverted(accountId, c, true, dayText, rateMode, toCurrencyId);
            departures += GetAccountTotalSumConverted(accountId, c, false, dayText, rateMode, toCurrencyId);
        }
        TDynamicPoint p;
        p.Day = day;
        p.Balance = RoundTo(arrivals - departures, 2);
        // A balance that rounds to zero is no debt: green.
        p.Color = p.Balance < 0 ? DynamicsRed : DynamicsGreen;
        if (p.Balance == 0)
            p.Balance = 0; // no "-0"
        points.push_back(p);
        day = day.addDays(1);
        if (progress)
            progress(i);
    }
    return points;
}

QString DynamicsTitle(const QString &accountName, const QString &fromText, const QString &toText, bool english)
{
    QString name = accountName;
    for (QChar &ch : name)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - 'a' + 'A');
    if (english)
        return QStringLiteral("Account dynamic: ") + name + QStringLiteral(" for period from: ") + fromText +
               QStringLiteral(" to: ") + toText;
    return QStringLiteral("Динамика счета: ") + name + QStringLiteral(" за период с: ") + fromText +
           QStringLiteral(" по: ") + toText;
}
