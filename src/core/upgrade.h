#pragma once
// Brings a desktop database of an older schema version up to version 7.
//
// Every path runs as one transaction: when any statement fails, everything
// the path did is rolled back and the failing statement's DbError leaves the
// routine (start-up shows its text and ends). A database is never left
// claiming version 7 with steps missing.
//
// On success the one message of the path is shown through the UI seam
// (Russian in both languages: the interface language is not known yet).
// Every version it knows (7 included) also gets the indexes on the names
// that the exchange import looks up, when they are missing; version 7 then
// passes silently. A database at version 0, 1, 8 ... passes unchanged.
void UpgradeSQLiteDatabase();

// The messages shown at the end of an upgrade.
extern const char *const kUpgradeDoneFullMessage;
extern const char *const kUpgradeDoneMessage;
