#pragma once
// A row of a described table read by its description: the columns by their
// names in the description, on the connection's kind, and each column as
// text by its type, one rule for every caller.
#include "sqltext.h"
#include "statement.h"
#include "storedtable.h"

#include <QString>
#include <QVariant>
#include <memory>

// A date column's value as the program shows it: "dd.MM.yyyy" when it reads
// as a date, empty when it is NULL or blank, and else the stored text itself
// (trimmed), so that a value no date can be read from is shown, and refused
// where a date is needed, as it stands rather than as no date at all.
QString StoredDateText(const QVariant &stored);

// The row of a described table the keys pick out, read whole: its columns
// by their names in the description, on the connection's kind. Errors are
// thrown (DbError), a column the table does not describe too.
class StoredRowRead {
public:
    StoredRowRead(const StoredTable &table, const StoredKeys &keys);
    ~StoredRowRead();
    StoredRowRead(const StoredRowRead &) = delete;
    StoredRowRead &operator=(const StoredRowRead &) = delete;

    // Whether there is such a row; the readers below need one.
    bool found() const { return m_found; }
    // An integer column; NULL (a column added after the row was saved) is 0.
    qint64 integer(const QString &column) const;
    // The column as text by its type: integers as digits, numbers with at
    // most their column's decimals and '.', dates by StoredDateText, texts
    // as stored, NULL as empty text.
    QString text(const QString &column) const;

private:
    const StoredColumn &described(const QString &column) const;
    const StoredTable *m_table;
    std::unique_ptr<Statement> m_st;
    bool m_found = false;
};

// One column of the row the keys pick out as text (StoredRowRead::text; the
// name in any case), empty when there is no such row. A database error or a
// column the table does not describe is shown and gives the empty text.
QString StoredColumnText(const StoredTable &table, const QString &column, const StoredKeys &keys);

// A read of a described table made from its description, as the writes
// are: the columns named (by their names in the description) as the
// connection's kind names them, of the rows the keys pick out (every row
// without keys), in the order of the columns `order` names; the keys'
// values come bound. A column the table does not describe, or one the
// kind's table lacks, throws (DbError) before anything is prepared.
TSqlText StoredSelectSql(const StoredTable &table, const QStringList &columns, const StoredKeys &keys = {},
                         const QStringList &order = {});

// Such a read prepared on the program's connection and run; its rows are
// read as any statement's.
class StoredSelect : public Statement {
public:
    StoredSelect(const StoredTable &table, const QStringList &columns, const StoredKeys &keys = {},
                 const QStringList &order = {});

private:
    explicit StoredSelect(const TSqlText &read);
};
