#pragma once
// A desktop database file that is there but cannot serve the program: empty,
// not a database of this program, or one the program may only read. Start-up
// looks before the program's connection touches the file, so such a file is
// named in words the user understands instead of an engine error, and nothing
// is written to it.
#include <QString>

enum class DatabaseFileState {
    Usable,
    Empty,    // zero bytes: no database at all
    Foreign,  // not a database, or a database without this program's tables
    ReadOnly, // this program's database that cannot be written
};

struct DatabaseFileCheck {
    DatabaseFileState state = DatabaseFileState::Usable;
    int languageId = 0; // the stored interface language, 0 when it cannot be read
    int version = -1;   // the stored schema version, -1 when none is stored
};

// Looks at the file through a read-only connection of its own. A file that
// another program holds locked counts as usable: the lock is told elsewhere.
DatabaseFileCheck CheckDatabaseFile(const QString &path);

// Whether the program can write the file (and the journal beside it).
bool DatabaseFileWritable(const QString &path);

// The message shown at start for a file that is not Usable: in the stored
// language, or in both when it is not known (0).
QString DatabaseFileMessage(DatabaseFileState state, const QString &absolutePath, int languageId);

// The text every write on a read-only file is refused with.
QString ReadOnlyWriteRefusal(const QString &absolutePath, int languageId);

// A command that reports its failures with a fixed text says instead, when
// the database refuses writes, why it could not write.
QString FailureTextOr(const QString &fixedText);
