#pragma once
// What the user is told when the database server ends the program's
// connection or can no longer be reached: once, in the interface language,
// naming the server, the database and what was being done, with what
// became of a booking under way (nothing kept; or, when the answer to its
// commit was lost, what the database was found to hold) and that the next
// command connects again.
#include "dberror.h"
#include "language.h"

#include <QString>

enum class ServerOpenFailure;

// The command the user gave, for messages about failures deep inside it.
// Scopes nest; the innermost caption is the one told.
class CurrentCommand {
public:
    explicit CurrentCommand(const QString &caption);
    ~CurrentCommand();
    CurrentCommand(const CurrentCommand &) = delete;
    CurrentCommand &operator=(const CurrentCommand &) = delete;
    // Empty outside every scope.
    static QString caption();

private:
    QString m_previous;
};

// The message itself. `what` is the command with the kind of work, or the
// kind alone when the command is not known; both languages while the
// language is unknown. What became of a booking is said only when one was
// under way.
QString ConnectionLostMessage(Language language, const QString &host, const QString &database, const QString &what,
                              bool bookingUnderWay);

// A commit whose answer was lost and that the program, connected again,
// could not settle: the booking may have been stored, and how to check.
QString MayHaveBeenStoredMessage(Language language, const QString &host, const QString &database, const QString &what);
// One that it found stored.
QString StoredAfterLostCommitMessage(Language language, const QString &host, const QString &database,
                                     const QString &what);

// The work a failure met: as the connection noted it, else from the failed
// statement's text (Unknown when there is none).
DbError::Work WorkOf(const DbError &e);
// Its name: reading data, storing a booking, committing a booking.
QString KindOfWork(Language language, DbError::Work work);

// The full text for this error: the given command, else the current one,
// else the kind of work; host and database of the data module.
QString ConnectionLostMessageFor(const DbError &e, const QString &command = {});

// Tells, through the UI seam, that the booking whose commit lost its
// answer was found stored: the command then goes on as after a commit.
void TellStoredAfterLostCommit(const DbError &e);

// Shows the message through the UI seam. A lost connection fails every
// statement of the command that met it (and every lookup a window makes as
// it refreshes): the person is told once, and not again until control has
// gone back to the event loop.
void ShowConnectionLostMessage(const DbError &e, const QString &command = {});

// Why the server road's connection could not be opened, in the interface
// language (both before it is known): the server cannot be reached, it
// refused the user name or password, or it cannot open the database.
QString ServerOpenMessage(ServerOpenFailure why, Language language, const QString &host, const QString &database);
