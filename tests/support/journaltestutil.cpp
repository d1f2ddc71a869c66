/*
 * Test helpers that write OPERATION and a few reference tables through the shared connection and
 * read rows back as column-to-value maps. Rows go in through InsertRawOperation or the Add
 * functions and come out through RowOf. RowOf uppercases names and turns OPLAN into PLAN, so maps
 * compare alike whatever the dialect calls that column. FailCommissionInserts and FailDeleteOf
 * install triggers with fixed names that make later writes fail, so each can be installed once per
 * database. Context and PrintTo support the command tests.
 */
#include "journaltestutil.h"

#include "dialect.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "sqlnames.h"
#include "testdb.h"

#include <QDate>

void SetSharedMessages(bool english)
{
    // The flag selects language 2 for English and 1 otherwise. The overload below then loads
    // messages for whatever language state() now reports, so the id must be set first.
    state().CurrentLanguageID = english ? 2 : 1;
    SetSharedMessages(state().language());
}

qint64 InsertRawOperation(const QMap<QString, QVariant> &columns)
{
    QStringList names, params;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        // Unlike AddOperation, this fills no audit columns and encodes nothing. Only "PLAN" is
        // renamed; every other key passes through CheckedOperationColumn before it reaches the SQL
        // text. Placeholders keep the original key, so the bind loop still finds them.
        const QString column = it.key() == QLatin1String("PLAN") ? PlanColumn() : CheckedOperationColumn(it.key());
        names << column;
        params << u':' + it.key();
    }
    Statement st(conn(), QStringLiteral("INSERT INTO OPERATION (%1) VALUES (%2)")
                                      .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    for (auto it = columns.begin(); it != columns.end(); ++it)
        st.bind(it.key(), it.value());
    return st.execInsert(QStringLiteral("OPERATION"));
}

void SeedOperations(int n)
{
    // Days cycle through 1 to 28 (1 + i % 28), so any n gives valid dates; for example, i = 30
    // gives day 3. SUMTO is 10 + i and OPERNUMBER is i + 1, so each row stays distinguishable.
    for (int i = 0; i < n; ++i)
        InsertRawOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2026, 1, 1 + i % 28)}, {"ACCOUNTID", 1},
                            {"CURRTOID", 1}, {"SUMTO", 10.0 + i}, {"SUMFROM", 0.0}, {"RATETO", 30.0},
                            {"PLAN", 0}, {"ISCOMMISSION", 0}, {"OPERNUMBER", QString::number(i + 1)},
                            {"OUSERID", 1}, {"EDITOUSERID", 1}});
}

int OperationCount()
{
    return TableRowCount(QStringLiteral("OPERATION"));
}

int CountWhere(const QString &condition, const QMap<QString, QVariant> &binds)
{
    // condition is pasted into the SQL as is, so it must be a complete WHERE expression whose
    // :names match the keys of binds.
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM OPERATION WHERE ") + condition);
    for (auto it = binds.begin(); it != binds.end(); ++it)
        st.bind(it.key(), it.value());
    st.exec();
    // A COUNT query yields one row, so -1 appears only when no row came back at all.
    return st.next() ? int(st.toInt("CNT")) : -1;
}

static QVariantMap RowOf(Statement &st)
{
    QVariantMap m;
    const QStringList &names = st.columnNames();
    for (int i = 0; i < names.size(); ++i) {
        // Uppercased so lookups by upper-case names work whatever case the driver reports. OPLAN
        // is mapped to PLAN to match the key callers use with InsertRawOperation.
        QString name = names.at(i).toUpper();
        if (name == QLatin1String("OPLAN"))
            name = QStringLiteral("PLAN");
        m.insert(name, st.value(i));
    }
    return m;
}

QVariantMap OperationRow(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE ID = :ID"));
    st.bindInt("ID", id);
    st.exec();
    // An unknown id gives an empty map rather than an error.
    return st.next() ? RowOf(st) : QVariantMap{};
}

QList<QVariantMap> AllOperations()
{
    QList<QVariantMap> rows;
    // Ordered by ID so two snapshots line up row for row.
    Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION ORDER BY ID"));
    st.exec();
    while (st.next())
        rows << RowOf(st);
    return rows;
}

QList<QVariantMap> CommissionRowsOf(qint64 parent)
{
    QList<QVariantMap> rows;
    // Filters in memory over a full read, so results keep ID order. A NULL OPERID converts to 0
    // and matches only a parent of 0.
    for (const QVariantMap &r : AllOperations())
        if (r["OPERID"].toLongLong() == parent && r["ISCOMMISSION"].toInt() == 1)
            rows << r;
    return rows;
}

qint64 AddCurrency(const QString &name, double rate, const QString &unit)
{
    Statement st(conn(), QStringLiteral("INSERT INTO OCURRENCY (DESCRIPTION, RATE, CURRUNIT, OUSERID, "
                                                 "EDITOUSERID) VALUES (:D, :R, :U, 1, 1)"));
    st.bindText("D", name).bindDouble("R", rate).bindText("U", unit);
    return st.execInsert(QStringLiteral("OCURRENCY"));
}

qint64 AddProject(const QString &name, double commission)
{
    Statement st(conn(), QStringLiteral("INSERT INTO PROJECT (DESCRIPTION, COMMISSION, OUSERID, "
                                                 "EDITOUSERID) VALUES (:D, :C, 1, 1)"));
    st.bindText("D", name).bindDouble("C", commission);
    return st.execInsert(QStringLiteral("PROJECT"));
}

static void Exec(const QString &sql)
{
    Statement st(conn(), sql);
    st.exec();
}

static void EnsureServerException()
{
    // Holds the name of the database the exception was last created in. This way CREATE EXCEPTION
    // runs once per database, and a newly opened database gets its own exception before a trigger
    // raises it.
    static QString made; // per database
    if (made == conn().database())
        return;
    Exec(QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'refused by the test'"));
    made = conn().database();
}

void FailCommissionInserts()
{
    // The server trigger has to raise a named exception, while the embedded one uses RAISE(ABORT)
    // inline. Both refuse only rows with ISCOMMISSION = 1 and let other inserts through.
    if (conn().isServer()) {
        EnsureServerException();
        Exec(QStringLiteral("CREATE TRIGGER TEST_NO_COMMISSION FOR OPERATION BEFORE INSERT POSITION 20 AS "
                            "BEGIN IF (NEW.ISCOMMISSION = 1) THEN EXCEPTION TEST_REFUSED; END"));
    } else {
        Exec(QStringLiteral("CREATE TRIGGER TEST_NO_COMMISSION BEFORE INSERT ON OPERATION "
                            "WHEN NEW.ISCOMMISSION = 1 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    }
}

void FailDeleteOf(qint64 id)
{
    const QString n = QString::number(id); // a test's own constant, not user input
    if (conn().isServer()) {
        EnsureServerException();
        // The id is formatted into the trigger text rather than bound, because the trigger body is
        // stored DDL with no parameters.
        Exec(QStringLiteral("CREATE TRIGGER TEST_NO_DELETE FOR OPERATION BEFORE DELETE POSITION 20 AS "
                            "BEGIN IF (OLD.ID = %1) THEN EXCEPTION TEST_REFUSED; END").arg(n));
    } else {
        Exec(QStringLiteral("CREATE TRIGGER TEST_NO_DELETE BEFORE DELETE ON OPERATION "
                            "WHEN OLD.ID = %1 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END").arg(n));
    }
}

JournalContext Context(qint64 accountId, const QStringList &allowed)
{
    JournalContext c;
    c.accountId = accountId;
    // allowed is copied into the lambda, so the context outlives the caller's list. A "*" anywhere
    // in the list enables every name.
    c.commandEnabled = [allowed](const QString &name) {
        return allowed.contains(QStringLiteral("*")) || allowed.contains(name);
    };
    return c;
}

// Prints, for example, "Reload(12, 1)" or "Nothing(0, 3)", so a failing expectation shows which
// answer a command gave.
void PrintTo(const JournalNext &n, std::ostream *os)
{
    *os << (n.reload ? "Reload(" : "Nothing(") << n.positionId << ", " << n.accountId << ")";
}
