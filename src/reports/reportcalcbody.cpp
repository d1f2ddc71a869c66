// The report table from a constant number of statements: the journal is
// read once for both sides, grouped by project, article and each side's
// currency, and once more for the operation rows when they are shown; every
// cell is then added up in memory. Each side of a row counts on the day its
// money moved (SideDateColumn), in the sums and in the operation rows alike.
#include "reportcalc.h"

#include "dmunit.h"
#include "encoding.h"
#include "operationsums.h"
#include "programstate.h"
#include "reportcalcsql.h"
#include "rowreader.h"
#include "statement.h"
#include "storedread.h"
#include "textutil.h"
#include "transaction.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace {

enum class Figure { Income, Outlay, Combined };

constexpr qint64 Any = -1; // every included project or article

struct Currency {
    qint64 ID;
    QString Code;
};

// Where a figure is added up: one project or Any, one article or Any.
struct Cell {
    qint64 Project = Any, Article = Any;
    auto operator<=>(const Cell &) const = default;
};

using CurrencySums = std::map<qint64, ReportSideSums>;

struct OperationRow {
    qint64 Id = 0;
    QDate Date;
    QDate DateTo, DateFrom; // the day each side's money moved
    bool InTo = true, InFrom = true; // whether that side falls in the period
    QString Description;
    qint64 Contragent = 0, CurrTo = 0, CurrFrom = 0;
    double SumTo = 0, SumFrom = 0, RateTo = 0, RateFrom = 0;
    int Type = 0;
};

// One scope of the body: one project, or every included project.
struct Scope {
    bool WithProjects = false;
    qint64 Project = Any;
    QString Name;
    qint64 IncomeCount = 0, OutlayCount = 0;
};

// The kind's items the report counts, with their names, by name.
std::vector<std::pair<qint64, QString>> ReadNames(const ReportFilters &filters, ReportItemKind kind,
                                                  const QString &table)
{
    std::vector<std::pair<qint64, QString>> list;
    TRowReader r(conn(), StoredSelectSql(StoredTableNamed(table), {QStringLiteral("ID"), QStringLiteral("DESCRIPTION")},
                                         {}, {QStringLiteral("DESCRIPTION")}));
    while (r.Next()) {
        const qint64 id = r.Int(0);
        if (filters.includes(kind, id))
            list.emplace_back(id, r.Text(1));
    }
    return list;
}

class Calculation {
public:
    Calculation(const ReportCalcDefinition &def, const QDate &today) : d(def), today(today) {}

    ReportTable run();

private:
    const ReportCalcDefinition &d;
    QDate today;
    ReportFilters filters;
    QSet<qint64> currencySet;
    std::vector<Currency> currencies;
    std::vector<std::pair<qint64, QString>> articles; // by DESCRIPTION
    std::map<qint64, double> rates;
    QString reportCurrencyCode;
    std::map<qint64, QString> contragents;
    std::map<Cell, CurrencySums> sums[2]; // [income]
    std::vector<OperationRow> operations;
    std::map<Cell, std::vector<int>> operationsOf; // in date and ID order
    ReportTable table;
    int rateColumn = -1, totalColumn = -1;
    // The texts of the days operation rows show: a year's rows share a few
    // hundred days, each formatted once and its text shared.
    std::unordered_map<qint64, QString> dayTexts;
    const QString &dayText(const QDate &day);

    bool toCurr() const { return d.TOCURR == 1; }
    bool withRates() const { return toCurr() && d.RATEFLAG != 1; }
    static int CurrencyColumn(size_t i) { return 3 + int(i); }
    double rate(qint64 c) const
    {
        const auto it = rates.find(c);
        return it == rates.end() ? 0.0 : it->second;
    }

    void readItems();
    void readSums();
    void readOperations();
    const ReportSideSums &sideSums(bool income, const Cell &cell, qint64 currency) const;
    qint64 count(bool income, const Cell &cell) const;

    void writePeriodRow();
    void writeBody();
    void writeScope(Scope &scope);
    void writeFigures(int row, Figure fig, const Cell &cell);
    void writeSummary(int row, const QString &label, const QString &name, Figure fig, const Cell &cell, int tag);
    void combinedArticles(const Scope &scope);
    void oneSide(bool income, const Scope &scope);
    void dividedSides(const Scope &scope);
    void sideBlock(bool income, const Scope &scope);
    void sideOperationRows(bool income, const Cell &cell);
    void combinedOperationRows(const Cell &cell);
    std::vector<int> listed(const Cell &cell, bool income) const;
    std::vector<int> listedCombined(const Cell &cell) const;
    int startOperationRow(const OperationRow &op, const QDate &shown);
    void writeConversion(int row, double amount, qint64 op, double storedRate);
};

ReportTable Calculation::run()
{
    filters = BuildReportFilters(d, today);
    table.Caption = d.DESCRIPTION;
    table.addColumn({DateText(today), 120, true});
    table.addColumn({d.DESCRIPTION, 200, false});
    table.addColumn({QStringLiteral(" "), 150, false});
    table.addRow(); // the title row
    readItems();
    readSums();
    if (d.SHOWOPERATIONS == 1)
        readOperations();
    writePeriodRow();
    writeBody();
    if (d.SHOWCONTRAGENTS == 0)
        table.Columns[2].Width = 0; // hidden, its cells keep their texts
    return std::move(table); // run once: the table is handed over, not copied
}

void Calculation::readItems()
{
    // Every currency once: the included ones are the columns, the rates and
    // the report currency's code serve the conversions.
    TRowReader r(conn(), StoredSelectSql(CurrencyTable(),
                                         {QStringLiteral("ID"), QStringLiteral("DESCRIPTION"), QStringLiteral("RATE")},
                                         {}, {QStringLiteral("ID")}));
    while (r.Next()) {
        const qint64 id = r.Int(0);
        const QString code = r.Text(1);
        rates[id] = r.Double(2);
        if (id == d.REPORTCURRID)
            reportCurrencyCode = code;
        if (filters.includes(ReportItemKind::Currency, id)) {
            currencies.push_back({id, code});
            currencySet.insert(id);
        }
    }
    // Without a row to show no article row is written.
    if (!ReportMatchesNothing(filters))
        articles = ReadNames(filters, ReportItemKind::Article, QStringLiteral("ARTICLE"));
}

void Calculation::readSums()
{
    if (ReportMatchesNothing(filters))
        return;
    // Both sides in one grouped pass: a row's arriving side counts in its
    // CURRTOID, its leaving side in its CURRFROMID, each when its own day
    // lies in the period. Grouped only by what the layout shows: a
    // dimension it does not show is read as Any.
    QStringList groups;
    if (d.SHOWPROJECTS == 1)
        groups << QStringLiteral("1");
    if (d.SHOWARTICLES == 1)
        groups << QStringLiteral("2");
    groups << QStringLiteral("3") << QStringLiteral("4");
    if (!filters.AllTime)
        groups << QStringLiteral("5") << QStringLiteral("6");
    TRowReader r(conn(),
                 {QStringLiteral("SELECT %1 AS P, %2 AS A, OPERATION.CURRTOID AS CT, OPERATION.CURRFROMID AS CF, "
                                 "%3 AS TIN, %4 AS FIN, COUNT(*) AS N, %5, %6")
                          .arg(d.SHOWPROJECTS == 1 ? QStringLiteral("OPERATION.PROJECTID") : QString::number(Any),
                               d.SHOWARTICLES == 1 ? QStringLiteral("OPERATION.ARTICLEID") : QString::number(Any),
                               ReportSideInPeriod(filters, true), ReportSideInPeriod(filters, false),
                               ReportSideSumsColumns(true, withRates()), ReportSideSumsColumns(false, withRates())) +
                      ReportJournalRows(filters) + QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", ")),
                  ReportFilterBinds(filters)});
    const int P = r.Column(QStringLiteral("P")), A = r.Column(QStringLiteral("A"));
    const int in[2] = {r.Column(QStringLiteral("FIN")), r.Column(QStringLiteral("TIN"))};
    const int curr[2] = {r.Column(QStringLiteral("CF")), r.Column(QStringLiteral("CT"))};
    const ReportSideSumsAt at[2] = {ReportSideSumsAt(r, false, withRates()), ReportSideSumsAt(r, true, withRates())};
    while (r.Next()) {
        const qint64 p = r.Int(P), a = r.Int(A);
        // Each distinct cell the group belongs to, once.
        std::vector<Cell> cells;
        for (const Cell &cell : {Cell{p, a}, Cell{p, Any}, Cell{Any, a}, Cell{Any, Any}})
            if (std::find(cells.begin(), cells.end(), cell) == cells.end())
                cells.push_back(cell);
        for (const int side : {1, 0}) { // [income]
            if (r.Int(in[side]) != 1)
                continue;
            const qint64 c = r.Int(curr[side]);
            const ReportSideSums s = at[side].read(r);
            for (const Cell &cell : cells)
                sums[side][cell][c].add(s);
        }
    }
}

void Calculation::readOperations()
{
    if (ReportMatchesNothing(filters))
        return;
    {
        StoredSelect st(ContragentTable(), {QStringLiteral("ID"), QStringLiteral("DESCRIPTION")});
        while (st.next())
            contragents[st.toInt(QStringLiteral("ID"))] = st.toText(QStringLiteral("DESCRIPTION"));
    }
    // A row is listed when one of its sides moved in the period; each side
    // on its own day (SideDateColumn).
    const QString dateTo = SideDateColumn(true), dateFrom = SideDateColumn(false);
    const auto inPeriod = [this](const QDate &d) { return filters.AllTime || (d >= filters.From && d <= filters.To); };
    // Every row has a side in the period, counted by the sums: room for all
    // of them at once.
    qint64 sides = 0;
    for (const auto &side : sums) {
        const auto all = side.find(Cell{});
        if (all != side.end())
            for (const auto &[currency, s] : all->second)
                sides += s.Count;
    }
    operations.reserve(size_t(sides));
    // The stored rates count only in a conversion into the report currency.
    TRowReader r(conn(),
                 {QStringLiteral("SELECT OPERATION.ID, OPERATION.OPERDATE, %1 AS DTO, %2 AS DFROM, "
                                 "OPERATION.DESCRIPTION, OPERATION.CONTRAGENTID, "
                                 "OPERATION.PROJECTID, OPERATION.ARTICLEID, OPERATION.OPERTYPE, OPERATION.CURRTOID, "
                                 "OPERATION.CURRFROMID, OPERATION.SUMTO, OPERATION.SUMFROM%3")
                          .arg(dateTo, dateFrom,
                               toCurr() ? QStringLiteral(", OPERATION.RATETO, OPERATION.RATEFROM") : QString()) +
                      ReportJournalRows(filters) +
                          // Sorted after the pass where the period keeps much
                          // of the journal: the date index would be walked
                          // for the order, with a row lookup per entry.
                          QStringLiteral(" ORDER BY %1, OPERATION.ID")
                              .arg(JournalColumn(QStringLiteral("OPERATION.OPERDATE"), filters.PeriodIndexes)),
                  ReportFilterBinds(filters)});
    // Every column's index once; each row reads by index.
    const auto col = [&r](const char *name) { return r.Column(QLatin1String(name)); };
    const int id = col("ID"), date = col("OPERDATE"), dto = col("DTO"), dfrom = col("DFROM"),
              description = col("DESCRIPTION"), contragent = col("CONTRAGENTID"), project = col("PROJECTID"),
              article = col("ARTICLEID"), type = col("OPERTYPE"), currTo = col("CURRTOID"), currFrom = col("CURRFROMID"),
              sumTo = col("SUMTO"), sumFrom = col("SUMFROM"),
              rateTo = toCurr() ? col("RATETO") : -1, rateFrom = toCurr() ? col("RATEFROM") : -1;
    // Each row is listed in one cell: its project's or every project's, as
    // the layout groups, and its article's or every article's.
    const bool byProject = d.SHOWPROJECTS == 1, byArticle = d.SHOWARTICLES == 1;
    // The table gets a row per listed operation, twice where the sides are
    // shown apart: room for them at once.
    table.Rows.reserve(table.Rows.size() + operations.capacity() * (d.DEVIDEINCOME == 1 ? 2 : 1) + 64);
    while (r.Next()) {
        OperationRow op;
        op.Id = r.Int(id);
        op.Date = r.Date(date);
        op.DateTo = r.Date(dto);
        op.DateFrom = r.Date(dfrom);
        op.InTo = inPeriod(op.DateTo);
        op.InFrom = inPeriod(op.DateFrom);
        op.Description = DecodeStoredText(r.Text(description));
        op.Contragent = r.Int(contragent);
        op.Type = int(r.Int(type));
        op.CurrTo = r.Int(currTo);
        op.CurrFrom = r.Int(currFrom);
        op.SumTo = r.Double(sumTo);
        op.SumFrom = r.Double(sumFrom);
        op.RateTo = rateTo < 0 ? 0.0 : r.Double(rateTo);
        op.RateFrom = rateFrom < 0 ? 0.0 : r.Double(rateFrom);
        const Cell cell{byProject ? r.Int(project) : Any, byArticle ? r.Int(article) : Any};
        const int index = int(operations.size());
        operations.push_back(std::move(op));
        operationsOf[cell].push_back(index);
    }
}

const ReportSideSums &Calculation::sideSums(bool income, const Cell &cell, qint64 currency) const
{
    static const ReportSideSums none;
    const auto &side = sums[income ? 1 : 0];
    const auto it = side.find(cell);
    if (it == side.end())
        return none;
    const auto c = it->second.find(currency);
    return c == it->second.end() ? none : c->second;
}

// Rows of the cell whose side is in one of the report's currencies.
qint64 Calculation::count(bool income, const Cell &cell) const
{
    const auto &side = sums[income ? 1 : 0];
    const auto it = side.find(cell);
    if (it == side.end())
        return 0;
    qint64 n = 0;
    for (const auto &[currency, s] : it->second)
        if (currencySet.contains(currency))
            n += s.Count;
    return n;
}

void Calculation::writePeriodRow()
{
    const int row = table.addRow();
    table.setText(row, 1, ReportPeriodCaption(filters));
    for (const Currency &c : currencies)
        table.addColumn({c.Code, 80, true});
    if (toCurr()) {
        const QString &code = reportCurrencyCode;
        rateColumn = table.addColumn({UiText(QStringLiteral("за 1 "), QStringLiteral("for 1 ")) + code, 80, true});
        totalColumn =
            table.addColumn({UiText(QStringLiteral("итог в  "), QStringLiteral("total in  ")) + code, 80, true});
    }
    const bool in = d.INCOMEFLAG == 1, out = d.OUTCOMEFLAG == 1;
    if (in && out)
        writeFigures(row, Figure::Combined, Cell{});
    else if (in || out)
        writeFigures(row, in ? Figure::Income : Figure::Outlay, Cell{});
}

// Currency cells and, with the conversion, the total cell of a summary row.
void Calculation::writeFigures(int row, Figure fig, const Cell &cell)
{
    for (size_t i = 0; i < currencies.size(); ++i) {
        const qint64 c = currencies[i].ID;
        double v = 0;
        if (fig != Figure::Outlay)
            v += sideSums(true, cell, c).Sum;
        if (fig != Figure::Income)
            v -= sideSums(false, cell, c).Sum;
        table.setText(row, CurrencyColumn(i), ReportAmountText(v));
    }
    if (!toCurr())
        return;
    const ReportRateLookup lookup = [this](qint64 c) { return rate(c); };
    double total = 0;
    bool totalKnown = true;
    for (const Currency &c : currencies) {
        if (fig != Figure::Outlay) {
            const auto v = ConvertReportSideSums(sideSums(true, cell, c.ID), c.ID, d.REPORTCURRID, d.RATEFLAG, lookup);
            totalKnown = totalKnown && v.has_value();
            total += v.value_or(0);
        }
        if (fig != Figure::Income) {
            const auto v = ConvertReportSideSums(sideSums(false, cell, c.ID), c.ID, d.REPORTCURRID, d.RATEFLAG, lookup);
            totalKnown = totalKnown && v.has_value();
            total -= v.value_or(0);
        }
    }
    table.setText(row, totalColumn, totalKnown ? ReportAmountText(total) : ReportNoRateText());
}

void Calculation::writeSummary(int row, const QString &label, const QString &name, Figure fig, const Cell &cell,
                               int tag)
{
    table.setText(row, 0, label);
    table.setText(row, 1, name);
    writeFigures(row, fig, cell);
    if (tag != TagNone)
        table.tagRow(row, tag);
}

void Calculation::writeBody()
{
    if (d.SHOWPROJECTS == 1) {
        if (ReportMatchesNothing(filters))
            return; // no project has a row to show
        for (const auto &[id, name] : ReadNames(filters, ReportItemKind::Project, QStringLiteral("PROJECT"))) {
            Scope scope{true, id, name};
            writeScope(scope);
        }
    } else {
        Scope scope{false, Any, QString()};
        writeScope(scope);
    }
}

void Calculation::writeScope(Scope &scope)
{
    scope.IncomeCount = count(true, Cell{scope.Project, Any});
    scope.OutlayCount = count(false, Cell{scope.Project, Any});
    const bool in = d.INCOMEFLAG == 1, out = d.OUTCOMEFLAG == 1;
    if (in && out && scope.IncomeCount + scope.OutlayCount > 0) {
        if (scope.WithProjects) {
            table.addRow();
            writeSummary(table.addRow(), LabelProjectTotal(), scope.Name, Figure::Combined, Cell{scope.Project, Any},
                         TagNone);
        }
        if (d.DEVIDEINCOME == 0 && d.SHOWARTICLES == 1)
            combinedArticles(scope);
        if (d.DEVIDEINCOME == 1)
            dividedSides(scope);
    } else if (in && !out) {
        oneSide(true, scope);
    } else if (!in && out) {
        oneSide(false, scope);
    }
}

void Calculation::combinedArticles(const Scope &scope)
{
    for (const auto &[id, name] : articles) {
        const Cell cell{scope.Project, id};
        if (count(true, cell) + count(false, cell) <= 0)
            continue;
        writeSummary(table.addRow(), LabelArticle(), name, Figure::Combined, cell, TagCombinedArticle);
        if (d.SHOWOPERATIONS == 1)
            combinedOperationRows(cell);
    }
}

void Calculation::oneSide(bool income, const Scope &scope)
{
    if ((income ? scope.IncomeCount : scope.OutlayCount) <= 0)
        return;
    table.addRow();
    if (scope.WithProjects)
        writeSummary(table.addRow(), LabelProjectTotal(), scope.Name, income ? Figure::Income : Figure::Outlay,
                     Cell{scope.Project, Any}, TagNone);
    sideBlock(income, scope);
}

void Calculation::dividedSides(const Scope &scope)
{
    if (scope.IncomeCount > 0) {
        if (!scope.WithProjects)
            table.addRow();
        sideBlock(true, scope);
    }
    if (scope.OutlayCount > 0) {
        if (!scope.WithProjects)
            table.addRow();
        sideBlock(false, scope);
    }
}

void Calculation::sideBlock(bool income, const Scope &scope)
{
    const Figure fig = income ? Figure::Income : Figure::Outlay;
    const QString label = scope.WithProjects ? (income ? LabelProjectIncome() : LabelProjectOutlay())
                                             : (income ? LabelTotalIncome() : LabelTotalOutlay());
    writeSummary(table.addRow(), label, scope.Name, fig, Cell{scope.Project, Any}, TagNone);
    if (d.SHOWARTICLES == 1) {
        for (const auto &[id, name] : articles) {
            const Cell cell{scope.Project, id};
            if (count(income, cell) <= 0)
                continue;
            writeSummary(table.addRow(), LabelArticle(), name, fig, cell, income ? TagIncomeArticle : TagOutlayArticle);
            if (d.SHOWOPERATIONS == 1)
                sideOperationRows(income, cell);
        }
    } else if (d.SHOWOPERATIONS == 1) {
        sideOperationRows(income, Cell{scope.Project, Any});
    }
}

// The cell's operations whose side moved in the period, by that side's day.
std::vector<int> Calculation::listed(const Cell &cell, bool income) const
{
    std::vector<int> list;
    const auto it = operationsOf.find(cell);
    if (it == operationsOf.end())
        return list;
    for (int index : it->second)
        if (income ? operations[size_t(index)].InTo : operations[size_t(index)].InFrom)
            list.push_back(index);
    const auto before = [this, income](int a, int b) {
        const OperationRow &x = operations[size_t(a)], &y = operations[size_t(b)];
        return std::tie(income ? x.DateTo : x.DateFrom, x.Id) < std::tie(income ? y.DateTo : y.DateFrom, y.Id);
    };
    if (!std::is_sorted(list.begin(), list.end(), before))
        std::stable_sort(list.begin(), list.end(), before);
    return list;
}

// A row with both sides in the period stands on its own date; a debt row
// with only one side in it, on that side's day.
QDate CombinedDate(const OperationRow &o)
{
    return o.InTo && o.InFrom ? o.Date : (o.InTo ? o.DateTo : o.DateFrom);
}

std::vector<int> Calculation::listedCombined(const Cell &cell) const
{
    const auto it = operationsOf.find(cell);
    if (it == operationsOf.end())
        return {};
    std::vector<int> list = it->second;
    const auto before = [this](int a, int b) {
        const OperationRow &x = operations[size_t(a)], &y = operations[size_t(b)];
        return std::make_pair(CombinedDate(x), x.Id) < std::make_pair(CombinedDate(y), y.Id);
    };
    // Read in the order of the rows' days, which is this order but for a
    // debt with one side in the period: mostly one pass instead of a sort.
    if (!std::is_sorted(list.begin(), list.end(), before))
        std::stable_sort(list.begin(), list.end(), before);
    return list;
}

const QString &Calculation::dayText(const QDate &day)
{
    const auto [it, added] = dayTexts.try_emplace(day.toJulianDay());
    if (added)
        it->second = DateText(day);
    return it->second;
}

int Calculation::startOperationRow(const OperationRow &op, const QDate &shown)
{
    const int row = table.addRow();
    table.setText(row, 0, dayText(shown));
    qsizetype lead = 0;
    while (lead < op.Description.size() && op.Description.at(lead) == u' ')
        ++lead;
    table.setText(row, 1, op.Description.mid(lead));
    const auto name = contragents.find(op.Contragent);
    table.setText(row, 2, name == contragents.end() ? QString() : name->second);
    return row;
}

void Calculation::writeConversion(int row, double amount, qint64 op, double storedRate)
{
    const auto conv = ConvertOperationSideAt(amount, op, storedRate, d.REPORTCURRID, d.RATEFLAG,
                                             [this](qint64 c) { return rate(c); });
    table.setText(row, rateColumn, conv ? ReportRateText(conv->Rate) : ReportNoRateText());
    table.setText(row, totalColumn, conv ? ReportAmountText(conv->Total) : ReportNoRateText());
}

void Calculation::sideOperationRows(bool income, const Cell &cell)
{
    for (int index : listed(cell, income)) {
        const OperationRow &o = operations[size_t(index)];
        const qint64 op = income ? o.CurrTo : o.CurrFrom;
        if (!currencySet.contains(op))
            continue;
        const int row = startOperationRow(o, income ? o.DateTo : o.DateFrom);
        const double amount = income ? o.SumTo : -o.SumFrom;
        for (size_t i = 0; i < currencies.size(); ++i)
            if (currencies[i].ID == op)
                table.setText(row, CurrencyColumn(i), ReportAmountText(amount));
        if (toCurr() && op > 0)
            writeConversion(row, amount, op, income ? o.RateTo : o.RateFrom);
    }
}

void Calculation::combinedOperationRows(const Cell &cell)
{
    for (int index : listedCombined(cell)) {
        const OperationRow &o = operations[size_t(index)];
        const int row = startOperationRow(o, CombinedDate(o));
        // A side that moved outside the period is not shown.
        const qint64 to = o.InTo ? o.CurrTo : 0, from = o.InFrom ? o.CurrFrom : 0;
        const double sumTo = o.SumTo, sumFrom = -o.SumFrom;
        // The leaving side is written last: with both sides in one currency
        // (a repaid debt) its amount is the one that stands.
        for (size_t i = 0; i < currencies.size(); ++i) {
            if (currencies[i].ID == to)
                table.setText(row, CurrencyColumn(i), ReportAmountText(sumTo));
            if (currencies[i].ID == from)
                table.setText(row, CurrencyColumn(i), ReportAmountText(sumFrom));
        }
        if (!toCurr())
            continue;
        if (o.Type == 3) {
            // A conversion shows its own figure: the arriving amount minus the
            // leaving amount, both in the report currency; no single rate.
            const ReportRateLookup lookup = [this](qint64 c) { return rate(c); };
            const auto in = ConvertOperationSideAt(sumTo, to, o.RateTo, d.REPORTCURRID, d.RATEFLAG, lookup);
            const auto out = ConvertOperationSideAt(sumFrom, from, o.RateFrom, d.REPORTCURRID, d.RATEFLAG, lookup);
            table.setText(row, totalColumn, in && out ? ReportAmountText(in->Total + out->Total) : ReportNoRateText());
            continue;
        }
        if (to > 0)
            writeConversion(row, sumTo, to, o.RateTo);
        if (from > 0)
            writeConversion(row, sumFrom, from, o.RateFrom);
    }
}

} // namespace

ReportTable CalculateReport(const ReportCalcDefinition &def, const QDate &today)
{
    ReadSnapshot snapshot(conn());
    Calculation calc(def, today);
    return calc.run();
}
