#pragma once
// Small fixtures for the report calculation: raw operations, reference
// rows, report definitions and their exclusions.
#include "reportcalc.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// One OPERATION row on account 1, contragent 1, project 1, article 1,
// type 1, not planned, unless the columns say otherwise ("PLAN" maps to the
// kind's column; a null QVariant writes NULL). The description is readable.
qint64 Op(const QVariantMap &columns);
qint64 AddCurrencyRow(const QString &code, double rate);
qint64 AddArticleRow(const QString &name);
qint64 AddProjectRow(const QString &name);
void SetCurrencyRate(qint64 id, double rate);

// A REPORT row: both sides, every operation type, all time, planned rows
// counted, no conversion, projects, articles and operations shown, combined
// sides, contragents shown; the columns given replace these.
qint64 AddReport(const QVariantMap &columns);
void Exclude(ReportItemKind kind, qint64 reportId, qint64 itemId);

// The calculated table of a stored definition on a fixed day.
ReportTable Calc(qint64 reportId, const QDate &today = QDate(2024, 3, 15));
// Row r as "label|name|contragent|cur1|cur2|...": a readable picture.
QString RowText(const ReportTable &t, int row);
QStringList BodyLabels(const ReportTable &t); // column 0 of rows 2.., empty as "-"
