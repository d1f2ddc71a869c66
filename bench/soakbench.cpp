// A long run of statements on one connection, the kind of mix the program
// sends (rows read by key with their decimal columns, small lookups, row
// counts, a short write transaction now and then), watching for failures and
// for anything that grows with the number of statements: open statements
// and memory of the connection at the server, statements prepared and
// transactions begun at the client. With --clients N, N processes do the
// same at once on the same database. Built by the normal build, never run by
// the tests.
//
//   soakbench [--rows N] [--kind firebird|sqlite] [--db FILE] [--reuse]
//             [--statements 100000] [--clients 1]
#include "benchdb.h"
#include "common.h"
#include "tablekeys.h"
#include "dberror.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "transaction.h"
#include "connection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdio>

namespace {

struct Options {
    qint64 Statements = 100000;
    int Clients = 1;
    int Client = -1;
};

Options takeOptions(BenchDb &b)
{
    Options o;
    if (const auto v = TakeBenchOption(b, QStringLiteral("--statements")))
        o.Statements = v->toLongLong();
    if (const auto v = TakeBenchOption(b, QStringLiteral("--clients")))
        o.Clients = v->toInt();
    if (const auto v = TakeBenchOption(b, QStringLiteral("--client")))
        o.Client = v->toInt();
    return o;
}

// The connection's open statements and memory as the server counts them.
QString serverSide()
{
    if (!conn().isServer())
        return {};
    // Monitoring tables show the state of the moment their transaction
    // first reads them: a transaction of its own gives a fresh look.
    Transaction tr(conn());
    Statement st(conn(),
                 QStringLiteral("SELECT (SELECT COUNT(*) FROM MON$STATEMENTS s WHERE s.MON$ATTACHMENT_ID = "
                                "CURRENT_CONNECTION) AS STMTS, m.MON$MEMORY_USED AS MEM FROM MON$ATTACHMENTS a "
                                "JOIN MON$MEMORY_USAGE m ON m.MON$STAT_ID = a.MON$STAT_ID "
                                "WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    st.exec();
    QString r;
    if (st.next())
        r = QStringLiteral("server: %1 statements open, %2 kB").arg(st.toInt("STMTS")).arg(st.toInt("MEM") / 1024);
    st.finish();
    tr.commit();
    return r;
}

int runClient(const BenchDb &b, const Options &o)
{
    const qint64 rows = OpenBenchDatabase(b);
    if (rows < 0)
        return 1;
    qint64 maxId = 0;
    {
        Statement st(conn(), QStringLiteral("SELECT MAX(ID) AS M FROM OPERATION"));
        st.exec();
        maxId = st.next() ? st.toInt("M") : 0;
    }
    QRandomGenerator rnd(quint32(1000 + o.Client));
    const qint64 prepared0 = StatementsPrepared(), tx0 = ServerTransactionsBegun();
    qint64 done = 0, failures = 0;
    double sum = 0;
    const qint64 report = std::max<qint64>(1, o.Statements / 5);
    qint64 nextReport = report;
    const double ms = TimeMs([&] {
        while (done < o.Statements) {
            const int what = int(done % 50);
            try {
                if (what == 49) {
                    // A write of two statements that leaves nothing behind.
                    Transaction tr(conn());
                    Statement ins(conn(),
                                  QStringLiteral("INSERT INTO PROJECT (DESCRIPTION, OUSERID, EDITOUSERID) "
                                                 "VALUES (:D, 1, 1)"));
                    const qint64 id = ins.bindText("D", QStringLiteral("soak %1").arg(o.Client)).execInsert("PROJECT");
                    Statement del(conn(), QStringLiteral("DELETE FROM PROJECT WHERE ID = :ID"));
                    del.bindInt("ID", id).exec();
                    tr.commit();
                    ++done; // two statements
                } else if (what % 3 == 0) {
                    Statement st(conn(), QStringLiteral("SELECT * FROM OPERATION WHERE OPERATION.ID = :ID"));
                    st.bindInt("ID", 1 + qint64(rnd.bounded(quint32(std::max<qint64>(1, maxId))))).exec();
                    if (st.next())
                        sum += st.toDouble("SUMTO") + st.toDouble("SUMFROM") + st.toDouble("RATETO");
                } else if (what % 3 == 1) {
                    sum += GetDescriptionByID(QStringLiteral("ACCOUNT"), 1 + rnd.bounded(20)).size();
                } else {
                    sum += GetRecordCount(QStringLiteral("OCURRENCY"));
                }
                ++done;
            } catch (const std::exception &e) {
                if (++failures <= 10)
                    std::printf("failure after %lld statements: %s\n", done, e.what());
                ++done;
            }
            if (done >= nextReport) {
                nextReport += report;
                std::printf("client %d: %lld statements, %lld prepared, %lld transactions; %s\n", o.Client, done,
                            StatementsPrepared() - prepared0, ServerTransactionsBegun() - tx0, qPrintable(serverSide()));
                std::fflush(stdout);
            }
        }
    });
    std::printf("client %d: %lld statements in %.1f s (%.0f a second), %lld failures, checksum %.0f\n", o.Client, done,
                ms / 1000, double(done) / (ms / 1000), failures, sum);
    FreeDataModule();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchDb b = ParseBenchArgs(argc, argv);
    const Options o = takeOptions(b);
    if (BenchUsageWanted(b, "soakbench", "[--statements 100000] [--clients 1]", o.Statements < 1 || o.Clients < 1))
        return 2;
    InstallConsoleUi();
    if (o.Client >= 0 || o.Clients == 1)
        return runClient(b, Options{o.Statements, 1, std::max(0, o.Client)});

    // Prepare the database once, then let the clients share it.
    if (OpenBenchDatabase(b) < 0)
        return 1;
    FreeDataModule();
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int c = 0; c < o.Clients; ++c) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--kind", b.Server ? "firebird" : "sqlite", "--db", b.Path, "--reuse", "--rows",
                  QString::number(b.Rows), "--statements", QString::number(o.Statements), "--client",
                  QString::number(c)});
        clients.push_back(std::move(p));
    }
    int failed = 0;
    for (auto &p : clients) {
        p->waitForFinished(-1);
        if (p->exitCode() != 0)
            ++failed;
    }
    std::printf("%d clients, %d with failures\n", o.Clients, failed);
    return failed == 0 ? 0 : 1;
}
