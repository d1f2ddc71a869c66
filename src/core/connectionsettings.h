#pragma once
// "connection.ini": where the server database is.
//
// The file has one section "General": the server's host, the database on it
// and the server choice of the connection dialog (with "ProtocolName",
// which nothing uses). It holds no password: each user logs in to the
// server as their own account with the password typed in the login window.
// The key "DBPwd" of an older release is never read, and a password still
// in it is removed at the next write.
#include <QString>
#include <stdexcept>

extern const char *const kConnectionSettingsFile; // "connection.ini"

// A settings file that cannot be read or written, or a server choice that is
// no number. The text says what to do.
class ConnectionSettingsError : public std::runtime_error {
public:
    explicit ConnectionSettingsError(const QString &text)
        : std::runtime_error(text.toUtf8().toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Reads the four keys (a missing file or key gives an empty text); the
// protocol name also goes into the program-wide ProtocolName.
void ReadConnectionSettings(QString &hostName, QString &databaseName, QString &isLocalServer,
                            QString &protocolName,
                            const QString &fileName = QString::fromLatin1(kConnectionSettingsFile));

// Writes the four keys (the file is created when missing; other keys and
// sections stay as they were, but for an older release's password, which
// is emptied), then copies them into the program-wide fields.
void WriteConnectionSettings(const QString &hostName, const QString &databaseName, const QString &isLocalServer,
                             const QString &protocolName,
                             const QString &fileName = QString::fromLatin1(kConnectionSettingsFile));

// The server choice of the connection dialog from "IsLocalServer": empty
// and "0" are this computer (0), any other whole number another one (1).
// Anything else throws ConnectionSettingsError.
int ServerChoiceFromSetting(const QString &isLocalServer);
