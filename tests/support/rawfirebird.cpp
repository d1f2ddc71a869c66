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

using namespace Firebird;

namespace {

IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

QString statusText(const IStatus *status)
{
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus *>(status));
    return QString::fromUtf8(buf).trimmed();
}

// One status per call sequence, released when it ends.
struct Status {
    Status() : wrapper(master()->getStatus()) {}
    ~Status() { wrapper.dispose(); }
    ThrowStatusWrapper wrapper;
};

} // namespace

struct RawFirebird::Impl {
    IProvider *provider = nullptr;
    IAttachment *att = nullptr;

    // Runs the text in a transaction of its own; with out, the first column
    // of its first row is read as a 64-bit integer.
    std::optional<QString> run(const QString &sql, std::optional<qint64> *out)
    {
        Status st;
        ITransaction *tra = nullptr;
        IStatement *stmt = nullptr;
        IResultSet *rs = nullptr;
        IMessageMetadata *meta = nullptr;
        const QByteArray text = sql.toUtf8();
        try {
            tra = att->startTransaction(&st.wrapper, 0, nullptr);
            if (!out) {
                att->execute(&st.wrapper, tra, 0, text.constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                             nullptr);
            } else {
                stmt = att->prepare(&st.wrapper, tra, 0, text.constData(), SQL_DIALECT_V6, 0);
                // One nullable BIGINT: the engine turns the column into it.
                IMetadataBuilder *b = master()->getMetadataBuilder(&st.wrapper, 1);
                b->setType(&st.wrapper, 0, SQL_INT64 + 1);
                b->setLength(&st.wrapper, 0, sizeof(qint64));
                b->setScale(&st.wrapper, 0, 0);
                meta = b->getMetadata(&st.wrapper);
                b->release();
                unsigned char row[32] = {};
                const unsigned nullAt = meta->getNullOffset(&st.wrapper, 0);
                const unsigned valueAt = meta->getOffset(&st.wrapper, 0);
                *out = std::nullopt;
                if (stmt->getFlags(&st.wrapper) & IStatement::FLAG_HAS_CURSOR) {
                    rs = stmt->openCursor(&st.wrapper, tra, nullptr, nullptr, meta, 0);
                    if (rs->fetchNext(&st.wrapper, row) == IStatus::RESULT_OK &&
                        !*reinterpret_cast<short *>(row + nullAt)) {
                        qint64 v = 0;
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
            if (tra) {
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
        const QByteArray where = (QStringLiteral("localhost:") + path).toUtf8();
        d->att = d->provider->attachDatabase(&st.wrapper, where.constData(), dpb->getBufferLength(&st.wrapper),
                                             dpb->getBuffer(&st.wrapper));
        dpb->dispose();
    } catch (const FbException &e) {
        const QString why = statusText(e.getStatus());
        if (dpb)
            dpb->dispose();
        if (d->provider)
            d->provider->release();
        d->provider = nullptr;
        throw std::runtime_error(why.toStdString());
    }
}

RawFirebird::~RawFirebird()
{
    if (d->att) {
        try {
            Status st;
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
    if (const auto why = d->run(sql, nullptr))
        ADD_FAILURE() << sql.toStdString() << "\n" << why->toStdString();
}

std::optional<qint64> RawFirebird::value(const QString &sql)
{
    std::optional<qint64> v;
    if (const auto why = d->run(sql, &v))
        ADD_FAILURE() << sql.toStdString() << "\n" << why->toStdString();
    return v;
}

QString UniqueAccountName(const QString &prefix)
{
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
        if (statement.trimmed().compare(QStringLiteral("COMMIT"), Qt::CaseInsensitive) == 0)
            continue;
        db.exec(statement);
    }
}
