#pragma once
// SQL of the report definitions: the list of the report page, saving and
// deleting a definition, and the item exclusion rows. No widgets here.
#include "reportdefinition.h"

#include <QString>
#include <functional>
#include <vector>

// ---- Exclusion rows; they throw DbError and run inside callers' transactions.
void InsertReportParam(TReportItemKind kind, qint64 reportId, qint64 itemId);
void DeleteReportParamsOf(TReportItemKind kind, qint64 reportId);

// ---- The report list.
struct TReportListRow {
    qint64 ID = 0;
    QString Description;
    QString OUserDesc;     // empty when the author no longer exists
    QString EditOUserDesc;
    QString EditDate;
};
// Sort fields accepted by the list; anything else sorts by DESCRIPTION.
// Ascending only for the order "ASC" exactly. Throws DbError.
std::vector<TReportListRow> LoadReportList(const QString &sortField, const QString &sortOrder);

// ---- Saving and deleting.
// The rows to exclude per kind (the unchecked items of the dialog's lists).
using TReportExclusions = std::array<std::vector<qint64>, ReportItemKindCount>;
using TProgressFn = std::function<void(int percent)>;

// Writes the definition (insert when def.ID is 0, else update; the author is
// written only on insert) with the editor and the time of the change. When
// exclusions is given, the report's exclusion rows of every kind are
// replaced by them, kind by kind, reporting progress 0..100 after each row
// and 100 at the end. Everything runs in one transaction: on error nothing
// is written and DbError is thrown. Returns the definition's ID.
qint64 SaveReportDefinition(const TReportDefinition &def, const TReportExclusions *exclusions,
                            const TProgressFn &progress = {});

// Deletes the definition and all its exclusion rows in one transaction.
void DeleteReportDefinition(qint64 id);

// What a definition's name (REPORT.DESCRIPTION) stores, in bytes of UTF-8,
// as the definition's description states it.
int ReportNameBytes();

// ---- Choices of the definition dialog.
struct TReportItemChoice {
    qint64 ID = 0;
    QString Description;
    bool Included = true; // no exclusion row of the report decides otherwise
};
// The rows one kind's list offers, in the list's order (names for articles,
// projects and contragents without groups; ids for currencies and
// accounts), each marked by the report's exclusion rows. Throws DbError.
std::vector<TReportItemChoice> ReportItemChoices(TReportItemKind kind, qint64 reportId);
