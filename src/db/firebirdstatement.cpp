// A server statement's life: prepared, run in the session's current
// transaction, its rows fetched, closed and let go.
#include "firebirdstatement.h"
#include "firebirdsession.h"

namespace FbBackend {

namespace {

// The column types FbStatement reads.
bool readable(unsigned type)
{
    // Lists the types the row readers handle; the constructor refuses a statement whose output has
    // a column of any other type.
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

} // namespace

// Copies each field's type, scale, sub-type, character set, length, data offset and null-indicator
// offset from the metadata. A null metadata pointer gives an empty vector.
std::vector<Column> columnsOf(IMessageMetadata *meta)
{
    Status st;
    std::vector<Column> out(meta ? meta->getCount(&st) : 0);
    for (unsigned i = 0; i < out.size(); ++i) {
        Column &c = out[i];
        // The low bit only says the field may be NULL, so it is cleared and later switches compare
        // base types: a nullable VARCHAR reported as 449 becomes SQL_VARYING, 448.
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

FbStatement::FbStatement(FbSession *session, IStatement *st, QString sql)
    : m_session(session), m_st(st), m_sql(std::move(sql))
{
    try {
        Status s;
        // This flag decides in execute() whether a cursor is opened or the statement runs once
        // with its row written straight into m_row.
        m_hasCursor = (m_st->getFlags(&s) & IStatement::FLAG_HAS_CURSOR) != 0;
        // The declared input metadata is kept because buildInput() takes its builder from it
        // whenever the shape of the bound values changes.
        m_inDeclared = m_st->getInputMetadata(&s);
        m_inColumns = columnsOf(m_inDeclared);
        m_outMeta = m_st->getOutputMetadata(&s);
        m_out = columnsOf(m_outMeta);
        for (unsigned i = 0; i < m_out.size(); ++i)
            m_names.push_back(QString::fromUtf8(m_outMeta->getAlias(&s, i)));
        // The row buffer is sized to the whole output message; isNull() and the readers address
        // fields in it by their offsets.
        m_row.assign(m_outMeta->getMessageLength(&s), 0);
    } catch (const FbException &e) {
        const QString why = statusText(e.getStatus());
        // A constructor that throws gets no destructor call, so whatever was obtained so far, and
        // the statement itself, must be released here.
        drop();
        throw DbError(why, m_sql);
    }
    // A column the reader would take for NULL or 0 (an array, or a type of
    // a newer server) is refused before any row is read.
    for (size_t i = 0; i < m_out.size(); ++i) {
        // The check runs after the whole metadata is read, so the message can name the column by
        // its alias.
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
    // The session is told first, because drop() clears m_session.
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
    // With the session and statement pointers cleared, live() throws a lost-connection error and
    // alive() reports false from now on.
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
    // Clearing the pending single row makes a fetch() after a failed execution return false.
    m_rowPending = false;
    m_singleRow = false;
    if (m_session)
        m_session->fail(e, m_sql);
    // Reached only when the statement has no session; with one, the session's fail() throws and
    // marks the session lost when it should be.
    throwFailure(e.getStatus(), m_sql, false);
}

void FbStatement::close() noexcept
{
    // The row buffer is about to be reused, so any cached text forms of it are dropped.
    newRow();
    if (m_cursor) {
        try {
            Status st;
            // On failure the cursor is released locally, unless the session counts as lost; then
            // it is only forgotten.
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

void FbStatement::execute(const std::vector<const QVariant *> &params)
{
    live();
    // Ends the previous cursor or pending single row, so each execution starts with no result.
    close();
    m_affected = 0;
    try {
        // Runs in the write transaction, else the snapshot, else the read one (started here when
        // absent). The transaction is kept for blobs in buildInput() and readBlob().
        m_tra = m_session->current();
        buildInput(params);
        Status st;
        const FbSession::Waiting w(*m_session);
        if (m_hasCursor) {
            m_cursor = m_st->openCursor(&st, m_tra, m_inMeta, m_inBuffer.empty() ? nullptr : m_inBuffer.data(),
                                        m_outMeta, 0);
        } else {
            m_st->execute(&st, m_tra, m_inMeta, m_inBuffer.empty() ? nullptr : m_inBuffer.data(),
                          m_out.empty() ? nullptr : m_outMeta, m_out.empty() ? nullptr : m_row.data());
            // A statement with outputs but no cursor has already written its only row into m_row;
            // fetch() hands it out once.
            m_singleRow = m_rowPending = !m_out.empty();
            m_affected = qint64(m_st->getAffectedRecords(&st));
        }
    } catch (const FbException &e) {
        fail(e);
    }
}

bool FbStatement::fetch()
{
    // The first call returns the row written by execute(), every later call false.
    if (m_singleRow) {
        const bool r = m_rowPending;
        m_rowPending = false;
        return r;
    }
    if (!m_cursor)
        return false;
    // Checked after the cursor test: with no cursor, fetch() returns false even on a dropped
    // statement.
    live();
    try {
        Status st;
        const FbSession::Waiting w(*m_session);
        newRow();
        // Any result other than OK, the end of the rows, falls through to close().
        if (m_cursor->fetchNext(&st, m_row.data()) == IStatus::RESULT_OK)
            return true;
    } catch (const FbException &e) {
        // A cursor on a lost connection is forgotten, so close() asks nothing of the server.
        if (m_session->lostBy(e.getStatus()))
            m_cursor = nullptr;
        close();
        fail(e);
    }
    close();
    return false;
}

QString FbStatement::plan() const
{
    if (!m_st)
        throw DbError(QStringLiteral("The database connection was closed"), m_sql);
    try {
        Status st;
        // The false argument asks for the short form of the plan, not the detailed one.
        const char *p = m_st->getPlan(&st, false);
        return p ? QString::fromUtf8(p).trimmed() : QString();
    } catch (const FbException &e) {
        const_cast<FbStatement *>(this)->fail(e);
    }
}

} // namespace FbBackend
