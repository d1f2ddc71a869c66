/*
 * Small lookups of descriptions, currency values and OPERATION columns by key. Each pair has an
 * out-argument version that does the work and a value-returning overload that wraps it. The
 * database lookups, all but GetOperationField, catch any std::exception, show it with
 * ShowErrorMessage and return a fallback instead of throwing. Table and column names pass through
 * CheckedTable or CheckedOperationColumn before they are joined into SQL text.
 */
#include "common.h"
#include "dmunit.h"
#include "errormessage.h"
#include "sqlnames.h"
#include "statement.h"
#include "storedread.h"
#include "textutil.h"

void DescriptionExists(const QString &table, const QString &name, bool &exists)
{
    // Set before the try, so a thrown error also leaves it false.
    exists = false;
    try {
        // The comparison comes from the connection's dialect, and the name is bound as the
        // DESCRIPTION parameter rather than joined into the SQL.
        Statement st(conn(), QStringLiteral("SELECT ID FROM ") + CheckedTable(table) + QStringLiteral(" WHERE ") +
                                 conn().dialect().sameTextCondition(QStringLiteral("DESCRIPTION"),
                                                                    QStringLiteral("DESCRIPTION")));
        st.bindText("DESCRIPTION", name);
        st.exec();
        // The first matching row is enough; the number of matches is not counted.
        exists = st.next();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        exists = false;
    }
}

bool DescriptionExists(const QString &table, const QString &name)
{
    bool r = false;
    DescriptionExists(table, name, r);
    return r;
}

void GetDescriptionByID(const QString &table, qint64 id, QString &description)
{
    try {
        StoredSelect st(StoredTableNamed(CheckedTable(table)), {QStringLiteral("DESCRIPTION")},
                        {{QStringLiteral("ID"), id}});
        description = st.next() ? st.toText("DESCRIPTION") : QString();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

QString GetDescriptionByID(const QString &table, qint64 id)
{
    QString s;
    GetDescriptionByID(table, id, s);
    return s;
}

void GetOperationField(const QString &column, qint64 id, QString &value)
{
    // There is no catch here, so whatever StoredColumnText throws reaches the caller.
    value = StoredColumnText(OperationTable(), column, {{QStringLiteral("ID"), id}});
}

QString GetOperationField(const QString &column, qint64 id)
{
    QString s;
    GetOperationField(column, id, s);
    return s;
}

QString GetCurrencyUnit(qint64 currencyId)
{
    try {
        StoredSelect st(CurrencyTable(), {QStringLiteral("CURRUNIT")}, {{QStringLiteral("ID"), currencyId}});
        // A missing currency gives an empty unit, the same result as a failed query.
        return st.next() ? st.toText("CURRUNIT") : QString();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return {};
    }
}

double GetCurrencyRate(qint64 currencyId)
{
    try {
        StoredSelect st(CurrencyTable(), {QStringLiteral("RATE")}, {{QStringLiteral("ID"), currencyId}});
        // A missing currency and a failed query both give 0.0, so callers cannot tell them apart
        // by the value.
        return st.next() ? st.toDouble("RATE") : 0.0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 0.0;
    }
}

int IsUsedInOperations(const QString &column, qint64 id)
{
    try {
        Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM OPERATION WHERE OPERATION.") +
                                 CheckedOperationColumn(column) + QStringLiteral("=:FID"));
        st.bindInt("FID", id);
        st.exec();
        // No result row counts as 0 uses.
        return st.next() ? int(st.toInt("CNT")) : 0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 1;
    }
}
