/*
 * Turns a debt row's stored columns into the interest, fine, amount to pay, overdue flag, icon and
 * texts that are shown for it. FiguresAtMoment does all the arithmetic up to a single end moment.
 * DebtFiguresAt passes that moment in explicitly, while DebtFigures takes it from RETURNDATE or
 * from now. The state text and the icon check DebtIsOverdue first and let it override DEBTSTATE.
 */
#include "debtmath.h"

#include "common.h"
#include "encoding.h"
#include "textutil.h"

#include <cstdlib>

namespace {

constexpr qint64 MsPerDay = 86400000;

// Wall-clock milliseconds since the start of the Julian day count.
qint64 Moment(const QDateTime &t)
{
    return t.date().toJulianDay() * MsPerDay + t.time().msecsSinceStartOfDay();
}

// The moment of a day's midnight, without building a local date-time: that
// looks the time zone up (a stat of /etc/localtime), once per grid cell.
qint64 DayMoment(const QDate &d) { return d.toJulianDay() * MsPerDay; }

// Truncates toward zero, so 36 hours apart counts as 1 day; the order of a and b does not matter.
int WholeDays(qint64 a, qint64 b) { return int(std::llabs(a - b) / MsPerDay); }

// Example: principal 1000, 3 percent per month (rate 0.1 per day), 10 days since issue gives
// interest 10; a fine of 5 over 2 overdue days adds 10, so ToPay is 1020. Days stay 0 when the
// start date is on or after the end.
TDebtFigures FiguresAtMoment(const TDebtRow &row, qint64 endMoment)
{
    TDebtFigures f;
    const double principal = DebtPrincipal(row);
    // A missing date starts nothing: no interest, no fine.
    if (row.OperDate.isValid() && DayMoment(row.OperDate) < endMoment)
        f.InterestDays = WholeDays(DayMoment(row.OperDate), endMoment);
    f.DailyRate = DebtDailyRate(row.PercentDebt, row.InPeriod);
    f.Interest = f.InterestDays * principal * f.DailyRate / 100;
    if (row.DateTo.isValid() && DayMoment(row.DateTo) < endMoment)
        f.OverdueDays = WholeDays(DayMoment(row.DateTo), endMoment);
    f.Fine = f.OverdueDays * row.FineSum;
    f.ToPay = f.Fine + f.Interest + principal;
    return f;
}

// Every id except 2 selects Russian, including 0 and unknown ids.
bool Russian(int languageId) { return languageId != 2; }

} // namespace

// Any type other than 6 reads SUMTO.
double DebtPrincipal(const TDebtRow &row) { return row.OperType == 6 ? row.SumFrom : row.SumTo; }

QDate DebtReturnDate(const TDebtRow &row)
{
    const QString text = row.ReturnDate.trimmed();
    if (text.isEmpty())
        return {};
    return DateFromText(text);
}

double DebtDailyRate(double percent, int inPeriod)
{
    switch (inPeriod) {
    case 1: return percent;
    case 2: return percent / 7;
    // A month counts as 30 days and a year as 365, so 3 percent a month becomes 0.1 per day.
    case 3: return percent / 30;
    case 4: return percent / 365;
    default: return 0;
    }
}

TDebtFigures DebtFiguresAt(const TDebtRow &row, const QDateTime &end)
{
    return FiguresAtMoment(row, Moment(end));
}

TDebtFigures DebtFigures(const TDebtRow &row, const QDateTime &now)
{
    const QDate returned = DebtReturnDate(row);
    // A valid return date stops the figures at midnight of that day; otherwise they keep growing
    // until now.
    return FiguresAtMoment(row, returned.isValid() ? DayMoment(returned) : Moment(now));
}

bool DebtIsOverdue(const TDebtRow &row, const QDateTime &now)
{
    if (!row.ReturnDate.trimmed().isEmpty() || !row.DateTo.isValid())
        return false;
    const qint64 due = DayMoment(row.DateTo), at = Moment(now);
    // Needs a whole day past midnight of the due date: due today at 23:59 is not overdue, while
    // tomorrow at 00:00 gives 1 day and is overdue.
    return due < at && WholeDays(at, due) >= 1;
}

QString DebtStateName(int debtState, int languageId)
{
    const bool ru = Russian(languageId);
    switch (debtState) {
    case 1: return ru ? QStringLiteral("Не погашен") : QStringLiteral("Not extinguished");
    case 2: return ru ? QStringLiteral("Погашен") : QStringLiteral("Extinguished");
    case 3: return ru ? QStringLiteral("Погашен частично") : QStringLiteral("Extinguished partially");
    default: return {};
    }
}

QString DebtOverdueWord(int languageId)
{
    return Russian(languageId) ? QStringLiteral("Просрочен") : QStringLiteral("Delayed");
}

QString DebtStateText(const TDebtRow &row, int languageId, const QDateTime &now)
{
    return DebtIsOverdue(row, now) ? DebtOverdueWord(languageId) : DebtStateName(row.DebtState, languageId);
}

QString DebtPeriodText(int inPeriod, int languageId)
{
    const bool ru = Russian(languageId);
    switch (inPeriod) {
    case 1: return ru ? QStringLiteral("в день") : QStringLiteral("in day");
    case 2: return ru ? QStringLiteral("в неделю") : QStringLiteral("in week");
    case 3: return ru ? QStringLiteral("в месяц") : QStringLiteral("in month");
    case 4: return ru ? QStringLiteral("в год") : QStringLiteral("in year");
    default: return {};
    }
}

QString DebtDescriptionText(const QString &storedDescription, bool hasChain,
                            const QString &chainIssueDate, int languageId)
{
    QString text = DecodeStoredText(storedDescription);
    int i = 0;
    // Strips every leading character up to and including a space, which covers control characters
    // as well.
    while (i < text.size() && text.at(i) <= QLatin1Char(' '))
        ++i;
    text.remove(0, i);
    if (!hasChain)
        return text;
    return (Russian(languageId) ? QStringLiteral("( с ") : QStringLiteral("( from ")) + chainIssueDate +
           QStringLiteral(") ") + text;
}

QString DebtDescriptionText(const TDebtRow &row, int languageId)
{
    // A nonzero OPERID marks a repayment chain, and the chain's issue date comes from that first
    // row's OPERDATE.
    const bool chain = row.OperID != 0;
    return DebtDescriptionText(row.Description, chain,
                               chain ? GetOperationField(QStringLiteral("OPERDATE"), row.OperID) : QString(),
                               languageId);
}

int DebtStateIcon(const TDebtRow &row, bool ourDebtsPage, const QDateTime &now)
{
    int icon = -1;
    switch (row.DebtState) {
    case 1: icon = 13; break;
    case 2: icon = ourDebtsPage ? 4 : 3; break;
    case 3: icon = 31; break;
    default: break;
    }
    // Overdue replaces whichever state icon was picked, because DebtIsOverdue ignores DEBTSTATE.
    if (DebtIsOverdue(row, now))
        icon = 26;
    return icon;
}
