// Several clients book at once on one database: each client is a process of
// its own with its own connection, booking incomes with a commission and
// transfers with a commission on each leg, for a given time. Afterwards
// every row written is read back and checked: nothing lost, every
// commission row and transfer leg linked to its own partner, no commission
// number given twice, nothing extra.
// Built by the normal build, never run by the tests.
//
//   concurrencybench [--rows N] [--kind firebird|sqlite] [--db FILE] [--reuse]
//                    [--clients 8] [--seconds 60] [--as administrator|user]
//
// --as user (server kind): the clients book as one program user with the
// rights Income and Transfer, an account of their own in the users' role,
// so that every row passes the server's rights triggers and shape checks;
// the administrator (by default) passes them unchecked. The two runs side by
// side give what the checks cost.
//
// The database is modified: by default it is its own file, generated anew
// unless --reuse is given.
#include "benchdb.h"
#include "tablekeys.h"
#include "dberror.h"
#include "dmunit.h"
#include "serveraccounts.h"
#include "transaction.h"
#include "operationbookings.h"
#include "programstate.h"
#include "statement.h"
#include "connection.h"
#include "transferbookings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

namespace {

// The parent leaves Client at -1 and reads only Clients, Seconds and AsUser from the command line.
// It hands Seconds, Client, StartAt, Account and UserId to each client process it starts, as
// arguments.
struct Options {
    int Clients = 8;
    int Seconds = 60;
    int Client = -1;    // >= 0 in a client process
    qint64 StartAt = 0; // epoch ms at which the clients begin together
    bool AsUser = false;
    QString Account;    // the program user's account, in a client
    // The key of the OUSER row the parent inserted; a client running as a program user makes it
    // the current user after logging in.
    qint64 UserId = 0;
};

// The parent sets this password on the account and every client logs in with it; both run the same
// executable, so they share the constant.
const QString kBenchUserPassword = QStringLiteral("bench-user-1");

// The program user the clients book as: an account in the users' role, a
// user row naming it and the two rights the bookings need. Returns the
// user's key.
qint64 addBenchUser(const QString &account)
{
    // The server account, the user row and its rights are made on one transaction, committed
    // together at the end.
    Transaction tr(conn());
    SetServerAccount(conn(), account, kBenchUserPassword, ServerAccountKind::User);
    // The account's name fills both DESCRIPTION and SRVUSER; OUSERID and EDITOUSERID are 1.
    Statement user(conn(), QStringLiteral("INSERT INTO OUSER (DESCRIPTION, SRVUSER, OUSERID, EDITOUSERID) "
                                          "VALUES (:NAME, :NAME, 1, 1)"));
    // The key execInsert returns is the new user's; it becomes the rights rows' :U and this
    // function's result.
    const qint64 id = user.bindText("NAME", account).execInsert(QStringLiteral("OUSER"));
    // One ACTIONRIGHT row with ARIGHT 1 for each action named Income or Transfer on the form
    // MainForm.
    Statement rights(conn(), QStringLiteral("INSERT INTO ACTIONRIGHT (OUSERID, ACTIONID, ARIGHT) SELECT :U, A.ID, 1 "
                                            "FROM ACTION A JOIN FORM F ON F.ID = A.FORMID WHERE F.FORMNAME = "
                                            "'MainForm' AND A.ACTIONNAME IN ('Income', 'Transfer')"));
    rights.bindInt("U", id).exec();
    tr.commit();
    return id;
}

// Each option is taken out of b.Rest, so that BenchUsageWanted sees only what nobody took. A value
// that is not a number reads as 0, and any --as other than "user" keeps the administrator.
Options takeOptions(BenchDb &b)
{
    Options o;
    if (const auto v = TakeBenchOption(b, QStringLiteral("--clients")))
        o.Clients = v->toInt();
    if (const auto v = TakeBenchOption(b, QStringLiteral("--seconds")))
        o.Seconds = v->toInt();
    if (const auto v = TakeBenchOption(b, QStringLiteral("--client")))
        o.Client = v->toInt();
    if (const auto v = TakeBenchOption(b, QStringLiteral("--start-at")))
        o.StartAt = v->toLongLong();
    if (const auto v = TakeBenchOption(b, QStringLiteral("--as")))
        o.AsUser = *v == QLatin1String("user");
    if (const auto v = TakeBenchOption(b, QStringLiteral("--account")))
        o.Account = *v;
    if (const auto v = TakeBenchOption(b, QStringLiteral("--user-id")))
        o.UserId = v->toLongLong();
    return o;
}

// One booking as a client reports it: "I <ms> <id>" for an income with its
// commission, "T <ms> <outgoing> <incoming>" for a transfer, "E <ms> <text>"
// for an error a user would have seen.
int runClient(const BenchDb &b, const Options &o)
{
    // Clients are started with --reuse and the parent's path, so they open the file it prepared
    // rather than generating one.
    if (OpenBenchDatabase(b) < 0)
        return 1;
    state().CurrentLanguageID = 1;
    state().CurrentUserID = 1;
    // Account is set only under --as user. The connection then logs in as that account in the
    // users' role, and the current user becomes the inserted user, so the bookings go through that
    // user's rights.
    if (!o.Account.isEmpty()) {
        conn().logInAs(o.Account, kBenchUserPassword, {QString::fromLatin1(kServerUserRole)});
        state().CurrentUserID = int(o.UserId);
    }
    // Bookings go to accounts 1 to 20.
    const qint64 accounts = 20;
    // Every client waits for the same moment, the parent's time plus 3 s, checking every 5 ms, so
    // that they begin booking together.
    while (QDateTime::currentMSecsSinceEpoch() < o.StartAt)
        QThread::msleep(5);
    // With StartAt 1000000 and 60 seconds, the loop stops at its first check at or after 1060000
    // ms; a booking begun before then still finishes.
    const qint64 end = o.StartAt + qint64(o.Seconds) * 1000;
    // The counters are read before the loop, so the S line reports only what the bookings
    // themselves prepared, ran and began.
    const qint64 prepared0 = StatementsPrepared(), executed0 = StatementsExecuted();
    const qint64 tx0 = ServerTransactionsBegun();
    double numberMs = 0;
    int n = 0;
    while (QDateTime::currentMSecsSinceEpoch() < end) {
        // Clients start on different accounts and walk them in turn: client 3, booking 5 gives 1 +
        // 8 % 20 = account 9.
        const qint64 account = 1 + (o.Client + n) % accounts;
        const QString tag = QStringLiteral("client %1 booking %2").arg(o.Client).arg(n);
        try {
            // What the dialog proposes as the number when it opens.
            QString number;
            // The proposal is timed for every booking, including ones that then fail; the total
            // goes out on the S line.
            numberMs += TimeMs([&] { number = ProposedOperationNumber(); });
            // Even bookings are incomes with a commission, odd ones transfers, so each client
            // alternates the two.
            if (n % 2 == 0) {
                OperationValues v;
                // The date wraps over a year: booking 400 is dated 35 days after 1 January.
                v.date = QDate(2026, 1, 1).addDays(n % 365);
                v.number = number;
                v.description = tag;
                v.currencyId = 1 + n % 3;
                v.sum = 100 + n;
                v.rate = 1;
                v.commission = 1.5;
                v.commissionSum = 1.5 + n % 7;
                qint64 id = 0;
                // The key printed is the income row's; checkRows expects it to have exactly one
                // commission row.
                const double ms = TimeMs([&] { id = InsertIncomeOutcome(OperIncome, account, v); });
                std::printf("I %.3f %lld\n", ms, id);
            } else {
                ExchangeValues v;
                v.date = QDate(2026, 1, 1).addDays(n % 365);
                v.number = number;
                v.description = tag;
                v.currencyFromId = 1;
                v.currencyToId = 2;
                v.sumFrom = 1000 + n;
                v.rateFrom = 1;
                v.sumTo = 10 + n % 50;
                v.rateTo = 100;
                v.commission = 1;
                v.commissionSum = 10;
                v.commissionTo = 2;
                v.commissionSumTo = 0.5;
                // The destination is the next account, wrapping from 20 to 1, so it never equals
                // the source.
                v.destinationAccountId = 1 + (account % accounts);
                TransferIds ids;
                const double ms = TimeMs([&] { ids = InsertTransfer(account, v, FirstLeg::Incoming); });
                // The outgoing leg is printed first; checkRows reads the first key as the outgoing
                // leg and the second as the incoming.
                std::printf("T %.3f %lld %lld\n", ms, ids.outgoing, ids.incoming);
            }
        } catch (const std::exception &e) {
            std::printf("E 0 %s\n", e.what());
        }
        std::fflush(stdout);
        ++n;
    }
    // The S line gives the bookings attempted (failed ones included), the statements prepared and
    // run, the server transactions begun, and the total ms spent proposing numbers.
    std::printf("S %d %lld %lld %lld %.3f\n", n, StatementsPrepared() - prepared0, StatementsExecuted() - executed0,
                ServerTransactionsBegun() - tx0, numberMs);
    FreeDataModule();
    return 0;
}

struct Booking {
    char Kind = 0;
    double Ms = 0;
    qint64 A = 0, B = 0;
};

// The OPERATION columns the check compares. OperId ties a commission row to its parent and each
// transfer leg to the other leg.
struct Row {
    int Type = 0;
    qint64 Account = 0, TAccount = 0, OperId = 0;
    bool Commission = false;
    QString Number;
};

// Checks every row written after `lastIdBefore` against what the clients
// reported. Returns the number of faults found.
int checkRows(qint64 lastIdBefore, const std::vector<Booking> &bookings, qint64 &rowsChecked)
{
    std::map<qint64, Row> rows;
    Statement st(conn(), QStringLiteral("SELECT ID, OPERTYPE, ACCOUNTID, TACCOUNTID, OPERID, ISCOMMISSION, "
                                                 "OPERNUMBER FROM OPERATION WHERE ID > :ID"));
    // Only rows keyed above the maximum ID read before the clients started are checked.
    st.bindInt("ID", lastIdBefore).exec();
    while (st.next()) {
        Row r;
        r.Type = int(st.toInt("OPERTYPE"));
        r.Account = st.toInt("ACCOUNTID");
        r.TAccount = st.toInt("TACCOUNTID");
        r.OperId = st.toInt("OPERID");
        r.Commission = st.toInt("ISCOMMISSION") == 1;
        r.Number = st.toText("OPERNUMBER");
        rows[st.toInt("ID")] = r;
    }
    rowsChecked = qint64(rows.size());
    // Commission rows by the row they belong to.
    QHash<qint64, QList<qint64>> commissionsOf;
    // A commission row's OPERID names the row it belongs to, so commissions are grouped by that
    // key.
    for (const auto &[id, r] : rows)
        if (r.Commission)
            commissionsOf[r.OperId] << id;
    int faults = 0;
    QSet<QString> commissionNumbers;
    // Every fault is counted, but only the first 20 are printed.
    auto fault = [&](const QString &what) {
        if (++faults <= 20)
            std::printf("FAULT: %s\n", qPrintable(what));
    };
    // A booked row must have exactly one commission row. That row must be on the parent's account,
    // have a number containing '/', and use a number not already seen among the commission numbers
    // in this check.
    auto oneCommission = [&](qint64 parent, qint64 account) {
        const QList<qint64> c = commissionsOf.value(parent);
        if (c.size() != 1) {
            fault(QStringLiteral("row %1 has %2 commission rows").arg(parent).arg(c.size()));
            return;
        }
        const Row &r = rows[c.first()];
        if (r.Account != account)
            fault(QStringLiteral("commission row %1 is on account %2, not %3").arg(c.first()).arg(r.Account).arg(account));
        if (!r.Number.contains(u'/'))
            fault(QStringLiteral("commission row %1 is numbered \"%2\"").arg(c.first()).arg(r.Number));
        if (commissionNumbers.contains(r.Number))
            fault(QStringLiteral("commission number \"%1\" is given twice").arg(r.Number));
        commissionNumbers.insert(r.Number);
    };
    // An income writes 2 rows and a transfer 4 (two legs, two commissions). For example, 10
    // incomes and 5 transfers expect 40 rows, and any other count of new rows is a fault.
    qint64 expected = 0;
    for (const Booking &bk : bookings) {
        if (bk.Kind == 'I') {
            expected += 2;
            if (!rows.count(bk.A)) {
                fault(QStringLiteral("income %1 is lost").arg(bk.A));
                // The commission of a lost row is not looked for, but its rows stay in the
                // expected count.
                continue;
            }
            const Row &r = rows[bk.A];
            if (r.Type != OperIncome || r.Commission)
                fault(QStringLiteral("row %1 is not the income booked").arg(bk.A));
            oneCommission(bk.A, r.Account);
        } else if (bk.Kind == 'T') {
            expected += 4;
            if (!rows.count(bk.A) || !rows.count(bk.B)) {
                fault(QStringLiteral("transfer %1/%2 is lost").arg(bk.A).arg(bk.B));
                continue;
            }
            const Row &out = rows[bk.A], &in = rows[bk.B];
            if (out.Type != OperTransferFrom || in.Type != OperTransferTo)
                fault(QStringLiteral("transfer %1/%2 has legs of types %3/%4").arg(bk.A).arg(bk.B).arg(out.Type).arg(in.Type));
            // Each leg's OPERID must name the other leg.
            if (out.OperId != bk.B || in.OperId != bk.A)
                fault(QStringLiteral("transfer legs %1/%2 point at %3/%4").arg(bk.A).arg(bk.B).arg(out.OperId).arg(in.OperId));
            // The outgoing leg's TACCOUNTID must be the incoming leg's account, and the other way
            // round.
            if (out.TAccount != in.Account || in.TAccount != out.Account)
                fault(QStringLiteral("transfer legs %1/%2 name the wrong accounts").arg(bk.A).arg(bk.B));
            oneCommission(bk.A, out.Account);
            oneCommission(bk.B, in.Account);
        }
    }
    if (expected != rowsChecked)
        fault(QStringLiteral("%1 rows written, %2 expected").arg(rowsChecked).arg(expected));
    return faults;
}

// The value at rank floor(p·n) of a sorted copy, kept at most n-1. With 20 values and p 0.95 that
// is the largest; with 100 values, the 96th smallest. An empty list gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchDb b = ParseBenchArgs(argc, argv);
    const Options o = takeOptions(b);
    // Fewer than 1 client or second, or --as user with the SQLite kind, prints the usage and exits
    // with 2.
    if (BenchUsageWanted(b, "concurrencybench", "[--clients 8] [--seconds 60] [--as administrator|user]",
                         o.Clients < 1 || o.Seconds < 1 || (o.AsUser && !b.Server)))
        return 2;
    InstallConsoleUi();
    // A process started with --client is one of the clients: it books and returns without checking
    // anything.
    if (o.Client >= 0)
        return runClient(b, o);

    // The raw arguments are searched because ParseBenchArgs has already taken --db out of b.Rest.
    // A path given with --db is used as it stands.
    if (!std::any_of(argv + 1, argv + argc, [](const char *a) { return QByteArray(a) == "--db"; })) {
        // Not the shared bench database: the bookings change it.
        b.Path = b.Server ? QStringLiteral("/tmp/tobrix-bench/concurrency-%1.fdb").arg(b.Rows)
                          : QStringLiteral("/tmp/tobrix-bench-concurrency-%1.db3").arg(b.Rows);
    }
    if (OpenBenchDatabase(b) < 0)
        return 1;
    // The highest key before the run marks where the check starts.
    qint64 lastId = 0;
    {
        Statement st(conn(), QStringLiteral("SELECT MAX(ID) AS M FROM OPERATION"));
        st.exec();
        lastId = st.next() ? st.toInt("M") : 0;
    }
    // The account is named with this process's id, so two runs at once do not share one.
    const QString account =
        o.AsUser ? QStringLiteral("TBXBENCH_%1").arg(QCoreApplication::applicationPid()) : QString();
    const qint64 userId = o.AsUser ? addBenchUser(account) : 0;
    // The parent holds no connection while the clients book; it opens one again for the check.
    conn().close();

    // The 3 s give every client process time to start and open the database before the shared
    // start.
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 3000;
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int c = 0; c < o.Clients; ++c) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{"--kind", b.Server ? "firebird" : "sqlite", "--db", b.Path, "--reuse", "--rows",
                         QString::number(b.Rows), "--client", QString::number(c), "--start-at",
                         QString::number(startAt), "--seconds", QString::number(o.Seconds)};
        if (o.AsUser)
            args << "--account" << account << "--user-id" << QString::number(userId);
        // The clients are this same executable, told apart by --client.
        p->start(QCoreApplication::applicationFilePath(), args);
        clients.push_back(std::move(p));
    }
    std::vector<Booking> bookings;
    std::vector<double> ms, incomeMs, transferMs;
    int errors = 0, bookedByClients = 0;
    qint64 prepared = 0, executed = 0, transactions = 0;
    double numberMs = 0;
    for (auto &p : clients) {
        // Each client is waited for without a time limit, and its output is read whole after it
        // ends.
        p->waitForFinished(-1);
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        for (const QByteArray &l : lines) {
            const QList<QByteArray> f = l.split(' ');
            // Lines whose first field is not a single letter, such as the empty one after the last
            // newline, are skipped.
            if (f.isEmpty() || f[0].size() != 1)
                continue;
            // The S figures are summed over all clients.
            if (f[0] == "S" && f.size() >= 6) {
                bookedByClients += f[1].toInt();
                prepared += f[2].toLongLong();
                executed += f[3].toLongLong();
                transactions += f[4].toLongLong();
                numberMs += f[5].toDouble();
            } else if (f[0] == "E") {
                // Every error is counted, but only the first 10 are printed; mid(4) drops the "E 0
                // " before the text.
                if (++errors <= 10)
                    std::printf("error shown: %s\n", l.mid(4).constData());
            } else if ((f[0] == "I" && f.size() >= 3) || (f[0] == "T" && f.size() >= 4)) {
                Booking bk;
                bk.Kind = f[0][0];
                bk.Ms = f[1].toDouble();
                bk.A = f[2].toLongLong();
                bk.B = f.size() > 3 ? f[3].toLongLong() : 0;
                bookings.push_back(bk);
                ms.push_back(bk.Ms);
                (bk.Kind == 'I' ? incomeMs : transferMs).push_back(bk.Ms);
            }
        }
        // A client that ended with a nonzero status has its error output printed.
        if (p->exitCode() != 0)
            std::printf("a client ended with status %d: %s\n", p->exitCode(), p->readAllStandardError().constData());
    }

    // A fresh BenchDb with Reuse set opens the booked file as it is, rather than generating a new
    // one.
    BenchDb reopen;
    reopen.Rows = b.Rows;
    reopen.Server = b.Server;
    reopen.Path = b.Path;
    reopen.Reuse = true;
    OpenBenchDatabase(reopen);
    qint64 rowsChecked = 0;
    const int faults = checkRows(lastId, bookings, rowsChecked);
    auto mean = [](const std::vector<double> &v) {
        return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    // n counts the bookings reported as done. bookedByClients, from the S lines, also counts the
    // attempts that failed.
    const int n = int(bookings.size());
    std::printf("\nclients                         %d, as %s\n", o.Clients,
                o.AsUser ? "a program user (rights checked by the server)" : "the server's administrator");
    std::printf("seconds                         %d\n", o.Seconds);
    std::printf("bookings                        %d (%zu incomes with a commission, %zu transfers with two)\n", n,
                incomeMs.size(), transferMs.size());
    // The rate is over the seconds asked for, not the time the clients really took.
    std::printf("bookings per second, all        %.1f\n", double(n) / o.Seconds);
    std::printf("latency mean / p95 / worst      %.1f / %.1f / %.1f ms\n", mean(ms), percentile(ms, 0.95),
                ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
    std::printf("  income + commission mean      %.1f ms\n", mean(incomeMs));
    std::printf("  transfer + 2 commissions mean %.1f ms\n", mean(transferMs));
    // The number was timed on every attempt, so it is divided by all attempts.
    std::printf("proposed number (key sequence)  %.1f ms mean\n", bookedByClients ? numberMs / bookedByClients : 0.0);
    std::printf("per booking: prepared %.2f, executed %.2f, transactions %.2f\n",
                bookedByClients ? double(prepared) / bookedByClients : 0.0,
                bookedByClients ? double(executed) / bookedByClients : 0.0,
                bookedByClients ? double(transactions) / bookedByClients : 0.0);
    std::printf("errors shown to a user          %d\n", errors);
    std::printf("rows checked                    %lld, faults %d\n", rowsChecked, faults);
    // The server account made for the run is dropped on its own transaction.
    if (o.AsUser) {
        Transaction tr(conn());
        DropServerAccount(conn(), account);
        tr.commit();
    }
    FreeDataModule();
    // The exit status is 0 only when the check found no fault and no client reported an error.
    return faults == 0 && errors == 0 ? 0 : 1;
}
