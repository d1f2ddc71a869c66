#pragma once
// The reference books without windows: what each book's list shows, how its
// rows are read, written and guarded against deletion. The list windows and
// cards only call these; everything here runs and is tested without a window.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

struct StoredTable;

// One column of a list grid. "PIC" is the painted row-icon column and has no
// field in the result set.
struct GridColumn {
    QString field;
    int width = 0;
    QString title;
    QString titleEn;   // empty: the Russian title stays in English too
    int decimals = -1; // >= 0: a number shown grouped with these decimals, zero blank
};

// A (table, column) pair that points at a row of the book.
struct RefLink {
    QString table;
    QString column;
};

// Everything in which one list window of the family differs from another.
struct RefBookDef {
    QString objectName;        // component name; also the form name of the rights registry
    bool checkRights = true;   // false: every command is always available (users list)
    QString noAccessText;      // empty: the shared msgNoAccess
    QString table;
    QString caption, captionEn;
    int width = 406, height = 281;

    // Extra lines of the list query, fixed text only.
    QStringList selectAfterName;
    QStringList selectAfterEditDate;
    QStringList selectTail;    // after the editor's name; each begins with ","
    QStringList joins;

    std::vector<GridColumn> columns; // column 0 is "PIC"

    QString editHint = QStringLiteral("Редактировать запись");
    QString toolBarName = QStringLiteral("ToolBar");
    QStringList buttonNames = {QStringLiteral("btnNew"), QStringLiteral("btnEdit"),
                               QStringLiteral("btnDelete"), QStringLiteral("btnRefresh")};

    std::vector<qint64> protectedIds;  // never deleted, without a message
    std::vector<RefLink> usage;        // any row found here refuses the deletion
    bool usageTextFixedRussian = false; // the refusal shows the Russian text in both languages
    std::vector<RefLink> deletes;      // run in this order in one transaction

    int pickerLastHidden = 4;  // a picker hides grid columns 2 .. this one
    int pickerNameWidth = 272;
    int pickerWidth = 330;

    QStringList sortableFields() const;
    bool isProtected(qint64 id) const;
    // The stored table's description: its columns, their types and limits.
    const StoredTable &storedTable() const;
};

const RefBookDef &ArticleBook();
const RefBookDef &AccountBook();
const RefBookDef &CurrencyBook();
const RefBookDef &ProjectBook();

// The rows of a list query, read whole.
struct RowSet {
    QStringList fields;
    std::vector<std::vector<QVariant>> rows;

    int size() const { return int(rows.size()); }
    bool empty() const { return rows.empty(); }
    QVariant value(int row, const QString &field) const;
    qint64 id(int row) const;
    QString text(int row, const QString &field) const;
    int rowOf(qint64 id) const; // -1 when absent
};

// A list query: its text and the values it binds.
struct ListQuery {
    QString sql;
    std::vector<std::pair<QString, QVariant>> binds;
};

// The book's list query ordered by sortField ("ASC" exactly ascends, anything
// else descends); whereLines are fixed text with bound parameters only.
// Throws DbError when sortField is not a field of the book's grid.
ListQuery RefListQuery(const RefBookDef &book, const QString &sortField, const QString &sortOrder,
                       const QStringList &whereLines = {});
RowSet LoadRows(const ListQuery &query);

// Number of rows of the table whose column holds the id. A database error is
// shown and counts as one row, so a failed check never lets a deletion on.
int GetReferenceCount(const QString &table, const QString &column, qint64 id);

// Why a row may not be deleted.
enum class DeleteBlock { None, Protected, InUse };
DeleteBlock CheckDeletable(const RefBookDef &book, qint64 id);
// The refusal text for a row in use, in the current language.
QString InUseText(const RefBookDef &book);
// Deletes the row and its dependent rows in one transaction. Throws DbError.
void DeleteRefRow(const RefBookDef &book, qint64 id);

// The neighbour a list positions on after deleting row `row`: the next row,
// or the previous one when it is the last; 0 when it is the only row.
qint64 NeighbourAfterDelete(const RowSet &rows, int row);

// Names are stored cut to 255 bytes of UTF-8, never inside a character.
QString StoredName(const QString &typed);
// What a reference book's name (DESCRIPTION, one width in every book)
// stores, in bytes of UTF-8, as the books' description states it.
int StoredNameBytes();
// The edit of a name writes only when the name, as typed and as it would be
// stored, differs from the stored one beyond blanks at its ends.
bool NameChanged(const QString &oldName, const QString &typedName);

// A row of the table with its name (cut by StoredName), the audit columns of
// the current user and the given extra columns (fixed names, bound values).
using ColumnValues = std::vector<std::pair<QString, QVariant>>;
qint64 InsertNamedRow(const QString &table, const QString &name, const ColumnValues &extra = {});
// Name, editor, edit time (editDate; empty: now) and the extra columns of one
// row. The name is written only when it differs from the stored one
// (NameChanged): a stored name is never cut by writing it back.
void UpdateNamedRow(const QString &table, qint64 id, const QString &name, const ColumnValues &extra = {},
                    const QString &editDate = {});

// Writes of the cards. Each returns the new key or throws DbError.
qint64 InsertArticle(const QString &name);
void UpdateArticle(qint64 id, const QString &name);
qint64 InsertAccount(const QString &name);
void UpdateAccount(qint64 id, const QString &name);
qint64 InsertProject(const QString &name, double commission);
void UpdateProject(qint64 id, const QString &name, double commission);
bool ProjectChanged(const QString &oldName, double oldCommission, const QString &typedName,
                    double typedCommission);

// The currency's unit label: the base currency's name, "/" and its own name.
QString CurrencyUnitLabel(const QString &baseName, const QString &name);
qint64 InsertCurrency(const QString &name, double rate, const QString &unitLabel);
void UpdateCurrency(qint64 id, const QString &name, double rate, const QString &unitLabel);

// "### ### ### ##0.0000;; ": grouped thousands, fixed decimals, blank for zero.
QString FormatGroupedDecimals(double value, int decimals);

// The message of a number conversion that failed, as the cards report it.
QString NotANumberText(const QString &text);
