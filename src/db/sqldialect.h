#pragma once
// What the SQL of the two database kinds says differently, as one object a
// kind, reached from the connection (Connection::dialect()): the columns the
// server kind names otherwise (PLAN and RIGHT are reserved words there), the
// cast that reads raw bytes, and the way to keep a column off its index.
// Parameter names stay the same on both kinds (:PLAN, :RIGHT).
#include <QString>

enum class DbKind { SQLite, FireBird };

class Dialect {
public:
    static const Dialect &of(DbKind kind);

    DbKind kind() const { return m_kind; }
    bool isServer() const { return m_kind == DbKind::FireBird; }

    // Every program user logs in to the server as an account of their own
    // (serveraccounts.h): the server checks the password and refuses what
    // the account may not do; the client compares no password of its own.
    bool usersAreServerAccounts() const { return isServer(); }

    QString planColumn() const { return isServer() ? QStringLiteral("OPLAN") : QStringLiteral("PLAN"); }
    QString formRightColumn() const { return isServer() ? QStringLiteral("FRIGHT") : QStringLiteral("RIGHT"); }
    QString actionRightColumn() const { return isServer() ? QStringLiteral("ARIGHT") : QStringLiteral("RIGHT"); }

    // A column that holds raw bytes (scrambled credentials), as an expression
    // that reads and compares them byte for byte. On the desktop kind a value
    // an older program stored as text is cast to its bytes, so it compares
    // equal to bytes bound with Statement::bindBytes and reads back without a
    // text decoder. The server kind keeps such columns as binary blobs already.
    QString rawBytesColumn(const QString &column) const
    {
        return isServer() ? column : QStringLiteral("CAST(%1 AS BLOB)").arg(column);
    }

    // The column in an expression no index serves, so the engine's planner
    // reads the table in the order it chose instead of looking rows up one
    // by one through that column's index.
    QString noIndexColumn(const QString &column) const
    {
        return isServer() ? column + QStringLiteral("+0") : u'+' + column;
    }

private:
    explicit Dialect(DbKind kind) : m_kind(kind) {}
    DbKind m_kind;
};

inline const Dialect &Dialect::of(DbKind kind)
{
    static const Dialect desktop(DbKind::SQLite), server(DbKind::FireBird);
    return kind == DbKind::FireBird ? server : desktop;
}
