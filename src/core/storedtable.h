#pragma once
// Each stored table the program writes, described once: every column's name,
// its type and its limit (the names a kind spells otherwise are its
// dialect's, Dialect::columnName). The statements that write
// such a row are made from the description (StoredRow), and every value is
// checked against its column before anything is written, so a dialog, a
// computed sum, the exchange import and the other kind cannot disagree on
// what fits. Neither engine keeps a money column's declared digits (SQLite
// stores any double, Firebird's scaled integer takes up to about 9.2e16
// without a word): the limits live here, and every widget, cut and check of
// a column reads them here.
//
// Where the two kinds' schemas differ: the server declares a number as
// decimal(digits, decimals) and a text in UTF8, its length counting
// characters (never fewer than the bytes described); the desktop declares a
// number float, float(15,2) for amounts and percents, which SQLite keeps as
// a double whatever the figures, and a text varchar(length), which it does
// not enforce. Credentials' bytes are a binary blob on the server and a
// varchar(255) on the desktop, which keeps bytes bound as such.
#include "dberror.h"
#include "sqldialect.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class Statement;

enum class ColumnType {
    Integer, // keys, references, codes and switches: 32 bits on both kinds
    Number,  // amounts, percents and rates: `digits` in all, `decimals` of them after the point
    Date,
    Text,    // at most `length` bytes of UTF-8
    Stored,  // a text in the stored-text encoding: at most `length` stored characters
    Bytes,   // raw bytes (scrambled credentials): a binary blob on the server kind
};

struct StoredColumn {
    QString name; // as the desktop kind and the statements' parameters name it
    ColumnType type = ColumnType::Integer;
    int digits = 0;
    int decimals = 0;
    // What a text holds (Text: bytes of UTF-8, Stored: stored characters),
    // and for credentials' bytes the bytes of the typed text they scramble.
    int length = 0;
    // The length both kinds' schemas declare for a text whose column was
    // given more room than the program fills (0: `length`).
    int room = 0;
    QString labelRu, labelEn; // the field as the user knows it
    // The largest value a number column holds (9 999 999 999 999.99 for
    // money), and for an integer column the largest integer.
    double largest() const;
    // The largest value as the messages show it, grouped.
    QString largestText() const;
};

struct StoredTable {
    QString name;
    std::vector<StoredColumn> columns;
    // Throws DbError for a name the table does not describe.
    const StoredColumn &column(const QString &name) const;
    bool has(const QString &name) const;
    // A column's name on the dialect's kind.
    QString columnOn(const QString &column, const Dialect &dialect) const { return dialect.columnName(name, column); }
};

const StoredTable &OperationTable();
// The reference books and the group tree (CONTRAGENT holds contragents and
// their groups).
const StoredTable &ArticleTable();
const StoredTable &AccountTable();
const StoredTable &ProjectTable();
const StoredTable &CurrencyTable();
const StoredTable &ContragentTable();
// The saved filters: a user's journal filter and a debt page's.
const StoredTable &UserParamTable();
const StoredTable &DebtFilterTable();
// A saved report definition; the items it leaves out are the tables
// ARTICLEPARAM, PROJECTPARAM, CONTRAGENTPARAM, CURRENCYPARAM and
// ACCOUNTPARAM, reached by name.
const StoredTable &ReportDefinitionTable();
// The program's users, and the rights each one holds: to open a window
// (FORMRIGHT) and to run a command (ACTIONRIGHT).
const StoredTable &UserTable();
const StoredTable &FormRightTable();
const StoredTable &ActionRightTable();
// The registry of windows and commands, and the interface languages.
const StoredTable &FormTable();
const StoredTable &ActionTable();
const StoredTable &LanguageTable();
// Every described table, for the look-ups by name.
const std::vector<const StoredTable *> &StoredTables();
const StoredTable &StoredTableNamed(const QString &name);

// A value refused before anything is written: the text names the field and
// the largest value it holds, in the interface language.
class ValueRefused : public DbError {
public:
    ValueRefused(const QString &ru, const QString &en, const QString &column = {});
    // The column refused (its desktop name), empty when none was named.
    const QString &column() const { return m_column; }

private:
    QString m_column;
};

// Why the value does not fit the column; nothing when it does. A number is
// taken as the column will hold it (rounded to its decimals); `field`
// names the field instead of the column's own label (a dialog's caption).
std::optional<ValueRefused> ColumnRefusal(const StoredColumn &column, const QVariant &value,
                                          const QString &fieldRu = {}, const QString &fieldEn = {});
// Throws the refusal.
void CheckColumnValue(const StoredColumn &column, const QVariant &value);
// Whether a number fits a number column, as it will be held.
bool FitsColumn(const StoredColumn &column, double value);

// Which rows of a described table a statement touches: those whose integer
// columns each hold one of the values named for them.
struct StoredKey {
    StoredKey(QString c, qint64 v) : column(std::move(c)), values{v} {}
    StoredKey(QString c, std::initializer_list<qint64> v) : column(std::move(c)), values(v) {}
    QString column;
    std::vector<qint64> values;
};
using StoredKeys = std::vector<StoredKey>;

// Deletes the rows of the table the keys pick out.
void DeleteStoredRows(const StoredTable &table, const StoredKeys &keys);

// One row of a described table as it will be written: each value is checked
// against its column as it is set (ValueRefused), and the statement names
// the columns set, in the order set, by their names on the connection's kind;
// a column the kind's table lacks (Dialect::hasColumn) is refused.
// Parameters are named after the desktop kind's columns (":PLAN").
class StoredRow {
public:
    explicit StoredRow(const StoredTable &table) : m_table(&table) {}

    // A null QVariant writes NULL. Numbers are rounded to their column's
    // decimals first; a value beyond the column is refused.
    StoredRow &set(const QString &column, const QVariant &value);
    // The same for a column of this table found once by the caller (a
    // writer of many rows of one shape).
    StoredRow &set(const StoredColumn &column, const QVariant &value);
    StoredRow &setInt(const QString &column, qint64 v) { return set(column, QVariant(v)); }
    StoredRow &setNumber(const QString &column, double v) { return set(column, QVariant(v)); }
    StoredRow &setText(const QString &column, const QString &v) { return set(column, QVariant(v)); }
    StoredRow &setDate(const QString &column, const QDate &v);
    StoredRow &setNull(const QString &column) { return set(column, QVariant()); }
    // The audit columns, set by the row itself: the user writing it and when
    // (EDITOUSERID and EDITDATE: now to the second unless a stamp is given),
    // and for a new row the user who made it (OUSERID).
    StoredRow &stampEdited(const QString &editDate = {});
    StoredRow &stampCreated(const QString &editDate = {});

    // The statements, on the connection's kind.
    QString insertSql() const;
    // "UPDATE t SET ... WHERE t.ID = :ID".
    QString updateSql() const;
    void bindTo(Statement &st) const;
    // The same for rows bound into one statement again and again: each
    // column's slot in the statement (Statement::slot) is found for the first
    // row and kept in `places` for the next.
    using Slots = std::vector<std::pair<const StoredColumn *, int>>;
    void bindTo(Statement &st, Slots &places) const;

    // Runs the insert and returns the key the database gave this row.
    qint64 insert() const;
    // Writes the values set into the row with the key; returns the rows
    // written (0: there is no such row any more).
    qint64 update(qint64 id) const;
    // Into the rows the keys pick out (a table without a key of its own).
    void updateWhere(const StoredKeys &keys) const;

private:
    const StoredTable *m_table;
    std::vector<std::pair<const StoredColumn *, QVariant>> m_values;
};
