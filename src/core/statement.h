#pragma once
// One SQL statement on a Connection. Values are always bound by name (never
// pasted into the text); errors are thrown as DbError. Reading converts the
// drivers' differences (SQLite dates come back as text) in one place.
#include <QByteArray>
#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

class Connection;

class Statement {
public:
    Statement(Connection &conn, const QString &sql);
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binding by name, without the leading colon.
    Statement &bind(const QString &name, const QVariant &value);
    Statement &bindInt(const QString &name, qint64 v) { return bind(name, QVariant(v)); }
    Statement &bindDouble(const QString &name, double v) { return bind(name, QVariant(v)); }
    Statement &bindText(const QString &name, const QString &v) { return bind(name, QVariant(v)); }
    Statement &bindDate(const QString &name, const QDate &v);
    // Raw bytes (scrambled credentials): compared byte for byte.
    Statement &bindBytes(const QString &name, const QByteArray &v);
    Statement &bindNull(const QString &name, QMetaType::Type type = QMetaType::Int);

    void exec();
    // Runs an INSERT and returns the key the database gave this very row
    // (SQLite: the connection's last insert rowid; Firebird: RETURNING ID).
    // The key is remembered for GetLastID(table).
    qint64 execInsert(const QString &table);

    bool next();
    bool first();
    int rowsAffected() const;

    bool isNull(const QString &column) const;
    QVariant value(const QString &column) const;
    qint64 toInt(const QString &column) const;
    double toDouble(const QString &column) const;
    QString toText(const QString &column) const;
    QDate toDate(const QString &column) const;
    QByteArray toBytes(const QString &column) const;
    QVariant value(int index) const;

    void finish();
    const QString &sql() const { return m_sql; }
    QSqlQuery &query() { return m_query; }

private:
    void prepareIfNeeded(const QString &sql);
    void run();
    int columnIndex(const QString &column) const;

    Connection &m_conn;
    QString m_sql;
    QString m_prepared;
    QSqlQuery m_query;
    std::vector<std::pair<QString, QVariant>> m_binds;
    // Column names as the result set gives them, read once per prepared
    // text: QSqlQuery::record() copies the whole row, and the server driver
    // asks the system tables about every decimal column each time.
    mutable QStringList m_columns;
    mutable bool m_columnsRead = false;
    mutable std::vector<std::pair<QString, int>> m_lookups;
};

// A date column as a QDate, whatever form the driver returned it in.
QDate dateFromVariant(const QVariant &v);

// How many statements this process has executed and prepared: benchmarks
// print them to show that a calculation's count does not grow with the data.
qint64 StatementsExecuted();
qint64 StatementsPrepared();
