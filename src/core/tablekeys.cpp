/*
 * Reads a table's keys through statements the connection's dialect supplies, after the table name
 * has passed CheckedTable. ReadKey runs the statement with the table bound as T and reads column
 * K. LastKeyEverGiven falls back to the dialect's direct generator statement when the first
 * statement fails.
 */
#include "tablekeys.h"
#include "dmunit.h"
#include "sqlnames.h"
#include "statement.h"

namespace {

qint64 ReadKey(const QString &table, const QString &sql)
{
    Statement st(conn(), sql);
    st.bindText("T", table);
    st.exec();
    if (!st.next())
        throw DbError(QStringLiteral("No key from the generator of %1").arg(table));
    return st.toInt("K");
}

} // namespace

qint64 LastKeyEverGiven(const QString &table)
{
    const QString checked = CheckedTable(table);
    const Dialect &dialect = conn().dialect();
    try {
        return ReadKey(table, dialect.lastKeySql(checked));
    } catch (const DbError &e) {
        // Before the administrator's upgrade brings the rights script, only
        // the administrator works in the database, and reads the generator.
        const QString direct = dialect.generatorKeySql(checked);
        // A lost connection, or a kind with no direct statement, rethrows the first error
        // unchanged.
        if (direct.isEmpty() || e.connectionLost())
            throw;
        return ReadKey(table, direct);
    }
}

qint64 ReserveNextKey(const QString &table)
{
    return ReadKey(table, conn().dialect().nextKeySql(CheckedTable(table)));
}

QString ProposedOperationNumber()
{
    // A last key of 41 proposes "42".
    return QString::number(LastKeyEverGiven(QStringLiteral("OPERATION")) + 1);
}
