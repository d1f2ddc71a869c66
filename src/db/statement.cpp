/*
 * Runs one SQL text on a Connection. Bound names are stored in m_binds. exec or execInsert checks
 * whether writing is allowed, takes a prepared statement from the connection's shared cache in
 * prepareIfNeeded, then run matches each placeholder to its value and executes it. On the server
 * kind, a write with no open transaction runs inside its own Transaction and is committed before
 * returning. Rows are read with next and the value and to* readers, which find columns by name
 * through a list kept on the prepared statement. Each DbError passes through failed or readValue,
 * so the connection notes it before it is thrown.
 */
#include "statement.h"
#include "connection.h"
#include "dberror.h"
#include "dbobserver.h"
#include "transaction.h"

Statement::Statement(Connection &conn, const QString &sql)
    : m_conn(conn), m_cache(conn.sharedStatements()), m_sql(sql)
{
}

Statement::~Statement()
{
    releasePrepared();
}

void Statement::releasePrepared()
{
    if (m_prepared)
        m_cache->release(m_prepared);
    m_prepared = nullptr;
    // Clearing m_placedFor makes run rebuild its placeholder map, even if the cache later hands
    // back a PreparedStatement at the same address.
    m_placedFor = nullptr;
}

Statement &Statement::bind(const QString &name, const QVariant &value)
{
    return bindAt(slot(name), value);
}

int Statement::slot(const QString &name)
{
    // The leading colon is dropped and the name upper-cased, so ":id", "id" and "ID" share one
    // slot: bind(":id", 5) stores the pair ("ID", 5).
    const QString key = (name.startsWith(u':') ? name.mid(1) : name).toUpper();
    for (size_t i = 0; i < m_binds.size(); ++i)
        if (m_binds[i].first == key)
            return int(i);
    // A new name is appended as a null QVariant, so a slot that is taken but never bound is passed
    // as NULL. The new size of m_binds also makes the next run rebuild m_placed.
    m_binds.emplace_back(key, QVariant());
    return int(m_binds.size() - 1);
}

Statement &Statement::bindAt(int slot, const QVariant &value)
{
    // at() throws std::out_of_range for a number that slot() did not return.
    m_binds.at(size_t(slot)).second = value;
    return *this;
}

Statement &Statement::bindDate(const QString &name, const QDate &v)
{
    // An invalid QDate, such as a default-constructed one, is bound as a NULL of date type.
    if (!v.isValid())
        return bindNull(name, QMetaType::QDate);
    return bind(name, QVariant(v));
}

Statement &Statement::bindBytes(const QString &name, const QByteArray &v)
{
    // An empty QByteArray would be bound as NULL; keep "empty" distinct.
    return bind(name, QVariant(v.isNull() ? QByteArray("") : v));
}

Statement &Statement::bindNull(const QString &name, QMetaType::Type type)
{
    // A QVariant built from a QMetaType alone is a null value of that type.
    return bind(name, QVariant(QMetaType(type)));
}

namespace {

// The statement's first keyword, comments before it skipped.
QString firstWord(const QString &sql)
{
    const qsizetype i = SqlStatementStart(sql);
    const qsizetype n = sql.size();
    qsizetype j = i;
    // Only letters are taken, so "SELECT*" yields "SELECT".
    while (j < n && sql.at(j).isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

} // namespace

bool IsReadingSql(const QString &sql)
{
    const QString w = firstWord(sql);
    return w == u"SELECT" || w == u"WITH";
}

bool IsSchemaSql(const QString &sql)
{
    // Exec drops all prepared statements before running a text that starts with any of these
    // words, SET included.
    static const QStringList words = {"CREATE", "ALTER", "DROP", "RECREATE", "COMMENT", "GRANT", "REVOKE", "SET"};
    return words.contains(firstWord(sql));
}

void Statement::failed(DbError &e)
{
    m_conn.noteFailure(e);
    // The server's refusal is told as the program tells its own: the
    // statement has ended, so the wording may read what it needs.
    if (const auto *refused = dynamic_cast<const AccessRefused *>(&e)) {
        // The refusal is rebuilt with AccessRefusalText wording, keeping its sql, form, action and
        // noted work.
        AccessRefused told(AccessRefusalText(*refused), refused->sql(), refused->form(), refused->action());
        told.noteWork(refused->work());
        throw told;
    }
    if (const auto *clash = dynamic_cast<const KeyClash *>(&e)) {
        KeyClash told(KeyClashText(*clash), clash->sql());
        told.noteWork(clash->work());
        throw told;
    }
    // A bare throw rethrows the exception being handled with its own dynamic type, so failed may
    // only be called from inside a catch block.
    throw; // as it was raised: a failure of the file itself stays one
}

void Statement::prepareIfNeeded(const QString &sql)
{
    // The held statement is reused only for the same text while it is not stale. Because
    // execInsert prepares m_sql plus " RETURNING ID", alternating exec and execInsert on one
    // Statement releases and acquires it each time.
    if (m_prepared && (m_prepared->sql != sql || m_prepared->stale))
        releasePrepared();
    if (m_prepared)
        return;
    m_conn.checkUsable(sql);
    try {
        DbSession &session = m_conn.session();
        bool prepared = false;
        // The cache sets prepared to true only when it had to prepare the text, so the observer
        // hears only of real preparations.
        m_prepared = m_cache->acquire(session, sql, &prepared);
        DbObserver *watcher = TheDbObserver.load(std::memory_order_relaxed);
        if (prepared && watcher)
            watcher->prepared(*m_prepared->stmt);
    } catch (DbError &e) {
        failed(e);
    }
}

void Statement::run()
{
    m_conn.checkUsable(m_prepared->sql);
    // Every placeholder gets this Statement's value for its name, or NULL.
    // Which value that is was found at the first run with these names.
    if (m_placedFor != m_prepared || m_placedBinds != m_binds.size()) {
        m_placed.clear();
        for (const QString &name : m_prepared->paramNames) {
            int at = -1;
            for (size_t i = 0; i < m_binds.size() && at < 0; ++i)
                if (m_binds[i].first == name)
                    at = int(i);
            m_placed.push_back(at);
        }
        m_placedFor = m_prepared;
        m_placedBinds = m_binds.size();
    }
    std::vector<const QVariant *> params;
    params.reserve(m_placed.size());
    // Pointers into m_binds are used only during this execute, and m_binds is not changed
    // meanwhile.
    for (const int at : m_placed)
        params.push_back(at < 0 ? nullptr : &m_binds[size_t(at)].second);
    if (DbObserver *watcher = TheDbObserver.load(std::memory_order_relaxed))
        watcher->executed(*m_prepared->stmt);
    // The serial is recorded before executing, so next can refuse rows whose server transaction
    // has since ended.
    m_runSerial = m_conn.transactionSerial();
    try {
        m_prepared->stmt->execute(params);
    } catch (DbError &e) {
        failed(e);
    }
    if (DbObserver *watcher = TheDbObserver.load(std::memory_order_relaxed))
        watcher->ran(*m_prepared->stmt);
}

void Statement::exec()
{
    const bool reading = IsReadingSql(m_sql);
    // A write outside a booking on the server begins one of its own, which
    // asks the same question once.
    const bool ownBooking = m_conn.isServer() && m_conn.transactionDepth() == 0;
    if (!reading && !ownBooking)
        m_conn.checkWriteAllowed(m_sql);
    // The whole connection's statements() are cleared, not just this text, because other prepared
    // statements may name the objects being changed.
    if (IsSchemaSql(m_sql)) {
        releasePrepared();
        m_conn.statements().clear();
    }
    if (ownBooking && !reading) {
        // Committed at once, in a write transaction of its own.
        Transaction tr(m_conn);
        prepareIfNeeded(m_sql);
        run();
        noteWritten();
        // Commit is reached only when run and noteWritten return without throwing.
        tr.commit();
        return;
    }
    // This path serves every read, and every write that runs inside an open transaction or on the
    // desktop kind.
    m_conn.beginReadIfNeeded();
    prepareIfNeeded(m_sql);
    run();
    if (!reading)
        noteWritten();
}

void Statement::noteWritten()
{
    if (!m_conn.isServer() || m_conn.transactionDepth() == 0)
        return;
    // Id stays null unless a name "ID" was bound. slot keeps names unique, so at most one value is
    // found.
    QVariant id;
    for (const auto &b : m_binds)
        if (b.first == u"ID")
            id = b.second;
    m_conn.noteWrite(m_sql, id, m_prepared->stmt->rowsAffected());
}

qint64 Statement::execInsert(const QString &table)
{
    // The condition mirrors exec: on the server with no open transaction, the check is not made
    // here.
    if (!m_conn.isServer() || m_conn.transactionDepth() > 0)
        m_conn.checkWriteAllowed(m_sql);
    qint64 id = 0;
    if (m_conn.isServer()) {
        // The key comes back with the row, inside the transaction that
        // wrote it.
        Transaction tr(m_conn);
        prepareIfNeeded(m_sql + QStringLiteral(" RETURNING ID"));
        run();
        if (!next())
            throw DbError(QStringLiteral("The insert returned no key"), m_prepared->sql);
        // The key is the first column of the single returned row. The cursor is closed before the
        // transaction commits.
        id = cursor().toInt(0);
        m_prepared->stmt->close();
        m_conn.noteInsert(table, id);
        tr.commit();
    } else {
        prepareIfNeeded(m_sql);
        run();
        // The desktop kind reads the key from the session's last insert id.
        id = m_conn.session().lastInsertId();
    }
    return id;
}

bool Statement::next()
{
    // A Statement that was never run, or was finished, reports no rows instead of throwing.
    if (!m_prepared)
        return false;
    // Rows of a server transaction that has ended can no longer be fetched.
    if (m_conn.isServer() && !m_conn.transactionAlive(m_runSerial))
        throw DbError(QStringLiteral("Rows were read after their transaction had ended"), m_prepared->sql);
    try {
        return m_prepared->stmt->fetch();
    } catch (DbError &e) {
        failed(e);
    }
}

int Statement::rowsAffected() const
{
    // The engine's count is narrowed to int.
    return int(cursor().rowsAffected());
}

const PreparedStatement &Statement::executed() const
{
    if (!m_prepared)
        throw DbError(QStringLiteral("The statement has not been executed"), m_sql);
    return *m_prepared;
}

DbStatement &Statement::cursor() const
{
    const PreparedStatement &ps = executed();
    if (!ps.stmt->alive())
        throw DbError(QStringLiteral("The database connection was closed"), m_sql, m_conn.isServer());
    return *ps.stmt;
}

void Statement::noteFailure(DbError &e) const
{
    m_conn.noteFailure(e);
}

const QStringList &Statement::columnNames() const
{
    return executed().columns;
}

int Statement::columnIndex(const QString &column) const
{
    // const_cast lets const readers record lookups on the cached PreparedStatement. Every
    // Statement of the same text shares that object and its remembered names.
    auto &ps = const_cast<PreparedStatement &>(executed());
    // Callers read the same few names row after row: an exact match of the
    // name as asked comes first, the case-blind search only once per name.
    for (const auto &l : ps.lookups) {
        // The match here is exact, so "id" and "ID" each get their own entry after their first
        // case-blind search.
        if (l.first == column)
            return l.second;
    }
    const QStringList &names = columnNames();
    int idx = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(column, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    }
    // Names that are absent are not remembered, so every miss repeats the search.
    if (idx >= 0)
        ps.lookups.emplace_back(column, idx);
    return idx;
}

int Statement::checkedIndex(const QString &column) const
{
    const int idx = columnIndex(column);
    if (idx < 0)
        throw DbError(QStringLiteral("Field \"%1\" not found").arg(column), m_sql);
    return idx;
}

QVariant Statement::value(const QString &column) const
{
    const int idx = checkedIndex(column);
    return readValue([&] { return cursor().value(idx); });
}

QVariant Statement::value(int index) const
{
    if (index < 0 || index >= columnCount())
        throw DbError(QStringLiteral("Column %1 is out of range").arg(index), m_sql);
    return readValue([&] { return cursor().value(index); });
}

bool Statement::isNull(const QString &column) const
{
    return cursor().isNull(checkedIndex(column));
}

qint64 Statement::toInt(const QString &column) const
{
    const int idx = checkedIndex(column);
    return readValue([&] { return cursor().toInt(idx); });
}

double Statement::toDouble(const QString &column) const
{
    const int idx = checkedIndex(column);
    return readValue([&] { return cursor().toDouble(idx); });
}

QString Statement::toText(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    // A byte value is decoded as UTF-8 text.
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QDate Statement::toDate(const QString &column) const
{
    return dateFromVariant(value(column));
}

QByteArray Statement::toBytes(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    // A text value is encoded as UTF-8 bytes.
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void Statement::finish()
{
    // After finish, next returns false until the Statement is executed again.
    releasePrepared();
}

QDate dateFromVariant(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    default:
        break;
    }
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return {};
    // Only the first ten characters are parsed, so a "yyyy-MM-dd" text followed by a time still
    // gives its date. Text in "dd.MM.yyyy" form fails this format and is read by the next one.
    QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(s.left(10), QStringLiteral("dd.MM.yyyy"));
    return d;
}
