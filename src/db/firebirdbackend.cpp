// The server kind: Firebird through the client library's own interfaces.
#include "dbbackend.h"
#include "dberror.h"
#include "dbobserver.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <thread>
#include <firebird/Interface.h>
#include <ibase.h>
#include <iberror.h>

using namespace Firebird;

namespace {

// Seconds without an answer before the watchdog cancels a call; SetServerWaitLimit changes it and
// 0 turns the checks off. It is atomic because the watchdog thread reads it.
std::atomic<int> g_waitLimitS{30};

// Milliseconds of the steady clock, so the watchdog's measure of a wait does not jump when the
// wall clock is set.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seconds a connection attempt waits for the server, and a booking for a
// row another client holds.
constexpr int kConnectTimeoutS = 10;
constexpr int kLockTimeoutS = 10;
// ISC_DATE counts days from 17 November 1858.
constexpr qint64 kIscDateJulian = 2400001;
constexpr unsigned kCharsetOctets = 1, kCharsetUtf8 = 4;

// The client's master interface, fetched once and shared by every session and every Status.
IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

// A status for one call sequence; failed calls throw FbException.
class Status {
public:
    // Each Status takes its own status object from the master and disposes of it when the scope
    // ends; operator& hands the throwing wrapper to calls written as &st, so any failing call
    // raises FbException carrying that status.
    Status() : m_wrapper(master()->getStatus()) {}
    ~Status() { m_wrapper.dispose(); }
    ThrowStatusWrapper *operator&() { return &m_wrapper; }

private:
    ThrowStatusWrapper m_wrapper;
};

// The library's formatted text of the whole status, with trailing blanks and line breaks trimmed.
QString statusText(const IStatus *status)
{
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus *>(status));
    return QString::fromUtf8(buf).trimmed();
}

// Whether the status says that the attachment is gone.
bool isLost(const IStatus *status)
{
    // Walks the status vector: each entry is a type word and one value, except isc_arg_cstring,
    // which carries a length and a pointer, hence its step of three. The walk stops at
    // isc_arg_end, and only isc_arg_gds codes are compared.
    const intptr_t *v = const_cast<IStatus *>(status)->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t type = v[0];
        if (type == isc_arg_gds) {
            switch (v[1]) {
            // The whole network class of the client, connect errors
            // included, and the synchronization error a cut in the middle
            // of a fetch gives before the network error does.
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_net_connect_err:
            case isc_net_connect_listen_err:
            case isc_net_event_connect_err:
            case isc_net_event_listen_err:
            case isc_net_event_connect_timeout:
            case isc_net_lookup_err:
            case isc_net_init_error:
            case isc_net_server_shutdown:
            case isc_connect_reject:
            case isc_req_sync:
            case isc_shutdown:
            case isc_att_shutdown:
            case isc_conn_lost:
            case isc_lost_db_connection:
                return true;
            default:
                break;
            }
        }
        v += type == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// The failure of a statement as the data layer throws it. A write the
// server refused to this account is an AccessRefused: our triggers raise
// their exception with the text "TBXRIGHT", the form and the command (a
// dash for none), and a missing privilege has the SQLSTATE 28000.
[[noreturn]] void throwFailure(const IStatus *status, const QString &sql, bool lost)
{
    const QString why = statusText(status);
    // The checks run in order: a TBXRIGHT text, then the SQLSTATE, then a unique-key code; a lost
    // connection skips them all and yields a plain DbError marked lost. A trigger text "TBXRIGHT
    // MainForm Edit" splits into three words and gives form "MainForm" and action "Edit";
    // "TBXRIGHT - -" gives both empty.
    if (!lost) {
        const intptr_t *v = const_cast<IStatus *>(status)->getErrors();
        for (const intptr_t *p = v; p && *p != isc_arg_end; p += p[0] == isc_arg_cstring ? 3 : 2) {
            // A cstring argument holds a length and then a pointer, string and interpreted
            // arguments the pointer alone; any other argument carries no text.
            const char *text = p[0] == isc_arg_cstring                                  ? reinterpret_cast<const char *>(p[2])
                               : (p[0] == isc_arg_string || p[0] == isc_arg_interpreted) ? reinterpret_cast<const char *>(p[1])
                                                                                        : nullptr;
            if (!text || std::strncmp(text, "TBXRIGHT", 8) != 0)
                continue;
            // A cstring is not terminated, so its length word bounds the copy.
            const QString told = p[0] == isc_arg_cstring ? QString::fromUtf8(text, int(p[1])) : QString::fromUtf8(text);
            const QStringList parts = told.split(u' ', Qt::SkipEmptyParts);
            const auto named = [&](int i) { return parts.size() > i && parts[i] != u"-" ? parts[i] : QString(); };
            throw AccessRefused(why, sql, named(1), named(2));
        }
        // fb_sqlstate writes five characters and a terminator into the six-byte buffer.
        char state[6] = {};
        fb_sqlstate(state, v);
        if (std::strncmp(state, "28000", 5) == 0)
            throw AccessRefused(why, sql);
        // Both a unique-key violation and a duplicate in a unique index count as a key clash.
        for (const intptr_t *p = v; p && *p != isc_arg_end; p += p[0] == isc_arg_cstring ? 3 : 2)
            if (p[0] == isc_arg_gds && (p[1] == isc_unique_key_violation || p[1] == isc_no_dup))
                throw KeyClash(why, sql);
    }
    throw DbError(why, sql, lost);
}

class FbSession;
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
// The first session registers closeAtExit and starts the detached watchdog thread, each once,
// through static initialisers that C++ runs a single time even under concurrent calls; every call
// then adds the session and wakes the watchdog, which sleeps without a timeout while the set is
// empty.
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
// Removes the session under the lock, so neither the watchdog nor closeAtExit reaches it
// afterwards; the watchdog is not woken and simply finds one fewer session at its next tick.
void delist(FbSession *s)
{
    std::lock_guard g(live().lock);
    live().sessions.erase(s);
}

// Where one column sits in a message buffer: offset locates its value, nullOffset its two-byte
// null indicator, length its size in bytes, all taken from the message metadata.
struct Column {
    unsigned type = 0; // without the null bit
    int scale = 0;
    int subType = 0;
    unsigned charSet = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// A null metadata yields no columns; any failing getter throws FbException through the Status.
std::vector<Column> columnsOf(IMessageMetadata *meta)
{
    Status st;
    std::vector<Column> out(meta ? meta->getCount(&st) : 0);
    for (unsigned i = 0; i < out.size(); ++i) {
        Column &c = out[i];
        c.type = meta->getType(&st, i) & ~1u;
        c.scale = meta->getScale(&st, i);
        c.subType = meta->getSubType(&st, i);
        c.charSet = meta->getCharSet(&st, i);
        c.length = meta->getLength(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
    }
    return out;
}

// The column types FbStatement reads.
bool readable(unsigned type)
{
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME:
    case SQL_BOOLEAN:
    case SQL_BLOB:
    case SQL_NULL: // a bare NULL: never anything else
        return true;
    default:
        return false;
    }
}

// Powers of ten up to 18 come from the table, so scaled integers divide by an exact value; other
// exponents go to std::pow. For scale -2 the divisor is pow10(2) = 100.
double pow10(int n)
{
    static const double p[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
                               1e15, 1e16, 1e17, 1e18};
    return n >= 0 && n <= 18 ? p[n] : std::pow(10.0, n);
}

// One prepared statement: buildInput turns the positional values into an input message whose shape
// is kept while it repeats, execute runs it in the session's current transaction, and fetch fills
// m_row, from which the readers decode each column at its offset.
class FbStatement final : public DbStatement {
public:
    FbStatement(FbSession *session, IStatement *st, QString sql);
    ~FbStatement() override;

    void execute(const std::vector<const QVariant *> &params) override;
    bool fetch() override;
    void close() noexcept override;
    void drop() noexcept override;
    // Forgets the engine's objects without a word to the server (see
    // FbSession::close).
    void forgetEngineObjects() noexcept
    {
        m_cursor = nullptr;
        m_inMeta = m_inDeclared = m_outMeta = nullptr;
        m_st = nullptr;
        m_session = nullptr;
        m_tra = nullptr;
    }

    bool alive() const override { return m_st != nullptr; }
    int columnCount() const override { return int(m_out.size()); }
    QString columnName(int c) const override { return m_names.at(c); }
    qint64 rowsAffected() const override { return m_affected; }
    QString plan() const override;

    bool isNull(int c) const override
    {
        const Column &k = col(c);
        // The indicator is the short at the column's null offset in the current row; any non-zero
        // value means NULL.
        return *reinterpret_cast<const short *>(m_row.data() + k.nullOffset) != 0;
    }
    qint64 toInt(int c) const override
    {
        if (isNull(c))
            return 0;
        const Column &k = col(c);
        switch (k.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // A scaled integer rounds through its double: a scale of -2 with raw 1250 reads 12.5
            // and returns 13.
            if (k.scale == 0)
                return rawInt(k);
            return qRound64(toDouble(c));
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return qRound64(toDouble(c));
        // Other types go through value(): a text "42" converts to 42, while "4.7" fails the
        // integer conversion and is truncated from 4.7 to 4.
        default: {
            const QVariant v = value(c);
            bool ok = false;
            const qint64 r = v.toLongLong(&ok);
            return ok ? r : qint64(v.toDouble());
        }
        }
    }
    double toDouble(int c) const override
    {
        if (isNull(c))
            return 0;
        const Column &k = col(c);
        const unsigned char *p = m_row.data() + k.offset;
        switch (k.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // Raw 12345 with scale -2 gives 12345 / 100 = 123.45.
            return k.scale == 0 ? double(rawInt(k)) : double(rawInt(k)) / pow10(-k.scale);
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return f;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, p, sizeof d);
            return d;
        }
        default:
            return value(c).toDouble();
        }
    }
    std::string_view textBytes(int c) const override
    {
        if (isNull(c))
            return {};
        const Column &k = col(c);
        const char *p = reinterpret_cast<const char *>(m_row.data() + k.offset);
        // A VARYING value is a two-byte length followed by that many bytes; the view points into
        // m_row, which is why it lasts only until the row buffer changes.
        if (k.type == SQL_VARYING) {
            unsigned short n;
            std::memcpy(&n, p, sizeof n);
            return std::string_view(p + 2, n);
        }
        if (k.type == SQL_TEXT)
            return charText(p, k);
        // Converted once per row and column, kept until the next fetch.
        if (m_scratch.size() != m_out.size())
            m_scratch.assign(m_out.size(), QByteArray());
        QByteArray &b = m_scratch[size_t(c)];
        if (b.isNull()) {
            b = value(c).toString().toUtf8();
            // m_scratchUsed lets newRow skip the clearing loop when no text form was made.
            m_scratchUsed = true;
        }
        return std::string_view(b.constData(), size_t(b.size()));
    }
    qint32 julianDay(int c) const override
    {
        if (isNull(c))
            return 0;
        const Column &k = col(c);
        const unsigned char *p = m_row.data() + k.offset;
        // A TIMESTAMP begins with its date part, so its first four bytes read as an ISC_DATE just
        // as a DATE column does.
        if (k.type == SQL_TYPE_DATE || k.type == SQL_TIMESTAMP) {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            return qint32(d + kIscDateJulian);
        }
        // Any other type is read through its text bytes, so a text column holding a date still
        // yields a day number; JulianDayOfText gives 0 when it holds none.
        const std::string_view t = textBytes(c);
        return JulianDayOfText(t.data(), int(t.size()));
    }
    QVariant value(int c) const override;

private:
    const Column &col(int c) const
    {
        // An index outside the output columns throws instead of reading past m_row.
        if (c < 0 || size_t(c) >= m_out.size())
            throw DbError(QStringLiteral("Column %1 is out of range").arg(c), m_sql);
        return m_out[size_t(c)];
    }
    // The integer's width follows its type: two, four or eight bytes copied out of the row, INT64
    // taking the default branch.
    qint64 rawInt(const Column &k) const
    {
        const unsigned char *p = m_row.data() + k.offset;
        switch (k.type) {
        case SQL_SHORT: {
            qint16 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case SQL_LONG: {
            qint32 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default: {
            qint64 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        }
    }
    // CHAR(n) in UTF-8 comes padded to four bytes a character: keep n.
    std::string_view charText(const char *p, const Column &k) const
    {
        // Steps by lead byte to count at most length/4 characters: CHAR(3) has length 12, and a
        // two-byte character, then 'a', then a pad blank stop the walk after 4 bytes. Other
        // character sets keep the full length.
        size_t n = k.length;
        if (k.charSet == kCharsetUtf8) {
            const size_t chars = k.length / 4;
            size_t count = 0, i = 0;
            while (i < n && count < chars) {
                const unsigned char b = static_cast<unsigned char>(p[i]);
                i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                ++count;
            }
            n = qMin(i, n);
        }
        return std::string_view(p, n);
    }
    QByteArray readBlob(const Column &k) const;
    void live() const;
    void buildInput(const std::vector<const QVariant *> &params);
    [[noreturn]] void fail(const FbException &e);

    FbSession *m_session;
    IStatement *m_st;
    QString m_sql;
    bool m_hasCursor = false;
    // The statement's own input metadata: the base the input builder starts from, and the declared
    // types shapeOf falls back to.
    IMessageMetadata *m_inDeclared = nullptr;
    std::vector<Column> m_inColumns;
    IMessageMetadata *m_outMeta = nullptr;
    std::vector<Column> m_out;
    std::vector<QString> m_names;
    std::vector<unsigned char> m_row;
    // The input message as last built, kept while its shape stays.
    IMessageMetadata *m_inMeta = nullptr;
    // Five numbers per parameter (type, length, character set, scale, sub-type); an execute with
    // equal numbers reuses m_inMeta and m_inBuffer.
    std::vector<unsigned> m_inShape;
    // Offsets of the built message's parameters and null indicators inside m_inBuffer.
    std::vector<Column> m_inLayout;
    std::vector<unsigned char> m_inBuffer;
    IResultSet *m_cursor = nullptr;
    ITransaction *m_tra = nullptr; // the transaction of the last execution
    bool m_singleRow = false;      // a non-cursor statement that returned values
    // The single row of a non-cursor execution that fetch has not handed out yet.
    bool m_rowPending = false;
    qint64 m_affected = 0;
    // Text forms of the current row's non-text columns (null: not made yet).
    mutable std::vector<QByteArray> m_scratch;
    mutable bool m_scratchUsed = false;
    // The row buffer is about to change: its text forms go.
    void newRow() noexcept
    {
        if (!m_scratchUsed)
            return;
        for (QByteArray &b : m_scratch)
            b = QByteArray();
        m_scratchUsed = false;
    }
};

class FbSession final : public DbSession {
public:
    explicit FbSession(const ServerParams &p)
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
            // The connect timeout is the wait limit when that is shorter: a limit of 5 gives 5
            // seconds, while a limit of 0 or of 30 gives kConnectTimeoutS.
            const int limit = g_waitLimitS.load();
            dpb->insertInt(&st, isc_dpb_connect_timeout,
                           limit > 0 ? qMin(kConnectTimeoutS, limit) : kConnectTimeoutS);
            // The target reads host/port:database, with the port only when positive and localhost
            // when no host is given.
            QString target = p.host.isEmpty() ? QStringLiteral("localhost") : p.host;
            if (p.port > 0)
                target += QStringLiteral("/%1").arg(p.port);
            target += u':' + p.database;
            const QByteArray where = target.toUtf8();
            // The parameter block is disposed of on both paths; a failing attach rethrows to the
            // outer handler, which classifies it.
            try {
                m_att = m_provider->attachDatabase(&st, where.constData(), dpb->getBufferLength(&st),
                                                   dpb->getBuffer(&st));
            } catch (...) {
                dpb->dispose();
                throw;
            }
            dpb->dispose();
            // The read transaction never waits for a lock; the write one waits up to kLockTimeoutS
            // for a row another client holds.
            m_readTpb = tpb({isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait}, 0);
            m_writeTpb =
                tpb({isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait}, kLockTimeoutS);
        } catch (const FbException &e) {
            const QString why = statusText(e.getStatus());
            const ServerOpenFailure kind = openFailure(e.getStatus());
            // The failure is worded and classified first; close(true) then lets go of whatever was
            // made without a rollback or release that would wait on the server.
            close(true);
            throw ServerOpenError(why, kind);
        }
        // Only a session that opened is listed, so the watchdog and closeAtExit never see a failed
        // one.
        enlist(this);
    }
    ~FbSession() override
    {
        // Delisting first keeps the watchdog and closeAtExit from reaching a session being torn
        // down; a close after closeAtExit already closed it finds every pointer empty and does
        // nothing.
        delist(this);
        close(false);
    }

    void beginWrite() override
    {
        // The shared read transaction is committed first, so the booking's statements run only in
        // the write transaction (see current).
        endRead();
        m_write = start(m_writeTpb);
    }
    void commitWrite() override
    {
        ITransaction *t = m_write;
        // The slot is emptied before the commit, so after any outcome no statement runs in this
        // transaction and a second commit throws.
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
            // A lost commit is neither rolled back nor released, since both would speak to a
            // server that is gone.
            if (lost)
                m_lost = true;
            // Nothing may run in a transaction whose commit was refused.
            discard(t, !lost);
            throw DbError(why, QStringLiteral("COMMIT"), lost);
        }
    }
    void rollbackWrite() noexcept override
    {
        ITransaction *t = m_write;
        m_write = nullptr;
        if (t)
            discard(t, !m_lost);
    }
    void ensureRead() override
    {
        // No read transaction is begun while a booking is open: current() hands out the write one
        // instead.
        if (!m_write && !m_read)
            m_read = start(m_readTpb);
    }
    void endRead() noexcept override { endReadOnly(m_read); }
    bool readOpen() const override { return m_read != nullptr; }
    void beginSnapshot() override
    {
        // A booking under way or a snapshot already open makes this a no-op; the parameter block
        // is built on the first call and kept.
        if (m_write || m_snapshot)
            return;
        // Read-only: it holds back no other client and never waits.
        if (m_snapshotTpb.empty())
            m_snapshotTpb = tpb({isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait}, 0);
        m_snapshot = start(m_snapshotTpb);
    }
    void endSnapshot() noexcept override { endReadOnly(m_snapshot); }

    qint64 writeTransactionNumber() override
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
        // The answer is the item tag, a two-byte little-endian length and the number in that many
        // bytes, so the number is read from buf + 3 with the length found at buf + 1.
        if (buf[0] != isc_info_tra_id)
            return 0;
        const short len = short(isc_portable_integer(buf + 1, 2));
        return isc_portable_integer(buf + 3, len);
    }

    // Marks the span of a call that waits on the server, for the watchdog.
    class Waiting {
    public:
        // Only the outermost Waiting stamps and clears the start time: a nested one sees a
        // non-zero m_outer and leaves it, so the watchdog measures from the first call of a nested
        // sequence.
        explicit Waiting(FbSession &s) : m_s(s), m_outer(s.m_waitingSince.load(std::memory_order_relaxed))
        {
            if (!m_outer)
                m_s.m_waitingSince.store(nowMs(), std::memory_order_relaxed);
        }
        ~Waiting()
        {
            if (!m_outer)
                m_s.m_waitingSince.store(0, std::memory_order_relaxed);
        }
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;

    private:
        FbSession &m_s;
        qint64 m_outer;
    };

    // Called by the watchdog with the sessions' lock held: a call that has
    // waited longer than the limit is cancelled; the client then fails it
    // with a network error, and the session counts as lost.
    void cancelIfStuck(qint64 now, qint64 limitMs)
    {
        // Nothing waiting, a wait under the limit, or one already cancelled: no action. With a 30
        // s limit and checks every 250 ms, a stuck call is cancelled between 30 and about 30.25 s
        // after it began.
        const qint64 since = m_waitingSince.load(std::memory_order_relaxed);
        if (!since || now - since < limitMs || m_cancelled.load())
            return;
        interrupt();
    }
    // Another thread's interrupt: the client closes its side of the
    // connection, so the call waiting on the server fails within seconds
    // and every later one at once (a server that stopped answering is not
    // asked to cancel anything).
    void interrupt() noexcept override
    {
        // m_cancelled is set before taking the lock, so alive() and lostBy see it at once; the
        // lock keeps close from detaching and clearing m_att during the cancel, and a failing
        // cancel is ignored.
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

    // A failure that ends the attachment: a network one, or any failure
    // after the watchdog cancelled the call.
    bool lostBy(const IStatus *status) const { return m_cancelled.load() || isLost(status); }

    std::unique_ptr<DbStatement> prepare(const QString &sql) override
    {
        // A lost or cancelled session refuses to prepare before touching the server.
        alive(sql);
        const QByteArray text = sql.toUtf8();
        IStatement *s = nullptr;
        try {
            Status st;
            const Waiting w(*this);
            // Prepared in the current transaction, which may begin the read one; the metadata
            // comes back with the prepare.
            s = m_att->prepare(&st, current(), unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                               IStatement::PREPARE_PREFETCH_METADATA);
        } catch (const FbException &e) {
            fail(e, sql);
        }
        // The session lists the statement so close can drop or forget it; the statement removes
        // itself in its destructor.
        auto r = std::make_unique<FbStatement>(this, s, sql);
        m_statements.insert(r.get());
        return r;
    }

    // The server kind reports no insert key: it returns 0.
    qint64 lastInsertId() const override { return 0; }

    void close(bool lost) noexcept override
    {
        if (lost)
            m_lost = true;
        // Either lost mark takes the forgetful branch, and a later close(false) still does, since
        // m_lost stays set.
        if (m_lost) {
            // The client library answers a release of an object of a dead
            // attachment by asking the server, and may then wait for ever
            // on the socket: the objects of a lost attachment are only
            // forgotten (a few hundred bytes each time a server drops us).
            for (FbStatement *s : std::set<FbStatement *>(m_statements))
                s->forgetEngineObjects();
            m_statements.clear();
            // The transaction slots are emptied without a commit, rollback or release.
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
        // Dropped statements keep no session pointer, so their destructors no longer call forget
        // on this session; the loop runs over a copy of the set.
        for (FbStatement *s : std::set<FbStatement *>(m_statements))
            s->drop();
        m_statements.clear();
        if (m_write) {
            discard(m_write, true);
            m_write = nullptr;
        }
        // Snapshot before read: each is committed, or rolled back when the commit is refused.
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
            // A failed detach leaves m_att set, so its reference is released by hand.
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
    ITransaction *current()
    {
        if (m_write)
            return m_write;
        if (m_snapshot)
            return m_snapshot;
        // Outside a booking or snapshot, the read transaction is begun on demand, so the first
        // statement to run opens it.
        ensureRead();
        return m_read;
    }
    IAttachment *attachment() const { return m_att; }
    void forget(FbStatement *s) { m_statements.erase(s); }
    void alive(const QString &sql) const
    {
        // Any of the three marks counts as lost: the DbError carries connectionLost, so the caller
        // connects again.
        if (m_lost || !m_att || m_cancelled.load())
            throw DbError(QStringLiteral("The connection to the server was lost"), sql, true);
    }
    // Marks the session lost first, so later calls stop at alive() before reaching the server.
    [[noreturn]] void fail(const FbException &e, const QString &sql)
    {
        const bool lost = lostBy(e.getStatus());
        if (lost)
            m_lost = true;
        throwFailure(e.getStatus(), sql, lost);
    }

private:
    // Builds a transaction parameter block from the given tags, adding the lock timeout only when
    // positive, and copies the bytes out so the builder can be disposed of at once.
    std::vector<unsigned char> tpb(std::initializer_list<unsigned char> tags, int lockTimeout)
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

    // alive() refuses a lost session before the server is asked; the watcher hears of a
    // transaction only once the server has begun it.
    ITransaction *start(const std::vector<unsigned char> &block)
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
    void endReadOnly(ITransaction *&slot) noexcept
    {
        ITransaction *t = slot;
        // The slot is emptied first, so no path leaves a finished transaction in it.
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
    void discard(ITransaction *t, bool ask) noexcept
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
        // Without a rollback the reference is released only on a live session; after a lost one
        // the object is forgotten, as in close.
        if (!m_lost)
            t->release();
    }

    IProvider *m_provider = nullptr;
    IAttachment *m_att = nullptr;
    ITransaction *m_read = nullptr;
    ITransaction *m_write = nullptr;
    ITransaction *m_snapshot = nullptr;
    // Parameter blocks built once: read and write in the constructor, the snapshot one on its
    // first use.
    std::vector<unsigned char> m_readTpb, m_writeTpb, m_snapshotTpb;
    // Statements this session prepared that have not been destroyed or let go by close.
    std::set<FbStatement *> m_statements;
    bool m_lost = false;
    // When the call now waiting on the server began (0: none), whether the
    // watchdog cancelled it, and the attachment pointer's guard against
    // the watchdog.
    std::atomic<qint64> m_waitingSince{0};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_attLock;
};

// The network check comes first, so a connection failure counts as Unreachable whatever else the
// status names; otherwise a refused user name or password gives Login, an unavailable server
// Unreachable, and anything else Database.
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

// Runs for the life of the process on its own thread. While no session is listed it sleeps until
// enlist wakes it; otherwise it checks every 250 ms, or sooner on a notification, under the
// sessions' lock, which keeps a session from being delisted and destroyed during its check.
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
        // The limit is read on each tick, so SetServerWaitLimit takes effect within 250 ms; 0
        // leaves every call unchecked.
        const qint64 limit = qint64(g_waitLimitS.load()) * 1000;
        if (limit <= 0)
            continue;
        const qint64 now = nowMs();
        for (FbSession *s : l.sessions)
            s->cancelIfStuck(now, limit);
    }
}

FbStatement::FbStatement(FbSession *session, IStatement *st, QString sql)
    : m_session(session), m_st(st), m_sql(std::move(sql))
{
    try {
        Status s;
        // Only a statement with a cursor returns rows through fetchNext; one without a cursor but
        // with output columns fills its single row in execute.
        m_hasCursor = (m_st->getFlags(&s) & IStatement::FLAG_HAS_CURSOR) != 0;
        m_inDeclared = m_st->getInputMetadata(&s);
        m_inColumns = columnsOf(m_inDeclared);
        m_outMeta = m_st->getOutputMetadata(&s);
        m_out = columnsOf(m_outMeta);
        for (unsigned i = 0; i < m_out.size(); ++i)
            m_names.push_back(QString::fromUtf8(m_outMeta->getAlias(&s, i)));
        // m_row is sized to the whole output message, values and null indicators included, and
        // starts zeroed.
        m_row.assign(m_outMeta->getMessageLength(&s), 0);
    } catch (const FbException &e) {
        const QString why = statusText(e.getStatus());
        // drop releases the IStatement the constructor took over; as the constructor throws, no
        // destructor runs, and the session never lists this statement.
        drop();
        throw DbError(why, m_sql);
    }
    // A column the reader would take for NULL or 0 (an array, or a type of
    // a newer server) is refused before any row is read.
    for (size_t i = 0; i < m_out.size(); ++i) {
        if (!readable(m_out[i].type)) {
            const QString why = QStringLiteral("Column \"%1\" is of a type this program cannot read (%2)")
                                    .arg(m_names[i])
                                    .arg(m_out[i].type);
            drop();
            throw DbError(why, m_sql);
        }
    }
}

FbStatement::~FbStatement()
{
    // A statement let go by the session's close has no session any more, so it skips forget on a
    // session that may be gone.
    if (m_session)
        m_session->forget(this);
    drop();
}

void FbStatement::drop() noexcept
{
    // After a lost connection only the client's own objects are let go.
    if (m_cursor)
        m_cursor->release();
    m_cursor = nullptr;
    for (IReferenceCounted *r : {static_cast<IReferenceCounted *>(m_inMeta),
                                 static_cast<IReferenceCounted *>(m_inDeclared),
                                 static_cast<IReferenceCounted *>(m_outMeta)})
        if (r)
            r->release();
    m_inMeta = m_inDeclared = m_outMeta = nullptr;
    if (m_st)
        m_st->release();
    m_st = nullptr;
    // With m_st and m_session cleared, live() throws a lost connection for any later execute,
    // fetch or blob read.
    m_session = nullptr;
    m_tra = nullptr;
}

void FbStatement::live() const
{
    if (!m_st || !m_session)
        throw DbError(QStringLiteral("The connection to the server was lost"), m_sql, true);
}

void FbStatement::fail(const FbException &e)
{
    // The single row is discarded before throwing. The session's fail throws itself, so the last
    // line runs only for a statement the session has let go, and then the failure is not marked
    // lost.
    m_rowPending = false;
    m_singleRow = false;
    if (m_session)
        m_session->fail(e, m_sql);
    throwFailure(e.getStatus(), m_sql, false);
}

void FbStatement::close() noexcept
{
    // Text forms are cleared first, as the row they came from stops being current.
    newRow();
    if (m_cursor) {
        try {
            Status st;
            m_cursor->close(&st); // releases on success
        } catch (const FbException &e) {
            // Nothing more is said to a server that is gone.
            if (!(m_session ? m_session->lostBy(e.getStatus()) : isLost(e.getStatus())))
                m_cursor->release();
        }
    }
    m_cursor = nullptr;
    m_singleRow = false;
    m_rowPending = false;
}

namespace {

// The message type a value travels as: the server converts it to the
// parameter's own type, as it would a literal.
struct Shape {
    unsigned type;
    unsigned length;
    unsigned charSet;
    int scale;
    int subType;
};

Shape shapeOf(const QVariant *v, const Column &declared)
{
    const BoundKind kind = KindOfBound(v);
    // A NULL keeps the declared shape, so its part of the shape key matches the declared parameter
    // whatever QVariant type it came as.
    if (kind == BoundKind::Null)
        return {declared.type, declared.length, declared.charSet, declared.scale, declared.subType};
    // Any value bound to a BLOB parameter travels as an eight-byte blob id with the declared
    // character set and sub-type; buildInput writes the blob first.
    if (declared.type == SQL_BLOB)
        return {SQL_BLOB, 8, declared.charSet, 0, declared.subType};
    switch (kind) {
    case BoundKind::Null:
    case BoundKind::Integer:
        return {SQL_INT64, 8, 0, 0, 0};
    case BoundKind::Real:
        return {SQL_DOUBLE, 8, 0, 0, 0};
    case BoundKind::Date:
        return {SQL_TYPE_DATE, 4, 0, 0, 0};
    case BoundKind::DateTime:
        return {SQL_TIMESTAMP, 8, 0, 0, 0};
    // Bytes for a text parameter keep its character set, otherwise they go as octets; an empty
    // array still gets a slot of length 1.
    case BoundKind::Bytes: {
        const unsigned cs = declared.type == SQL_TEXT || declared.type == SQL_VARYING ? declared.charSet
                                                                                       : kCharsetOctets;
        return {SQL_VARYING, unsigned(qMax<qsizetype>(1, v->toByteArray().size())), cs, 0, 0};
    }
    case BoundKind::Text: {
        // Text lengths are rounded up so that one message shape serves many
        // values.
        const qsizetype n = v->toString().toUtf8().size();
        unsigned len = 32;
        // A 40-byte text doubles 32 to 64; a 100000-byte one reaches 131072 and is capped at
        // 32765, so buildInput refuses it as too long.
        while (len < n)
            len *= 2;
        return {SQL_VARYING, qMin(len, 32765u), kCharsetUtf8, 0, 0};
    }
    }
    Q_UNREACHABLE(); // every kind is answered above
}

} // namespace

void FbStatement::buildInput(const std::vector<const QVariant *> &params)
{
    const size_t n = m_inColumns.size();
    // A count that differs from the statement's placeholders throws before anything is built.
    if (params.size() != n)
        throw DbError(QStringLiteral("The statement has %1 parameters, %2 values were given")
                          .arg(n)
                          .arg(params.size()),
                      m_sql);
    Status st;
    std::vector<Shape> shapes;
    std::vector<unsigned> key;
    shapes.reserve(n);
    key.reserve(n * 5);
    for (size_t i = 0; i < n; ++i) {
        const Shape s = shapeOf(params[i], m_inColumns[i]);
        shapes.push_back(s);
        key.insert(key.end(), {s.type, s.length, s.charSet, unsigned(s.scale), unsigned(s.subType)});
    }
    // The metadata is rebuilt only when the shape key changed: running with "abc" and then
    // "abcdef" reuses the 32-byte message, and a 40-byte text then forces a new one with a 64-byte
    // slot.
    if (!m_inMeta || key != m_inShape) {
        IMetadataBuilder *b = m_inDeclared->getBuilder(&st);
        try {
            for (unsigned i = 0; i < n; ++i) {
                const Shape &s = shapes[i];
                // The low type bit marks the parameter nullable, so every slot has a null
                // indicator to set.
                b->setType(&st, i, s.type | 1u);
                b->setLength(&st, i, s.length);
                b->setScale(&st, i, s.scale);
                b->setSubType(&st, i, s.subType);
                if (s.type == SQL_VARYING || s.type == SQL_TEXT || s.type == SQL_BLOB)
                    b->setCharSet(&st, i, s.charSet);
            }
            // The old metadata is released only after the new one exists; a failure leaves the
            // previous message and its key as they were.
            IMessageMetadata *meta = b->getMetadata(&st);
            b->release();
            b = nullptr;
            if (m_inMeta)
                m_inMeta->release();
            m_inMeta = meta;
        } catch (...) {
            if (b)
                b->release();
            throw;
        }
        m_inShape = key;
        m_inLayout = columnsOf(m_inMeta);
        // The buffer is sized from the new message, zeroed, and filled below on every execute.
        m_inBuffer.assign(m_inMeta->getMessageLength(&st), 0);
    }
    for (size_t i = 0; i < n; ++i) {
        const Column &c = m_inLayout[i];
        unsigned char *p = m_inBuffer.data() + c.offset;
        short *null = reinterpret_cast<short *>(m_inBuffer.data() + c.nullOffset);
        const QVariant *v = params[i];
        if (KindOfBound(v) == BoundKind::Null) {
            *null = -1;
            continue;
        }
        *null = 0;
        switch (c.type) {
        case SQL_INT64: {
            const qint64 x = v->toLongLong();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_DOUBLE: {
            const double x = v->toDouble();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TYPE_DATE: {
            const ISC_DATE x = ISC_DATE(v->toDate().toJulianDay() - kIscDateJulian);
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime t = v->toDateTime();
            ISC_TIMESTAMP x;
            x.timestamp_date = ISC_DATE(t.date().toJulianDay() - kIscDateJulian);
            // ISC_TIME counts tenths of a millisecond: 12:00:00 is 43200000 ms, sent as 432000000.
            x.timestamp_time = ISC_TIME(qint64(t.time().msecsSinceStartOfDay()) * 10);
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_VARYING: {
            // A QByteArray goes as its bytes, anything else as its UTF-8 text; a value longer than
            // the slot built for it throws.
            const QByteArray b =
                v->metaType().id() == QMetaType::QByteArray ? v->toByteArray() : v->toString().toUtf8();
            if (unsigned(b.size()) > c.length)
                throw DbError(QStringLiteral("A value is longer than its parameter allows"), m_sql);
            const unsigned short len = static_cast<unsigned short>(b.size());
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + 2, b.constData(), size_t(b.size()));
            break;
        }
        case SQL_BLOB: {
            const QByteArray b =
                v->metaType().id() == QMetaType::QByteArray ? v->toByteArray() : v->toString().toUtf8();
            ISC_QUAD id;
            // The blob is created in m_tra, which execute set before calling buildInput, so it
            // belongs to the transaction the statement runs in. Segments hold at most 32768 bytes:
            // 100000 bytes go as three full ones and one of 1696.
            IBlob *blob = m_session->attachment()->createBlob(&st, m_tra, &id, 0, nullptr);
            try {
                for (qsizetype off = 0; off < b.size(); off += 32768) {
                    const unsigned chunk = unsigned(qMin<qsizetype>(32768, b.size() - off));
                    blob->putSegment(&st, chunk, b.constData() + off);
                }
                blob->close(&st);
            } catch (...) {
                blob->release();
                throw;
            }
            std::memcpy(p, &id, sizeof id);
            break;
        }
        default:
            // The declared type of a NULL-only parameter: nothing to write.
            *null = -1;
            break;
        }
    }
}

void FbStatement::execute(const std::vector<const QVariant *> &params)
{
    // live() refuses a dropped or forgotten statement; close() then ends the previous result and
    // clears its text forms before the new run.
    live();
    close();
    m_affected = 0;
    try {
        // m_tra is taken before buildInput because a BLOB parameter is written inside it, and
        // readBlob later reads in the same transaction.
        m_tra = m_session->current();
        buildInput(params);
        Status st;
        const FbSession::Waiting w(*m_session);
        if (m_hasCursor) {
            // An empty input buffer is passed as null, for a statement without parameters.
            m_cursor = m_st->openCursor(&st, m_tra, m_inMeta, m_inBuffer.empty() ? nullptr : m_inBuffer.data(),
                                        m_outMeta, 0);
        } else {
            m_st->execute(&st, m_tra, m_inMeta, m_inBuffer.empty() ? nullptr : m_inBuffer.data(),
                          m_out.empty() ? nullptr : m_outMeta, m_out.empty() ? nullptr : m_row.data());
            // A non-cursor statement with output columns leaves its one row in m_row for fetch to
            // hand out once; the affected count is asked for only on this path.
            m_singleRow = m_rowPending = !m_out.empty();
            m_affected = qint64(m_st->getAffectedRecords(&st));
        }
    } catch (const FbException &e) {
        fail(e);
    }
}

bool FbStatement::fetch()
{
    // The single row of a non-cursor statement is reported once, and false after it.
    if (m_singleRow) {
        const bool r = m_rowPending;
        m_rowPending = false;
        return r;
    }
    if (!m_cursor)
        return false;
    live();
    try {
        Status st;
        const FbSession::Waiting w(*m_session);
        // newRow runs before fetchNext overwrites m_row, so text forms of the previous row are
        // never handed out.
        newRow();
        if (m_cursor->fetchNext(&st, m_row.data()) == IStatus::RESULT_OK)
            return true;
    } catch (const FbException &e) {
        // After a lost connection the cursor pointer is dropped before close, so close says
        // nothing to the server.
        if (m_session->lostBy(e.getStatus()))
            m_cursor = nullptr;
        close();
        fail(e);
    }
    // The end of the data closes the cursor at once, so later fetches return false without a
    // server call.
    close();
    return false;
}

QByteArray FbStatement::readBlob(const Column &k) const
{
    // The blob id in the row is opened in m_tra, the transaction the row was read in, and read in
    // 32768-byte segments until the library reports no more data.
    live();
    ISC_QUAD id;
    std::memcpy(&id, m_row.data() + k.offset, sizeof id);
    QByteArray out;
    try {
        Status st;
        const FbSession::Waiting w(*m_session);
        IBlob *blob = m_session->attachment()->openBlob(&st, m_tra, &id, 0, nullptr);
        try {
            char buf[32768];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&st, sizeof buf, buf, &got);
                if (r == IStatus::RESULT_NO_DATA)
                    break;
                out.append(buf, got);
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
    } catch (const FbException &e) {
        // fail is not const; a failing read marks the session as any statement failure does.
        const_cast<FbStatement *>(this)->fail(e);
    }
    return out;
}

QString FbStatement::plan() const
{
    if (!m_st)
        throw DbError(QStringLiteral("The database connection was closed"), m_sql);
    try {
        Status st;
        // false asks for the plain plan rather than the detailed one; a statement without a plan
        // gives an empty text.
        const char *p = m_st->getPlan(&st, false);
        return p ? QString::fromUtf8(p).trimmed() : QString();
    } catch (const FbException &e) {
        const_cast<FbStatement *>(this)->fail(e);
    }
}

QVariant FbStatement::value(int c) const
{
    if (isNull(c))
        return QVariant();
    const Column &k = col(c);
    const unsigned char *p = m_row.data() + k.offset;
    switch (k.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (k.scale == 0)
            return QVariant(rawInt(k));
        return QVariant(toDouble(c));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QVariant(toDouble(c));
    case SQL_TEXT:
    case SQL_VARYING: {
        const std::string_view t = textBytes(c);
        // Text in the octets character set comes back as a QByteArray, the rest as a QString
        // decoded from UTF-8.
        if (k.charSet == kCharsetOctets)
            return QVariant(QByteArray(t.data(), qsizetype(t.size())));
        return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    case SQL_TYPE_DATE:
        return QVariant(QDate::fromJulianDay(julianDay(c)));
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP t;
        std::memcpy(&t, p, sizeof t);
        return QVariant(QDateTime(QDate::fromJulianDay(t.timestamp_date + kIscDateJulian),
                                  QTime::fromMSecsSinceStartOfDay(int(t.timestamp_time / 10))));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(t / 10)));
    }
    case SQL_BOOLEAN:
        return QVariant(bool(*p));
    case SQL_BLOB: {
        const QByteArray b = readBlob(k);
        // A BLOB of sub-type 1 comes back as a QString, any other sub-type as raw bytes.
        if (k.subType == 1)
            return QVariant(QString::fromUtf8(b));
        return QVariant(b);
    }
    default:
        throw DbError(QStringLiteral("Column %1 is of a type this program cannot read (%2)").arg(c).arg(k.type), m_sql);
    }
}

void closeAtExit()
{
    std::set<FbSession *> open;
    {
        std::lock_guard g(live().lock);
        // The set is emptied under the lock and the sessions are closed outside it, so the
        // watchdog sees none and no server call runs while the lock is held. A session destroyed
        // later finds itself delisted and closed, and its second close does nothing.
        open.swap(live().sessions);
    }
    for (FbSession *s : open)
        s->close(false);
}

} // namespace

void SetServerWaitLimit(int seconds)
{
    // Negative seconds count as 0, no limit: -5 gives 0.
    g_waitLimitS = qMax(0, seconds);
}

std::unique_ptr<DbSession> OpenFirebirdSession(const ServerParams &params)
{
    // A failed open throws ServerOpenError from the FbSession constructor, so no session is
    // returned.
    return std::make_unique<FbSession>(params);
}

