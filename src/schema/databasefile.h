#pragma once
// A desktop database file that is there but cannot serve the program: empty,
// not a database of this program, damaged, not readable, or one the program
// may only read. Start-up looks before the program's connection touches the
// file, so such a file is named in words the user understands instead of an
// engine error, and nothing is written to it. Only a commit that a crash cut
// short is finished first: SQLite rolls its journal back, as it would on the
// program's own first read.
#include "dbbackend.h"
#include "dberror.h"
#include "language.h"

#include <QString>
#include <exception>

enum class DatabaseFileState {
    Usable,
    Empty,    // zero bytes: no database at all
    Foreign,  // not a database, or a database without this program's tables
    ReadOnly, // this program's database that cannot be written
    Damaged,    // cut short or garbled: the engine cannot read it whole
    Unreadable, // the system refuses to let the program read it
    // A commit cut short by a crash left its journal beside the file, and the
    // file or its folder cannot be written to roll it back.
    Unrecoverable,
};

struct DatabaseFileCheck {
    DatabaseFileState state = DatabaseFileState::Usable;
    Language language = Language::Unknown; // the stored interface language, if it could be read
    int version = -1;   // the stored schema version, -1 when none is stored
};

// Looks at the file through a read-only connection of its own, after a
// commit that a crash left unfinished (its journal is "hot") has been rolled
// back. A file that another program holds locked counts as usable: the lock
// is told elsewhere.
DatabaseFileCheck CheckDatabaseFile(const QString &path);

// Whether the program can write the file (and the journal beside it).
bool DatabaseFileWritable(const QString &path);

// The message shown at start for a file that is not Usable: in the stored
// language, or in both when it is not known (0).
QString DatabaseFileMessage(DatabaseFileState state, const QString &absolutePath, Language language);

// The text every write on a read-only file is refused with.
QString ReadOnlyWriteRefusal(const QString &absolutePath, Language language);

// A command that reports its failures with a fixed text says instead why it
// could not write: when the database refuses writes, or when the write was
// refused to the user (the right the program or the server found missing).
QString FailureTextOr(const std::exception &failure, const QString &fixedText);

// The text for a failure about the file at absolutePath; empty for one that
// is not about it. In the interface language, both before it is known. The
// desktop backend tells its file failures with it (registered with the data
// layer by this file).
QString DatabaseFileFailureText(FileFailure failure, const QString &absolutePath);
