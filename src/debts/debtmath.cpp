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

QDateTime Midnight(const QDate &d) { return QDateTime(d, QTime(0, 0)); }

bool Russian(int languageId) { return languageId != 2; }

} // namespace

double DebtPrincipal(const TDebtRow &row) { return row.OperType == 6 ? row.SumFrom : row.SumTo; }

int DebtWholeDays(const QDateTime &a, const QDateTime &b)
{
    // Whole milliseconds: adding half a millisecond and truncating leaves
    // the plain integer division.
    return int(std::llabs(Moment(a) - Moment(b)) / MsPerDay);
}

QDate DebtReturnDate(const TDebtRow &row)
{
    const QString text = row.ReturnDate.trimmed();
    if (text.isEmpty())
        return {};
    return DateFromText(text);
}

QDateTime DebtEndDate(const TDebtRow &row, const QDateTime &now)
{
    const QDate returned = DebtReturnDate(row);
    return returned.isValid() ? Midnight(returned) : now;
}

double DebtDailyRate(double percent, int inPeriod)
{
    switch (inPeriod) {
    case 1: return percent;
    case 2: return percent / 7;
    case 3: return percent / 30;
    case 4: return percent / 365;
    default: return 0;
    }
}

TDebtFigures DebtFiguresAt(const TDebtRow &row, const QDateTime &end)
{
    TDebtFigures f;
    const qint64 endMoment = Moment(end);
    const double principal = DebtPrincipal(row);
    // A missing date starts nothing: no interest, no fine.
    if (row.OperDate.isValid() && Moment(Midnight(row.OperDate)) < endMoment)
        f.InterestDays = DebtWholeDays(Midnight(row.OperDate), end);
    f.DailyRate = DebtDailyRate(row.PercentDebt, row.InPeriod);
    f.Interest = f.InterestDays * principal * f.DailyRate / 100;
    if (row.DateTo.isValid() && Moment(Midnight(row.DateTo)) < endMoment)
        f.OverdueDays = DebtWholeDays(Midnight(row.DateTo), end);
    f.Fine = f.OverdueDays * row.FineSum;
    f.ToPay = f.Fine + f.Interest + principal;
    return f;
}

TDebtFigures DebtFigures(const TDebtRow &row, const QDateTime &now)
{
    return DebtFiguresAt(row, DebtEndDate(row, now));
}

TDebtFigures DebtFigures(const TDebtRow &row) { return DebtFigures(row, QDateTime::currentDateTime()); }

bool DebtIsOverdue(const TDebtRow &row, const QDateTime &now)
{
    if (!row.ReturnDate.trimmed().isEmpty() || !row.DateTo.isValid())
        return false;
    const QDateTime due = Midnight(row.DateTo);
    return Moment(due) < Moment(now) && DebtWholeDays(now, due) >= 1;
}

bool DebtIsOverdue(const TDebtRow &row) { return DebtIsOverdue(row, QDateTime::currentDateTime()); }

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

QString DebtStateText(const TDebtRow &row, int languageId)
{
    return DebtStateText(row, languageId, QDateTime::currentDateTime());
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
    if (DebtIsOverdue(row, now))
        icon = 26;
    return icon;
}
