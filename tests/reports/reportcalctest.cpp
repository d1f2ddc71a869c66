/*
 * Test fixtures that write raw rows for the report calculation and read its results. Op and
 * AddReport start from a map of defaults, overlay the caller's columns, and build the column list
 * and named parameters from the merged map, so any key becomes both a column and a :KEY parameter.
 * Each insert returns its new ID from execInsert. Calc reads a stored definition and runs
 * CalculateReport on a given day, and RowText and BodyLabels flatten the resulting table into
 * strings the tests compare.
 */
#include "reportcalctest.h"

#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "statement.h"

qint64 Op(const QVariantMap &columns)
{
    // Defaults: type 1, every reference ID 1, not planned, user 1. A caller's key replaces a
    // default or adds a column.
    QVariantMap c{{"OPERTYPE", 1},   {"OPERDATE", QDate(2024, 3, 1)}, {"ACCOUNTID", 1}, {"ARTICLEID", 1},
                  {"PROJECTID", 1},  {"CONTRAGENTID", 1},             {"PLAN", 0},      {"OUSERID", 1},
                  {"EDITOUSERID", 1}};
    for (auto it = columns.begin(); it != columns.end(); ++it)
        c[it.key()] = it.value();
    // The description is stored encoded, so callers pass readable text.
    if (c.contains("DESCRIPTION"))
        c["DESCRIPTION"] = EncodeStoredText(c["DESCRIPTION"].toString());
    QStringList names, params;
    for (auto it = c.begin(); it != c.end(); ++it) {
        // The key PLAN is written under the column name PlanColumn() returns, while its parameter
        // stays :PLAN, so binding by key still matches.
        names << (it.key() == "PLAN" ? PlanColumn() : it.key());
        params << u':' + it.key();
    }
    Statement st(conn(), QStringLiteral("INSERT INTO OPERATION (%1) VALUES (%2)")
                                      .arg(names.join(", "), params.join(", ")));
    for (auto it = c.begin(); it != c.end(); ++it) {
        // A null QVariant is bound through bindNull to write SQL NULL.
        if (it.value().isNull())
            st.bindNull(it.key());
        else
            st.bind(it.key(), it.value());
    }
    return st.execInsert("OPERATION");
}

static qint64 AddNamed(const QString &table, const QString &name)
{
    Statement st(conn(),
                 QStringLiteral("INSERT INTO %1 (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)").arg(table));
    st.bindText("D", name);
    return st.execInsert(table);
}

qint64 AddCurrencyRow(const QString &code, double rate)
{
    Statement st(conn(), "INSERT INTO OCURRENCY (DESCRIPTION, RATE, CURRUNIT, OUSERID, EDITOUSERID) "
                                  "VALUES (:D, :R, :U, 1, 1)");
    // The unit text is "RUB/" followed by the code.
    st.bindText("D", code).bindDouble("R", rate).bindText("U", "RUB/" + code);
    return st.execInsert("OCURRENCY");
}

qint64 AddArticleRow(const QString &name) { return AddNamed("ARTICLE", name); }
qint64 AddProjectRow(const QString &name) { return AddNamed("PROJECT", name); }

void SetCurrencyRate(qint64 id, double rate)
{
    Statement st(conn(), "UPDATE OCURRENCY SET RATE=:R WHERE ID=:ID");
    st.bindDouble("R", rate).bindInt("ID", id).exec();
}

qint64 AddReport(const QVariantMap &columns)
{
    // The defaults the header describes: both sides, all operation types, the last 7 days with
    // PERIODFLAG 1, planned rows counted, no conversion.
    QVariantMap c{{"DESCRIPTION", "Отчет"}, {"PERIODFLAG", 1},       {"LASTDAYS", 7},         {"INCOMEFLAG", 1},
                  {"OUTCOMEFLAG", 1},       {"OPERINCOMEFLAG", 1},   {"OPEROUTCOMEFLAG", 1},  {"OPERCONVERTFLAG", 1},
                  {"OPERTRANSFERFLAG", 1},  {"OPERDEBTFROMFLAG", 1}, {"OPERDEBTTOFLAG", 1},   {"SHOWPROJECTS", 1},
                  {"SHOWARTICLES", 1},      {"SHOWCONTRAGENTS", 1},  {"SHOWOPERATIONS", 1},   {"DEVIDEINCOME", 0},
                  {"PLANFLAG", 1},          {"TOCURR", 0},           {"REPORTCURRID", 2},     {"RATEFLAG", 1},
                  {"OUSERID", 1},           {"EDITOUSERID", 1}};
    for (auto it = columns.begin(); it != columns.end(); ++it)
        c[it.key()] = it.value();
    QStringList names, params;
    for (auto it = c.begin(); it != c.end(); ++it) {
        names << it.key();
        params << u':' + it.key();
    }
    Statement st(conn(),
                 QStringLiteral("INSERT INTO REPORT (%1) VALUES (%2)").arg(names.join(", "), params.join(", ")));
    // Unlike Op, every value goes through bind, with no separate path for nulls.
    for (auto it = c.begin(); it != c.end(); ++it)
        st.bind(it.key(), it.value());
    return st.execInsert("REPORT");
}

void Exclude(ReportItemKind kind, qint64 reportId, qint64 itemId)
{
    // Indexed by int(kind), so the row order must follow ReportItemKind's order.
    static const char *names[][3] = {{"ACCOUNTPARAM", "ACCOUNTID", "ACCOUNTFLAG"},
                                     {"ARTICLEPARAM", "ARTICLEID", "ARTICLEFLAG"},
                                     {"PROJECTPARAM", "PROJECTID", "PROJECTFLAG"},
                                     {"CONTRAGENTPARAM", "CONTRAGENTID", "CONTRAGENTFLAG"},
                                     {"CURRENCYPARAM", "CURRENCYID", "CURRENCYFLAG"}};
    const auto &n = names[int(kind)];
    // Flag 1 is written for the item in the kind's exclusion table.
    Statement st(conn(), QStringLiteral("INSERT INTO %1 (REPORTID, %2, %3) VALUES (:R, :I, 1)")
                                      .arg(n[0], n[1], n[2]));
    st.bindInt("R", reportId).bindInt("I", itemId).exec();
}

ReportTable Calc(qint64 reportId, const QDate &today)
{
    return CalculateReport(ReadReportCalcDefinition(reportId), today);
}

QString RowText(const ReportTable &t, int row)
{
    QStringList cells;
    for (int c = 0; c < t.columnCount(); ++c)
        cells << t.text(row, c);
    return cells.join(u'|');
}

QStringList BodyLabels(const ReportTable &t)
{
    QStringList l;
    // Rows 0 and 1 are the title and period rows, so the body starts at row 2.
    for (int r = 2; r < t.rowCount(); ++r)
        l << (t.text(r, 0).isEmpty() ? QStringLiteral("-") : t.text(r, 0));
    return l;
}
