#pragma once
// Walks the rows of one SELECT forward, for lists that read many rows: the
// column indexes are looked up once and the values come straight from the
// engine's row (SQLite's columns, the server's message buffer), with no
// QVariant per field. It runs like any Statement: prepared once per
// connection, in the connection's read transaction or the booking under way.
//
//   TRowReader r(conn, query);             // prepared, bound and executed
//   const int id = r.Column("ID");         // DbError when the result has none
//   while (r.Next()) { r.Int(id); ... }
#include "sqltext.h"
#include "statement.h"

#include <QDate>
#include <QString>
#include <string_view>

class Connection;

class TRowReader {
public:
    TRowReader(Connection &conn, const TSqlText &query);
    TRowReader(const TRowReader &) = delete;
    TRowReader &operator=(const TRowReader &) = delete;

    // The index of a result column by name, case-blind; DbError when absent.
    int Column(const QString &name) const;
    // -1 when absent.
    int ColumnOrNone(const QString &name) const;

    // The next row; false after the last. A database error is thrown.
    bool Next() { return m_st.next(); }

    bool IsNull(int column) const { return m_st.row().isNull(column); }
    qint64 Int(int column) const { return m_st.row().toInt(column); }       // NULL reads 0
    double Double(int column) const { return m_st.row().toDouble(column); } // NULL reads 0
    QString Text(int column) const;                                         // NULL reads empty
    // The UTF-8 bytes of a text column, valid until the next row.
    std::string_view TextBytes(int column) const { return m_st.row().textBytes(column); }
    QDate Date(int column) const; // invalid for NULL or a text that is no date
    // Julian day of a date column, 0 for NULL or no date.
    qint32 JulianDay(int column) const { return m_st.row().julianDay(column); }

private:
    Statement m_st;
};
