#pragma once
// What a database holds, for comparisons: the tables and columns it has and
// a full dump of a desktop file (schema text and every row).
#include <QString>
#include <map>
#include <set>

using SchemaColumns = std::map<QString, std::set<QString>>;

// The version-7 tables and columns as written down in
// tests/core/schema_columns.txt, with the server kind's names when asked.
SchemaColumns ExpectedSchemaColumns(bool server);
// The tables and columns of the database dm is on (names upper case).
SchemaColumns ActualSchemaColumns();

// Every schema object and every row of every table of the desktop database
// dm is on, as text: two dumps are equal exactly when the file holds the
// same tables, columns, indexes and rows (values with their storage class).
QString DumpDesktopDatabase();
