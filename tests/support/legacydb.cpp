/*
 * Builds SQLite database files at older schema layouts for upgrade tests. BuildLegacyDatabase
 * creates an empty file, runs the base schema script, and writes the rawDescriptions rows and the
 * LegacyUsers rows in scrambled form. It then applies each layout's step in ascending order up to
 * the requested one, so layout n holds every step at or below n. Layout 7 rewrites the
 * descriptions into the EncodeStoredText form. rawDescriptions is the one table the public
 * accessors draw from, so the fixture's rows and the tests' expectations come from the same data.
 * A failure is reported through ADD_FAILURE and an empty path, never a thrown exception.
 */
#include "legacydb.h"
#include "connection.h"
#include "dberror.h"
#include "encoding.h"
#include "programsettings.h"
#include "scriptrunner.h"
#include "statement.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// One description row of every fixture. asText decides whether the scrambled bytes are stored
// through CAST(... AS TEXT) or bound as raw bytes without the cast, so the upgrade meets both
// storage forms.
struct RawDescription {
    qint64 id;
    // nullopt makes the column NULL; row 3 covers that case, and row 2 covers the empty text.
    std::optional<QByteArray> typed; // what the user typed, blanks included
    std::optional<QString> readable; // what it reads after the upgrade
    bool asText;                     // the old program left it as text
};

const std::vector<RawDescription> &rawDescriptions()
{
    // Row 1 shows that readable drops the surrounding blanks of typed: " Hello " reads "Hello".
    static const std::vector<RawDescription> d = {
        {1, QByteArray(" Hello "), QStringLiteral("Hello"), true},
        {2, QByteArray(""), QStringLiteral(""), true},
        {3, std::nullopt, std::nullopt, true},
        {4, QByteArray("Покупка хлеба"), QStringLiteral("Покупка хлеба"), true},
        // control characters around the text go as well
        {5, QByteArray("\t\x01 Зарплата за май \r\n"), QStringLiteral("Зарплата за май"), false},
        // 'h' negates to 0x98, the one byte cp1251 has no character for
        {6, QByteArray("hhh high"), QStringLiteral("hhh high"), false},
        // the first byte equals the key letter applied to it: scrambled 0x00
        {7, QByteArray("Bob"), QStringLiteral("Bob"), true},
    };
    return d;
}

QString script(const QStringList &lines)
{
    return lines.join(u'\n');
}

// Layouts from 3 on end with this update, so VERSION.INFO equals the layout. Layout 2 gets its
// value from its own INSERT.
QString versionUpdate(int v)
{
    return QStringLiteral("UPDATE VERSION SET INFO = %1;").arg(v);
}

} // namespace

const std::vector<std::pair<qint64, std::optional<QString>>> &LegacyReadableDescriptions()
{
    // Built once from rawDescriptions on first call and returned by reference for the rest of the
    // process.
    static const std::vector<std::pair<qint64, std::optional<QString>>> r = [] {
        std::vector<std::pair<qint64, std::optional<QString>>> v;
        for (const auto &d : rawDescriptions())
            v.emplace_back(d.id, d.readable);
        return v;
    }();
    return r;
}

std::vector<LegacyDescription> LegacyDescriptionCases()
{
    // Returns a fresh copy on each call, unlike the cached accessor above.
    std::vector<LegacyDescription> v;
    for (const auto &d : rawDescriptions())
        v.push_back({d.id, d.typed, d.readable});
    return v;
}

const std::vector<LegacyUser> &LegacyUsers()
{
    // Login and password are held in plain text here and are scrambled only when the fixture
    // writes them.
    static const std::vector<LegacyUser> u = {{1, "admin", "adminpw"}, {2, "kassir", "12345"}};
    return u;
}

QString BuildLegacyDatabase(int layout, const QString &extraSql)
{
    // The counter gives each call its own file, so builds in one run never overwrite each other.
    // For example, the third call at layout 5 writes legacy3-v5.db3. The atomic keeps numbers
    // distinct across threads.
    static std::atomic<int> n{0};
    const QString path = QDir(TestTempDir()).filePath(QStringLiteral("legacy%1-v%2.db3").arg(++n).arg(layout));
    // Removes any leftover at that name so the NewOnly open below can succeed.
    QFile::remove(path);
    QFile base(QStringLiteral(TOBRIX_SOURCE_DIR "/tests/support/legacy_schema.sql"));
    if (!base.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read legacy_schema.sql";
        return {};
    }
    // The program's own credential key, so the program under test can unscramble what is written
    // here.
    const QByteArray &key = programSettings().credentialKey;
    // An empty file, which SQLite takes for a new database: the program's
    // connection never creates one.
    if (QFile empty(path); !empty.open(QIODevice::NewOnly)) {
        ADD_FAILURE() << "cannot create " << path.toStdString();
        return {};
    }
    try {
        Connection conn(QStringLiteral("legacy-fixture"));
        conn.setDatabase(path);
        RunSqlScript(conn, QString::fromUtf8(base.readAll()));

        for (const auto &d : rawDescriptions()) {
            // The two statements differ only in CAST(:D AS TEXT), chosen by asText.
            Statement st(conn, d.asText ? QStringLiteral("INSERT INTO OPERATION (ID, OPERTYPE, OPERDATE, DESCRIPTION, "
                                                         "ACCOUNTID, CURRTOID, SUMTO, RATETO, PLAN, OUSERID, EDITOUSERID) "
                                                         "VALUES (:ID, 1, '2009-02-01', CAST(:D AS TEXT), 1, 1, 10, 1, 0, 1, 1)")
                                        : QStringLiteral("INSERT INTO OPERATION (ID, OPERTYPE, OPERDATE, DESCRIPTION, "
                                                         "ACCOUNTID, CURRTOID, SUMTO, RATETO, PLAN, OUSERID, EDITOUSERID) "
                                                         "VALUES (:ID, 1, '2009-02-01', :D, 1, 1, 10, 1, 0, 1, 1)"));
            st.bindInt("ID", d.id);
            if (d.typed) {
                QByteArray b = *d.typed;
                // Scrambled in place, as the old program stored it. The copy leaves the shared
                // table unchanged for later builds.
                ShiftScramble(b, key, true);
                st.bindBytes("D", b);
            } else {
                // A typed NULL, which gives row 3 its NULL description.
                st.bindNull("D", QMetaType::QString);
            }
            st.exec();
        }
        for (const LegacyUser &u : LegacyUsers()) {
            QByteArray login(u.login), pwd(u.password);
            ShiftScramble(login, key, true);
            ShiftScramble(pwd, key, true);
            // Login and password are cast to TEXT like the asText descriptions, while DESCRIPTION
            // keeps the plain login for display.
            Statement st(conn, QStringLiteral("INSERT INTO OUSER (ID, DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID) "
                                              "VALUES (:ID, :NAME, CAST(:L AS TEXT), CAST(:P AS TEXT), 1, 1)"));
            st.bindInt("ID", u.id).bindText("NAME", QString::fromLatin1(u.login)).bindBytes("L", login).bindBytes("P", pwd);
            st.exec();
        }

        // Each block builds on what the lower ones made, so the blocks must stay in ascending
        // order and test with >= rather than ==. Layouts 0 and 1 run none of them and produce the
        // same file.
        if (layout >= 2) {
            RunSqlScript(conn, script({
                "CREATE TABLE VERSION (INFO integer);",
                "INSERT INTO VERSION (INFO) VALUES (2);",
                "ALTER TABLE OPERATION ADD ISDEBT integer;",
                "ALTER TABLE OPERATION ADD DATETO date;",
                "ALTER TABLE OPERATION ADD RETURNDATE date;",
                "ALTER TABLE OPERATION ADD PERCENTDEBT float(15,2);",
                "ALTER TABLE OPERATION ADD FINESUM float(15,2);",
                "ALTER TABLE OPERATION ADD INPERIOD integer;",
                "ALTER TABLE OPERATION ADD DEBTSTATE integer;",
                "ALTER TABLE OPERATION ADD PAYSUM float(15,2);",
                "ALTER TABLE REPORT ADD OPERDEBTFROMFLAG integer;",
                "ALTER TABLE REPORT ADD OPERDEBTTOFLAG integer;",
                "CREATE TABLE OLANGUAGE (ID integer NOT NULL PRIMARY KEY, DESCRIPTION varchar(255), ISMAIN integer);",
                "INSERT INTO OLANGUAGE VALUES (1, 'Русский', 1);",
                "INSERT INTO OLANGUAGE VALUES (2, 'English', 0);",
                "CREATE TABLE DEBT (ID integer NOT NULL PRIMARY KEY, DESCRIPTION varchar(255), INTERVAL integer,",
                "  DATEFROM date, DATETO date, ISDESCRIPTION integer, OPERDESC varchar(255), ISARTICLE integer,",
                "  ARTICLEID integer, ISPROJECT integer, PROJECTID integer, ISCONTRAGENT integer,",
                "  CONTRAGENTID integer, ISACCOUNT integer, ACCOUNTID integer);",
                "INSERT INTO DEBT VALUES (1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);",
                "INSERT INTO DEBT VALUES (2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);",
                // a debt booked with that release
                "INSERT INTO OPERATION (ID, OPERTYPE, OPERDATE, ACCOUNTID, CURRFROMID, SUMFROM, ISDEBT, DEBTSTATE, OUSERID, EDITOUSERID)",
                "  VALUES (20, 6, '2009-03-01', 1, 1, 100, 1, 1, 1, 1);",
            }));
        }
        if (layout >= 3) {
            // Replaces forms 15 and 16 and actions 47 to 50 with forms 17 and 18 and their actions
            // below.
            QStringList s = {
                "DELETE FROM FORM WHERE ID IN (15, 16);",
                "DELETE FROM FORMRIGHT WHERE FORMID IN (15, 16);",
                "DELETE FROM ACTION WHERE ID BETWEEN 47 AND 50;",
                "DELETE FROM ACTIONRIGHT WHERE ACTIONID BETWEEN 47 AND 50;",
                "INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (17, 'MainForm2', 'Нам должны');",
                "INSERT INTO FORM (ID, FORMNAME, DESCRIPTION) VALUES (18, 'MainForm3', 'Мы должны');",
            };
            const char *names[] = {"Add", "Edit", "Delete", "Liquidate", "PartialLiquidate", "Total", "Select"};
            // Seven actions per form give IDs 51 to 64. For example, f = 1 and i = 2 gives ID 51 +
            // 7 + 2 = 60, named "Delete", on form 17 + 1 = 18.
            for (int f = 0; f < 2; ++f)
                for (int i = 0; i < 7; ++i)
                    s << QStringLiteral("INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (%1, '%2', 'x', %3);")
                             .arg(51 + f * 7 + i)
                             .arg(names[i])
                             .arg(17 + f);
            s << versionUpdate(3);
            RunSqlScript(conn, script(s));
        }
        if (layout >= 4) {
            // Action 65 added here takes the first ID after the 64 used at layout 3.
            RunSqlScript(conn, script({
                "CREATE TABLE OUSERPARAM (OUSERID integer, ACCOUNTID integer, ISINTERVAL integer, DATEFROM date,",
                "  DATETO date, ISDESCRIPTION integer, OPERDESC varchar(255), ISARTICLE integer, ARTICLEID integer,",
                "  ISPROJECT integer, PROJECTID integer, ISCONTRAGENT integer, CONTRAGENTID integer,",
                "  ISCURRENCY integer, CURRENCYID integer);",
                "INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID, ISINTERVAL, ISDESCRIPTION, ISARTICLE, ISPROJECT,",
                "  ISCONTRAGENT, ISCURRENCY) VALUES (1, 1, 0, 0, 0, 0, 0, 0);",
                "ALTER TABLE OPERATION ADD TACCOUNTID integer;",
                "INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (65, 'Export', 'Экспорт', 13);",
                versionUpdate(4),
            }));
        }
        if (layout >= 5) {
            // Contragent 0 becomes a root group with PARENTID -1, and every existing contragent
            // moves under it. The group 3 and member 4 then form a second level.
            RunSqlScript(conn, script({
                "ALTER TABLE CONTRAGENT ADD NOTE varchar(2048);",
                "ALTER TABLE CONTRAGENT ADD PARENTID integer;",
                "ALTER TABLE CONTRAGENT ADD ISGROUP integer;",
                "ALTER TABLE PROJECT ADD NOTE varchar(2048);",
                "ALTER TABLE PROJECT ADD COMMISSION float(15,2);",
                "ALTER TABLE ARTICLE ADD NOTE varchar(2048);",
                "ALTER TABLE ACCOUNT ADD NOTE varchar(2048);",
                "ALTER TABLE OPERATION ADD COMMISSION float(15,2);",
                "INSERT INTO CONTRAGENT (ID, DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE, PARENTID, ISGROUP)",
                "  VALUES (0, 'Контрагенты', 1, 1, '01.05.2010', -1, 1);",
                "UPDATE CONTRAGENT SET PARENTID = 0, ISGROUP = 0 WHERE ID > 0;",
                // a group with a member: a later upgrade must keep the tree
                "INSERT INTO CONTRAGENT (ID, DESCRIPTION, OUSERID, EDITOUSERID, PARENTID, ISGROUP) VALUES (3, 'Поставщики', 1, 1, 0, 1);",
                "INSERT INTO CONTRAGENT (ID, DESCRIPTION, OUSERID, EDITOUSERID, PARENTID, ISGROUP) VALUES (4, 'ИП Петров', 1, 1, 3, 0);",
                versionUpdate(5),
            }));
        }
        if (layout >= 6) {
            // The UPDATEs give existing rows 0 instead of NULL in the new flag columns.
            RunSqlScript(conn, script({
                "ALTER TABLE OUSERPARAM ADD ISOPERTYPE integer;",
                "ALTER TABLE OUSERPARAM ADD OPERTYPE integer;",
                "ALTER TABLE OUSERPARAM ADD ISOPERKIND integer;",
                "ALTER TABLE OUSERPARAM ADD OPERKIND integer;",
                "ALTER TABLE OPERATION ADD OPERNUMBER varchar(25);",
                "ALTER TABLE OPERATION ADD ISSIGN integer;",
                "ALTER TABLE OPERATION ADD ISCOMMISSION integer;",
                "UPDATE OUSERPARAM SET ISOPERTYPE = 0, OPERTYPE = 0, ISOPERKIND = 0, OPERKIND = 0;",
                "UPDATE OPERATION SET ISSIGN = 0, ISCOMMISSION = 0;",
                versionUpdate(6),
            }));
        }
        if (layout >= 7) {
            QStringList s = {
                "ALTER TABLE OPERATION ADD COMMISSIONSUM float(15,2);",
                "ALTER TABLE OPERATION ADD COMMISSIONSUMTO float(15,2);",
                "ALTER TABLE OPERATION ADD COMMISSIONTO float(15,2);",
                "ALTER TABLE OPERATION ADD ISSIGNTO integer;",
                "INSERT INTO ACTION (ACTIONNAME, DESCRIPTION, FORMID) VALUES ('Print', 'Печать', 17);",
                "INSERT INTO ACTION (ACTIONNAME, DESCRIPTION, FORMID) VALUES ('Export', 'Экспорт', 17);",
                "INSERT INTO ACTION (ACTIONNAME, DESCRIPTION, FORMID) VALUES ('Print', 'Печать', 18);",
                "INSERT INTO ACTION (ACTIONNAME, DESCRIPTION, FORMID) VALUES ('Export', 'Экспорт', 18);",
                versionUpdate(7),
            };
            RunSqlScript(conn, script(s));
            // From layout 7 on, every non-NULL description is overwritten with EncodeStoredText of
            // its readable text, replacing the scrambled bytes. NULL rows are skipped and stay
            // NULL. Row 1 therefore now holds "Hello" without its blanks.
            for (const auto &d : rawDescriptions()) {
                if (!d.readable)
                    continue;
                Statement st(conn, QStringLiteral("UPDATE OPERATION SET DESCRIPTION = :D WHERE ID = :ID"));
                st.bindText("D", EncodeStoredText(*d.readable)).bindInt("ID", d.id).exec();
            }
        }
        if (layout >= 8) {
            // Besides REMAINDERID and its index, a partial index covers only OPERDATE values that
            // do not match the digit pattern NNNN-NN-NN.
            RunSqlScript(conn, script({
                "ALTER TABLE OPERATION ADD REMAINDERID integer;",
                "CREATE INDEX IX_OPERATION_REMAINDERID ON OPERATION (REMAINDERID);",
                "CREATE INDEX IX_OPERATION_ODDDATE ON OPERATION (OPERDATE) WHERE OPERDATE NOT GLOB "
                "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]';",
                versionUpdate(8),
            }));
        }
        // Runs after every layout step, so it sees the finished schema and can change VERSION or
        // any row.
        if (!extraSql.isEmpty())
            RunSqlScript(conn, extraSql);
        conn.close();
    } catch (const DbError &e) {
        ADD_FAILURE() << "fixture at layout " << layout << ": " << e.text().toStdString() << "\n"
                      << e.sql().toStdString();
        return {};
    }
    return path;
}
