#pragma once
#include <QString>
// Brings a server database of schema version 3 to 8 up to version 9.
//
// Firebird uses a new table or column only after the statement that made it
// is committed, so the upgrade cannot run as one transaction. It is made
// safe to repeat instead:
//  * every step first looks whether its work is already there (a table,
//    column, generator, trigger or row) and leaves out what is;
//  * statements that the server lets share a transaction share one, so a
//    rebuilt column never exists half copied;
//  * the steps that change values in a way that cannot be done twice
//    (descriptions moved to the stored-text encoding, then the moves of
//    debt remainders linked to their remainders) each end in one
//    transaction that also writes their version (6, then 7);
//  * the indexes of the journal's order are each committed on their own,
//    and version 8 is written after the last of them.
// A run that stops part-way (a failing statement, a lost connection) leaves
// the database at its old version; the next start finishes the work.
//
// A failure leaves as DbError whose text is the server's message followed
// by the failing statement; start-up shows it and ends. On success the
// message "Обновление базы данных успешно завершено !!!" is shown (Russian in
// both languages). Versions 3 to 9 also get the indexes on the names that
// the exchange import looks up, when they are missing; version 9 silently.
// Version 2, 1 or 0 (an empty table): nothing runs and nothing is shown. A
// version above 9 comes from a newer release and is refused before anything
// is written (NewerDatabaseMessage, upgrade.h).
//
// Version 9 gives every user a server account of their own (OUSER.SRVUSER),
// the role TOBRIX_USER with its grants (sql/server_rights.sql, compiled in)
// and the triggers that refuse what a user's rights refuse, and removes the
// password hashes the client compared. A database of version 9 made without
// that script gets it here too. Only the administrator runs the upgrade: an
// ordinary user cannot change the schema.
void UpgradeFirebirdDatabase();

// For a user other than the administrator, who may not upgrade: a database
// of an older version is refused (DbError, both languages) with the advice
// to ask the administrator, one of a newer version as the upgrade refuses
// it; nothing is written either way.
void CheckServerDatabaseForUser();
QString OlderServerDatabaseMessage(const QString &database, int version);

// The statement of the journal's export right on version 3, shown to the
// user before it runs.
extern const char *const kServerAction65Statement;
