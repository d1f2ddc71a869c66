#include "transactionmode.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <dlfcn.h>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

// Qt's Firebird driver (a plug-in) calls the client library for everything.
// Two of its habits do not suit the program, and the driver has no setting
// for either:
// - it begins every transaction with an empty parameter block, so the server
//   applies its defaults (a read-write snapshot);
// - a prepared statement keeps the handle of the transaction it was prepared
//   in and executes in it, so once that transaction has ended the statement
//   fails with "invalid transaction handle" until it is prepared again,
//   although the server itself runs a statement in whichever transaction it
//   is given.
// The program therefore defines the client library functions involved itself
// and exports them from every executable (core's CMakeLists.txt); the
// plug-in finds these definitions before the library's. Each hands the call
// on to the library, changing only that an empty parameter block becomes the
// one BeginServerTransaction asked for on this thread, and that a statement
// run with the handle of a transaction that has ended runs in its
// connection's present transaction instead.

using IscStatus = intptr_t;     // ISC_STATUS
using IscHandle = unsigned int; // FB_API_HANDLE on 64-bit systems

extern "C" {
IscStatus isc_start_transaction(IscStatus *, IscHandle *, short, ...);
IscStatus isc_commit_transaction(IscStatus *, IscHandle *);
IscStatus isc_rollback_transaction(IscStatus *, IscHandle *);
IscStatus isc_dsql_allocate_statement(IscStatus *, IscHandle *, IscHandle *);
IscStatus isc_dsql_free_statement(IscStatus *, IscHandle *, unsigned short);
IscStatus isc_dsql_execute(IscStatus *, IscHandle *, IscHandle *, unsigned short, const void *);
IscStatus isc_dsql_execute2(IscStatus *, IscHandle *, IscHandle *, unsigned short, const void *, const void *);
IscStatus isc_open_blob2(IscStatus *, IscHandle *, IscHandle *, IscHandle *, void *, unsigned short,
                         const unsigned char *);
IscStatus isc_create_blob2(IscStatus *, IscHandle *, IscHandle *, IscHandle *, void *, short, const char *);
}

namespace {

// Transaction parameter block codes of the client library (ibase.h).
constexpr char kVersion3 = 3, kWait = 6, kRead = 8, kWrite = 9, kReadCommitted = 15, kRecVersion = 17;
// Record versions: read the last committed version rather than wait for
// a writer that has not committed yet.
constexpr char kReadBlock[] = {kVersion3, kRead, kReadCommitted, kRecVersion, kWait};
constexpr char kWriteBlock[] = {kVersion3, kWrite, kReadCommitted, kRecVersion, kWait};
constexpr unsigned short kDsqlDrop = 2;

thread_local const char *t_block = nullptr;
thread_local int t_blockLength = 0;
thread_local bool t_applied = false;
std::atomic<qint64> g_begun{0};

// What the calls tell about handles. The library gives every new handle a
// new number, so a number that has ended is never live again.
struct Handles {
    std::mutex lock;
    std::unordered_set<IscHandle> liveTransactions;
    std::unordered_map<IscHandle, IscHandle> connectionTransaction; // database -> the driver's transaction
    std::unordered_map<IscHandle, IscHandle> statementDatabase;
};
Handles &handles()
{
    static Handles h;
    return h;
}

// The client library's own function: from the library the driver loaded,
// else from whatever comes after this program in the search order.
void *libraryFunction(const char *name, void *own)
{
    auto lookup = [&](void *lib) -> void * {
        void *f = lib ? dlsym(lib, name) : nullptr;
        return f == own ? nullptr : f;
    };
    for (const char *file : {"libfbclient.so.2", "libfbclient.so"}) {
        void *lib = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            lib = dlopen(file, RTLD_NOW);
        if (void *f = lookup(lib))
            return f;
    }
    return lookup(RTLD_NEXT);
}

template <typename Fn>
Fn library(const char *name, Fn own)
{
    return reinterpret_cast<Fn>(libraryFunction(name, reinterpret_cast<void *>(own)));
}

IscStatus unavailable(IscStatus *status)
{
    if (status) {
        status[0] = 1;
        status[1] = 335544382; // isc_random
        status[2] = 0;
    }
    return status ? status[1] : 1;
}

// The transaction a statement or blob call should run in.
void followPresentTransaction(IscHandle *tr, IscHandle database)
{
    if (!tr || !*tr)
        return;
    Handles &h = handles();
    std::lock_guard g(h.lock);
    if (h.liveTransactions.count(*tr))
        return;
    const auto it = h.connectionTransaction.find(database);
    if (it != h.connectionTransaction.end())
        *tr = it->second;
}

IscHandle databaseOfStatement(const IscHandle *stmt)
{
    Handles &h = handles();
    std::lock_guard g(h.lock);
    const auto it = stmt ? h.statementDatabase.find(*stmt) : h.statementDatabase.end();
    return it == h.statementDatabase.end() ? 0 : it->second;
}

void transactionEnded(IscHandle tr)
{
    Handles &h = handles();
    std::lock_guard g(h.lock);
    h.liveTransactions.erase(tr);
    for (auto it = h.connectionTransaction.begin(); it != h.connectionTransaction.end(); ++it) {
        if (it->second == tr) {
            h.connectionTransaction.erase(it);
            break;
        }
    }
}

} // namespace

#define TOBRIX_EXPORT extern "C" __attribute__((visibility("default")))

TOBRIX_EXPORT IscStatus isc_start_transaction(IscStatus *status, IscHandle *tr, short count, ...)
{
    using Fn = IscStatus (*)(IscStatus *, IscHandle *, short, ...);
    static const Fn start = library<Fn>("isc_start_transaction", &isc_start_transaction);
    // The driver starts one database at a time; nothing else here calls this.
    if (!start || count != 1)
        return unavailable(status);
    va_list ap;
    va_start(ap, count);
    IscHandle *db = va_arg(ap, IscHandle *);
    int length = va_arg(ap, int);
    const char *block = va_arg(ap, const char *);
    va_end(ap);
    const bool driverBegin = length == 0 && t_block;
    if (driverBegin) {
        length = t_blockLength;
        block = t_block;
        t_applied = true;
    }
    ++g_begun;
    const IscStatus r = start(status, tr, count, db, length, block);
    if (tr && *tr && !(status && status[1])) {
        Handles &h = handles();
        std::lock_guard g(h.lock);
        h.liveTransactions.insert(*tr);
        if (driverBegin && db)
            h.connectionTransaction[*db] = *tr;
    }
    return r;
}

TOBRIX_EXPORT IscStatus isc_commit_transaction(IscStatus *status, IscHandle *tr)
{
    static const auto commit = library("isc_commit_transaction", &isc_commit_transaction);
    if (!commit)
        return unavailable(status);
    const IscHandle before = tr ? *tr : 0;
    const IscStatus r = commit(status, tr);
    if (before && tr && *tr == 0)
        transactionEnded(before);
    return r;
}

TOBRIX_EXPORT IscStatus isc_rollback_transaction(IscStatus *status, IscHandle *tr)
{
    static const auto rollback = library("isc_rollback_transaction", &isc_rollback_transaction);
    if (!rollback)
        return unavailable(status);
    const IscHandle before = tr ? *tr : 0;
    const IscStatus r = rollback(status, tr);
    if (before && tr && *tr == 0)
        transactionEnded(before);
    return r;
}

TOBRIX_EXPORT IscStatus isc_dsql_allocate_statement(IscStatus *status, IscHandle *db, IscHandle *stmt)
{
    static const auto allocate = library("isc_dsql_allocate_statement", &isc_dsql_allocate_statement);
    if (!allocate)
        return unavailable(status);
    const IscStatus r = allocate(status, db, stmt);
    if (db && stmt && *stmt && !(status && status[1])) {
        Handles &h = handles();
        std::lock_guard g(h.lock);
        h.statementDatabase[*stmt] = *db;
    }
    return r;
}

TOBRIX_EXPORT IscStatus isc_dsql_free_statement(IscStatus *status, IscHandle *stmt, unsigned short option)
{
    static const auto release = library("isc_dsql_free_statement", &isc_dsql_free_statement);
    if (!release)
        return unavailable(status);
    const IscHandle before = stmt ? *stmt : 0;
    const IscStatus r = release(status, stmt, option);
    if (option == kDsqlDrop && before) {
        Handles &h = handles();
        std::lock_guard g(h.lock);
        h.statementDatabase.erase(before);
    }
    return r;
}

TOBRIX_EXPORT IscStatus isc_dsql_execute(IscStatus *status, IscHandle *tr, IscHandle *stmt, unsigned short dialect,
                                         const void *in)
{
    static const auto execute = library("isc_dsql_execute", &isc_dsql_execute);
    if (!execute)
        return unavailable(status);
    followPresentTransaction(tr, databaseOfStatement(stmt));
    return execute(status, tr, stmt, dialect, in);
}

TOBRIX_EXPORT IscStatus isc_dsql_execute2(IscStatus *status, IscHandle *tr, IscHandle *stmt, unsigned short dialect,
                                          const void *in, const void *out)
{
    static const auto execute = library("isc_dsql_execute2", &isc_dsql_execute2);
    if (!execute)
        return unavailable(status);
    followPresentTransaction(tr, databaseOfStatement(stmt));
    return execute(status, tr, stmt, dialect, in, out);
}

TOBRIX_EXPORT IscStatus isc_open_blob2(IscStatus *status, IscHandle *db, IscHandle *tr, IscHandle *blob, void *id,
                                       unsigned short bpbLength, const unsigned char *bpb)
{
    static const auto open = library("isc_open_blob2", &isc_open_blob2);
    if (!open)
        return unavailable(status);
    followPresentTransaction(tr, db ? *db : 0);
    return open(status, db, tr, blob, id, bpbLength, bpb);
}

TOBRIX_EXPORT IscStatus isc_create_blob2(IscStatus *status, IscHandle *db, IscHandle *tr, IscHandle *blob, void *id,
                                         short bpbLength, const char *bpb)
{
    static const auto create = library("isc_create_blob2", &isc_create_blob2);
    if (!create)
        return unavailable(status);
    followPresentTransaction(tr, db ? *db : 0);
    return create(status, db, tr, blob, id, bpbLength, bpb);
}

bool BeginServerTransaction(QSqlDatabase &db, ServerTransactionMode mode, bool *applied)
{
    const bool read = mode == ServerTransactionMode::Read;
    t_block = read ? kReadBlock : kWriteBlock;
    t_blockLength = read ? int(sizeof kReadBlock) : int(sizeof kWriteBlock);
    t_applied = false;
    const bool ok = db.transaction();
    t_block = nullptr;
    t_blockLength = 0;
    if (applied)
        *applied = t_applied;
    return ok;
}

qint64 ServerTransactionsBegun()
{
    return g_begun.load();
}
