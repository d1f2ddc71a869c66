// The server kind: Firebird through the client library's own interfaces.
// A session attaches, runs its transactions and ends them in order; every
// session alive in this process is watched for calls that wait too long and
// ended before the client library's own exit handlers run.
#include "firebirdsession.h"
#include "dbobserver.h"
#include "firebirdstatement.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include <ibase.h>
#include <iberror.h>

namespace FbBackend {

namespace {

std::atomic<int> g_waitLimitS{30};

// Seconds a connection attempt waits for the server, and a booking for a
// row another client holds.
constexpr int kConnectTimeoutS = 10;
constexpr int kLockTimeoutS = 10;

ServerOpenFailure openFailure(const IStatus *status);

// The sessions alive in this process. The client library's own exit
// handlers must not meet a live attachment: whatever is still open when the
// process ends (exit() from anywhere, a data module never freed) is ended
// in order here first; this handler is registered after the library's and
// therefore runs before them.
struct LiveSessions {
    std::mutex lock;
    std::set<FbSession *> sessions;
    std::condition_variable changed;
};
LiveSessions &live()
{
    static LiveSessions *l = new LiveSessions; // never destroyed: used at exit
    return *l;
}
void closeAtExit();
void watchOverWaits();
void enlist(FbSession *s)
{
    static const bool registered = [] { return std::atexit(closeAtExit) == 0; }();
    (void)registered;
    static const bool watching = [] {
        std::thread(watchOverWaits).detach();
        return true;
    }();
    (void)watching;
    std::lock_guard g(live().lock);
    live().sessions.insert(s);
    live().changed.notify_all();
}
void delist(FbSession *s)
{
    std::lock_guard g(live().lock);
    live().sessions.erase(s);
}

} // namespace

FbSession::FbSession(const ServerParams &p)
{
    Status st;
    IUtil *util = master()->getUtilInterface();
    try {
        m_provider = master()->getDispatcher();
        IXpbBuilder *dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_password, p.password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        if (!p.role.isEmpty())
            dpb->insertString(&st, isc_dpb_sql_role_name, p.role.toUtf8().constData());
        const int limit = g_waitLimitS.load();
        dpb->insertInt(&st, isc_dpb_connect_timeout,
                       limit > 0 ? qMin(kConnectTimeoutS, limit) : kConnectTimeoutS);
        QString target = p.host.isEmpty() ? QStringLiteral("localhost") : p.host;
        if (p.port > 0)
            target += QStringLiteral("/%1").arg(p.port);
        target += u':' + p.database;
        const QByteArray where = target.toUtf8();
        try {
            m_att = m_provider->attachDatabase(&st, where.constData(), dpb->getBufferLength(&st),
                                               dpb->getBuffer(&st));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
        m_readTpb = tpb({isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait}, 0);
        m_writeTpb =
            tpb({isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait}, kLockTimeoutS);
    } catch (const FbException &e) {
        const QString why = statusText(e.getStatus());
        const ServerOpenFailure kind = openFailure(e.getStatus());
        close(true);
        throw ServerOpenError(why, kind);
    }
    enlist(this);
}

FbSession::~FbSession()
{
    delist(this);
    close(false);
}

void FbSession::beginWrite()
{
    endRead();
    m_write = start(m_writeTpb);
}

void FbSession::commitWrite()
{
    ITransaction *t = m_write;
    m_write = nullptr;
    if (!t)
        throw DbError(QStringLiteral("commit without a transaction"));
    try {
        Status st;
        const Waiting w(*this);
        t->commit(&st); // releases t on success
    } catch (const FbException &e) {
        const QString why = statusText(e.getStatus());
        const bool lost = lostBy(e.getStatus());
        if (lost)
            m_lost = true;
        // Nothing may run in a transaction whose commit was refused.
        discard(t, !lost);
        throw DbError(why, QStringLiteral("COMMIT"), lost);
    }
}

void FbSession::rollbackWrite() noexcept
{
    ITransaction *t = m_write;
    m_write = nullptr;
    if (t)
        discard(t, !m_lost);
}

void FbSession::ensureRead()
{
    if (!m_write && !m_read)
        m_read = start(m_readTpb);
}

void FbSession::beginSnapshot()
{
    if (m_write || m_snapshot)
        return;
    // Read-only: it holds back no other client and never waits.
    if (m_snapshotTpb.empty())
        m_snapshotTpb = tpb({isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait}, 0);
    m_snapshot = start(m_snapshotTpb);
}

qint64 FbSession::writeTransactionNumber()
{
    if (!m_write)
        return 0;
    const unsigned char items[] = {isc_info_tra_id};
    unsigned char buf[32] = {};
    try {
        Status st;
        const Waiting w(*this);
        m_write->getInfo(&st, sizeof items, items, sizeof buf, buf);
    } catch (const FbException &e) {
        fail(e, QString());
    }
    if (buf[0] != isc_info_tra_id)
        return 0;
    const short len = short(isc_portable_integer(buf + 1, 2));
    return isc_portable_integer(buf + 3, len);
}

// Called by the watchdog with the sessions' lock held: a call that has
// waited longer than the limit is cancelled; the client then fails it
// with a network error, and the session counts as lost.
void FbSession::cancelIfStuck(qint64 now, qint64 limitMs)
{
    const qint64 since = m_waitingSince.load(std::memory_order_relaxed);
    if (!since || now - since < limitMs || m_cancelled.load())
        return;
    interrupt();
}

// Another thread's interrupt: the client closes its side of the
// connection, so the call waiting on the server fails within seconds
// and every later one at once (a server that stopped answering is not
// asked to cancel anything).
void FbSession::interrupt() noexcept
{
    m_cancelled = true;
    std::lock_guard g(m_attLock);
    if (!m_att)
        return;
    try {
        Status st;
        m_att->cancelOperation(&st, fb_cancel_abort);
    } catch (const FbException &) {
    }
}

std::unique_ptr<DbStatement> FbSession::prepare(const QString &sql)
{
    alive(sql);
    const QByteArray text = sql.toUtf8();
    IStatement *s = nullptr;
    try {
        Status st;
        const Waiting w(*this);
        s = m_att->prepare(&st, current(), unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                           IStatement::PREPARE_PREFETCH_METADATA);
    } catch (const FbException &e) {
        fail(e, sql);
    }
    auto r = std::make_unique<FbStatement>(this, s, sql);
    m_statements.insert(r.get());
    return r;
}

void FbSession::close(bool lost) noexcept
{
    if (lost)
        m_lost = true;
    if (m_lost) {
        // The client library answers a release of an object of a dead
        // attachment by asking the server, and may then wait for ever
        // on the socket: the objects of a lost attachment are only
        // forgotten (a few hundred bytes each time a server drops us).
        for (FbStatement *s : std::set<FbStatement *>(m_statements))
            s->forgetEngineObjects();
        m_statements.clear();
        m_write = m_read = nullptr;
        m_snapshot = nullptr;
        // Detaching a shut-down attachment fails at once, without the
        // network, and lets the library forget it and everything under
        // it; its exit handler would otherwise trip over it.
        std::lock_guard g(m_attLock);
        if (m_att) {
            try {
                Status st;
                m_att->detach(&st);
            } catch (const FbException &) {
            }
        }
        m_att = nullptr;
        m_provider = nullptr;
        return;
    }
    for (FbStatement *s : std::set<FbStatement *>(m_statements))
        s->drop();
    m_statements.clear();
    if (m_write) {
        discard(m_write, true);
        m_write = nullptr;
    }
    endSnapshot();
    endRead();
    std::lock_guard g(m_attLock);
    if (m_att) {
        try {
            Status st;
            m_att->detach(&st); // releases on success
            m_att = nullptr;
        } catch (const FbException &) {
        }
        if (m_att)
            m_att->release();
        m_att = nullptr;
    }
    if (m_provider)
        m_provider->release();
    m_provider = nullptr;
}

// The transaction statements run in: the booking's, else a
// calculation's snapshot, else the read one.
ITransaction *FbSession::current()
{
    if (m_write)
        return m_write;
    if (m_snapshot)
        return m_snapshot;
    ensureRead();
    return m_read;
}

[[noreturn]] void FbSession::fail(const FbException &e, const QString &sql)
{
    const bool lost = lostBy(e.getStatus());
    if (lost)
        m_lost = true;
    throwFailure(e.getStatus(), sql, lost);
}

std::vector<unsigned char> FbSession::tpb(std::initializer_list<unsigned char> tags, int lockTimeout)
{
    Status st;
    IXpbBuilder *b = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    for (unsigned char t : tags)
        b->insertTag(&st, t);
    if (lockTimeout > 0)
        b->insertInt(&st, isc_tpb_lock_timeout, lockTimeout);
    const unsigned char *p = b->getBuffer(&st);
    std::vector<unsigned char> out(p, p + b->getBufferLength(&st));
    b->dispose();
    return out;
}

ITransaction *FbSession::start(const std::vector<unsigned char> &block)
{
    alive(QString());
    try {
        Status st;
        const Waiting w(*this);
        ITransaction *t = m_att->startTransaction(&st, unsigned(block.size()), block.data());
        if (DbObserver *watcher = TheDbObserver.load(std::memory_order_relaxed))
            watcher->serverTransactionBegun();
        return t;
    } catch (const FbException &e) {
        fail(e, QString());
    }
}

// Commits a transaction that only read, when there is one (rolls it back
// when the commit is refused: nothing was written in it).
void FbSession::endReadOnly(ITransaction *&slot) noexcept
{
    ITransaction *t = slot;
    slot = nullptr;
    if (!t)
        return;
    try {
        Status st;
        const Waiting w(*this);
        t->commit(&st);
    } catch (const FbException &e) {
        if (lostBy(e.getStatus()))
            m_lost = true;
        discard(t, !m_lost);
    }
}

// Rolls back (when the server is there to ask) and lets go.
void FbSession::discard(ITransaction *t, bool ask) noexcept
{
    if (ask) {
        try {
            Status st;
            const Waiting w(*this);
            t->rollback(&st); // releases on success
            return;
        } catch (const FbException &e) {
            if (lostBy(e.getStatus()))
                m_lost = true;
        }
    }
    if (!m_lost)
        t->release();
}

namespace {

ServerOpenFailure openFailure(const IStatus *status)
{
    if (isLost(status))
        return ServerOpenFailure::Unreachable;
    const intptr_t *v = const_cast<IStatus *>(status)->getErrors();
    for (; v && *v != isc_arg_end; v += v[0] == isc_arg_cstring ? 3 : 2) {
        if (v[0] != isc_arg_gds)
            continue;
        if (v[1] == isc_login)
            return ServerOpenFailure::Login;
        if (v[1] == isc_unavailable)
            return ServerOpenFailure::Unreachable;
    }
    return ServerOpenFailure::Database;
}

void watchOverWaits()
{
    LiveSessions &l = live();
    std::unique_lock g(l.lock);
    for (;;) {
        if (l.sessions.empty()) {
            l.changed.wait(g);
            continue;
        }
        l.changed.wait_for(g, std::chrono::milliseconds(250));
        const qint64 limit = qint64(g_waitLimitS.load()) * 1000;
        if (limit <= 0)
            continue;
        const qint64 now = nowMs();
        for (FbSession *s : l.sessions)
            s->cancelIfStuck(now, limit);
    }
}

void closeAtExit()
{
    std::set<FbSession *> open;
    {
        std::lock_guard g(live().lock);
        open.swap(live().sessions);
    }
    for (FbSession *s : open)
        s->close(false);
}

} // namespace

} // namespace FbBackend

using namespace FbBackend;

void SetServerWaitLimit(int seconds)
{
    g_waitLimitS = qMax(0, seconds);
}

std::unique_ptr<DbSession> OpenFirebirdSession(const ServerParams &params)
{
    return std::make_unique<FbSession>(params);
}
