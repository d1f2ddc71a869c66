#include "reporttable.h"

#include "numbers.h"
#include "programstate.h"
#include "reportfilters.h"
#include "textutil.h"

QString ReportAmountText(double value)
{
    return FormatGrouped(value, 2).replace(u'.', u',').trimmed();
}

QString ReportRateText(double value)
{
    return FormatGrouped(value, 4).replace(u'.', u',').trimmed();
}

QString ReportNoRateText()
{
    return QStringLiteral("?");
}

QString ReportPeriodCaption(const ReportFilters &f)
{
    if (f.AllTime)
        return state().isEnglish() ? QStringLiteral("for all time") : QStringLiteral("за все время работы");
    return state().isEnglish()
               ? QStringLiteral("period from %1 to %2").arg(DateText(f.From), DateText(f.To))
               : QString::fromUtf8("за период с %1 по %2").arg(DateText(f.From), DateText(f.To));
}

QString LabelProjectTotal() { return state().isEnglish() ? QStringLiteral("project total") : QStringLiteral("всего по проекту"); }
QString LabelProjectIncome() { return state().isEnglish() ? QStringLiteral("project income") : QStringLiteral("доходы проекта"); }
QString LabelProjectOutlay() { return state().isEnglish() ? QStringLiteral("project outlay") : QStringLiteral("расходы проекта"); }
QString LabelTotalIncome() { return state().isEnglish() ? QStringLiteral("total income") : QStringLiteral("всего доходов"); }
QString LabelTotalOutlay() { return state().isEnglish() ? QStringLiteral("total outlay") : QStringLiteral("всего расходов"); }
QString LabelArticle() { return state().isEnglish() ? QStringLiteral("total item") : QStringLiteral("в т.ч. по статье"); }

int ReportTable::addRow()
{
    Rows.emplace_back(Columns.size());
    return int(Rows.size()) - 1;
}

int ReportTable::addColumn(const ReportColumn &column)
{
    Columns.push_back(column);
    for (auto &row : Rows)
        row.resize(Columns.size());
    return int(Columns.size()) - 1;
}

void ReportTable::setText(int row, int column, const QString &text)
{
    Rows.at(row).at(column).Text = text;
}

QString ReportTable::text(int row, int column) const
{
    return Rows.at(row).at(column).Text;
}

int ReportTable::tag(int row, int column) const
{
    return Rows.at(row).at(column).Tag;
}

void ReportTable::tagRow(int row, int tag)
{
    for (auto &cell : Rows.at(row))
        cell.Tag = tag;
}
