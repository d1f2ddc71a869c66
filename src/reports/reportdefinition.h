#pragma once
// A saved report definition: one REPORT row and the items it leaves out.
// The calculation and the definition dialog both work on this plain value;
// nothing here touches a window.
#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// The five kinds of items a report can leave out, in their fixed order (the
// order of the dialog's master list and of the stored exclusion sets).
enum class TReportItemKind { Articles = 0, Projects = 1, Contragents = 2, Currencies = 3, Accounts = 4 };
constexpr int ReportItemKindCount = 5;
constexpr std::array<TReportItemKind, ReportItemKindCount> AllReportItemKinds = {
    TReportItemKind::Articles, TReportItemKind::Projects, TReportItemKind::Contragents,
    TReportItemKind::Currencies, TReportItemKind::Accounts};

// Item filter state kept beside the exclusion rows (REPORT.ARTICLEFLAG ...).
enum TReportItemState { ItemsNone = 0, ItemsAll = 1, ItemsSome = 2 };

// Period kinds of PERIODFLAG.
enum TReportPeriod { PeriodAllTime = 1, PeriodCurrentMonth = 2, PeriodLastDays = 3, PeriodInterval = 4 };

struct TReportDefinition {
    qint64 ID = 0; // 0: not saved yet
    QString Description;
    int PeriodFlag = PeriodAllTime;
    int LastDays = 7;
    QDate DateFrom; // null when the column is empty
    QDate DateTo;
    // Switches: 1 on, 0 off. An empty column reads as 0.
    int IncomeFlag = 1;
    int OutcomeFlag = 1;
    int OperIncomeFlag = 1;
    int OperOutcomeFlag = 1;
    int OperConvertFlag = 1;
    int OperTransferFlag = 1;
    int OperDebtFromFlag = 1;
    int OperDebtToFlag = 1;
    int ShowProjects = 1;
    int ShowArticles = 1;
    int ShowContragents = 1;
    int ShowOperations = 1;
    int DevideIncome = 1;
    int PlanFlag = 1;
    int ToCurr = 1;
    qint64 ReportCurrID = 2;
    int RateFlag = 1; // 1 current rates, anything else the operations' rates
    // Item filter states (TReportItemState), indexed by TReportItemKind.
    std::array<int, ReportItemKindCount> ItemFlags = {ItemsAll, ItemsAll, ItemsAll, ItemsAll, ItemsAll};
    qint64 OUserID = 0;
    qint64 EditOUserID = 0;
    QString EditDate;

    // Ids that have an exclusion row (flag 1) for this report, per kind,
    // each id once, in the order the database returned the rows. Ids of
    // items deleted from their reference book may appear here.
    std::array<std::vector<qint64>, ReportItemKindCount> Excluded;

    int ItemFlag(TReportItemKind kind) const { return ItemFlags[static_cast<int>(kind)]; }
};

// The defaults of a new definition; the name follows the interface language.
TReportDefinition NewReportDefinition();

// Reads the REPORT row with its five exclusion sets; nullopt when there is
// no such row. Database errors are thrown as DbError.
std::optional<TReportDefinition> ReadReportDefinition(qint64 id);
// The REPORT row alone, its exclusion sets left empty: the calculation
// applies the exclusions in its SQL and needs no list of them.
std::optional<TReportDefinition> ReadReportRow(qint64 id);
