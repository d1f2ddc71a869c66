#include "transactionmode.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <dlfcn.h>

// Qt's Firebird driver begins its transactions through the client library's
// isc_start_transaction with an empty parameter block, so the server applies
// its defaults, and it offers no way to pass another block. The program
// defines that function itself and exports it from every executable (see
// core's CMakeLists.txt): the driver, loaded as a plug-in, finds this
// definition before the client library's. It hands the call on unchanged,
// except that an empty block becomes the one BeginServerTransaction asked
// for on this thread.

using IscStatus = intptr_t;     // ISC_STATUS
using IscHandle = unsigned int; // FB_API_HANDLE on 64-bit systems

extern "C" IscStatus isc_start_transaction(IscStatus *, IscHandle *, short, ...);

namespace {

using StartFn = IscStatus (*)(IscStatus *, IscHandle *, short, ...);

// Transaction parameter block codes of the client library (ibase.h).
constexpr char kVersion3 = 3, kWait = 6, kRead = 8, kWrite = 9, kReadCommitted = 15, kRecVersion = 17;
// Record versions: read the last committed version rather than wait for
// a writer that has not committed yet.
constexpr char kReadBlock[] = {kVersion3, kRead, kReadCommitted, kRecVersion, kWait};
constexpr char kWriteBlock[] = {kVersion3, kWrite, kReadCommitted, kRecVersion, kWait};

thread_local const char *t_block = nullptr;
thread_local int t_blockLength = 0;
thread_local bool t_applied = false;
std::atomic<qint64> g_begun{0};

// The client library's own function: from the library the driver loaded,
// else from whatever comes after this program in the search order.
StartFn clientLibraryStart()
{
    static const StartFn fn = []() -> StartFn {
        auto own = [](void *lib) -> StartFn {
            auto f = lib ? reinterpret_cast<StartFn>(dlsym(lib, "isc_start_transaction")) : nullptr;
            return f == &isc_start_transaction ? nullptr : f;
        };
        for (const char *name : {"libfbclient.so.2", "libfbclient.so"}) {
            void *lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
            if (!lib)
                lib = dlopen(name, RTLD_NOW);
            if (const StartFn f = own(lib))
                return f;
        }
        return own(RTLD_NEXT);
    }();
    return fn;
}

} // namespace

extern "C" __attribute__((visibility("default"))) IscStatus isc_start_transaction(IscStatus *status, IscHandle *tr,
                                                                                  short count, ...)
{
    const StartFn start = clientLibraryStart();
    if (!start || count != 1) {
        // The driver starts one database at a time; nothing else here calls this.
        if (status) {
            status[0] = 1;
            status[1] = 335544382; // isc_random: "Random error"
            status[2] = 0;
        }
        return status ? status[1] : 1;
    }
    va_list ap;
    va_start(ap, count);
    IscHandle *db = va_arg(ap, IscHandle *);
    int length = va_arg(ap, int);
    const char *block = va_arg(ap, const char *);
    va_end(ap);
    if (length == 0 && t_block) {
        length = t_blockLength;
        block = t_block;
        t_applied = true;
    }
    ++g_begun;
    return start(status, tr, count, db, length, block);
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
