#pragma once
#include <QString>

// Brings a desktop database of an older schema version up to version 8.
//
// Every path runs as one transaction: when any statement fails, everything
// the path did is rolled back and the failing statement's DbError leaves the
// routine (start-up shows its text and ends). A database is never left
// claiming version 8 with steps missing.
//
// On success the one message of the path is shown through the UI seam
// (Russian in both languages: the interface language is not known yet).
// Every version it knows (8 included) also gets the indexes on the names
// that the exchange import looks up, when they are missing, and its text
// dates rewritten (a date it cannot read is named in a message, row and
// text, in both languages); version 8 then passes silently, as do versions
// 0 and 1. One of a higher version was made by a newer release, whose changes this program cannot know: it is refused
// before anything is written (DbError with NewerDatabaseMessage), so
// start-up ends with the file as it was.
void UpgradeSQLiteDatabase();

// The schema version a database holds: the last row of VERSION in order (0
// for an empty table). Throws DbError where it cannot be read.
int ReadSchemaVersion();

// The schema versions this program brings a database up to.
constexpr int kDesktopSchemaVersion = 8;
constexpr int kServerSchemaVersion = 9;

// The refusal of a database of a newer version, naming the file, its
// version and the one this program knows; in both languages, since the
// interface language is stored in the very database that is refused.
QString NewerDatabaseMessage(const QString &file, int version, int knownVersion);

// The messages shown at the end of an upgrade.
extern const char *const kUpgradeDoneFullMessage;
extern const char *const kUpgradeDoneMessage;
