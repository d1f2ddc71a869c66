/*
 * Arranges database failures for the tests and reads back what was committed. On the server kind,
 * a database-wide commit trigger refuses a commit while a session context variable asks for it. On
 * the desktop kind, temporary triggers leave a deferred foreign key violation behind. Both sets of
 * objects are made lazily, once per database or connection, before RefuseNextCommit arms them, and
 * CommitRefusalOver then settles whether the refusal was met. A second connection on the same
 * database reads OPERATION as committed and can end the program's attachment, and HangGuard kills
 * the process when a scope outlasts its bound.
 */
#include "dbfailures.h"

#include "dberror.h"
#include "dmunit.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

void Exec(Connection &c, const QString &sql)
{
    // Runs a statement whose result nothing reads.
    Statement st(c, sql);
    st.exec();
}

// Made once per database: the program's connection creates them, as the
// other failing triggers of the journal tests are made.
void EnsureServerRefusal()
{
    // Holds the database the objects were made in, so later tests on the same database skip
    // CREATEs of objects that already exist.
    static QString made;
    if (made == conn().database())
        return;
    Connection &c = conn();
    Exec(c, QStringLiteral("CREATE EXCEPTION TEST_COMMIT_REFUSED 'commit refused by the test'"));
    // Marks, in a variable scoped to the transaction, that OPERATION was written; the commit
    // trigger reads it to tell a writing commit from a read-only one.
    Exec(c, QStringLiteral("CREATE TRIGGER TEST_MARK_WRITE FOR OPERATION AFTER INSERT OR UPDATE OR DELETE "
                           "POSITION 30 AS DECLARE X INTEGER; "
                           "BEGIN X = RDB$SET_CONTEXT('USER_TRANSACTION', 'TEST_WROTE', '1'); END"));
    // With 'ANY' the next commit of any transaction fails; with 'WRITE' only a commit whose
    // transaction set TEST_WROTE fails. The session variable is cleared before raising, so the
    // following commit goes through.
    Exec(c, QStringLiteral(
                "CREATE TRIGGER TEST_REFUSE_COMMIT ON TRANSACTION COMMIT AS DECLARE X INTEGER; "
                "BEGIN "
                "  IF (RDB$GET_CONTEXT('USER_SESSION', 'TEST_REFUSE') = 'ANY' OR "
                "      (RDB$GET_CONTEXT('USER_SESSION', 'TEST_REFUSE') = 'WRITE' AND "
                "       RDB$GET_CONTEXT('USER_TRANSACTION', 'TEST_WROTE') = '1')) THEN "
                "  BEGIN "
                "    X = RDB$SET_CONTEXT('USER_SESSION', 'TEST_REFUSE', NULL); "
                "    EXCEPTION TEST_COMMIT_REFUSED; "
                "  END "
                "END"));
    made = conn().database();
}

QString ServerRefusal()
{
    Statement st(conn(),
                 QStringLiteral("SELECT RDB$GET_CONTEXT('USER_SESSION', 'TEST_REFUSE') AS M FROM RDB$DATABASE"));
    st.exec();
    // With no row, or with the variable unset and so NULL, this gives an empty string, which
    // CommitRefusalOver takes to mean the trigger fired.
    return st.next() ? st.toText("M") : QString();
}

// Temporary objects live as long as the program's connection; made again
// when it is a new one.
void EnsureDesktopRefusal()
{
    Connection &c = conn();
    // The arming table stands for the whole set of temporary objects: when it exists, this
    // connection already ran the CREATEs below.
    Statement have(c, QStringLiteral("SELECT COUNT(*) AS N FROM sqlite_temp_master WHERE name = 'test_refusal_armed'"));
    have.exec();
    if (have.next() && have.toInt("N") > 0)
        return;
    // Enforcement is a setting of the connection; our schema declares no
    // foreign key, so only the test's own tables are checked.
    Exec(c, QStringLiteral("PRAGMA foreign_keys = ON"));
    Exec(c, QStringLiteral("CREATE TEMP TABLE test_refusal_parent (id INTEGER PRIMARY KEY)"));
    // DEFERRABLE INITIALLY DEFERRED moves the check to COMMIT, so the triggered insert of pid 1,
    // which has no parent row, fails only when the transaction commits.
    Exec(c, QStringLiteral("CREATE TEMP TABLE test_refusal_child (pid INTEGER REFERENCES test_refusal_parent (id) "
                           "DEFERRABLE INITIALLY DEFERRED)"));
    Exec(c, QStringLiteral("CREATE TEMP TABLE test_refusal_armed (mode TEXT)"));
    // One trigger per kind of change, each firing only while test_refusal_armed holds a row.
    for (const char *event : {"INSERT", "UPDATE", "DELETE"})
        Exec(c, QStringLiteral("CREATE TEMP TRIGGER test_refuse_%1 AFTER %1 ON OPERATION "
                               "WHEN EXISTS (SELECT 1 FROM temp.test_refusal_armed) "
                               "BEGIN INSERT INTO test_refusal_child VALUES (1); END")
                    .arg(QLatin1String(event)));
}

} // namespace

void RefuseNextCommit(Refuse which)
{
    if (conn().isServer()) {
        EnsureServerRefusal();
        // RDB$SET_CONTEXT is a function, so it runs through a one-row SELECT; next() takes that
        // row.
        Statement st(conn(), QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'TEST_REFUSE', :M) "
                                                     "AS R FROM RDB$DATABASE"));
        st.bindText("M", which == Refuse::Any ? QStringLiteral("ANY") : QStringLiteral("WRITE"));
        st.exec();
        st.next();
        return;
    }
    // On a mismatch ASSERT_EQ returns from this function, so nothing gets armed.
    ASSERT_EQ(which, Refuse::Writing) << "desktop reads run in no transaction of their own";
    EnsureDesktopRefusal();
    // One row arms all three triggers. It goes in on the program's connection, the only one that
    // sees these temporary tables.
    Exec(conn(), QStringLiteral("INSERT INTO temp.test_refusal_armed (mode) VALUES ('WRITE')"));
}

bool CommitRefusalOver()
{
    // The server trigger disarms itself. On the desktop kind, the answer is whether the arming row
    // was there, and deleting it disarms the triggers for later commits.
    if (conn().isServer())
        return ServerRefusal().isEmpty();
    Statement armed(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM temp.test_refusal_armed"));
    armed.exec();
    const bool wasArmed = armed.next() && armed.toInt("N") > 0;
    Exec(conn(), QStringLiteral("DELETE FROM temp.test_refusal_armed"));
    return wasArmed;
}

std::unique_ptr<Connection> SecondConnection()
{
    const Connection &program = conn();
    // The address of the program's connection object gives this connection a name of its own.
    auto c = std::make_unique<Connection>(QStringLiteral("second-%1").arg(quintptr(&program)));
    c->setKind(program.kind());
    c->setDatabase(program.database());
    if (program.isServer())
        UseTestAdministrator(*c, program.database());
    return c;
}

QList<QVariantMap> OperationRowsOn(Connection &c)
{
    QList<QVariantMap> rows;
    Statement st(c, QStringLiteral("SELECT * FROM OPERATION ORDER BY ID"));
    st.exec();
    while (st.next()) {
        QVariantMap m;
        const QStringList names = st.columnNames();
        for (int i = 0; i < names.size(); ++i) {
            // Keys are upper-cased and OPLAN becomes PLAN, so rows read on either kind compare key
            // by key; for example, a column named oplan becomes the key PLAN.
            QString name = names[i].toUpper();
            if (name == QLatin1String("OPLAN"))
                name = QStringLiteral("PLAN");
            m.insert(name, st.value(i));
        }
        rows << m;
    }
    return rows;
}

QList<QVariantMap> CommittedOperations()
{
    const std::unique_ptr<Connection> c = SecondConnection();
    QList<QVariantMap> rows = OperationRowsOn(*c);
    c->close();
    return rows;
}

qint64 ProgramAttachment()
{
    Statement st(conn(), QStringLiteral("SELECT CURRENT_CONNECTION AS A FROM RDB$DATABASE"));
    st.exec();
    // With no row this gives 0.
    return st.next() ? st.toInt("A") : 0;
}

void EndAttachment(qint64 attachmentId)
{
    const std::unique_ptr<Connection> c = SecondConnection();
    // Deleting the monitoring row ends that attachment on the server; finish() ends the statement
    // before its connection is closed.
    Statement st(*c, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A"));
    st.bindInt("A", attachmentId);
    st.exec();
    st.finish();
    c->close();
}

void PrintTo(const QVariantMap &row, std::ostream *os)
{
    QStringList parts;
    // QVariantMap iterates in key order, so columns print alphabetically and nulls print as NULL,
    // for example {ID=5, PLAN=NULL}.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        parts << it.key() + u'=' + (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString());
    *os << '{' << parts.join(QStringLiteral(", ")).toStdString() << '}';
}

// Kept on the heap behind the guard, so the pointer the watcher thread captured stays valid until
// join; done is read and written only under m.
struct HangGuard::State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watcher;
};

HangGuard::HangGuard(const char *what, int seconds) : m_state(std::make_unique<State>())
{
    State *s = m_state.get();
    // The watcher waits up to the given seconds for done. On a timeout it reports and calls
    // _Exit(1), which skips destructors and atexit handlers, so a stuck main thread cannot hold up
    // the exit.
    m_state->watcher = std::thread([s, what, seconds] {
        std::unique_lock<std::mutex> lock(s->m);
        // The predicate covers spurious wakeups and a done that was already set before the wait
        // began.
        if (!s->cv.wait_for(lock, std::chrono::seconds(seconds), [s] { return s->done; })) {
            std::fprintf(stderr, "FAILED: %s did not end within %d s\n", what, seconds);
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
}

HangGuard::~HangGuard()
{
    {
        // done is set under the lock, so the watcher cannot miss it between checking the predicate
        // and blocking. join then waits for the watcher to return before State is freed.
        std::lock_guard<std::mutex> lock(m_state->m);
        m_state->done = true;
    }
    m_state->cv.notify_all();
    m_state->watcher.join();
}
