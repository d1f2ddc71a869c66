/*
 * Builds a Firebird server database at an older schema layout (3, 4 or 5) as a fixture for upgrade
 * tests. FreshServerDatabase creates it from the base schema script. One connection then inserts
 * operations with scrambled descriptions, a debt and users with scrambled logins and passwords,
 * and moves the generators past the planted ids. The layout-4 and layout-5 steps each build on
 * what the earlier step made before stamping VERSION.INFO. Any DbError records a test failure and
 * yields an empty path; the two rate functions give the values every operation row was written
 * with, so a test can check them after the upgrade.
 */
#include "legacyserverdb.h"
#include "connection.h"
#include "dberror.h"
#include "encoding.h"
#include "legacydb.h"
#include "programsettings.h"
#include "scriptrunner.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>

double LegacyServerRateTo(qint64 id)
{
    // The value differs for each id, so a test can tell rows apart after the upgrade: id 2 gives
    // 28.5 + 0.02469134 = 28.52469134.
    return 28.5 + double(id) * 0.01234567;
}

double LegacyServerRateFrom(qint64 id)
{
    // Id 2 gives 0.0002469; id 0 gives 0.
    return double(id) * 0.00012345;
}

namespace {

// Statements one by one, each committed: later ones use what earlier made.
void runEach(Connection &conn, const QStringList &statements)
{
    // The items are joined with newlines into one script text, so a statement split over several
    // items (like the layout-4 CREATE TABLE) reads as one statement.
    RunSqlScript(conn, statements.join(u'\n'), {}, false);
}

} // namespace

QString BuildLegacyServerDatabase(int layout, const QString &extraSql, QString *why)
{
    QString reason;
    // When the server cannot be reached, the path is empty and reason says why; it is passed on
    // only if the caller gave somewhere to put it.
    const QString path = FreshServerDatabase(&reason, QStringLiteral(TOBRIX_SOURCE_DIR "/tests/support/legacy_server_schema.sql"));
    if (path.isEmpty()) {
        if (why)
            *why = reason;
        return {};
    }
    // The same key scrambles descriptions, logins and passwords, so the upgrade must read all
    // three back with it.
    const QByteArray &key = programSettings().credentialKey;
    try {
        Connection conn(QStringLiteral("legacy-server-fixture"));
        conn.setKind(DbKind::FireBird);
        conn.setHostName(QStringLiteral("localhost"));
        conn.setDatabase(path);
        conn.setUser(QStringLiteral("SYSDBA"));
        conn.setPassword(TestServerPassword());

        for (const LegacyDescription &d : LegacyDescriptionCases()) {
            // The scrambled bytes go in as a binary literal: a text parameter
            // would pass through the client's character set and lose them.
            QString description = QStringLiteral("NULL");
            // A case without typed text stays SQL NULL; an empty scrambled text is written as the
            // literal '' instead of an empty hex literal.
            if (d.typed) {
                QByteArray b = *d.typed;
                // The bytes are scrambled in place before they are hex-encoded.
                ShiftScramble(b, key, true);
                description = b.isEmpty() ? QStringLiteral("''") : QStringLiteral("x'%1'").arg(QString::fromLatin1(b.toHex()));
            }
            Statement st(conn, QStringLiteral("INSERT INTO OPERATION (ID, OPERTYPE, OPERDATE, DESCRIPTION, ACCOUNTID, "
                                              "CURRTOID, SUMTO, RATETO, CURRFROMID, SUMFROM, RATEFROM, OPLAN, OUSERID, EDITOUSERID) "
                                              "VALUES (:ID, 1, '2011-02-01', %1, 1, 2, 10, :RATETO, 2, 0, :RATEFROM, 0, 1, 1)")
                                   .arg(description));
            // Both rates come from the exported functions, so a test can work out the expected
            // values from the id alone.
            st.bindInt("ID", d.id).bindDouble("RATETO", LegacyServerRateTo(d.id)).bindDouble("RATEFROM", LegacyServerRateFrom(d.id));
            st.exec();
        }
        // A debt of that release.
        runEach(conn, {"INSERT INTO OPERATION (ID, OPERTYPE, OPERDATE, ACCOUNTID, CURRFROMID, SUMFROM, RATEFROM, ISDEBT, "
                       "DEBTSTATE, OUSERID, EDITOUSERID) VALUES (20, 6, '2011-03-01', 1, 1, 100, 1, 1, 1, 1, 1);"});
        // Each user's DESCRIPTION is the plain login read as Latin-1, while LOGIN and PWD hold the
        // scrambled bytes.
        for (const LegacyUser &u : LegacyUsers()) {
            QByteArray login(u.login), pwd(u.password);
            ShiftScramble(login, key, true);
            ShiftScramble(pwd, key, true);
            Statement st(conn, QStringLiteral("INSERT INTO OUSER (ID, DESCRIPTION, LOGIN, PWD, OUSERID, EDITOUSERID) "
                                              "VALUES (:ID, :NAME, :L, :P, 1, 1)"));
            st.bindInt("ID", u.id).bindText("NAME", QString::fromLatin1(u.login)).bindBytes("L", login).bindBytes("P", pwd);
            st.exec();
        }
        // GEN_ID(g, 0) reads the current value, so adding the target minus the current value sets
        // each generator to exactly 20 (the debt's id) and 2. Rows added later then get ids past
        // the planted ones.
        Statement(conn, QStringLiteral("EXECUTE BLOCK AS DECLARE M BIGINT; BEGIN "
                                       "M = GEN_ID(GEN_OPERATION_ID, 20 - GEN_ID(GEN_OPERATION_ID, 0)); "
                                       "M = GEN_ID(GEN_OUSER_ID, 2 - GEN_ID(GEN_OUSER_ID, 0)); END"))
            .exec();

        // The layouts build on each other: layout 5 also runs this step, because it alters
        // OUSERPARAM, which is created here.
        if (layout >= 4) {
            runEach(conn, {
                "CREATE TABLE OUSERPARAM (OUSERID integer, ACCOUNTID integer, ISINTERVAL integer, DATEFROM date,",
                "  DATETO date, ISDESCRIPTION integer, OPERDESC varchar(255), ISARTICLE integer, ARTICLEID integer,",
                "  ISPROJECT integer, PROJECTID integer, ISCONTRAGENT integer, CONTRAGENTID integer,",
                "  ISCURRENCY integer, CURRENCYID integer);",
                "INSERT INTO OUSERPARAM (OUSERID, ACCOUNTID, ISINTERVAL, ISDESCRIPTION, ISARTICLE, ISPROJECT,",
                "  ISCONTRAGENT, ISCURRENCY) VALUES (1, 1, 0, 0, 0, 0, 0, 0);",
                "INSERT INTO ACTION (ID, ACTIONNAME, DESCRIPTION, FORMID) VALUES (65, 'Export', 'Экспорт', 13);",
                "ALTER TABLE OPERATION ADD TACCOUNTID integer;",
                "UPDATE VERSION SET INFO = 4;",
            });
        }
        // After this step, the CONTRAGENT root (id 0) is a group holding every earlier row, plus
        // group 3 with member 4. Operation 1 carries a commission of 1.25 for the upgrade to keep.
        if (layout >= 5) {
            runEach(conn, {
                "ALTER TABLE CONTRAGENT ADD NOTE varchar(2048);",
                "ALTER TABLE CONTRAGENT ADD PARENTID integer;",
                "ALTER TABLE CONTRAGENT ADD ISGROUP integer;",
                "ALTER TABLE PROJECT ADD NOTE varchar(2048);",
                "ALTER TABLE PROJECT ADD COMMISSION decimal(15,2);",
                "ALTER TABLE ARTICLE ADD NOTE varchar(2048);",
                "ALTER TABLE ACCOUNT ADD NOTE varchar(2048);",
                "ALTER TABLE OPERATION ADD COMMISSION decimal(15,2);",
                "INSERT INTO CONTRAGENT (ID, DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE, PARENTID, ISGROUP)",
                "  VALUES (0, 'Контрагенты', 1, 1, '01.05.2012', -1, 1);",
                "UPDATE CONTRAGENT SET PARENTID = 0, ISGROUP = 0 WHERE ID > 0;",
                // a group with a member: the upgrade must keep the tree
                "INSERT INTO CONTRAGENT (ID, DESCRIPTION, OUSERID, EDITOUSERID, PARENTID, ISGROUP) VALUES (3, 'Поставщики', 1, 1, 0, 1);",
                "INSERT INTO CONTRAGENT (ID, DESCRIPTION, OUSERID, EDITOUSERID, PARENTID, ISGROUP) VALUES (4, 'ИП Петров', 1, 1, 3, 0);",
                "ALTER TABLE OUSERPARAM ADD ISOPERTYPE integer;",
                "ALTER TABLE OUSERPARAM ADD OPERTYPE integer;",
                "ALTER TABLE OUSERPARAM ADD ISOPERKIND integer;",
                "ALTER TABLE OUSERPARAM ADD OPERKIND integer;",
                "ALTER TABLE OPERATION ADD OPERNUMBER varchar(25);",
                "ALTER TABLE OPERATION ADD ISSIGN integer;",
                "ALTER TABLE OPERATION ADD ISCOMMISSION integer;",
                "UPDATE OUSERPARAM SET ISOPERTYPE = 0, OPERTYPE = 0, ISOPERKIND = 0, OPERKIND = 0;",
                "UPDATE OPERATION SET ISSIGN = 0, ISCOMMISSION = 0 WHERE OPERTYPE < 6;",
                "UPDATE OPERATION SET COMMISSION = 1.25 WHERE ID = 1;",
                "UPDATE VERSION SET INFO = 5;",
            });
        }
        // extraSql runs after every layout step, so whatever it plants sits on the finished
        // layout.
        if (!extraSql.isEmpty())
            RunSqlScript(conn, extraSql, {}, false);
        // The connection is closed before the path is handed to the test.
        conn.close();
    } catch (const DbError &e) {
        // ADD_FAILURE marks the test failed without leaving it. The failing SQL is printed too,
        // and the empty return tells the caller to stop.
        ADD_FAILURE() << "server fixture at layout " << layout << ": " << e.text().toStdString() << "\n"
                      << e.sql().toStdString();
        return {};
    }
    return path;
}
