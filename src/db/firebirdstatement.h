#pragma once
// A statement prepared on a server session: its input and output messages
// as the client library lays them out, its cursor and its current row.
#include "dbbackend.h"
#include "firebirdclient.h"

#include <vector>

namespace FbBackend {

class FbSession;

struct Column {
    unsigned type = 0; // without the null bit
    int scale = 0;
    int subType = 0;
    unsigned charSet = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

std::vector<Column> columnsOf(IMessageMetadata *meta);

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
        return *reinterpret_cast<const short *>(m_row.data() + k.nullOffset) != 0;
    }
    qint64 toInt(int c) const override;
    double toDouble(int c) const override;
    std::string_view textBytes(int c) const override;
    qint32 julianDay(int c) const override;
    QVariant value(int c) const override;

private:
    const Column &col(int c) const
    {
        if (c < 0 || size_t(c) >= m_out.size())
            throw DbError(QStringLiteral("Column %1 is out of range").arg(c), m_sql);
        return m_out[size_t(c)];
    }
    qint64 rawInt(const Column &k) const;
    std::string_view charText(const char *p, const Column &k) const;
    QByteArray readBlob(const Column &k) const;
    void live() const;
    void buildInput(const std::vector<const QVariant *> &params);
    [[noreturn]] void fail(const FbException &e);

    FbSession *m_session;
    IStatement *m_st;
    QString m_sql;
    bool m_hasCursor = false;
    IMessageMetadata *m_inDeclared = nullptr;
    std::vector<Column> m_inColumns;
    IMessageMetadata *m_outMeta = nullptr;
    std::vector<Column> m_out;
    std::vector<QString> m_names;
    std::vector<unsigned char> m_row;
    // The input message as last built, kept while its shape stays.
    IMessageMetadata *m_inMeta = nullptr;
    std::vector<unsigned> m_inShape;
    std::vector<Column> m_inLayout;
    std::vector<unsigned char> m_inBuffer;
    IResultSet *m_cursor = nullptr;
    ITransaction *m_tra = nullptr; // the transaction of the last execution
    bool m_singleRow = false;      // a non-cursor statement that returned values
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


} // namespace FbBackend
