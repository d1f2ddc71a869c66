#pragma once
#include <QString>
#include <stdexcept>

// A failed statement or database operation. Command handlers catch it and
// show its text (ShowErrorMessage); it never crosses the Qt event loop.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &text, const QString &sql = {}, bool connectionLost = false)
        : std::runtime_error(text.toStdString()), m_text(text), m_sql(sql), m_lost(connectionLost) {}
    const QString &text() const { return m_text; }
    const QString &sql() const { return m_sql; }
    // The server connection is gone (network failure, shutdown, the
    // attachment ended by the server, a wait cut short): whatever was under
    // way was not stored (unless outcomeUnknown()), and the next statement
    // connects again.
    bool connectionLost() const { return m_lost; }
    // The connection was lost in the answer to a commit and the program
    // could not find out afterwards whether the commit was stored.
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    void setOutcomeUnknown() { m_outcomeUnknown = true; }

    // The work the failure met, as the connection knew it: a read (no
    // booking under way), a booking's statement, or the commit that ends a
    // booking. Told the user when the connection is lost; the first that
    // knows sets it (Unknown until then).
    enum class Work { Unknown, Read, Booking, Commit };
    Work work() const { return m_work; }
    void noteWork(Work w)
    {
        if (m_work == Work::Unknown)
            m_work = w;
    }

private:
    QString m_text;
    QString m_sql;
    bool m_lost = false;
    bool m_outcomeUnknown = false;
    Work m_work = Work::Unknown;
};

// A statement refused because of the database file itself (no space left,
// another program's lock, no right to write, the file gone or unreadable),
// not because of the values it was given. Its text names the file in the
// interface language.
class DatabaseFileError : public DbError {
public:
    using DbError::DbError;
};

// A new row whose key another row already holds (a key clash): told the
// user in the program's own words (SetKeyClashWording), never in the
// server's.
class KeyClash : public DbError {
public:
    using DbError::DbError;
};

// A write the server refused to the account the connection logs in as: the
// command right of the registry it lacks (form and command name, as
// "MainForm", "Edit"), or none when the refusal names none (a table only the
// administrator writes, another user's saved filter). The statement that
// met it words it for the user (SetAccessRefusalWording); the program's
// own refusals before a write are of this kind too.
class AccessRefused : public DbError {
public:
    explicit AccessRefused(const QString &text, const QString &sql = {}, const QString &form = {},
                           const QString &action = {})
        : DbError(text, sql), m_form(form), m_action(action) {}
    const QString &form() const { return m_form; }
    const QString &action() const { return m_action; }

private:
    QString m_form, m_action;
};
