#include "connection.h"
#include "dberror.h"
#include "transactionmode.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

Connection::Connection(const QString &connectionName) : m_name(connectionName) {}

Connection::~Connection()
{
    close();
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase &Connection::db()
{
    if (!QSqlDatabase::contains(m_name)) {
        QSqlDatabase d = QSqlDatabase::addDatabase(
            m_kind == DbKind::FireBird ? QStringLiteral("QIBASE") : QStringLiteral("QSQLITE"), m_name);
        if (!d.isValid())
            throw DbError(QStringLiteral("Database driver is not available: %1")
                              .arg(m_kind == DbKind::FireBird ? "QIBASE" : "QSQLITE"));
        if (m_kind == DbKind::FireBird) {
            d.setHostName(m_host.isEmpty() ? QStringLiteral("localhost") : m_host);
            if (m_port > 0)
                d.setPort(m_port);
            d.setUserName(m_user);
            d.setPassword(m_password);
            d.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        }
        d.setDatabaseName(m_database);
    }
    if (!m_db.isValid())
        m_db = QSqlDatabase::database(m_name, false);
    if (!m_db.isOpen()) {
        if (!m_db.open())
            throw DbError(m_db.lastError().text());
        if (m_kind == DbKind::SQLite) {
            QSqlQuery q(m_db);
            // Our own rows rely on declared keys, never on a lenient engine:
            // make constraint and durability behaviour explicit.
            q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
            q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    }
    return m_db;
}

void Connection::close()
{
    m_statements->clear();
    if (QSqlDatabase::contains(m_name)) {
        if (m_db.isOpen()) {
            // The server refuses to detach while a transaction is open.
            if (m_depth > 0)
                m_db.rollback();
            else if (m_readOpen)
                m_db.commit();
            m_db.close();
        }
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    m_depth = 0;
    m_rollbackOnly = false;
    m_readOpen = false;
    transactionEnded();
}

void Connection::transactionEnded()
{
    if (isServer())
        ++m_serial;
}

void Connection::beginReadIfNeeded()
{
    if (!isServer() || m_depth > 0 || m_readOpen || !m_readMode)
        return;
    QSqlDatabase &d = db();
    bool applied = false;
    if (!BeginServerTransaction(d, ServerTransactionMode::Read, &applied))
        throw DbError(d.lastError().text());
    m_followsTransactions = applied;
    if (!applied) {
        // A snapshot kept open would show the data of this moment for ever.
        d.commit();
        m_readMode = false;
        return;
    }
    m_readOpen = true;
    transactionEnded();
}

void Connection::endRead()
{
    if (!m_readOpen)
        return;
    m_readOpen = false;
    transactionEnded();
    // Nothing was written in it; a failure here is the connection's, and
    // the next statement reports it.
    if (!m_db.commit())
        m_db.rollback();
}

void Connection::beginTransaction()
{
    if (!m_writeRefusal.isEmpty())
        throw DbError(m_writeRefusal);
    if (m_depth == 0) {
        QSqlDatabase &d = db();
        bool ok = false;
        if (isServer()) {
            endRead();
            ok = BeginServerTransaction(d, ServerTransactionMode::Write, &m_followsTransactions);
        } else {
            ok = d.transaction();
        }
        if (!ok)
            throw DbError(d.lastError().text());
        transactionEnded();
        m_rollbackOnly = false;
    }
    ++m_depth;
}

void Connection::commitTransaction()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("commit without a transaction"));
    if (m_depth > 1) {
        --m_depth;
        return;
    }
    QSqlDatabase &d = db();
    m_depth = 0;
    transactionEnded();
    if (m_rollbackOnly) {
        d.rollback();
        m_rollbackOnly = false;
        throw DbError(QStringLiteral("The transaction was rolled back by an inner failure"));
    }
    if (!d.commit()) {
        const QString text = d.lastError().text();
        d.rollback();
        throw DbError(text);
    }
}

void Connection::rollbackTransaction()
{
    if (m_depth <= 0)
        return;
    if (m_depth > 1) {
        --m_depth;
        m_rollbackOnly = true;
        return;
    }
    m_depth = 0;
    m_rollbackOnly = false;
    transactionEnded();
    db().rollback();
}
