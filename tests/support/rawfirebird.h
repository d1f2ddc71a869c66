#pragma once
// The Firebird engine's own client (IMaster, IAttachment) with nothing of
// the program in between: what any person holding an account's credentials
// can send to the server. Statements are whole texts with their values
// written in; each runs in a transaction of its own, committed when it
// succeeds and rolled back when it fails.
#include <QString>
#include <memory>
#include <optional>

class RawFirebird {
public:
    // Attaches to the database at path on the local server as the account,
    // with the role when one is given. Throws std::runtime_error with the
    // server's text when the server refuses.
    RawFirebird(const QString &path, const QString &user, const QString &password, const QString &role = {});
    ~RawFirebird();
    RawFirebird(const RawFirebird &) = delete;
    RawFirebird &operator=(const RawFirebird &) = delete;

    // Statements run each in a READ COMMITTED transaction of its own, as
    // the program writes, unless begin() opened one they share (SNAPSHOT
    // when asked) until commit() ends it: the server's text of a failed
    // commit (rolled back then), nothing when it was stored.
    void begin(bool snapshot = false);
    std::optional<QString> commit();
    void rollback();

    // The server's text of the failure, nothing when the statement ran.
    std::optional<QString> tryExec(const QString &sql);
    // Runs it; a failure fails the test with the statement and the text.
    void exec(const QString &sql);
    // The first column of the one row a statement gives (a count, a key from
    // INSERT ... RETURNING) as an integer; NULL and no row give nothing.
    // A failure fails the test.
    std::optional<qint64> value(const QString &sql);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A name no other account of the test server has: the prefix, the process,
// the time and a counter, in upper case as CURRENT_USER reports it. Keep the
// prefix short: an account name holds at most 31 characters.
QString UniqueAccountName(const QString &prefix);

// Runs sql/server_rights.sql as the server set-up runs it, statement by
// statement, each committed on its own (as SYSDBA or the administrator).
void RunServerRightsScript(RawFirebird &db);
