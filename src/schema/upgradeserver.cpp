#include "upgradeserver.h"
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "remaindermoves.h"
#include "scriptrunner.h"
#include "serverrights_sql.h"
#include "rights.h"
#include "statement.h"
#include "storedtable.h"
#include "textutil.h"
#include "transaction.h"
#include "uiseam.h"
#include "upgrade.h"

#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

const char *const kServerAction65Statement =
    "INSERT INTO \"ACTION\" (id, actionname, description, formid) VALUES (65, 'Export', 'Экспорт', 13);";

namespace {

// One statement, committed at once unless a Transaction is open around it.
void run(const QString &sql)
{
    Statement st(conn(), sql);
    st.exec();
}

bool exists(const QString &sql, const QString &name)
{
    Statement st(conn(), sql);
    st.bindText("N", name).exec();
    return st.next();
}

bool hasRow(const QString &sql)
{
    Statement st(conn(), sql);
    st.exec();
    return st.next();
}

bool tableExists(const QString &table)
{
    return exists(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"), table);
}

bool generatorExists(const QString &name)
{
    return exists(QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :N"), name);
}

bool triggerExists(const QString &name)
{
    return exists(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :N"), name);
}

// A column as the server's catalogue describes it.
struct Column {
    bool exists = false;
    int position = -1;
    int type = 0; // RDB$FIELD_TYPE: 7 smallint, 8 integer, 16 bigint, 14 char, 37 varchar, ...
    int precision = 0;
    int scale = 0;

    bool isText() const { return type == 14 || type == 37; }
    bool isDecimal10_8() const { return (type == 7 || type == 8 || type == 16) && precision == 10 && scale == -8; }
};

Column column(const QString &table, const QString &name)
{
    Statement st(conn(), QStringLiteral("SELECT RF.RDB$FIELD_POSITION AS POS, F.RDB$FIELD_TYPE AS FTYPE, "
                                        "F.RDB$FIELD_PRECISION AS FPREC, F.RDB$FIELD_SCALE AS FSCALE "
                                        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                        "WHERE RF.RDB$RELATION_NAME = :T AND RF.RDB$FIELD_NAME = :C"));
    st.bindText("T", table).bindText("C", name).exec();
    Column c;
    if (st.next()) {
        c.exists = true;
        c.position = int(st.toInt("POS"));
        c.type = int(st.toInt("FTYPE"));
        c.precision = int(st.toInt("FPREC"));
        c.scale = int(st.toInt("FSCALE"));
    }
    return c;
}

// Adds a column unless the table has it already (a run that stopped after it).
void addColumn(const QString &table, const QString &name, const QString &sql)
{
    if (!column(table, name).exists)
        run(sql);
}

// The role, its grants and the triggers that check the rights
// (sql/server_rights.sql): safe to run again, each statement committed on
// its own.
void RunServerRightsScript()
{
    RunSqlScript(conn(), QString::fromUtf8(kServerRightsScript), {}, false);
}

// A database of the current version made from the schema script alone (by
// hand, without the rights script), or given the rights of an earlier
// release, gets this release's rights at the administrator's next login.
void ensureServerRights()
{
    // The newest object of the script: a database made by an earlier
    // release gets this release's checks too.
    if (!hasRow(QStringLiteral("SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'TBX_MOVE_FITS'")))
        RunServerRightsScript();
}

// ---- S1: the journal filter, the journal's export right, the transfer account

void stepS1()
{
    // Text columns the upgrade adds are declared UTF8 like those of the
    // version-6 script: in a database whose default character set is NONE
    // a length would count bytes, and 255 characters of the stored-text
    // encoding take up to 510.
    if (!tableExists(QStringLiteral("OUSERPARAM")))
        run(QStringList{"CREATE TABLE ouserparam (ouserid integer,", "accountid integer,", "isinterval integer,",
                        "datefrom date,", "dateto date,", "isdescription integer,",
                        "operdesc varchar(255) CHARACTER SET UTF8,", "isarticle integer,", "articleid integer,",
                        "isproject integer,", "projectid integer,", "iscontragent integer,", "contragentid integer,",
                        "iscurrency integer,", "currencyid integer)"}
                .join(u'\n'));
    if (!hasRow(QStringLiteral("SELECT 1 FROM ACTION WHERE ID = 65"))) {
        QString text = QString::fromUtf8(kServerAction65Statement);
        ui().message(nullptr, text);
        text.chop(1); // the server takes one statement without its terminator
        run(text);
    }
    addColumn("OPERATION", "TACCOUNTID", QStringLiteral("ALTER TABLE operation ADD taccountid integer"));
}

// ---- S2: notes, contragent groups, the commission percent

void stepS2()
{
    addColumn("CONTRAGENT", "NOTE", QStringLiteral("alter table contragent add note varchar(2048) CHARACTER SET UTF8"));
    addColumn("CONTRAGENT", "PARENTID", QStringLiteral("alter table contragent add parentid integer"));
    addColumn("CONTRAGENT", "ISGROUP", QStringLiteral("alter table contragent add isgroup integer"));
    addColumn("PROJECT", "NOTE", QStringLiteral("alter table project add note varchar(2048) CHARACTER SET UTF8"));
    addColumn("PROJECT", "COMMISSION", QStringLiteral("alter table project add commission decimal(15,2)"));
    addColumn("ARTICLE", "NOTE", QStringLiteral("alter table article add note varchar(2048) CHARACTER SET UTF8"));
    addColumn("ACCOUNT", "NOTE", QStringLiteral("alter table account add note varchar(2048) CHARACTER SET UTF8"));
    addColumn("OPERATION", "COMMISSION", QStringLiteral("alter table operation add commission decimal(15,2)"));

    // The root group and the move of every contragent into it belong
    // together: once row 0 exists, the tree is there and is never redone.
    if (hasRow(QStringLiteral("SELECT 1 FROM CONTRAGENT WHERE ID = 0")))
        return;
    Transaction tr(conn());
    Statement root(conn(), QStringLiteral("INSERT INTO contragent (id, description, ouserid, editouserid, editdate, parentid, isgroup)\n"
                                          "VALUES (0, :DESCRIPTION, 1, 1, :EDITDATE, -1, 1)"));
    root.bindText("DESCRIPTION", QStringLiteral("Контрагенты")).bindText("EDITDATE", EditDateNow()).exec();
    run(QStringLiteral("UPDATE contragent SET parentid=0 WHERE id>0"));
    run(QStringLiteral("UPDATE contragent SET isgroup=0 WHERE id>0"));
    tr.commit();
}

// ---- S3: filter kinds, document numbers, commission flags

void stepS3()
{
    addColumn("OUSERPARAM", "ISOPERTYPE", QStringLiteral("ALTER TABLE ouserparam ADD isopertype integer"));
    addColumn("OUSERPARAM", "OPERTYPE", QStringLiteral("ALTER TABLE ouserparam ADD opertype integer"));
    addColumn("OUSERPARAM", "ISOPERKIND", QStringLiteral("ALTER TABLE ouserparam ADD isoperkind integer"));
    addColumn("OUSERPARAM", "OPERKIND", QStringLiteral("ALTER TABLE ouserparam ADD operkind integer"));
    addColumn("OPERATION", "OPERNUMBER", QStringLiteral("ALTER TABLE operation ADD opernumber varchar(25) CHARACTER SET UTF8"));
    addColumn("OPERATION", "ISSIGN", QStringLiteral("ALTER TABLE operation ADD issign integer"));
    addColumn("OPERATION", "ISCOMMISSION", QStringLiteral("ALTER TABLE operation ADD iscommission integer"));
    // The database is not used between a stopped run and the next one
    // (start-up ends on the error), so the zeros written again are the same.
    Transaction tr(conn());
    for (const char *sql : {"UPDATE ouserparam SET isopertype=0", "UPDATE ouserparam SET opertype=0",
                            "UPDATE ouserparam SET isoperkind=0", "UPDATE ouserparam SET operkind=0",
                            "UPDATE operation SET issign=0", "UPDATE operation SET iscommission=0"})
        run(QString::fromLatin1(sql));
    tr.commit();
}

// ---- T: the common tail

void keysOf(const QString &table)
{
    const QString gen = QStringLiteral("GEN_%1_ID").arg(table);
    const QString trigger = QStringLiteral("TR_GEN_%1_ID").arg(table);
    if (!generatorExists(gen))
        run(QStringLiteral("CREATE GENERATOR %1").arg(gen));
    // Moves the generator onto the highest id, whatever it held before, so
    // the next key it gives follows every existing row.
    run(QStringLiteral("EXECUTE BLOCK AS\n"
                       "  DECLARE M BIGINT;\n"
                       "BEGIN\n"
                       "  M = (SELECT COALESCE(MAX(ID), 0) FROM %1);\n"
                       "  M = GEN_ID(%2, M - GEN_ID(%2, 0));\n"
                       "END")
            .arg(table, gen));
    if (!triggerExists(trigger))
        run(QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN\n"
                           "IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(%3,1);\n"
                           "END")
                .arg(trigger, table, gen));
}

void debtPrintAndExportActions()
{
    Transaction tr(conn());
    for (const char *form : {"MainForm2", "MainForm3"}) {
        // A failed lookup must fail the upgrade, not insert rows under form 0.
        const int formId = FindFormIDByName(QString::fromLatin1(form));
        for (const auto &[name, caption] : {std::pair{"Print", "Печать"}, std::pair{"Export", "Экспорт"}}) {
            Statement have(conn(), QStringLiteral("SELECT 1 FROM ACTION WHERE FORMID = :FORMID AND ACTIONNAME = :NAME"));
            have.bindInt("FORMID", formId).bindText("NAME", QString::fromLatin1(name)).exec();
            if (have.next())
                continue;
            Statement st(conn(), QStringLiteral("INSERT INTO ACTION (actionname, description, formid) "
                                                "VALUES (:DESCRIPTION1, :DESCRIPTION2, :FORMID)"));
            st.bindText("DESCRIPTION1", QString::fromLatin1(name))
                .bindText("DESCRIPTION2", QString::fromUtf8(caption))
                .bindInt("FORMID", formId)
                .exec();
        }
    }
    tr.commit();
}

const QStringList kRebuiltRates = {QStringLiteral("RATETO"), QStringLiteral("RATEFROM"), QStringLiteral("COMMISSION")};

// NEWCOL holds the values of X; X is missing or already re-declared.
void finishRate(const QString &x)
{
    if (!column("OPERATION", x).exists)
        run(QStringLiteral("ALTER TABLE operation ADD %1 decimal(10,8)").arg(x));
    Transaction tr(conn());
    run(QStringLiteral("UPDATE operation SET %1=newcol").arg(x));
    run(QStringLiteral("ALTER TABLE operation DROP newcol"));
    tr.commit();
}

// A rate or percent column moves through NEWCOL into decimal(10,8).
void rebuildRate(const QString &x)
{
    if (column("OPERATION", x).isDecimal10_8())
        return; // done by a run that stopped later, or declared so already
    run(QStringLiteral("ALTER TABLE operation ADD newcol decimal(10,8)"));
    run(QStringLiteral("UPDATE operation SET newcol=%1").arg(x));
    {
        Transaction tr(conn());
        run(QStringLiteral("ALTER TABLE operation DROP %1").arg(x));
        run(QStringLiteral("ALTER TABLE operation ADD %1 decimal(10,8)").arg(x));
        tr.commit();
    }
    finishRate(x);
}

// A numeric NEWCOL that a stopped run left behind. A column is re-added at
// the end of the table, so the one whose values NEWCOL holds is the rate
// that is missing or stands after NEWCOL; when there is none, every rate
// still has its own values and NEWCOL is only a copy.
void resumeRates(const Column &newcol)
{
    for (const QString &x : kRebuiltRates) {
        const Column c = column("OPERATION", x);
        if (!c.exists || c.position > newcol.position) {
            finishRate(x);
            return;
        }
    }
    run(QStringLiteral("ALTER TABLE operation DROP newcol"));
}

// Step I of the desktop kind, into NEWCOL: the old credential-scrambled
// bytes, unscrambled, trimmed of codes below 33 and in the stored-text
// encoding. DESCRIPTION keeps its old bytes, so this can be done again.
void fillNewDescriptions()
{
    Transaction tr(conn());
    std::vector<std::pair<qint64, QByteArray>> rows;
    {
        // Raw bytes: the old form is arbitrary bytes, which a text read
        // through the client's character set would not give back intact.
        Statement st(conn(), QStringLiteral("SELECT ID, CAST(DESCRIPTION AS BLOB SUB_TYPE 0) AS DESCRIPTION FROM OPERATION"));
        st.exec();
        while (st.next()) {
            if (st.isNull("DESCRIPTION"))
                continue; // NULL stays NULL; readers take it as empty
            rows.emplace_back(st.toInt("ID"), st.toBytes("DESCRIPTION"));
        }
    }
    Statement up(conn(), QStringLiteral("UPDATE OPERATION SET NEWCOL=:NEWCOL WHERE ID=:ID"));
    // NEWCOL becomes DESCRIPTION: each value must fit that column.
    const StoredColumn &description = OperationTable().column(QStringLiteral("DESCRIPTION"));
    for (const auto &[id, bytes] : rows) {
        const QString text = StoredTextOfOldDescription(bytes);
        CheckColumnValue(description, text);
        up.bindText("NEWCOL", text).bindInt("ID", id).exec();
    }
    tr.commit();
}

// The last transaction of the upgrade: the new descriptions into the
// re-declared column and version 6, together or not at all.
void finishDescriptions()
{
    Transaction tr(conn());
    run(QStringLiteral("UPDATE operation SET DESCRIPTION=newcol"));
    run(QStringLiteral("ALTER TABLE operation DROP newcol"));
    run(QStringLiteral("UPDATE VERSION SET INFO=6"));
    tr.commit();
}

void rebuildDescriptions()
{
    const Column newcol = column("OPERATION", "NEWCOL");
    const Column description = column("OPERATION", "DESCRIPTION");
    if (newcol.exists) {
        if (!description.exists) {
            run(QStringLiteral("ALTER TABLE operation ADD DESCRIPTION varchar(255) CHARACTER SET UTF8"));
            finishDescriptions();
            return;
        }
        if (description.position > newcol.position) {
            finishDescriptions(); // re-declared already, not yet filled
            return;
        }
        // DESCRIPTION still holds the old bytes: fill NEWCOL again from them.
    } else {
        run(QStringLiteral("ALTER TABLE operation ADD newcol varchar(255) CHARACTER SET UTF8"));
    }
    fillNewDescriptions();
    {
        Transaction tr(conn());
        run(QStringLiteral("ALTER TABLE operation DROP description"));
        run(QStringLiteral("ALTER TABLE operation ADD DESCRIPTION varchar(255) CHARACTER SET UTF8"));
        tr.commit();
    }
    finishDescriptions();
}

void stepT(const QString &commissionToType)
{
    addColumn("OPERATION", "COMMISSIONSUM", QStringLiteral("ALTER TABLE operation ADD commissionsum decimal(15,2)"));
    addColumn("OPERATION", "COMMISSIONSUMTO", QStringLiteral("ALTER TABLE operation ADD commissionsumto decimal(15,2)"));
    addColumn("OPERATION", "COMMISSIONTO", QStringLiteral("ALTER TABLE operation ADD commissionto %1").arg(commissionToType));
    addColumn("OPERATION", "ISSIGNTO", QStringLiteral("ALTER TABLE operation ADD issignto integer"));

    keysOf(QStringLiteral("ACTION"));
    keysOf(QStringLiteral("FORM"));
    debtPrintAndExportActions();

    const Column newcol = column("OPERATION", "NEWCOL");
    if (newcol.exists && !newcol.isText())
        resumeRates(newcol);
    for (const QString &x : kRebuiltRates)
        rebuildRate(x);
    rebuildDescriptions(); // writes version 6
}

// Version 7: the move of a debt remainder carries the remainder's key. The
// column is committed first (the server uses it only then); the moves booked
// before are linked where exactly one transfer matches (remaindermoves.h) in
// the one transaction that writes version 7, so a run that stops before it
// links them the next time, and a linked database is never linked again.
void stepU()
{
    addColumn("OPERATION", "REMAINDERID", QStringLiteral("ALTER TABLE operation ADD REMAINDERID integer"));
    if (!exists(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :N"),
                QStringLiteral("IX_OPERATION_REMAINDERID")))
        run(QStringLiteral("CREATE INDEX IX_OPERATION_REMAINDERID ON OPERATION (REMAINDERID)"));
    Transaction tr(conn());
    LinkRemainderMoves();
    run(QStringLiteral("UPDATE VERSION SET INFO=7"));
    tr.commit();
}

// Version 8: the indexes that give the journal its order by day (and by
// key) in both directions. Each is committed on its own, as a column is, so
// a run that stops part-way builds only the missing ones the next time; the
// version is written once all are there.
void stepV()
{
    static const char *const indexes[][2] = {
        {"IX_OPERATION_DATEID", "CREATE INDEX IX_OPERATION_DATEID ON OPERATION (OPERDATE, ID)"},
        {"IX_OPERATION_DATEID_DESC", "CREATE DESCENDING INDEX IX_OPERATION_DATEID_DESC ON OPERATION (OPERDATE, ID)"},
        {"IX_OPERATION_ACCDATEID", "CREATE INDEX IX_OPERATION_ACCDATEID ON OPERATION (ACCOUNTID, OPERDATE, ID)"},
        {"IX_OPERATION_ACCDATEID_DESC",
         "CREATE DESCENDING INDEX IX_OPERATION_ACCDATEID_DESC ON OPERATION (ACCOUNTID, OPERDATE, ID)"},
        {"IX_OPERATION_ID_DESC", "CREATE DESCENDING INDEX IX_OPERATION_ID_DESC ON OPERATION (ID)"},
    };
    for (const auto &[name, sql] : indexes)
        if (!exists(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :N"), QLatin1String(name)))
            run(QLatin1String(sql));
    Transaction tr(conn());
    run(QStringLiteral("UPDATE VERSION SET INFO=8"));
    tr.commit();
}

// Version 9: every user logs in to the server as an account of their own,
// named in OUSER.SRVUSER; ordinary users work in the role TOBRIX_USER, whose
// grants the rights script gives. The server checks passwords now, so the
// hashes the client compared are removed: every user readable by the others
// would otherwise be open to guessing at leisure. A user gets an account
// when the administrator next gives them a password.
void stepW()
{
    // The script adds SRVUSER, its index and the role itself.
    RunServerRightsScript();
    Transaction tr(conn());
    run(QStringLiteral("UPDATE OUSER SET PWD = NULL WHERE SRVUSER IS NULL"));
    run(QStringLiteral("UPDATE VERSION SET INFO=9"));
    tr.commit();
}

// Indexes on the names that the exchange import looks up, added to every
// version the upgrade knows when they are missing. They only speed the
// import up: a server that cannot build one (a key too long for a small
// page size) starts without it.
void nameIndexes()
{
    for (const char *table : {"ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT", "OUSER", "OCURRENCY"}) {
        const QString index = QStringLiteral("IX_%1_DESCRIPTION").arg(QLatin1String(table));
        if (exists(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :N"), index))
            continue;
        try {
            run(QStringLiteral("CREATE INDEX %1 ON %2 (DESCRIPTION)").arg(index, QLatin1String(table)));
        } catch (const DbError &) {
        }
    }
}

// The described column a server column is, when it is a number of a
// described table; null for any other.
const StoredColumn *describedNumber(const QString &table, const QString &name)
{
    const Dialect &dialect = conn().dialect();
    for (const StoredTable *t : StoredTables()) {
        if (t->name != table)
            continue;
        for (const StoredColumn &c : t->columns)
            if (c.type == ColumnType::Number && t->columnOn(c.name, dialect) == name)
                return &c;
    }
    return nullptr;
}

// Every number column of a described table declared with the digits its
// description gives: the upgrade above declares the rates and percents
// decimal(10,8), which the server keeps in the same 64-bit integers as
// decimal(15,8), so such a column is declared anew in place, its values as
// they were. Run at every administrator's login, as the name indexes are;
// a column declared so already is left alone. One with fewer decimals than
// described (the arriving commission percent of versions 3 and 4,
// decimal(15,2)) could only be built anew, which the rights triggers that
// read it prevent: it keeps two decimals.
void describedNumbers()
{
    QStringList alters;
    {
        Statement st(conn(), QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME) AS T, TRIM(RF.RDB$FIELD_NAME) AS C, "
                                            "F.RDB$FIELD_PRECISION AS FPREC, F.RDB$FIELD_SCALE AS FSCALE "
                                            "FROM RDB$RELATION_FIELDS RF "
                                            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                            "WHERE F.RDB$FIELD_SCALE < 0"));
        st.exec();
        while (st.next()) {
            const QString table = st.toText("T"), name = st.toText("C");
            const StoredColumn *c = describedNumber(table, name);
            if (c && -st.toInt("FSCALE") == c->decimals && st.toInt("FPREC") < c->digits)
                alters << QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE decimal(%3,%4)")
                              .arg(table, name)
                              .arg(c->digits)
                              .arg(c->decimals);
        }
    }
    for (const QString &sql : alters)
        run(sql);
}

} // namespace

void UpgradeFirebirdDatabase()
{
    if (!dm)
        throw DbError(QStringLiteral("The data module is not created"));
    try {
        const int v = ReadSchemaVersion();
        if (v > kServerSchemaVersion)
            throw DbError(NewerDatabaseMessage(conn().database(), v, kServerSchemaVersion));
        switch (v) {
        case 3:
            stepS1();
            [[fallthrough]];
        case 4:
            stepS2();
            stepS3();
            stepT(QStringLiteral("decimal(15,2)"));
            stepU();
            stepV();
            stepW();
            break;
        case 5:
            stepT(QStringLiteral("decimal(10,8)"));
            stepU();
            stepV();
            stepW();
            break;
        case 6:
            stepU();
            [[fallthrough]];
        case 7:
            stepV();
            [[fallthrough]];
        case 8:
            stepW();
            break;
        case 9:
            ensureServerRights();
            nameIndexes();
            describedNumbers();
            return; // current: nothing to tell
        default:
            return; // 2, 1 and 0 (an empty table) are left alone
        }
        nameIndexes();
        describedNumbers();
    } catch (const DbError &e) {
        if (e.sql().isEmpty())
            throw;
        throw DbError(e.text() + QStringLiteral("\n\n") + e.sql(), e.sql(), e.connectionLost());
    }
    ui().message(nullptr, QString::fromUtf8(kUpgradeDoneMessage));
}

QString OlderServerDatabaseMessage(const QString &database, int version)
{
    return QStringLiteral("База данных \"%1\" имеет версию %2, программа работает с версией %3. Обновить базу "
                          "данных может только администратор: попросите его войти в программу.\n\n"
                          "The database \"%1\" is of version %2, this program works with version %3. Only the "
                          "administrator can bring it up to date: ask the administrator to log in.")
        .arg(database)
        .arg(version)
        .arg(kServerSchemaVersion);
}

void CheckServerDatabaseForUser()
{
    const int v = ReadSchemaVersion();
    if (v > kServerSchemaVersion)
        throw DbError(NewerDatabaseMessage(conn().database(), v, kServerSchemaVersion));
    if (v >= 3 && v < kServerSchemaVersion)
        throw DbError(OlderServerDatabaseMessage(conn().database(), v));
}
