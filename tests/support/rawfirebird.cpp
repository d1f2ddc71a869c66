/*
 * Talks to a Firebird server through its own object interface, apart from the program's
 * connection. The constructor attaches to localhost:path with the user, password, UTF8 character
 * set and optional role. Impl::run executes a statement either in a read-committed transaction
 * that it commits at once, or in the one begin() opened, which stays open until commit() or
 * rollback(). value() reads the first column as a 64-bit integer; errors come back as the server's
 * status text, and exec and value add a test failure instead. The destructor rolls back any open
 * transaction and detaches.
 */
#include "rawfirebird.h"
#include "scriptrunner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <atomic>
#include <cstring>
#include <firebird/Interface.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace Firebird;

namespace {

IMaster *master()
{
    // The master interface is fetched once per process, on first use.
    static IMaster *m = fb_get_master_interface();
    return m;
}

QString statusText(const IStatus *status)
{
    // formatStatus fills a fixed buffer; the text is trimmed of trailing line breaks.
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus *>(status));
    return QString::fromUtf8(buf).trimmed();
}

// One status per call sequence, released when it ends.
struct Status {
    // Each Status takes a fresh status object from the master and disposes of it at scope end.
    // ThrowStatusWrapper turns an error status into an FbException.
    Status() : wrapper(master()->getStatus()) {}
    ~Status() { wrapper.dispose(); }
    ThrowStatusWrapper wrapper;
};

} // namespace

// A transaction block: READ COMMITTED, as the program writes, or SNAPSHOT.
std::vector<unsigned char> TransactionBlock(bool snapshot)
{
    // Concurrency is the snapshot level. Read committed with rec_version reads the latest
    // committed version of a row. Wait blocks on a lock conflict instead of failing at once.
    if (snapshot)
        return {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
    return {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
}

struct RawFirebird::Impl {
    IProvider *provider = nullptr;
    IAttachment *att = nullptr;
    // The transaction begin() opened, which statements share until it ends.
    ITransaction *open = nullptr;

    // Runs the text in a transaction of its own (or the open one); with
    // out, the first column of its first row is read as a 64-bit integer.
    std::optional<QString> run(const QString &sql, std::optional<qint64> *out)
    {
        Status st;
        // The open transaction is used if there is one; otherwise run starts and commits its own.
        ITransaction *tra = open;
        IStatement *stmt = nullptr;
        IResultSet *rs = nullptr;
        IMessageMetadata *meta = nullptr;
        const QByteArray text = sql.toUtf8();
        try {
            if (!tra) {
                const std::vector<unsigned char> tpb = TransactionBlock(false);
                tra = att->startTransaction(&st.wrapper, unsigned(tpb.size()), tpb.data());
            }
            if (!out) {
                att->execute(&st.wrapper, tra, 0, text.constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                             nullptr);
            } else {
                stmt = att->prepare(&st.wrapper, tra, 0, text.constData(), SQL_DIALECT_V6, 0);
                // One nullable BIGINT: the engine turns the column into it.
                IMetadataBuilder *b = master()->getMetadataBuilder(&st.wrapper, 1);
                // An odd Firebird type code (SQL_INT64 + 1) marks the column nullable, which gives
                // it the null indicator read below.
                b->setType(&st.wrapper, 0, SQL_INT64 + 1);
                b->setLength(&st.wrapper, 0, sizeof(qint64));
                b->setScale(&st.wrapper, 0, 0);
                meta = b->getMetadata(&st.wrapper);
                b->release();
                // The 32-byte buffer holds the 2-byte null indicator and the 8-byte value at the
                // offsets the metadata gives.
                unsigned char row[32] = {};
                const unsigned nullAt = meta->getNullOffset(&st.wrapper, 0);
                const unsigned valueAt = meta->getOffset(&st.wrapper, 0);
                *out = std::nullopt;
                // A statement with a cursor is read through its first fetched row. Any other
                // statement returns its single output row straight from execute.
                if (stmt->getFlags(&st.wrapper) & IStatement::FLAG_HAS_CURSOR) {
                    rs = stmt->openCursor(&st.wrapper, tra, nullptr, nullptr, meta, 0);
                    if (rs->fetchNext(&st.wrapper, row) == IStatus::RESULT_OK &&
                        !*reinterpret_cast<short *>(row + nullAt)) {
                        qint64 v = 0;
                        // memcpy reads the value without relying on the offset's alignment.
                        std::memcpy(&v, row + valueAt, sizeof v);
                        *out = v;
                    }
                    rs->close(&st.wrapper);
                    rs = nullptr;
                } else {
                    stmt->execute(&st.wrapper, tra, nullptr, nullptr, meta, row);
                    if (!*reinterpret_cast<short *>(row + nullAt)) {
                        qint64 v = 0;
                        std::memcpy(&v, row + valueAt, sizeof v);
                        *out = v;
                    }
                }
                meta->release();
                meta = nullptr;
                stmt->free(&st.wrapper);
                stmt = nullptr;
            }
            // Only a transaction that run started is committed here; the open one waits for
            // commit().
            if (tra != open)
                tra->commit(&st.wrapper);
            return std::nullopt;
        } catch (const FbException &e) {
            const QString why = statusText(e.getStatus());
            if (rs)
                rs->release();
            if (meta)
                meta->release();
            if (stmt)
                stmt->release();
            // A failed statement leaves an open transaction as it was.
            if (tra && tra != open) {
                // The rollback uses its own status object. If the rollback itself fails, release()
                // still frees the handle.
                try {
                    Status rb;
                    tra->rollback(&rb.wrapper);
                } catch (const FbException &) {
                    tra->release();
                }
            }
            return why;
        }
    }
};

RawFirebird::RawFirebird(const QString &path, const QString &user, const QString &password, const QString &role)
    : d(std::make_unique<Impl>())
{
    Status st;
    IXpbBuilder *dpb = nullptr;
    try {
        d->provider = master()->getDispatcher();
        dpb = master()->getUtilInterface()->getXpbBuilder(&st.wrapper, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st.wrapper, isc_dpb_user_name, user.toUtf8().constData());
        dpb->insertString(&st.wrapper, isc_dpb_password, password.toUtf8().constData());
        dpb->insertString(&st.wrapper, isc_dpb_lc_ctype, "UTF8");
        if (!role.isEmpty())
            dpb->insertString(&st.wrapper, isc_dpb_sql_role_name, role.toUtf8().constData());
        // The localhost: prefix attaches through the local server, so the path is one on the
        // server's machine.
        const QByteArray where = (QStringLiteral("localhost:") + path).toUtf8();
        d->att = d->provider->attachDatabase(&st.wrapper, where.constData(), dpb->getBufferLength(&st.wrapper),
                                             dpb->getBuffer(&st.wrapper));
        dpb->dispose();
    } catch (const FbException &e) {
        const QString why = statusText(e.getStatus());
        if (dpb)
            dpb->dispose();
        // A throwing constructor runs no destructor, so the provider is released here instead.
        if (d->provider)
            d->provider->release();
        d->provider = nullptr;
        // Attach failures surface as a runtime_error carrying the server's message.
        throw std::runtime_error(why.toStdString());
    }
}

RawFirebird::~RawFirebird()
{
    // Work left in an open transaction is discarded, not committed.
    if (d->open) {
        try {
            Status st;
            d->open->rollback(&st.wrapper);
        } catch (const FbException &) {
            d->open->release();
        }
    }
    if (d->att) {
        try {
            Status st;
            // If detaching fails, release() still frees the attachment handle.
            d->att->detach(&st.wrapper);
        } catch (const FbException &) {
            d->att->release();
        }
    }
    if (d->provider)
        d->provider->release();
}

std::optional<QString> RawFirebird::tryExec(const QString &sql)
{
    return d->run(sql, nullptr);
}

void RawFirebird::exec(const QString &sql)
{
    // A failing statement marks the test failed, but the test goes on.
    if (const auto why = d->run(sql, nullptr))
        ADD_FAILURE() << sql.toStdString() << "\n" << why->toStdString();
}

void RawFirebird::begin(bool snapshot)
{
    Status st;
    const std::vector<unsigned char> tpb = TransactionBlock(snapshot);
    d->open = d->att->startTransaction(&st.wrapper, unsigned(tpb.size()), tpb.data());
}

std::optional<QString> RawFirebird::commit()
{
    ITransaction *tra = d->open;
    // open is cleared first, so after commit() later statements run in their own transactions,
    // whether the commit worked or not.
    d->open = nullptr;
    try {
        Status st;
        tra->commit(&st.wrapper);
        return std::nullopt;
    } catch (const FbException &e) {
        const QString why = statusText(e.getStatus());
        // A failed commit is followed by a rollback, and the commit's error text is returned.
        try {
            Status rb;
            tra->rollback(&rb.wrapper);
        } catch (const FbException &) {
            tra->release();
        }
        return why;
    }
}

void RawFirebird::rollback()
{
    ITransaction *tra = d->open;
    d->open = nullptr;
    try {
        Status st;
        tra->rollback(&st.wrapper);
    } catch (const FbException &) {
        tra->release();
    }
}

std::optional<qint64> RawFirebird::value(const QString &sql)
{
    std::optional<qint64> v;
    // On failure, the test is marked failed and the result is empty.
    if (const auto why = d->run(sql, &v))
        ADD_FAILURE() << sql.toStdString() << "\n" << why->toStdString();
    return v;
}

QString UniqueAccountName(const QString &prefix)
{
    // With prefix "acc", process 1234, time remainder 567890 and the first call, the name is
    // ACC_1234_567890_1.
    static std::atomic<int> n{0};
    // The time keeps a name apart from one a crashed run of the same process
    // number may have left behind.
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 1000000)
        .arg(++n)
        .toUpper();
}

void RunServerRightsScript(RawFirebird &db)
{
    QFile f(QStringLiteral(TOBRIX_SOURCE_DIR "/sql/server_rights.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QString &statement : SplitSqlScript(QString::fromUtf8(f.readAll()))) {
        // COMMIT lines are skipped, because every statement below is already committed in its own
        // transaction.
        if (statement.trimmed().compare(QStringLiteral("COMMIT"), Qt::CaseInsensitive) == 0)
            continue;
        // Each statement runs on its own; a failing one is reported and the rest still run.
        db.exec(statement);
    }
}
