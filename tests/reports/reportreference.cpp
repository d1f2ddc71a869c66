// The report table computed the obvious way: a sum, a count or a list
// statement for every cell and every row, straight from the definition.
// Slow, but plainly right; the grouped calculation must give the same table.
#include "reportreference.h"

#include "common.h"
#include "dmunit.h"
#include "encoding.h"
#include "operationsums.h"
#include "programstate.h"
#include "reportcalcsql.h"
#include "statement.h"
#include "sumsreference.h"
#include "textutil.h"

#include <algorithm>
#include <tuple>

// The IDs of a kind's items that the report keeps, in ID order. ReferenceIncludedCondition builds
// the test on TABLE.ID and uses the :REPORTID parameter bound here. The table array is indexed by
// int(kind).
QList<qint64> IncludedIds(qint64 reportId, ReportItemKind kind)
{
    static const char *const tables[] = {"ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT", "OCURRENCY"};
    const QString table = QLatin1String(tables[int(kind)]);
    Statement st(conn(), QStringLiteral("SELECT ID FROM %1 WHERE ").arg(table) +
                                      ReferenceIncludedCondition(kind, table + QStringLiteral(".ID")) +
                                      QStringLiteral(" ORDER BY ID"));
    st.bindInt(QStringLiteral("REPORTID"), reportId).exec();
    QList<qint64> ids;
    while (st.next())
        ids.append(st.toInt(QStringLiteral("ID")));
    return ids;
}

// ---- The calculation ------------------------------------------------------------

namespace {

// The calculation's filters narrowed to one project or article.
ReportFilters WithProject(ReportFilters f, qint64 project)
{
    // The filters arrive by value, so only this copy is narrowed and the caller keeps its other
    // limits.
    f.Project = project;
    return f;
}

ReportFilters WithArticle(ReportFilters f, qint64 article)
{
    f.Article = article;
    return f;
}

// Which sides a summary adds: Income takes only the arriving side, Outlay subtracts only the
// leaving side, and Combined does both.
enum class Figure { Income, Outlay, Combined };

struct SideNames {
    QString curr, sum, rate;
};
// The arriving side uses the TO columns and the leaving side the FROM columns.
SideNames Side(bool income)
{
    return income ? SideNames{QStringLiteral("CURRTOID"), QStringLiteral("SUMTO"), QStringLiteral("RATETO")}
                  : SideNames{QStringLiteral("CURRFROMID"), QStringLiteral("SUMFROM"), QStringLiteral("RATEFROM")};
}

// The kind's included items by name, each name read on its own.
std::vector<std::pair<qint64, QString>> IncludedNames(qint64 reportId, ReportItemKind kind, const QString &table)
{
    std::vector<std::pair<qint64, QString>> list;
    QList<qint64> ids = IncludedIds(reportId, kind);
    // The order comes from this DESCRIPTION query, but each kept name is read again through
    // GetDescriptionByID.
    Statement st(conn(), QStringLiteral("SELECT ID FROM %1 ORDER BY DESCRIPTION").arg(table));
    st.exec();
    while (st.next())
        if (ids.contains(st.toInt(QStringLiteral("ID"))))
            list.emplace_back(st.toInt(QStringLiteral("ID")), GetDescriptionByID(table, st.toInt(QStringLiteral("ID"))));
    return list;
}

struct Currency {
    qint64 ID;
    QString Code;
};

// One scope of the body: one project, or every included project.
struct Scope {
    // WithProjects false is one scope over all projects, with ReportAnyItem and an empty name. The
    // counts are filled in by writeScope.
    bool WithProjects = false;
    qint64 Project = ReportAnyItem;
    QString Name;
    int IncomeCount = 0, OutlayCount = 0;
};

// Builds the table by appending columns and rows in order. run adds the three fixed columns and
// the title row, readItems loads currencies and articles, writePeriodRow adds one column per
// currency (plus rate and total with conversion) and the period figures, and writeBody appends the
// scopes. table, the column indexes and the item lists are state shared by all the methods, so
// readItems must run before any row is written.
class Reference {
public:
    Reference(const ReportCalcDefinition &def, const QDate &today) : d(def), today(today) {}

    ReportTable run();

private:
    // Held by reference: the definition must outlive the object, which ReferenceReport's single
    // call ensures.
    const ReportCalcDefinition &d;
    QDate today;
    ReportFilters filters;
    QList<qint64> currencyIds; // included
    std::vector<Currency> currencies;
    std::vector<std::pair<qint64, QString>> articles; // by DESCRIPTION
    ReportTable table;
    // They stay -1 unless TOCURR is 1; only the conversion paths write to them.
    int rateColumn = -1, totalColumn = -1;

    bool toCurr() const { return d.TOCURR == 1; }
    // Currency i sits after the label, name and contragent columns; for example, the second
    // currency, i = 1, goes to column 4.
    static int CurrencyColumn(size_t i) { return 3 + int(i); }

    void readItems();
    void writePeriodRow();
    void writeBody();
    void writeScope(Scope &scope);
    void writeFigures(int row, Figure fig, const ReportFilters &f, int tag);
    void writeSummary(int row, const QString &label, const QString &name, Figure fig, const ReportFilters &f,
                      int tag);
    void combinedArticles(const Scope &scope);
    void oneSide(bool income, const Scope &scope);
    void dividedSides(const Scope &scope);
    void sideBlock(bool income, const Scope &scope);
    void sideOperationRows(bool income, const ReportFilters &f);
    void combinedOperationRows(const ReportFilters &f);
    int startOperationRow(Statement &st, const QDate &shown);
    void writeConversion(int row, double amount, qint64 op, double storedRate);
};

ReportTable Reference::run()
{
    filters = BuildReportFilters(d, today);
    table.Caption = d.DESCRIPTION;
    table.addColumn({DateText(today), 120, true});
    table.addColumn({d.DESCRIPTION, 200, false});
    table.addColumn({QStringLiteral(" "), 150, false});
    // Row 0 is the title row; writePeriodRow adds row 1.
    table.addRow(); // the title row
    readItems();
    writePeriodRow();
    writeBody();
    if (d.SHOWCONTRAGENTS == 0)
        table.Columns[2].Width = 0; // hidden, its cells keep their texts
    return table;
}

void Reference::readItems()
{
    // Currency columns follow currencyIds' ID order, while articles follow DESCRIPTION order.
    currencyIds = IncludedIds(d.ID, ReportItemKind::Currency);
    for (qint64 id : currencyIds)
        currencies.push_back({id, GetDescriptionByID(QStringLiteral("OCURRENCY"), id)});
    articles = IncludedNames(d.ID, ReportItemKind::Article, QStringLiteral("ARTICLE"));
}

void Reference::writePeriodRow()
{
    const int row = table.addRow();
    table.setText(row, 1, ReportPeriodCaption(filters));
    for (const Currency &c : currencies)
        table.addColumn({c.Code, 80, true});
    if (toCurr()) {
        const QString code = GetDescriptionByID(QStringLiteral("OCURRENCY"), d.REPORTCURRID);
        // The header texts follow the current language and end with the report currency's code.
        rateColumn = table.addColumn({((state().language() == Language::English) ? QStringLiteral("for 1 ") : QStringLiteral("за 1 ")) + code, 80, true});
        totalColumn = table.addColumn({((state().language() == Language::English) ? QStringLiteral("total in  ") : QStringLiteral("итог в  ")) + code, 80, true});
    }
    const bool in = d.INCOMEFLAG == 1, out = d.OUTCOMEFLAG == 1;
    // Both sides give Combined and one side gives its own figure. With neither side on, the period
    // row keeps only its caption.
    if (in && out)
        writeFigures(row, Figure::Combined, filters, TagNone);
    else if (in || out)
        writeFigures(row, in ? Figure::Income : Figure::Outlay, filters, TagNone);
}

// Currency cells and, with the conversion, the total cell of a summary row.
void Reference::writeFigures(int row, Figure fig, const ReportFilters &f, int tag)
{
    // Each currency cell is its arriving total minus its leaving total; for example, 100 in and 30
    // out shows 70.
    double total = 0;
    bool totalKnown = true;
    for (size_t i = 0; i < currencies.size(); ++i) {
        const qint64 c = currencies[i].ID;
        double v = 0;
        if (fig != Figure::Outlay)
            v += ReportSideTotal(c, true, f);
        if (fig != Figure::Income)
            v -= ReportSideTotal(c, false, f);
        table.setText(row, CurrencyColumn(i), ReportAmountText(v));
    }
    if (!toCurr())
        return;
    // The total cell adds every currency converted to the report currency. One missing conversion
    // makes totalKnown false, and the cell then shows the no-rate text instead of a partial sum.
    for (const Currency &c : currencies) {
        if (fig != Figure::Outlay) {
            const auto v = ReportSideTotalConverted(c.ID, true, f, d.REPORTCURRID, d.RATEFLAG);
            totalKnown = totalKnown && v.has_value();
            total += v.value_or(0);
        }
        if (fig != Figure::Income) {
            const auto v = ReportSideTotalConverted(c.ID, false, f, d.REPORTCURRID, d.RATEFLAG);
            totalKnown = totalKnown && v.has_value();
            total -= v.value_or(0);
        }
    }
    table.setText(row, totalColumn, totalKnown ? ReportAmountText(total) : ReportNoRateText());
    (void)tag;
}

void Reference::writeSummary(int row, const QString &label, const QString &name, Figure fig,
                               const ReportFilters &f, int tag)
{
    table.setText(row, 0, label);
    table.setText(row, 1, name);
    writeFigures(row, fig, f, tag);
    // Only article rows carry a tag; project and side summaries pass TagNone.
    if (tag != TagNone)
        table.tagRow(row, tag);
}

void Reference::writeBody()
{
    if (d.SHOWPROJECTS == 1) {
        // One scope per included project, in DESCRIPTION order; without projects, a single scope
        // covers all of them.
        for (const auto &[id, name] : IncludedNames(d.ID, ReportItemKind::Project, QStringLiteral("PROJECT"))) {
            Scope scope{true, id, name};
            writeScope(scope);
        }
    } else {
        Scope scope{false, ReportAnyItem, QString()};
        writeScope(scope);
    }
}

void Reference::writeScope(Scope &scope)
{
    const ReportFilters f = WithProject(filters, scope.Project);
    // The counts cover included currencies only, and they decide whether the scope writes
    // anything.
    scope.IncomeCount = ReportOperationCount(currencyIds, true, f);
    scope.OutlayCount = ReportOperationCount(currencyIds, false, f);
    const bool in = d.INCOMEFLAG == 1, out = d.OUTCOMEFLAG == 1;
    // With both sides on, an empty scope writes nothing, not even a blank row.
    if (in && out && scope.IncomeCount + scope.OutlayCount > 0) {
        if (scope.WithProjects) {
            // A blank separator row, then the project's combined total.
            table.addRow();
            writeSummary(table.addRow(), LabelProjectTotal(), scope.Name, Figure::Combined, f, TagNone);
        }
        // With combined sides and articles hidden, the project total is all that is written, and
        // with no projects the scope adds no row.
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

void Reference::combinedArticles(const Scope &scope)
{
    const ReportFilters f = WithProject(filters, scope.Project);
    for (const auto &[id, name] : articles) {
        const ReportFilters fa = WithArticle(f, id);
        // An article is listed when either side has a row in it, so its count adds both sides.
        const int count = ReportOperationCount(currencyIds, true, fa) +
                          ReportOperationCount(currencyIds, false, fa);
        if (count <= 0)
            continue;
        writeSummary(table.addRow(), LabelArticle(), name, Figure::Combined, fa, TagCombinedArticle);
        if (d.SHOWOPERATIONS == 1)
            combinedOperationRows(fa);
    }
}

void Reference::oneSide(bool income, const Scope &scope)
{
    if ((income ? scope.IncomeCount : scope.OutlayCount) <= 0)
        return;
    // A blank row, then the project total if there is one, then the side's block.
    table.addRow();
    if (scope.WithProjects)
        writeSummary(table.addRow(), LabelProjectTotal(), scope.Name, income ? Figure::Income : Figure::Outlay,
                     WithProject(filters, scope.Project), TagNone);
    sideBlock(income, scope);
}

void Reference::dividedSides(const Scope &scope)
{
    if (scope.IncomeCount > 0) {
        // Without projects each side gets its own blank row; with projects, writeScope has already
        // written the blank row and the total.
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

void Reference::sideBlock(bool income, const Scope &scope)
{
    const ReportFilters f = WithProject(filters, scope.Project);
    const Figure fig = income ? Figure::Income : Figure::Outlay;
    const QString label = scope.WithProjects ? (income ? LabelProjectIncome() : LabelProjectOutlay())
                                             : (income ? LabelTotalIncome() : LabelTotalOutlay());
    writeSummary(table.addRow(), label, scope.Name, fig, f, TagNone);
    if (d.SHOWARTICLES == 1) {
        for (const auto &[id, name] : articles) {
            const ReportFilters fa = WithArticle(f, id);
            // Articles with no row on this side are skipped.
            if (ReportOperationCount(currencyIds, income, fa) <= 0)
                continue;
            writeSummary(table.addRow(), LabelArticle(), name, fig, fa,
                         income ? TagIncomeArticle : TagOutlayArticle);
            if (d.SHOWOPERATIONS == 1)
                sideOperationRows(income, fa);
        }
    } else if (d.SHOWOPERATIONS == 1) {
        // With articles hidden, the operations go directly under the side's summary.
        sideOperationRows(income, f);
    }
}

// The rows of a side list: those whose side moved in the period, by that
// side's day.
static QString SideListSql(bool income, const QString &firstCondition, const ReportFilters &f)
{
    // The side's day expression is selected as D and also used for the period filter and the
    // order, with OPERATION.ID breaking ties.
    const QString day = ReferenceSideDay(income);
    return QStringLiteral("SELECT OPERATION.*, %1 AS D FROM OPERATION WHERE ").arg(day) + firstCondition +
           ReferenceFilterConditions(f, day) + QStringLiteral(" ORDER BY %1, OPERATION.ID").arg(day);
}

int Reference::startOperationRow(Statement &st, const QDate &shown)
{
    const int row = table.addRow();
    table.setText(row, 0, DateText(shown));
    QString description = DecodeStoredText(st.toText(QStringLiteral("DESCRIPTION")));
    qsizetype lead = 0;
    // Only leading spaces are dropped; for example, "  Rent" shows as "Rent", and inner or
    // trailing spaces stay.
    while (lead < description.size() && description.at(lead) == u' ')
        ++lead;
    table.setText(row, 1, description.mid(lead));
    // The contragent name is written even when column 2 is hidden, since run only zeroes its
    // width.
    table.setText(row, 2, GetDescriptionByID(QStringLiteral("CONTRAGENT"), st.toInt(QStringLiteral("CONTRAGENTID"))));
    return row;
}

void Reference::writeConversion(int row, double amount, qint64 op, double storedRate)
{
    // With no conversion, both the rate and the total cells show the no-rate text.
    const auto conv = ConvertOperationSide(amount, op, storedRate, d.REPORTCURRID, d.RATEFLAG);
    table.setText(row, rateColumn, conv ? ReportRateText(conv->Rate) : ReportNoRateText());
    table.setText(row, totalColumn, conv ? ReportAmountText(conv->Total) : ReportNoRateText());
}

void Reference::sideOperationRows(bool income, const ReportFilters &f)
{
    // There is nothing to list when the filters match nothing or no currency is included; the
    // second check also keeps the IN list from being empty.
    if (ReportMatchesNothing(f) || currencyIds.isEmpty())
        return;
    const SideNames s = Side(income);
    Statement st(conn(),
                 SideListSql(income, QStringLiteral("(OPERATION.%1 IN (%2))").arg(s.curr, ReportKeyList(currencyIds)),
                             f));
    BindReferenceFilters(st, f);
    st.exec();
    while (st.next()) {
        const int row = startOperationRow(st, st.toDate(QStringLiteral("D")));
        const qint64 op = st.toInt(s.curr);
        // Leaving amounts are negated, so outlay rows show negative figures.
        const double amount = income ? st.toDouble(s.sum) : -st.toDouble(s.sum);
        for (size_t i = 0; i < currencies.size(); ++i)
            if (currencies[i].ID == op)
                table.setText(row, CurrencyColumn(i), ReportAmountText(amount));
        if (toCurr() && op > 0)
            writeConversion(row, amount, op, st.toDouble(s.rate));
    }
}

void Reference::combinedOperationRows(const ReportFilters &f)
{
    if (ReportMatchesNothing(f))
        return;
    // Every row of the items over all time, each side kept when it moved in
    // the period; a row stands on its own date when both sides did, else on
    // the day of the side that did.
    ReportFilters items = f;
    // AllTime takes the period out of the query, so a row whose other side falls in the period is
    // still found; in() then applies the period to each side.
    items.AllTime = true;
    Statement st(conn(),
                 QStringLiteral("SELECT OPERATION.ID, OPERATION.OPERDATE, %1 AS DTO, %2 AS DFROM FROM OPERATION WHERE (1=1)")
                         .arg(ReferenceSideDay(true), ReferenceSideDay(false)) +
                     ReferenceFilterConditions(items));
    BindReferenceFilters(st, items);
    st.exec();
    struct Listed {
        QDate shown;
        qint64 id;
        bool inTo, inFrom;
    };
    std::vector<Listed> rows;
    // in() reads the original f, which still holds the period.
    const auto in = [&f](const QDate &d) { return f.AllTime || (d >= f.From && d <= f.To); };
    while (st.next()) {
        const QDate to = st.toDate(QStringLiteral("DTO")), from = st.toDate(QStringLiteral("DFROM"));
        const bool inTo = in(to), inFrom = in(from);
        if (!inTo && !inFrom)
            continue;
        // For a period of days 1 to 15, a row that arrives on day 10 and leaves on day 20 is shown
        // on day 10 with only its arriving amount.
        const QDate shown = inTo && inFrom ? st.toDate(QStringLiteral("OPERDATE")) : (inTo ? to : from);
        rows.push_back({shown, st.toInt(QStringLiteral("ID")), inTo, inFrom});
    }
    // The list statement is finished before the per-row statements run on the same connection.
    st.finish();
    // The sort happens after the query, because the shown day is worked out per row; ties fall to
    // the ID.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Listed &a, const Listed &b) { return std::tie(a.shown, a.id) < std::tie(b.shown, b.id); });
    for (const Listed &r : rows) {
        // Each listed row is read again in full for its description, contragent, sums and rates.
        Statement one(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE OPERATION.ID=:ID"));
        one.bindInt(QStringLiteral("ID"), r.id);
        one.exec();
        one.next();
        const int row = startOperationRow(one, r.shown);
        // A side outside the period gets currency 0, which matches no currency column and gets no
        // conversion.
        const qint64 to = r.inTo ? one.toInt(QStringLiteral("CURRTOID")) : 0;
        const qint64 from = r.inFrom ? one.toInt(QStringLiteral("CURRFROMID")) : 0;
        const double sumTo = one.toDouble(QStringLiteral("SUMTO"));
        const double sumFrom = -one.toDouble(QStringLiteral("SUMFROM"));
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
        // Type 3 writes only the total cell: the two converted sides added, with the leaving one
        // already negated. If either conversion is missing, the cell shows the no-rate text.
        if (one.toInt(QStringLiteral("OPERTYPE")) == 3) {
            // A conversion shows its own figure: the arriving amount minus the
            // leaving amount, both in the report currency; no single rate.
            const auto inRc = ConvertOperationSide(sumTo, to, one.toDouble(QStringLiteral("RATETO")), d.REPORTCURRID,
                                                   d.RATEFLAG);
            const auto outRc = ConvertOperationSide(sumFrom, from, one.toDouble(QStringLiteral("RATEFROM")),
                                                    d.REPORTCURRID, d.RATEFLAG);
            table.setText(row, totalColumn,
                          inRc && outRc ? ReportAmountText(inRc->Total + outRc->Total) : ReportNoRateText());
            continue;
        }
        // Other types write rate and total for each side present; when both are present, the
        // leaving side's cells, written second, are the ones that stand.
        if (to > 0)
            writeConversion(row, sumTo, to, one.toDouble(QStringLiteral("RATETO")));
        if (from > 0)
            writeConversion(row, sumFrom, from, one.toDouble(QStringLiteral("RATEFROM")));
    }
}

} // namespace

// A fresh Reference per call, so no rows or columns carry over from one report to the next.
ReportTable ReferenceReport(const ReportCalcDefinition &def, const QDate &today)
{
    Reference calc(def, today);
    return calc.run();
}
