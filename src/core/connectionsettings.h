#pragma once
// "connection.ini": where the server database is and how to log in to it.
//
// The file has one section "General" with six text keys. The server
// password never lies in it in clear: it is written encrypted (AES-256-GCM)
// under a key that lives outside the file, in the user's own configuration
// folder, readable by that user only. A password of an older file, still
// plain, is read as it is and written encrypted at the next write.
#include <QString>
#include <stdexcept>

extern const char *const kConnectionSettingsFile; // "connection.ini"

// A settings file that cannot be read or written, or a stored password that
// cannot be turned back into the password. The text says what to do.
class ConnectionSettingsError : public std::runtime_error {
public:
    explicit ConnectionSettingsError(const QString &text)
        : std::runtime_error(text.toUtf8().toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Reads the six keys (a missing file or key gives an empty text); the
// protocol name also goes into the program-wide ProtocolName. The password
// comes back as the plain password.
void ReadConnectionSettings(QString &hostName, QString &databaseName, QString &isLocalServer,
                            QString &protocolName, QString &userName, QString &password,
                            const QString &fileName = QString::fromLatin1(kConnectionSettingsFile));

// Writes the six keys (the file is created when missing; other keys and
// sections stay as they were), the password in its protected form, then
// copies the six values into the program-wide fields. An empty password
// leaves a stored one in place, and the program-wide field takes that one.
void WriteConnectionSettings(const QString &hostName, const QString &databaseName, const QString &isLocalServer,
                             const QString &protocolName, const QString &userName, const QString &password,
                             const QString &fileName = QString::fromLatin1(kConnectionSettingsFile));

// Stores a new server password (protected) and leaves every other value of
// the file as it is: how an administrator gives the password without it
// ever lying in the file in clear.
void StoreServerPassword(const QString &password,
                         const QString &fileName = QString::fromLatin1(kConnectionSettingsFile));

// The protected form of a server password: "{AES256-GCM}" and the base64 of
// nonce, cipher text and tag. The key is created on first use.
QString ProtectServerPassword(const QString &plain);
// The plain password of a stored value: a value without the mark is an
// older file's plain password and comes back unchanged.
QString RevealServerPassword(const QString &stored);
bool IsProtectedServerPassword(const QString &stored);

// The key file: "tobrix-pro/connection.key" in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config).
QString ServerPasswordKeyPath();

// The server choice of the connection dialog from "IsLocalServer": empty
// and "0" are this computer (0), any other whole number another one (1).
// Anything else throws ConnectionSettingsError.
int ServerChoiceFromSetting(const QString &isLocalServer);
