#include "schemainfo.h"
#include "dmunit.h"
#include "statement.h"

#include <QFile>
#include <QSqlRecord>
#include <QStringList>
#include <QTextStream>

SchemaColumns ExpectedSchemaColumns(bool server)
{
    SchemaColumns expected;
    QFile f(QStringLiteral(TOBRIX_SOURCE_DIR "/tests/core/schema_columns.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return expected;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString table = line.section(':', 0, 0).trimmed();
        for (QString col : line.section(':', 1).split(' ', Qt::SkipEmptyParts)) {
            if (server) {
                if (table == "OPERATION" && col == "PLAN") col = "OPLAN";
                if (table == "FORMRIGHT" && col == "RIGHT") col = "FRIGHT";
                if (table == "ACTIONRIGHT" && col == "RIGHT") col = "ARIGHT";
            }
            expected[table].insert(col);
        }
    }
    return expected;
}

SchemaColumns ActualSchemaColumns()
{
    SchemaColumns actual;
    QSqlDatabase &db = dm->ZConnection.db();
    for (const QString &t : db.tables()) {
        if (t.startsWith(QLatin1String("sqlite_")))
            continue;
        const QSqlRecord rec = db.record(t);
        auto &cols = actual[t.toUpper()];
        for (int i = 0; i < rec.count(); ++i)
            cols.insert(rec.fieldName(i).toUpper());
    }
    return actual;
}

QString DumpDesktopDatabase()
{
    QStringList out;
    QStringList tables;
    {
        Statement st(dm->ZConnection, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
        st.exec();
        while (st.next()) {
            out << st.toText("type") + " " + st.toText("name") + ": " + st.toText("sql");
            if (st.toText("type") == "table")
                tables << st.toText("name");
        }
    }
    for (const QString &t : tables) {
        // quote() gives each value with its storage class (blobs as X'..').
        QStringList cols;
        const QSqlRecord rec = dm->ZConnection.db().record(t);
        for (int i = 0; i < rec.count(); ++i)
            cols << "quote(\"" + rec.fieldName(i) + "\")";
        Statement st(dm->ZConnection, "SELECT " + cols.join(" || '|' || ") + " AS R FROM \"" + t + "\" ORDER BY rowid");
        st.exec();
        while (st.next())
            out << t + ": " + st.toText("R");
    }
    return out.join('\n');
}
