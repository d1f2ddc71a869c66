#pragma once
// A server session: the attachment, its read, write and snapshot
// transactions, and the watchdog's hold on a call that waits on the server.
#include "dbbackend.h"
#include "firebirdclient.h"

#include <chrono>
#include <mutex>

namespace FbBackend {

class FbStatement;

inline qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FbSession final : public DbSession {
public:
    explicit FbSession(const ServerParams &p);
    ~FbSession() override;

    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() noexcept override;
    void ensureRead() override;
    void endRead() noexcept override { endReadOnly(m_read); }
    bool readOpen() const override { return m_read != nullptr; }
    void beginSnapshot() override;
    void endSnapshot() noexcept override { endReadOnly(m_snapshot); }

    qint64 writeTransactionNumber() override;

    // Marks the span of a call that waits on the server, for the watchdog.
    class Waiting {
    public:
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

    void cancelIfStuck(qint64 now, qint64 limitMs);
    void interrupt() noexcept override;

    // A failure that ends the attachment: a network one, or any failure
    // after the watchdog cancelled the call.
    bool lostBy(const IStatus *status) const { return m_cancelled.load() || isLost(status); }

    std::unique_ptr<DbStatement> prepare(const QString &sql) override;

    qint64 lastInsertId() const override { return 0; }

    void close(bool lost) noexcept override;

    ITransaction *current();
    IAttachment *attachment() const { return m_att; }
    void forget(FbStatement *s) { m_statements.erase(s); }
    void alive(const QString &sql) const
    {
        if (m_lost || !m_att || m_cancelled.load())
            throw DbError(QStringLiteral("The connection to the server was lost"), sql, true);
    }
    [[noreturn]] void fail(const FbException &e, const QString &sql);

private:
    std::vector<unsigned char> tpb(std::initializer_list<unsigned char> tags, int lockTimeout);
    ITransaction *start(const std::vector<unsigned char> &block);
    void endReadOnly(ITransaction *&slot) noexcept;
    void discard(ITransaction *t, bool ask) noexcept;

    IProvider *m_provider = nullptr;
    IAttachment *m_att = nullptr;
    ITransaction *m_read = nullptr;
    ITransaction *m_write = nullptr;
    ITransaction *m_snapshot = nullptr;
    std::vector<unsigned char> m_readTpb, m_writeTpb, m_snapshotTpb;
    std::set<FbStatement *> m_statements;
    bool m_lost = false;
    // When the call now waiting on the server began (0: none), whether the
    // watchdog cancelled it, and the attachment pointer's guard against
    // the watchdog.
    std::atomic<qint64> m_waitingSince{0};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_attLock;
};

} // namespace FbBackend
