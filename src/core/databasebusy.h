#pragma once
// A desktop database that another program holds locked. SQLite makes every
// statement wait for a lock (Qt's default: five seconds each), which during
// start-up adds up to a long dark pause and ends in an English engine error.
// Start-up instead asks once, briefly, whether it could write, and ends with
// a plain message when it could not; afterwards the usual wait applies, so
// two programs working on one file still wait briefly for each other.
#include <QString>

class Connection;

// How long start-up waits for another program's lock.
constexpr int kStartupLockWaitMs = 3000;

// True when a writer could start on the desktop database within waitMs
// (nothing is written: the probe is rolled back). False only when another
// program holds the file locked.
bool DesktopDatabaseIsFree(Connection &connection, int waitMs = kStartupLockWaitMs);

// The interface language stored in the database (1 or 2), read without
// waiting for locks; 0 when it cannot be read now.
int StoredLanguageWithoutWaiting(Connection &connection);

// The message for a database file in use by another program: in the given
// interface language, or in both when it is not known (0).
QString DatabaseInUseMessage(const QString &absolutePath, int languageId);
