#include "schemainfo.h"
#include "dmunit.h"
#include "statement.h"
#include "dberror.h"
#include "storedtable.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <utility>

SchemaColumns ExpectedSchemaColumns(bool server)
{
    SchemaColumns expected;
    // A missing or unreadable file gives an empty map, not an error.
    QFile f(QStringLiteral(TOBRIX_SOURCE_DIR "/tests/schema/schema_columns.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return expected;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Each remaining line has the form "TABLE: COL COL ...". It is split at the first colon
        // and then on spaces, with empty pieces skipped.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString table = line.section(':', 0, 0).trimmed();
        for (QString col : line.section(':', 1).split(' ', Qt::SkipEmptyParts)) {
            if (server) {
                // On the server, OPERATION.PLAN is named OPLAN, and RIGHT in FORMRIGHT and
                // ACTIONRIGHT is named FRIGHT and ARIGHT. The file's names are mapped here so both
                // kinds compare against one file.
                if (table == "OPERATION" && col == "PLAN") col = "OPLAN";
                if (table == "FORMRIGHT" && col == "RIGHT") col = "FRIGHT";
                if (table == "ACTIONRIGHT" && col == "RIGHT") col = "ARIGHT";
            }
            expected[table].insert(col);
        }
    }
    // The server account each user logs in as: the desktop kind has none.
    if (server)
        expected[QStringLiteral("OUSER")].insert(QStringLiteral("SRVUSER"));
    return expected;
}

// The server's PLG$ tables hold the accounts of a database that is its own
// security database: the engine's, not the program's schema.
QStringList UserTables()
{
    QStringList out;
    // The rights triggers' transaction-level temporary table holds no data
    // of the program's.
    const QString sql = conn().isServer()
                            ? QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS N FROM RDB$RELATIONS "
                                             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                                             "AND COALESCE(RDB$RELATION_TYPE, 0) NOT IN (4, 5) "
                                             "AND RDB$RELATION_NAME NOT STARTING WITH 'PLG$' ORDER BY 1")
                            : QStringLiteral("SELECT name AS N FROM sqlite_master WHERE type = 'table' "
                                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY 1");
    // Both queries name their single column N, so one loop reads either kind. The desktop query
    // escapes the underscore so that LIKE skips only the sqlite_-prefixed internal tables.
    Statement st(conn(), sql);
    st.exec();
    while (st.next())
        out << st.toText("N");
    return out;
}

QStringList TableColumns(const QString &table)
{
    // WHERE 1 = 0 returns no rows but still describes the result, so the names come back in
    // declaration order without reading data. The table name is double-quoted, so its case must
    // match the stored name.
    Statement st(conn(), QStringLiteral("SELECT * FROM \"%1\" WHERE 1 = 0").arg(table));
    st.exec();
    return st.columnNames();
}

SchemaColumns ActualSchemaColumns()
{
    SchemaColumns actual;
    for (const QString &t : UserTables()) {
        // Names are upper-cased so they compare with the upper-case entries of the expected map,
        // whatever case SQLite kept.
        auto &cols = actual[t.toUpper()];
        for (const QString &c : TableColumns(t))
            cols.insert(c.toUpper());
    }
    return actual;
}

QString DumpDesktopDatabase()
{
    QStringList out;
    QStringList tables;
    {
        // The schema text comes first, ordered by type and then by name, so indexes, triggers and
        // views take part in the comparison. The same pass collects the table names for the row
        // dump.
        Statement st(conn(), "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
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
        for (const QString &c : TableColumns(t))
            cols << "quote(\"" + c + "\")";
        // Each row becomes one text of quoted values joined by '|'. Ordering by rowid keeps the
        // stored order, so the same rows stored in another rowid order dump differently.
        Statement st(conn(), "SELECT " + cols.join(" || '|' || ") + " AS R FROM \"" + t + "\" ORDER BY rowid");
        st.exec();
        while (st.next())
            out << t + ": " + st.toText("R");
    }
    return out.join('\n');
}

static QString ValueText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    // Bytes are written in hex inside x'..' so binary columns compare as text, and NULL stays
    // distinct from an empty value.
    if (v.metaType().id() == QMetaType::QByteArray)
        return QStringLiteral("x'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    return v.toString();
}

QStringList RowTexts(const QString &sql)
{
    QStringList out;
    Statement st(conn(), sql);
    st.exec();
    while (st.next()) {
        QStringList r;
        const int n = st.columnCount();
        for (int i = 0; i < n; ++i)
            r << ValueText(st.value(i));
        out << r.join(u'|');
    }
    return out;
}

QStringList ServerIndexes()
{
    return RowTexts("SELECT TRIM(I.RDB$RELATION_NAME), TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$INDEX_TYPE, 0), "
                    "COALESCE(I.RDB$UNIQUE_FLAG, 0), TRIM(S.RDB$FIELD_NAME) FROM RDB$INDICES I "
                    "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                    "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND I.RDB$RELATION_NAME NOT STARTING WITH 'PLG$' "
                    "ORDER BY 1, 2, S.RDB$FIELD_POSITION");
}

QString DumpServerDatabase()
{
    QStringList out;
    // Column declarations come first: one line per user-table column with its type code,
    // precision, scale, length and character set, ordered by table and then column.
    out << RowTexts("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), RF.RDB$FIELD_POSITION, F.RDB$FIELD_TYPE, "
                "F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH, F.RDB$CHARACTER_SET_ID "
                "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$RELATION_NAME NOT STARTING WITH 'PLG$' ORDER BY 1, 2");
    const QStringList generators = RowTexts("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
    // GEN_ID with an increment of 0 reads each generator's current value without advancing it, so
    // dumping does not change what it dumps.
    for (const QString &g : generators)
        out << g + " = " + RowTexts("SELECT GEN_ID(" + g + ", 0) FROM RDB$DATABASE").join(',');
    out << RowTexts("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
    out << ServerIndexes();
    const QStringList tables = RowTexts("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                                    "AND RDB$RELATION_NAME NOT STARTING WITH 'PLG$' ORDER BY 1");
    // SELECT * has no ORDER BY, so each table's row texts are sorted before output. The dump then
    // depends only on which rows exist, not on the order the engine returns them.
    for (const QString &t : tables) {
        QStringList all = RowTexts("SELECT * FROM " + t);
        all.sort();
        for (const QString &r : all)
            out << t + ": " + r;
    }
    return out.join(u'\n');
}

namespace {

// One column's declaration as read from the catalog. decimals holds the scale negated, so it is a
// positive count. known stays false for a type that ServerKind or DesktopKind leaves unmapped.
struct DeclaredSize {
    int length = 0;   // characters of a text column; 0 for others
    int decimals = 0; // of a scaled number (server kind)
    int digits = 0;   // of a scaled number (server kind)
    ColumnType kind = ColumnType::Integer; // what the declaration holds
    bool known = false; // the declaration is one of the kinds below
};

// What a server column's type holds (RDB$FIELD_TYPE and its scale).
void ServerKind(DeclaredSize &d, int type, int scale)
{
    d.known = true;
    // A negative scale makes codes 7, 8 and 16 a scaled number before the INTEGER case is tried.
    // With scale 0, only 8 is an integer, and 7 and 16 fall through to unknown.
    if (scale < 0 && (type == 7 || type == 8 || type == 16))
        d.kind = ColumnType::Number;
    else if (type == 8) // INTEGER: 32 bits
        d.kind = ColumnType::Integer;
    else if (type == 27 || type == 10)
        d.kind = ColumnType::Number; // DOUBLE PRECISION, FLOAT
    else if (type == 12)
        d.kind = ColumnType::Date;
    else if (type == 14 || type == 37)
        d.kind = ColumnType::Text;
    else if (type == 261)
        d.kind = ColumnType::Bytes;
    else
        d.known = false;
}

// What a desktop column's declared type holds, by SQLite's affinity rules
// (a date column is declared "date").
void DesktopKind(DeclaredSize &d, const QString &declared)
{
    // The checks run in order and the first hit wins. "DATETIME" is a date, but any declaration
    // containing INT, such as "POINT", is an integer.
    const QString t = declared.toUpper();
    d.known = true;
    if (t.contains(QLatin1String("INT")))
        d.kind = ColumnType::Integer;
    else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")))
        d.kind = ColumnType::Text;
    else if (t.startsWith(QLatin1String("DATE")))
        d.kind = ColumnType::Date;
    else if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")) ||
             t.contains(QLatin1String("NUMERIC")) || t.contains(QLatin1String("DECIMAL")))
        d.kind = ColumnType::Number;
    else if (t.contains(QLatin1String("BLOB")))
        d.kind = ColumnType::Bytes;
    else
        d.known = false;
}

// Whether a column of the described type may be declared as `d` holds: a
// stored-text column is a text, and credentials' bytes are a blob on the
// server and any text-holding column on the desktop (SQLite keeps the bytes
// whatever the declaration).
bool KindAgrees(ColumnType described, const DeclaredSize &d, bool server)
{
    // An unmapped declaration never agrees, whatever the description says.
    if (!d.known)
        return false;
    switch (described) {
    case ColumnType::Stored: return d.kind == ColumnType::Text;
    // On the desktop, a Bytes column may be declared as text or as blob; on the server, only a
    // blob agrees.
    case ColumnType::Bytes: return server ? d.kind == ColumnType::Bytes : d.kind == ColumnType::Text || d.kind == ColumnType::Bytes;
    default: return d.kind == described;
    }
}

QString KindName(ColumnType t)
{
    switch (t) {
    case ColumnType::Integer: return QStringLiteral("an integer");
    case ColumnType::Number: return QStringLiteral("a number");
    case ColumnType::Date: return QStringLiteral("a date");
    case ColumnType::Text: return QStringLiteral("a text");
    case ColumnType::Stored: return QStringLiteral("a stored text");
    case ColumnType::Bytes: return QStringLiteral("bytes");
    }
    return {};
}

// The declared sizes of a table's columns, by the names the kind gives them.
std::map<QString, DeclaredSize> DeclaredSizes(const QString &table)
{
    std::map<QString, DeclaredSize> sizes;
    if (conn().dialect().isServer()) {
        Statement st(conn(), QStringLiteral(
                                 "SELECT TRIM(RF.RDB$FIELD_NAME) AS C, F.RDB$CHARACTER_LENGTH AS L, "
                                 "F.RDB$FIELD_SCALE AS S, F.RDB$FIELD_PRECISION AS P, F.RDB$FIELD_TYPE AS T "
                                 "FROM RDB$RELATION_FIELDS RF "
                                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                 "WHERE RF.RDB$RELATION_NAME = :T"));
        st.bindText("T", table);
        st.exec();
        while (st.next()) {
            // The fields fill in order as length, decimals, digits. A scale of -2 becomes 2
            // decimals, and ServerKind then sets kind and known. TRIM removes the padding the
            // catalog keeps in names, and :T must match the stored upper-case table name.
            DeclaredSize d{int(st.toInt("L")), -int(st.toInt("S")), int(st.toInt("P"))};
            ServerKind(d, int(st.toInt("T")), int(st.toInt("S")));
            sizes[st.toText("C").toUpper()] = d;
        }
        return sizes;
    }
    // Only a leading CHAR(n) or VARCHAR(n), in any letter case, gives a length: "varchar(40)"
    // gives 40, while "TEXT" gives 0.
    static const QRegularExpression text(QStringLiteral("^\\s*(?:var)?char\\s*\\(\\s*(\\d+)\\s*\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    Statement st(conn(), QStringLiteral("SELECT name AS C, type AS T FROM pragma_table_info(:T)"));
    st.bindText("T", table);
    st.exec();
    while (st.next()) {
        const QRegularExpressionMatch m = text.match(st.toText("T"));
        // decimals and digits stay 0 on the desktop, since only server declarations are checked
        // for them.
        DeclaredSize d{m.hasMatch() ? m.captured(1).toInt() : 0, 0};
        DesktopKind(d, st.toText("T"));
        sizes[st.toText("C").toUpper()] = d;
    }
    return sizes;
}

} // namespace

QStringList ColumnSizesDisagreeing()
{
    QStringList out;
    const Dialect &dialect = conn().dialect();
    for (const StoredTable *t : StoredTables()) {
        const std::map<QString, DeclaredSize> declared = DeclaredSizes(t->name);
        for (const StoredColumn &c : t->columns) {
            // columnOn gives the name this dialect uses for the described column; that name is the
            // key into declared and the name shown in each message.
            const QString name = t->columnOn(c.name, dialect);
            const auto d = declared.find(name);
            const QString where = t->name + u'.' + name + QStringLiteral(": ");
            // kept says whether this dialect has the column at all. A missing declaration is
            // reported only when the column should be there, and a present one only when it should
            // not.
            const bool kept = dialect.hasColumn(t->name, c.name);
            if (d == declared.end()) {
                if (kept)
                    out << where + QStringLiteral("not in the table");
                continue;
            }
            if (!kept) {
                out << where + QStringLiteral("in the table, which this kind does not have");
                continue;
            }
            if (!KindAgrees(c.type, d->second, dialect.isServer())) {
                out << where + QStringLiteral("described as %1, declared otherwise").arg(KindName(c.type));
                continue;
            }
            // A positive room overrides length: room 60 with length 40 expects a 60-character
            // declaration.
            const int length = c.room > 0 ? c.room : c.length; // as the schemas declare it
            if ((c.type == ColumnType::Text || c.type == ColumnType::Stored) && d->second.length != length)
                out << where + QStringLiteral("described %1 characters, declared %2").arg(length).arg(d->second.length);
            // The two number checks do not stop each other, so one column can give two lines, one
            // for decimals and one for digits.
            if (c.type == ColumnType::Number && dialect.isServer() && d->second.decimals != c.decimals)
                out << where + QStringLiteral("described %1 decimals, declared %2").arg(c.decimals).arg(d->second.decimals);
            if (c.type == ColumnType::Number && dialect.isServer() && d->second.digits != c.digits)
                out << where + QStringLiteral("described %1 digits, declared %2").arg(c.digits).arg(d->second.digits);
        }
    }
    return out;
}

void DropServerRightsChecks()
{
    // Collects the N column of a catalog query; TRIM removes the padding the catalog keeps in
    // names.
    const auto names = [](const char *sql) {
        QStringList out;
        Statement st(conn(), QString::fromLatin1(sql));
        st.exec();
        while (st.next())
            out << st.toText("N");
        return out;
    };
    // Triggers are dropped first, in a single pass, before any routine is tried.
    for (const QString &t : names("SELECT TRIM(RDB$TRIGGER_NAME) AS N FROM RDB$TRIGGERS "
                                  "WHERE RDB$TRIGGER_NAME STARTING WITH 'TBX_' AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
        Statement(conn(), QStringLiteral("DROP TRIGGER ") + t).exec();
    // The routines call each other: drop what nothing uses until none is left.
    for (bool dropped = true; dropped;) {
        // Each round re-reads the remaining names and tries every one, with a DbError meaning the
        // routine is still referenced. The loop ends after a round that drops nothing, so a
        // routine that can never be dropped ends it instead of looping forever.
        dropped = false;
        const QStringList procedures = names("SELECT TRIM(RDB$PROCEDURE_NAME) AS N FROM RDB$PROCEDURES "
                                             "WHERE RDB$PROCEDURE_NAME STARTING WITH 'TBX_'");
        const QStringList functions = names("SELECT TRIM(RDB$FUNCTION_NAME) AS N FROM RDB$FUNCTIONS "
                                            "WHERE RDB$FUNCTION_NAME STARTING WITH 'TBX_'");
        for (const auto &[kind, list] : {std::pair{QStringLiteral("PROCEDURE "), procedures},
                                         std::pair{QStringLiteral("FUNCTION "), functions}})
            for (const QString &name : list)
                try {
                    Statement(conn(), QStringLiteral("DROP ") + kind + name).exec();
                    dropped = true;
                } catch (const DbError &) {
                    // Still used by another routine: its turn comes later.
                }
    }
}
