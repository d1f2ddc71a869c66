#pragma once
// SQL of the report definitions: the list of the report page, saving and
// deleting a definition, and the item exclusion rows. No widgets here.
#include "reportdefinition.h"

#include <QString>
#include <functional>
#include <vector>

// Table names of a kind (fixed lists, never from input).
const QString &ReportParamTable(TReportItemKind kind);  // ARTICLEPARAM ...
const QString &ReportParamItemColumn(TReportItemKind kind); // ARTICLEID ...
const QString &ReportParamFlagColumn(TReportItemKind kind); // ARTICLEFLAG ...
const QString &ReportItemTable(TReportItemKind kind);   // ARTICLE ...

// ---- Exclusion rows. The throwing forms run inside callers' transactions;
// the named routines catch, show the error and return normally.
void InsertReportParam(TReportItemKind kind, qint64 reportId, qint64 itemId);
void DeleteReportParamsOf(TReportItemKind kind, qint64 reportId);
// True when the item is included: no row, or the first row's flag is not 1.
bool ReportItemIsFree(TReportItemKind kind, qint64 reportId, qint64 itemId);
// Included ids of the reference table, joined by ", ", in the table's own
// order; when none is included "('" (the empty text for currencies).
QString ReportIDList(TReportItemKind kind, qint64 reportId);

void AddArticleParam(qint64 reportId, qint64 itemId);
void AddProjectParam(qint64 reportId, qint64 itemId);
void AddContragentParam(qint64 reportId, qint64 itemId);
void AddCurrencyParam(qint64 reportId, qint64 itemId);
void AddAccountParam(qint64 reportId, qint64 itemId);
void DeleteArticleParams(qint64 reportId);
void DeleteProjectParams(qint64 reportId);
void DeleteContragentParams(qint64 reportId);
void DeleteCurrencyParams(qint64 reportId);
void DeleteAccountParams(qint64 reportId);
// After a database error the error is shown and the item counts as
// included (the answer that loses no data when shown in the dialog).
void IsArticleParamFree(qint64 reportId, qint64 itemId, bool &free);
void IsProjectParamFree(qint64 reportId, qint64 itemId, bool &free);
void IsContragentParamFree(qint64 reportId, qint64 itemId, bool &free);
void IsCurrencyParamFree(qint64 reportId, qint64 itemId, bool &free);
void IsAccountParamFree(qint64 reportId, qint64 itemId, bool &free);
// After a database error the error is shown and list keeps its value.
void GetArticleIDList(qint64 reportId, QString &list);
void GetProjectIDList(qint64 reportId, QString &list);
void GetContragentIDList(qint64 reportId, QString &list);
void GetCurrencyIDList(qint64 reportId, QString &list);
void GetAccountIDList(qint64 reportId, QString &list);

// ---- The report list.
struct TReportListRow {
    qint64 ID = 0;
    QString Description;
    QString OUserDesc;     // empty when the author no longer exists
    QString EditOUserDesc;
    QString EditDate;
};
// Sort fields accepted by the list; anything else sorts by DESCRIPTION.
bool IsReportSortField(const QString &field);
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

// What a definition's name (REPORT.DESCRIPTION) stores, in bytes of UTF-8.
constexpr int kReportNameBytes = 255;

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
