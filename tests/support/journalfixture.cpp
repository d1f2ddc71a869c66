/*
 * Builds the sample journal for the journal tests by writing rows straight into OPERATION through
 * the shared connection. AddOperation fills the audit columns each row needs, encodes the
 * description and moves the plan flag to the dialect's column. It then builds an INSERT from
 * whatever keys remain. AddAccount adds the second account. MakeSampleJournal calls these in a
 * fixed order because later rows point at earlier ids, such as the transfer's incoming leg at its
 * outgoing leg and the commission at the income.
 */
#include "journalfixture.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "statement.h"

#include <QStringList>

qint64 AddOperation(const QVariantMap &columns)
{
    // Works on a copy, so the caller's map stays untouched. The three inserts below overwrite any
    // audit values the caller passed, so every row carries user 1 and the same edit stamp.
    QVariantMap c = columns;
    c.insert("OUSERID", 1);
    c.insert("EDITOUSERID", 1);
    c.insert("EDITDATE", "01.03.2024 10:00:00");
    // The description arrives readable and goes through EncodeStoredText here, so a caller that
    // passes an already encoded text gets it encoded twice.
    if (c.contains("DESCRIPTION"))
        c.insert("DESCRIPTION", EncodeStoredText(c.value("DESCRIPTION").toString()));
    // When PlanColumn() is "PLAN", the insert only rewrites the same key and nothing is removed.
    // Otherwise the value moves to the dialect's column and the "PLAN" key goes, so the statement
    // names only that column.
    if (c.contains("PLAN")) {
        c.insert(PlanColumn(), c.value("PLAN"));
        if (PlanColumn() != QLatin1String("PLAN"))
            c.remove("PLAN");
    }
    // Names and placeholders are built in the same pass in QVariantMap's key order, so the nth
    // column always pairs with the nth ":key" parameter. The loop below then binds each value by
    // that same key.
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

qint64 AddAccount(const QString &name)
{
    // Only the description varies; owner and editor are fixed at user 1, as on the operation rows.
    Statement st(conn(),
                 QStringLiteral("INSERT INTO ACCOUNT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)"));
    st.bindText("D", name);
    return st.execInsert(QStringLiteral("ACCOUNT"));
}

SampleJournal MakeSampleJournal()
{
    SampleJournal j;
    // The account is added first because the transfer legs, the loan and the last income below
    // need its id.
    j.account2 = AddAccount(QStringLiteral("Карта"));
    // Every row gets article 1 and project 1 unless its own map names others. The lambda only adds
    // missing keys, which is how the last income keeps article 2 and project 2.
    const QVariantMap common = {{"ARTICLEID", 1}, {"PROJECTID", 1}};
    auto op = [&common](QVariantMap m) {
        for (auto it = common.cbegin(); it != common.cend(); ++it)
            if (!m.contains(it.key()))
                m.insert(it.key(), it.value());
        return AddOperation(m);
    };
    j.income = op({{"OPERTYPE", 1}, {"OPERDATE", QDate(2024, 1, 10)}, {"ACCOUNTID", 1}, {"CURRTOID", 1},
                   {"SUMTO", 1000.0}, {"RATETO", 1.0}, {"SUMFROM", 0.0}, {"PLAN", 0}, {"ISCOMMISSION", 0},
                   {"DESCRIPTION", "Сбербанк зарплата"}, {"OPERNUMBER", "7"}});
    j.outcomePlanned = op({{"OPERTYPE", 2}, {"OPERDATE", QDate(2024, 1, 15)}, {"ACCOUNTID", 1}, {"CURRFROMID", 1},
                           {"SUMFROM", 300.0}, {"RATEFROM", 1.0}, {"SUMTO", 0.0}, {"PLAN", 1}, {"ISCOMMISSION", 0},
                           {"DESCRIPTION", "Тбербанк аренда"}});
    // Both sides agree in value: 100 in currency 2 at rate 30 equals 3000 in currency 1 at rate 1
    // (100 × 30 = 3000 × 1).
    j.conversion = op({{"OPERTYPE", 3}, {"OPERDATE", QDate(2024, 1, 20)}, {"ACCOUNTID", 1}, {"CURRFROMID", 2},
                       {"SUMFROM", 100.0}, {"RATEFROM", 30.0}, {"CURRTOID", 1}, {"SUMTO", 3000.0},
                       {"RATETO", 1.0}, {"PLAN", 0}, {"ISCOMMISSION", 0}, {"DESCRIPTION", "Обмен валюты"}});
    j.transferOut = op({{"OPERTYPE", 4}, {"OPERDATE", QDate(2024, 1, 31)}, {"ACCOUNTID", 1},
                        {"TACCOUNTID", j.account2}, {"CURRFROMID", 1}, {"SUMFROM", 500.0}, {"SUMTO", 0.0},
                        {"PLAN", 0}, {"ISCOMMISSION", 0}, {"DESCRIPTION", "На карту"}});
    // Mirrors the outgoing leg with the accounts swapped and OPERID set to transferOut's id, so
    // transferOut must already exist when this runs.
    j.transferIn = op({{"OPERTYPE", 5}, {"OPERDATE", QDate(2024, 1, 31)}, {"ACCOUNTID", j.account2},
                       {"TACCOUNTID", 1}, {"CURRTOID", 1}, {"SUMTO", 500.0}, {"SUMFROM", 0.0}, {"PLAN", 0},
                       {"ISCOMMISSION", 0}, {"OPERID", j.transferOut}, {"DESCRIPTION", "На карту"}});
    // Tied to the income through OPERID with ISCOMMISSION 1, the two values CommissionRowsOf
    // filters on.
    j.commission = op({{"OPERTYPE", 2}, {"OPERDATE", QDate(2024, 1, 10)}, {"ACCOUNTID", 1}, {"CURRFROMID", 1},
                       {"SUMFROM", 10.0}, {"SUMTO", 0.0}, {"PLAN", 0}, {"ISCOMMISSION", 1}, {"OPERID", j.income},
                       {"DESCRIPTION", "Комиссия"}});
    // Debt rows set no PLAN. DEBTSTATE 1, 2 and 3 match the open, repaid and partly repaid roles.
    // PAYSUM records what came back: 200 of 200 for the repaid row, 40 of 100 for the partly
    // repaid one.
    j.debtOpen = op({{"OPERTYPE", 6}, {"OPERDATE", QDate(2024, 2, 1)}, {"ACCOUNTID", 1}, {"CURRFROMID", 2},
                     {"SUMFROM", 50.0}, {"SUMTO", 0.0}, {"ISDEBT", 1}, {"DEBTSTATE", 1}, {"DESCRIPTION", "Долг"}});
    j.debtRepaid = op({{"OPERTYPE", 6}, {"OPERDATE", QDate(2024, 2, 2)}, {"ACCOUNTID", 1}, {"CURRFROMID", 1},
                       {"SUMFROM", 200.0}, {"CURRTOID", 1}, {"SUMTO", 200.0}, {"PAYSUM", 200.0}, {"ISDEBT", 1},
                       {"DEBTSTATE", 2}, {"DESCRIPTION", "Долг возвращен"}});
    j.debtPartly = op({{"OPERTYPE", 6}, {"OPERDATE", QDate(2024, 2, 3)}, {"ACCOUNTID", 1}, {"CURRFROMID", 1},
                       {"SUMFROM", 100.0}, {"CURRTOID", 1}, {"SUMTO", 100.0}, {"PAYSUM", 40.0}, {"ISDEBT", 1},
                       {"DEBTSTATE", 3}, {"DESCRIPTION", "Долг частично"}});
    j.ourDebt = op({{"OPERTYPE", 7}, {"OPERDATE", QDate(2024, 2, 4)}, {"ACCOUNTID", j.account2}, {"CURRTOID", 1},
                    {"SUMTO", 700.0}, {"SUMFROM", 0.0}, {"ISDEBT", 1}, {"DEBTSTATE", 1}, {"DESCRIPTION", "Заем"}});
    // This is the only sample row with a contragent, article 2 or project 2, so a filter on any of
    // those matches this row alone.
    j.incomeAccount2 = op({{"OPERTYPE", 1}, {"OPERDATE", QDate(2024, 3, 1)}, {"ACCOUNTID", j.account2},
                           {"CURRTOID", 2}, {"SUMTO", 20.0}, {"SUMFROM", 0.0}, {"PLAN", 0}, {"ISCOMMISSION", 0},
                           {"ARTICLEID", 2}, {"PROJECTID", 2}, {"CONTRAGENTID", 1}, {"DESCRIPTION", "  Премия"}});
    return j;
}
