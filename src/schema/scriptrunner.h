#pragma once
// Runs a text of several SQL statements. A prepared statement holds one
// statement of a text, so the text is split here: on ';' outside quotes and
// comments, with "SET TERM x ;" changing the terminator (server scripts).
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Connection;

QStringList SplitSqlScript(const QString &script);

// Runs every statement in order and stops at the first failure with DbError.
// Named parameters that a statement holds are bound from params.
// With inTransaction, all or nothing: a failure leaves nothing written.
void RunSqlScript(Connection &conn, const QString &script, const QVariantMap &params = {},
                  bool inTransaction = true);
