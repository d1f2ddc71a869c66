#include "reportcalc.h"

#include "common.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "numbers.h"
#include "programstate.h"
#include "reportdefinition.h"
#include "statement.h"
#include "textutil.h"

#include <QStringList>

// ---- Definition and filters -----------------------------------------------

ReportCalcDefinition CalcDefinitionOf(const TReportDefinition &r)
{
    ReportCalcDefinition d;
    d.ID = r.ID;
    d.DESCRIPTION = r.Description;
    d.INCOMEFLAG = r.IncomeFlag;
    d.OUTCOMEFLAG = r.OutcomeFlag;
    d.OPERINCOMEFLAG = r.OperIncomeFlag;
    d.OPEROUTCOMEFLAG = r.OperOutcomeFlag;
    d.OPERCONVERTFLAG = r.OperConvertFlag;
    d.OPERTRANSFERFLAG = r.OperTransferFlag;
    d.OPERDEBTFROMFLAG = r.OperDebtFromFlag;
    d.OPERDEBTTOFLAG = r.OperDebtToFlag;
    d.PERIODFLAG = r.PeriodFlag;
    d.LASTDAYS = r.LastDays;
    d.DATEFROM = r.DateFrom;
    d.DATETO = r.DateTo;
    d.PLANFLAG = r.PlanFlag;
    d.TOCURR = r.ToCurr;
    d.REPORTCURRID = r.ReportCurrID;
    d.RATEFLAG = r.RateFlag;
    d.SHOWPROJECTS = r.ShowProjects;
    d.DEVIDEINCOME = r.DevideIncome;
    d.SHOWARTICLES = r.ShowArticles;
    d.SHOWOPERATIONS = r.ShowOperations;
    d.SHOWCONTRAGENTS = r.ShowContragents;
    return d;
}

ReportCalcDefinition ReadReportCalcDefinition(qint64 id)
{
    const std::optional<TReportDefinition> r = ReadReportDefinition(id);
    if (!r)
        throw DbError(QStringLiteral("Report %1 does not exist").arg(id));
    return CalcDefinitionOf(*r);
}

ReportFilters ReportFilters::withProjects(const QList<qint64> &projects) const
{
    ReportFilters f = *this;
    f.Projects = projects;
    return f;
}

ReportFilters ReportFilters::withArticles(const QList<qint64> &articles) const
{
    ReportFilters f = *this;
    f.Articles = articles;
    return f;
}

QList<qint64> IncludedIds(qint64 reportId, ReportItemKind kind)
{
    // Table, exclusion table, its item column and flag column: a fixed list.
    struct Names {
        const char *table, *param, *item, *flag;
    };
    static const Names names[] = {
        {"ACCOUNT", "ACCOUNTPARAM", "ACCOUNTID", "ACCOUNTFLAG"},
        {"ARTICLE", "ARTICLEPARAM", "ARTICLEID", "ARTICLEFLAG"},
        {"PROJECT", "PROJECTPARAM", "PROJECTID", "PROJECTFLAG"},
        {"CONTRAGENT", "CONTRAGENTPARAM", "CONTRAGENTID", "CONTRAGENTFLAG"},
        {"OCURRENCY", "CURRENCYPARAM", "CURRENCYID", "CURRENCYFLAG"},
    };
    const Names &n = names[int(kind)];
    const QString sql = QStringLiteral("SELECT T.ID FROM %1 T WHERE NOT EXISTS (SELECT 1 FROM %2 P "
                                       "WHERE P.REPORTID=:REPORTID AND P.%3=T.ID AND P.%4=1) ORDER BY T.ID")
                            .arg(QLatin1String(n.table), QLatin1String(n.param), QLatin1String(n.item),
                                 QLatin1String(n.flag));
    Statement st(dm->ZConnection, sql);
    st.bindInt(QStringLiteral("REPORTID"), reportId).exec();
    QList<qint64> ids;
    while (st.next())
        ids.append(st.toInt(QStringLiteral("ID")));
    return ids;
}

QList<int> OperTypeList(const ReportCalcDefinition &def)
{
    QList<int> t;
    if (def.OPERINCOMEFLAG == 1)
        t << 1;
    if (def.OPEROUTCOMEFLAG == 1)
        t << 2;
    if (def.OPERCONVERTFLAG == 1)
        t << 3;
    if (def.OPERTRANSFERFLAG == 1)
        t << 4 << 5; // both legs of a transfer
    if (def.OPERDEBTFROMFLAG == 1)
        t << 6;
    if (def.OPERDEBTTOFLAG == 1)
        t << 7;
    return t;
}

QString OperTypeListText(const QList<int> &types)
{
    QStringList parts;
    for (int t : types)
        parts << QString::number(t);
    return parts.join(QStringLiteral(", "));
}

void ReportPeriod(int periodFlag, int lastDays, const QDate &dateFrom, const QDate &dateTo,
                  const QDate &today, bool &allTime, QDate &from, QDate &to)
{
    allTime = false;
    to = today;
    switch (periodFlag) {
    case 2:
        from = QDate(today.year(), today.month(), 1);
        break;
    case 3:
        from = today.addDays(-lastDays);
        break;
    case 4:
        from = dateFrom;
        to = dateTo;
        break;
    default: // 1, and anything unknown: all time
        allTime = true;
        from = QDate();
        to = QDate();
        break;
    }
}

ReportFilters BuildReportFilters(const ReportCalcDefinition &def, const QDate &today)
{
    ReportFilters f;
    f.Accounts = IncludedIds(def.ID, ReportItemKind::Account);
    f.Articles = IncludedIds(def.ID, ReportItemKind::Article);
    f.Projects = IncludedIds(def.ID, ReportItemKind::Project);
    f.Contragents = IncludedIds(def.ID, ReportItemKind::Contragent);
    f.Currencies = IncludedIds(def.ID, ReportItemKind::Currency);
    f.OperTypes = OperTypeList(def);
    ReportPeriod(def.PERIODFLAG, def.LASTDAYS, def.DATEFROM, def.DATETO, today, f.AllTime, f.From, f.To);
    f.IncludePlanned = def.PLANFLAG == 1;
    return f;
}

// ---- Texts ----------------------------------------------------------------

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

static QString Lang(const char *ru, const char *en)
{
    return state().CurrentLanguageID == 2 ? QString::fromUtf8(en) : QString::fromUtf8(ru);
}

QString LabelProjectTotal() { return Lang("всего по проекту", "project total"); }
QString LabelProjectIncome() { return Lang("доходы проекта", "project income"); }
QString LabelProjectOutlay() { return Lang("расходы проекта", "project outlay"); }
QString LabelTotalIncome() { return Lang("всего доходов", "total income"); }
QString LabelTotalOutlay() { return Lang("всего расходов", "total outlay"); }
QString LabelArticle() { return Lang("в т.ч. по статье", "total item"); }

// ---- Sums and counts --------------------------------------------------------

namespace {

// Ids are integers read from our own tables, so the IN lists are built from
// numbers only; no outside text reaches the statement.
QString InList(const QList<qint64> &ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

QString InList(const QList<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

bool MatchesNothing(const ReportFilters &f)
{
    return f.Accounts.isEmpty() || f.Articles.isEmpty() || f.Projects.isEmpty() || f.Contragents.isEmpty() ||
           f.OperTypes.isEmpty();
}

// The filter conditions after a WHERE that already holds one condition.
// A row without a PLAN value (debt rows are written so) counts as actual.
QString FilterConditions(const ReportFilters &f)
{
    QString s;
    if (!f.AllTime)
        s += QStringLiteral(" AND (OPERATION.OPERDATE<=:TODATE) AND (OPERATION.OPERDATE>=:FROMDATE)");
    if (!f.IncludePlanned)
        s += QStringLiteral(" AND (COALESCE(OPERATION.%1,0)=0)").arg(PlanColumn());
    s += QStringLiteral(" AND (OPERATION.ACCOUNTID IN (%1))").arg(InList(f.Accounts));
    s += QStringLiteral(" AND (OPERATION.ARTICLEID IN (%1))").arg(InList(f.Articles));
    s += QStringLiteral(" AND (OPERATION.PROJECTID IN (%1))").arg(InList(f.Projects));
    s += QStringLiteral(" AND (OPERATION.CONTRAGENTID IN (%1))").arg(InList(f.Contragents));
    s += QStringLiteral(" AND (OPERATION.OPERTYPE IN (%1))").arg(InList(f.OperTypes));
    return s;
}

void BindPeriod(Statement &st, const ReportFilters &f)
{
    if (!f.AllTime) {
        st.bindDate(QStringLiteral("FROMDATE"), f.From);
        st.bindDate(QStringLiteral("TODATE"), f.To);
    }
}

struct SideNames {
    QString curr, sum, rate;
};
SideNames Side(bool income)
{
    return income ? SideNames{QStringLiteral("CURRTOID"), QStringLiteral("SUMTO"), QStringLiteral("RATETO")}
                  : SideNames{QStringLiteral("CURRFROMID"), QStringLiteral("SUMFROM"), QStringLiteral("RATEFROM")};
}

} // namespace

double ReportSideTotal(qint64 currency, bool income, const ReportFilters &f)
{
    if (MatchesNothing(f))
        return 0;
    const SideNames s = Side(income);
    Statement st(dm->ZConnection, QStringLiteral("SELECT SUM(OPERATION.%1) AS S FROM OPERATION WHERE "
                                                 "(OPERATION.%2=:CURR)")
                                          .arg(s.sum, s.curr) +
                                      FilterConditions(f));
    st.bindInt(QStringLiteral("CURR"), currency);
    BindPeriod(st, f);
    st.exec();
    return st.next() ? st.toDouble(QStringLiteral("S")) : 0.0;
}

std::optional<double> ReportSideTotalConverted(qint64 currency, bool income, const ReportFilters &f,
                                               qint64 toCurrency, int rateMode)
{
    if (currency == toCurrency)
        return ReportSideTotal(currency, income, f);
    if (rateMode == 1) {
        const double sum = ReportSideTotal(currency, income, f);
        if (sum == 0)
            return 0.0;
        try {
            return ConvertAmountOrThrow(currency, toCurrency, sum, currency == 1 ? 1.0 : GetCurrencyRate(currency),
                                        toCurrency == 1 ? 1.0 : GetCurrencyRate(toCurrency));
        } catch (const DbError &) {
            return std::nullopt;
        }
    }
    if (MatchesNothing(f))
        return 0.0;
    // Stored rates, row by row. A side in currency 1 or 2 stores the rate of
    // currency 2, any other side its own currency's rate.
    const SideNames s = Side(income);
    QString expr;
    bool dividesByRow = false;
    double divisor = 1.0;
    if (toCurrency == 1) {
        expr = s.sum + u'*' + s.rate;
    } else if (toCurrency == 2 && currency == 1) {
        expr = QStringLiteral("CASE WHEN %2<>0 THEN %1/%2 ELSE 0 END").arg(s.sum, s.rate);
        dividesByRow = true;
    } else if (toCurrency == 2) {
        expr = s.sum + u'*' + s.rate;
        divisor = GetCurrencyRate(2);
    } else if (currency == 1) {
        expr = s.sum;
        divisor = GetCurrencyRate(toCurrency);
    } else {
        expr = s.sum + u'*' + s.rate;
        divisor = GetCurrencyRate(toCurrency);
    }
    const QString bad = dividesByRow
                            ? QStringLiteral("SUM(CASE WHEN (%1 IS NULL OR %1=0) AND %2<>0 THEN 1 ELSE 0 END)")
                                  .arg(s.rate, s.sum)
                            : QStringLiteral("0");
    Statement st(dm->ZConnection, QStringLiteral("SELECT SUM(%1) AS S, %2 AS BAD FROM OPERATION WHERE "
                                                 "(OPERATION.%3=:CURR)")
                                          .arg(expr, bad, s.curr) +
                                      FilterConditions(f));
    st.bindInt(QStringLiteral("CURR"), currency);
    BindPeriod(st, f);
    st.exec();
    if (!st.next())
        return 0.0;
    const double sum = st.toDouble(QStringLiteral("S"));
    if (st.toInt(QStringLiteral("BAD")) > 0)
        return std::nullopt;
    if (sum == 0)
        return 0.0;
    if (divisor == 0)
        return std::nullopt;
    return sum / divisor;
}

int ReportOperationCount(const QList<qint64> &currencies, bool income, const ReportFilters &f)
{
    if (currencies.isEmpty() || MatchesNothing(f))
        return 0;
    const SideNames s = Side(income);
    Statement st(dm->ZConnection, QStringLiteral("SELECT COUNT(*) AS CNT FROM OPERATION WHERE "
                                                 "(OPERATION.%1 IN (%2))")
                                          .arg(s.curr, InList(currencies)) +
                                      FilterConditions(f));
    BindPeriod(st, f);
    st.exec();
    return st.next() ? int(st.toInt(QStringLiteral("CNT"))) : 0;
}

std::optional<ReportConversion> ConvertOperationSide(double amount, qint64 op, double storedRate, qint64 t,
                                                     int rateFlag)
{
    if (op == t)
        return ReportConversion{1.0, amount};
    auto r = [](qint64 c) { return GetCurrencyRate(c); };
    const bool current = rateFlag == 1;
    // Base-currency value of one unit of each side. A side in 1 or 2 stores
    // currency 2's rate; currency 2 into a currency above 2 always takes the
    // current rates of both.
    double vOp = 1.0;
    if (op == 2)
        vOp = current || t > 2 ? r(2) : storedRate;
    else if (op > 2)
        vOp = current ? r(op) : storedRate;
    double vT = 1.0;
    if (t == 2)
        vT = current || op == 2 ? r(2) : (op == 1 ? storedRate : r(2));
    else if (t > 2)
        vT = r(t);
    if (vOp == 0 || vT == 0)
        return std::nullopt;
    return ReportConversion{vT / vOp, amount * vOp / vT};
}

// ---- The result table -------------------------------------------------------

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

// ---- The calculation ------------------------------------------------------------

namespace {

enum class Figure { Income, Outlay, Combined };

struct Currency {
    qint64 ID;
    QString Code;
};

// One scope of the body: one project, or every included project.
struct Scope {
    bool WithProjects = false;
    QList<qint64> Projects;
    QString Name;
    int IncomeCount = 0, OutlayCount = 0;
};

class Calculation {
public:
    Calculation(const ReportCalcDefinition &def, const QDate &today) : d(def), today(today) {}

    ReportTable run();

private:
    const ReportCalcDefinition &d;
    QDate today;
    ReportFilters filters;
    std::vector<Currency> currencies;
    std::vector<std::pair<qint64, QString>> articles; // by DESCRIPTION
    ReportTable table;
    int rateColumn = -1, totalColumn = -1;

    bool toCurr() const { return d.TOCURR == 1; }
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
    int startOperationRow(Statement &st);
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
    writePeriodRow();
    writeBody();
    if (d.SHOWCONTRAGENTS == 0)
        table.Columns[2].Width = 0; // hidden, its cells keep their texts
    return table;
}

void Calculation::readItems()
{
    if (!filters.Currencies.isEmpty()) {
        Statement st(dm->ZConnection, QStringLiteral("SELECT ID, DESCRIPTION FROM OCURRENCY WHERE OCURRENCY.ID IN "
                                                     "(%1) ORDER BY ID")
                                              .arg(InList(filters.Currencies)));
        st.exec();
        while (st.next())
            currencies.push_back({st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION"))});
    }
    if (!filters.Articles.isEmpty()) {
        Statement st(dm->ZConnection, QStringLiteral("SELECT ID, DESCRIPTION FROM ARTICLE WHERE ARTICLE.ID IN "
                                                     "(%1) ORDER BY DESCRIPTION")
                                              .arg(InList(filters.Articles)));
        st.exec();
        while (st.next())
            articles.emplace_back(st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION")));
    }
}

void Calculation::writePeriodRow()
{
    const int row = table.addRow();
    if (filters.AllTime)
        table.setText(row, 1, Lang("за все время работы", "for all time"));
    else
        table.setText(row, 1, state().CurrentLanguageID == 2
                                  ? QStringLiteral("period from %1 to %2").arg(DateText(filters.From), DateText(filters.To))
                                  : QString::fromUtf8("за период с %1 по %2").arg(DateText(filters.From), DateText(filters.To)));
    for (const Currency &c : currencies)
        table.addColumn({c.Code, 80, true});
    if (toCurr()) {
        const QString code = GetDescriptionByID(QStringLiteral("OCURRENCY"), d.REPORTCURRID);
        rateColumn = table.addColumn({Lang("за 1 ", "for 1 ") + code, 80, true});
        totalColumn = table.addColumn({Lang("итог в  ", "total in  ") + code, 80, true});
    }
    const bool in = d.INCOMEFLAG == 1, out = d.OUTCOMEFLAG == 1;
    if (in && out)
        writeFigures(row, Figure::Combined, filters, TagNone);
    else if (in || out)
        writeFigures(row, in ? Figure::Income : Figure::Outlay, filters, TagNone);
}

// Currency cells and, with the conversion, the total cell of a summary row.
void Calculation::writeFigures(int row, Figure fig, const ReportFilters &f, int tag)
{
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

void Calculation::writeSummary(int row, const QString &label, const QString &name, Figure fig,
                               const ReportFilters &f, int tag)
{
    table.setText(row, 0, label);
    table.setText(row, 1, name);
    writeFigures(row, fig, f, tag);
    if (tag != TagNone)
        table.tagRow(row, tag);
}

void Calculation::writeBody()
{
    if (d.SHOWPROJECTS == 1) {
        if (filters.Projects.isEmpty())
            return;
        Statement st(dm->ZConnection, QStringLiteral("SELECT ID, DESCRIPTION FROM PROJECT WHERE PROJECT.ID IN "
                                                     "(%1) ORDER BY DESCRIPTION")
                                              .arg(InList(filters.Projects)));
        st.exec();
        std::vector<std::pair<qint64, QString>> projects;
        while (st.next())
            projects.emplace_back(st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION")));
        for (const auto &[id, name] : projects) {
            Scope scope{true, {id}, name};
            writeScope(scope);
        }
    } else {
        Scope scope{false, filters.Projects, QString()};
        writeScope(scope);
    }
}

void Calculation::writeScope(Scope &scope)
{
    const ReportFilters f = filters.withProjects(scope.Projects);
    scope.IncomeCount = ReportOperationCount(filters.Currencies, true, f);
    scope.OutlayCount = ReportOperationCount(filters.Currencies, false, f);
    const bool in = d.INCOMEFLAG == 1, out = d.OUTCOMEFLAG == 1;
    if (in && out && scope.IncomeCount + scope.OutlayCount > 0) {
        if (scope.WithProjects) {
            table.addRow();
            writeSummary(table.addRow(), LabelProjectTotal(), scope.Name, Figure::Combined, f, TagNone);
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
    const ReportFilters f = filters.withProjects(scope.Projects);
    for (const auto &[id, name] : articles) {
        const ReportFilters fa = f.withArticles({id});
        const int count = ReportOperationCount(filters.Currencies, true, fa) +
                          ReportOperationCount(filters.Currencies, false, fa);
        if (count <= 0)
            continue;
        writeSummary(table.addRow(), LabelArticle(), name, Figure::Combined, fa, TagCombinedArticle);
        if (d.SHOWOPERATIONS == 1)
            combinedOperationRows(fa);
    }
}

void Calculation::oneSide(bool income, const Scope &scope)
{
    if ((income ? scope.IncomeCount : scope.OutlayCount) <= 0)
        return;
    table.addRow();
    if (scope.WithProjects)
        writeSummary(table.addRow(), LabelProjectTotal(), scope.Name, income ? Figure::Income : Figure::Outlay,
                     filters.withProjects(scope.Projects), TagNone);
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
    const ReportFilters f = filters.withProjects(scope.Projects);
    const Figure fig = income ? Figure::Income : Figure::Outlay;
    const QString label = scope.WithProjects ? (income ? LabelProjectIncome() : LabelProjectOutlay())
                                             : (income ? LabelTotalIncome() : LabelTotalOutlay());
    writeSummary(table.addRow(), label, scope.Name, fig, f, TagNone);
    if (d.SHOWARTICLES == 1) {
        for (const auto &[id, name] : articles) {
            const ReportFilters fa = f.withArticles({id});
            if (ReportOperationCount(filters.Currencies, income, fa) <= 0)
                continue;
            writeSummary(table.addRow(), LabelArticle(), name, fig, fa,
                         income ? TagIncomeArticle : TagOutlayArticle);
            if (d.SHOWOPERATIONS == 1)
                sideOperationRows(income, fa);
        }
    } else if (d.SHOWOPERATIONS == 1) {
        sideOperationRows(income, f);
    }
}

static QString OperationListSql(const QString &firstCondition, const ReportFilters &f)
{
    return QStringLiteral("SELECT * FROM OPERATION WHERE ") + firstCondition + FilterConditions(f) +
           QStringLiteral(" ORDER BY OPERATION.OPERDATE, OPERATION.ID");
}

int Calculation::startOperationRow(Statement &st)
{
    const int row = table.addRow();
    table.setText(row, 0, DateText(st.toDate(QStringLiteral("OPERDATE"))));
    QString description = DecodeStoredText(st.toText(QStringLiteral("DESCRIPTION")));
    qsizetype lead = 0;
    while (lead < description.size() && description.at(lead) == u' ')
        ++lead;
    table.setText(row, 1, description.mid(lead));
    table.setText(row, 2, GetDescriptionByID(QStringLiteral("CONTRAGENT"), st.toInt(QStringLiteral("CONTRAGENTID"))));
    return row;
}

void Calculation::writeConversion(int row, double amount, qint64 op, double storedRate)
{
    const auto conv = ConvertOperationSide(amount, op, storedRate, d.REPORTCURRID, d.RATEFLAG);
    table.setText(row, rateColumn, conv ? ReportRateText(conv->Rate) : ReportNoRateText());
    table.setText(row, totalColumn, conv ? ReportAmountText(conv->Total) : ReportNoRateText());
}

void Calculation::sideOperationRows(bool income, const ReportFilters &f)
{
    if (MatchesNothing(f) || filters.Currencies.isEmpty())
        return;
    const SideNames s = Side(income);
    Statement st(dm->ZConnection,
                 OperationListSql(QStringLiteral("(OPERATION.%1 IN (%2))").arg(s.curr, InList(filters.Currencies)), f));
    BindPeriod(st, f);
    st.exec();
    while (st.next()) {
        const int row = startOperationRow(st);
        const qint64 op = st.toInt(s.curr);
        const double amount = income ? st.toDouble(s.sum) : -st.toDouble(s.sum);
        for (size_t i = 0; i < currencies.size(); ++i)
            if (currencies[i].ID == op)
                table.setText(row, CurrencyColumn(i), ReportAmountText(amount));
        if (toCurr() && op > 0)
            writeConversion(row, amount, op, st.toDouble(s.rate));
    }
}

void Calculation::combinedOperationRows(const ReportFilters &f)
{
    if (MatchesNothing(f))
        return;
    Statement st(dm->ZConnection, OperationListSql(QStringLiteral("(1=1)"), f));
    BindPeriod(st, f);
    st.exec();
    while (st.next()) {
        const int row = startOperationRow(st);
        const qint64 to = st.toInt(QStringLiteral("CURRTOID"));
        const qint64 from = st.toInt(QStringLiteral("CURRFROMID"));
        const double sumTo = st.toDouble(QStringLiteral("SUMTO"));
        const double sumFrom = -st.toDouble(QStringLiteral("SUMFROM"));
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
        if (st.toInt(QStringLiteral("OPERTYPE")) == 3) {
            // A conversion shows its own figure: the arriving amount minus the
            // leaving amount, both in the report currency; no single rate.
            const auto in = ConvertOperationSide(sumTo, to, st.toDouble(QStringLiteral("RATETO")), d.REPORTCURRID,
                                                 d.RATEFLAG);
            const auto out = ConvertOperationSide(sumFrom, from, st.toDouble(QStringLiteral("RATEFROM")),
                                                  d.REPORTCURRID, d.RATEFLAG);
            table.setText(row, totalColumn,
                          in && out ? ReportAmountText(in->Total + out->Total) : ReportNoRateText());
            continue;
        }
        if (to > 0)
            writeConversion(row, sumTo, to, st.toDouble(QStringLiteral("RATETO")));
        if (from > 0)
            writeConversion(row, sumFrom, from, st.toDouble(QStringLiteral("RATEFROM")));
    }
}

} // namespace

ReportTable CalculateReport(const ReportCalcDefinition &def, const QDate &today)
{
    Calculation calc(def, today);
    return calc.run();
}
