#pragma once
// What a database holds, for comparisons: the tables and columns it has and
// a full dump of a desktop file (schema text and every row).
#include <QString>
#include <QStringList>
#include <map>
#include <set>

using SchemaColumns = std::map<QString, std::set<QString>>;

// The version-7 tables and columns as written down in
// tests/schema/schema_columns.txt, with the server kind's names when asked.
SchemaColumns ExpectedSchemaColumns(bool server);
// The user tables of the database dm is on, and a table's columns in order.
QStringList UserTables();
QStringList TableColumns(const QString &table);
// The tables and columns of the database dm is on (names upper case).
SchemaColumns ActualSchemaColumns();

// Every column of a described table (storedtable.h) whose declaration in
// the database dm is on disagrees with the description, as "TABLE.COLUMN:
// described ..., declared ...": on both kinds what the declaration holds
// (an integer, a number, a date, a text, bytes) and a text's declared
// length, and a number's digits and decimals on the server (the desktop's
// REAL keeps neither). Empty when they all agree.
QStringList ColumnSizesDisagreeing();

// Every schema object and every row of every table of the desktop database
// dm is on, as text: two dumps are equal exactly when the file holds the
// same tables, columns, indexes and rows (values with their storage class).
QString DumpDesktopDatabase();

// The rows of a statement on dm, each as its values joined by '|' (NULL for
// a null, x'..' for bytes).
QStringList RowTexts(const QString &sql);

// Every user table's columns with their declarations, every generator with
// its value, every trigger and index, and every row of every table of the
// server database dm is on: two dumps are equal exactly when nothing changed.
QString DumpServerDatabase();

// Every index of the server database dm is on, a line per column in its
// order: "table|index|direction (1 descending)|unique|column".
QStringList ServerIndexes();

// Server kind: drops the rights checks (every TBX_ trigger, procedure and
// function) so that a test can take away the columns they read, as an older
// release's database lacked them; the administrator's next login makes them
// again.
void DropServerRightsChecks();
