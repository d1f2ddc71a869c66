#pragma once
// Which journal rows a report counts: the saved definition's switches as the
// calculation reads them, the filters made of them (runs of included keys,
// the period, the types), and those filters written as SQL.
#include "journalindexes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// What the calculation reads of a saved definition (the REPORT row).
struct ReportCalcDefinition {
    qint64 ID = 0;
    QString DESCRIPTION;
    int INCOMEFLAG = 0, OUTCOMEFLAG = 0;
    int OPERINCOMEFLAG = 0, OPEROUTCOMEFLAG = 0, OPERCONVERTFLAG = 0, OPERTRANSFERFLAG = 0,
        OPERDEBTFROMFLAG = 0, OPERDEBTTOFLAG = 0;
    int PERIODFLAG = 1, LASTDAYS = 0;
    QDate DATEFROM, DATETO;
    int PLANFLAG = 0, TOCURR = 0;
    qint64 REPORTCURRID = 0;
    int RATEFLAG = 0;
    int SHOWPROJECTS = 0, DEVIDEINCOME = 0, SHOWARTICLES = 0, SHOWOPERATIONS = 0, SHOWCONTRAGENTS = 0;
};

struct TReportDefinition;
// The switches of a saved definition as the calculation reads them.
ReportCalcDefinition CalcDefinitionOf(const TReportDefinition &definition);
// Reads the saved definition; throws DbError when there is none.
ReportCalcDefinition ReadReportCalcDefinition(qint64 id);

// The filters shared by every figure of one calculation. Which accounts,
// articles, projects, contragents and currencies count is held as runs of
// consecutive keys (reference books of any size, no key lists), compared in
// the journal's statement (ReportJournalRows) and with each item read.
constexpr qint64 ReportAnyItem = -1;
enum class ReportItemKind { Account, Article, Project, Contragent, Currency };
struct ReportFilters {
    qint64 ReportId = 0;
    bool AllTime = true;
    QDate From, To; // inclusive, only when !AllTime
    // Whether the period's statements offer the planner the date and type
    // indexes: not over all time, nor over a period that spans much of the
    // journal (IndexesForPeriod), where one pass over the table is faster.
    JournalIndexes PeriodIndexes = JournalIndexes::Offered;
    bool IncludePlanned = false;
    QList<int> OperTypes;
    // The definition leaves no account, article, project, contragent or
    // currency: no row can show, so nothing of the journal is read.
    bool NothingIncluded = false;
    // The keys of each kind (indexed by ReportItemKind) that the definition
    // counts, as runs of consecutive ids [first, last], read by
    // BuildReportFilters. A kind not read, or in too many runs for one
    // statement, is joined by key instead.
    using KeyRuns = std::vector<std::pair<qint64, qint64>>;
    std::optional<KeyRuns> Runs[5];
    // One project or article the figures are narrowed to, or every one.
    qint64 Project = ReportAnyItem, Article = ReportAnyItem;

    // Whether the definition counts the item (its kind's runs hold the id).
    bool includes(ReportItemKind kind, qint64 id) const;
};

// Operation types the definition's six switches include, e.g. {1, 4, 5}.
QList<int> OperTypeList(const ReportCalcDefinition &def);

// The period of PERIODFLAG 1 (all time), 2 (month to date), 3 (the last
// LASTDAYS days) and 4 (the stored bounds); both bounds inclusive.
void ReportPeriod(int periodFlag, int lastDays, const QDate &dateFrom, const QDate &dateTo,
                  const QDate &today, bool &allTime, QDate &from, QDate &to);

ReportFilters BuildReportFilters(const ReportCalcDefinition &def, const QDate &today);

// The item tables of each kind: the table, the report's exclusions, their
// item column and flag column. A fixed list, the only names these
// statements take.
struct ReportItemTables {
    const char *table, *param, *item, *flag;
};
const ReportItemTables &ReportItemTablesOf(ReportItemKind kind);
constexpr ReportItemKind ReportItemKinds[] = {ReportItemKind::Account, ReportItemKind::Article,
                                              ReportItemKind::Project, ReportItemKind::Contragent,
                                              ReportItemKind::Currency};
