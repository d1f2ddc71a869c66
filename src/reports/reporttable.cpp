/*
 * Builds the texts of a calculated report: amounts and rates with a decimal comma, the period
 * caption and the row labels. It also builds the rectangular ReportTable of cell texts and tags,
 * to which rows and columns are appended one at a time.
 */
#include "reporttable.h"

#include "language.h"
#include "numbers.h"
#include "programstate.h"
#include "reportfilters.h"
#include "textutil.h"

QString ReportAmountText(double value)
{
    // Only the point is swapped for a comma and the outer spaces are cut; the grouping and the
    // rounding are FormatGrouped's.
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
    // When AllTime is set, From and To are not read at all.
    if (f.AllTime)
        return UiText(QStringLiteral("за все время работы"), QStringLiteral("for all time"));
    return UiText(QString::fromUtf8("за период с %1 по %2"), QStringLiteral("period from %1 to %2"))
        .arg(DateText(f.From), DateText(f.To));
}

QString LabelProjectTotal() { return UiText(QStringLiteral("всего по проекту"), QStringLiteral("project total")); }
QString LabelProjectIncome() { return UiText(QStringLiteral("доходы проекта"), QStringLiteral("project income")); }
QString LabelProjectOutlay() { return UiText(QStringLiteral("расходы проекта"), QStringLiteral("project outlay")); }
QString LabelTotalIncome() { return UiText(QStringLiteral("всего доходов"), QStringLiteral("total income")); }
QString LabelTotalOutlay() { return UiText(QStringLiteral("всего расходов"), QStringLiteral("total outlay")); }
QString LabelArticle() { return UiText(QStringLiteral("в т.ч. по статье"), QStringLiteral("total item")); }

int ReportTable::addRow()
{
    // A new row gets one empty, untagged cell per current column, so every row stays as wide as
    // Columns.
    Rows.emplace_back(Columns.size());
    return int(Rows.size()) - 1;
}

int ReportTable::addColumn(const ReportColumn &column)
{
    Columns.push_back(column);
    // Existing rows are widened to the new column count, which keeps the table rectangular for
    // text() and tag().
    for (auto &row : Rows)
        row.resize(Columns.size());
    return int(Columns.size()) - 1;
}

void ReportTable::setText(int row, int column, const QString &text)
{
    // at() throws std::out_of_range for a row or column outside the table instead of writing past
    // it.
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
