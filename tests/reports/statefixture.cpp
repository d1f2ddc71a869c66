/*
 * Writes test rows straight into OPERATION, ACCOUNT and OCURRENCY through Statement on the shared
 * connection. AddOp is the single path for journal rows. It stamps the user and edit columns,
 * moves PLAN into the dialect's plan column and builds an INSERT from the map's keys. AddIncome,
 * AddOutcome and AddTransfer only choose the columns of one operation kind. Accounts and
 * currencies get their own inserts, and SetRate changes a currency's rate in place.
 */
#include "statefixture.h"
#include "dialect.h"
#include "dmunit.h"
#include "statement.h"

#include <QStringList>

qint64 AddOp(const QVariantMap &columns)
{
    // Working on a copy leaves the caller's map alone, and the stamped user and edit columns
    // overwrite any the caller gave.
    QVariantMap c = columns;
    c.insert("OUSERID", 1);
    c.insert("EDITOUSERID", 1);
    c.insert("EDITDATE", "01.03.2024 10:00:00");
    // The rename happens before the name lists are built, so both the column and its parameter get
    // the dialect's name.
    if (c.contains("PLAN") && PlanColumn() != QLatin1String("PLAN")) {
        c.insert(PlanColumn(), c.value("PLAN"));
        c.remove("PLAN");
    }
    // Both lists come from one pass over the same map, so each column lines up with its parameter,
    // e.g. OPERDATE with :OPERDATE.
    QStringList names, params;
    for (auto it = c.cbegin(); it != c.cend(); ++it) {
        names << it.key();
        params << u':' + it.key();
    }
    Statement st(conn(), QStringLiteral("INSERT INTO OPERATION (%1) VALUES (%2)")
                                      .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    for (auto it = c.cbegin(); it != c.cend(); ++it)
        st.bind(it.key(), it.value());
    return st.execInsert(QStringLiteral("OPERATION"));
}

qint64 AddIncome(qint64 account, qint64 currency, double sum, const QDate &day, double rate, int plan)
{
    return AddOp({{"OPERTYPE", 1}, {"OPERDATE", day}, {"ACCOUNTID", account}, {"ARTICLEID", 1},
                  {"PROJECTID", 1}, {"CURRTOID", currency}, {"SUMTO", sum}, {"RATETO", rate},
                  {"SUMFROM", 0.0}, {"PLAN", plan}, {"ISCOMMISSION", 0}});
}

qint64 AddOutcome(qint64 account, qint64 currency, double sum, const QDate &day, double rate, int plan)
{
    return AddOp({{"OPERTYPE", 2}, {"OPERDATE", day}, {"ACCOUNTID", account}, {"ARTICLEID", 2},
                  {"PROJECTID", 1}, {"CURRFROMID", currency}, {"SUMFROM", sum}, {"RATEFROM", rate},
                  {"SUMTO", 0.0}, {"PLAN", plan}, {"ISCOMMISSION", 0}});
}

// Two rows, linked only by TACCOUNTID: type 4 leaves the from account and type 5 arrives at the to
// account, both at rate 1 and unplanned.
void AddTransfer(qint64 from, qint64 to, qint64 currency, double sum, const QDate &day)
{
    AddOp({{"OPERTYPE", 4}, {"OPERDATE", day}, {"ACCOUNTID", from}, {"TACCOUNTID", to}, {"CURRFROMID", currency},
           {"SUMFROM", sum}, {"RATEFROM", 1.0}, {"SUMTO", 0.0}, {"PLAN", 0}});
    AddOp({{"OPERTYPE", 5}, {"OPERDATE", day}, {"ACCOUNTID", to}, {"TACCOUNTID", from}, {"CURRTOID", currency},
           {"SUMTO", sum}, {"RATETO", 1.0}, {"SUMFROM", 0.0}, {"PLAN", 0}});
}

qint64 AddStateAccount(const QString &name)
{
    Statement st(conn(),
                 QStringLiteral("INSERT INTO ACCOUNT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)"));
    st.bindText("D", name);
    return st.execInsert(QStringLiteral("ACCOUNT"));
}

qint64 AddStateCurrency(const QString &name, double rate)
{
    Statement st(conn(), QStringLiteral("INSERT INTO OCURRENCY (DESCRIPTION, RATE, CURRUNIT, OUSERID, "
                                                 "EDITOUSERID) VALUES (:D, :R, :U, 1, 1)"));
    st.bindText("D", name).bindDouble("R", rate).bindText("U", QStringLiteral("RUB/") + name);
    return st.execInsert(QStringLiteral("OCURRENCY"));
}

void SetRate(qint64 currency, double rate)
{
    Statement st(conn(), QStringLiteral("UPDATE OCURRENCY SET RATE=:R WHERE ID=:ID"));
    st.bindDouble("R", rate).bindInt("ID", currency).exec();
}
