#pragma once
// A desktop database that another program holds locked. The program's
// connection makes every statement wait for a lock (five seconds each), which during
// start-up adds up to a long dark pause and ends in an English engine error.
// Start-up instead asks once, briefly, on a connection of its own and before
// the program's connection reads anything, whether it could write; when it
// could not, it ends with a plain message. The program's connection keeps
// its usual wait, so two programs working on one file still wait briefly for
// each other.
#include "language.h"
#include <QString>

// How long start-up waits for another program's lock.
constexpr int kStartupLockWaitMs = 3000;

struct DesktopLockProbe {
    bool free = true;   // a writer could start within the wait (and was rolled back)
    Language language = Language::Unknown; // when not free: the stored interface language, if readable
};

// Asks whether a writer could start on the database file within waitMs.
// Nothing is written. Only a lock answers "not free": a file that cannot be
// opened or is no database is left to the statements that need it.
DesktopLockProbe ProbeDesktopDatabase(const QString &path, int waitMs = kStartupLockWaitMs);

// The message for a database file in use by another program: in the given
// interface language, or in both when it is not known.
QString DatabaseInUseMessage(const QString &absolutePath, Language language);
