#pragma once
// Walks the rows of one SELECT forward, for lists that read many rows: the
// column indexes are looked up once, and on the desktop kind the values come
// straight from SQLite (the driver builds a row of QVariants per fetch,
// which costs several times the query itself). The server kind reads
// through the driver by index.
//
//   TRowReader r(conn, query);             // prepared, bound and executed
//   const int id = r.Column("ID");         // DbError when the result has none
//   while (r.Next()) { r.Int(id); ... }
#include "journalquery.h" // TSqlText

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <string_view>

class Connection;
struct sqlite3;
struct sqlite3_stmt;

class TRowReader {
public:
    TRowReader(Connection &conn, const TSqlText &query);
    ~TRowReader();
    TRowReader(const TRowReader &) = delete;
    TRowReader &operator=(const TRowReader &) = delete;

    // The index of a result column by name, case-blind; DbError when absent.
    int Column(const QString &name) const;
    // -1 when absent.
    int ColumnOrNone(const QString &name) const;

    // The next row; false after the last. A database error is thrown.
    bool Next();

    bool IsNull(int column) const;
    qint64 Int(int column) const;     // NULL reads 0
    double Double(int column) const;  // NULL reads 0
    QString Text(int column) const;   // NULL reads empty
    QDate Date(int column) const;     // invalid for NULL or a text that is no date
    // Julian day of a date column, 0 for NULL or no date.
    qint32 JulianDay(int column) const;

private:
    QVariant value(int column) const;

    const QString m_sql;
    sqlite3_stmt *m_stmt = nullptr;
    QSqlQuery m_query;
    QStringList m_names;
};

// The SQLite handle under a desktop connection; nullptr on the server kind.
sqlite3 *SqliteHandle(Connection &conn);
// Prepares the text on SQLite and binds its named values (QDate as
// "yyyy-MM-dd", as the driver stores it). The caller finalizes the
// statement. DbError on failure.
sqlite3_stmt *PrepareSqlite(sqlite3 *db, const TSqlText &query);

// "yyyy-MM-dd" (how the desktop kind stores dates) read without the general
// parser; anything else through dateFromVariant. 0 when it is no date.
qint32 JulianDayOfText(const char *text, int length);
