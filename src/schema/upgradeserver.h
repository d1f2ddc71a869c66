#pragma once
// Brings a server database of schema version 3, 4, 5, 6 or 7 up to version 8.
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
// both languages). Versions 3 to 8 also get the indexes on the names that
// the exchange import looks up, when they are missing; version 8 silently.
// Version 2, 1 or 0 (an empty table): nothing runs and nothing is shown. A
// version above 8 comes from a newer release and is refused before anything
// is written (NewerDatabaseMessage, upgrade.h).
void UpgradeFirebirdDatabase();

// The statement of the journal's export right on version 3, shown to the
// user before it runs.
extern const char *const kServerAction65Statement;
