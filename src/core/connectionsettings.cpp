/*
 * Reads and writes the four "General" keys of the connection settings file through IniFile, and
 * turns the stored server choice into the dialog's 0 or 1. Reading and writing both open the file
 * through openIni first, so a file that cannot be read stops either one before anything changes.
 * Every failure leaves as ConnectionSettingsError, with Russian text, a blank line, then English,
 * and the file's absolute path.
 */
#include "connectionsettings.h"
#include "inifile.h"
#include "programstate.h"

#include <QFileInfo>

const char *const kConnectionSettingsFile = "connection.ini";

namespace {

const QString kSection = QStringLiteral("General");

// Russian first, then an empty line, then English: "A" and "B" give "A\n\nB".
QString twoLanguages(const QString &ru, const QString &en)
{
    return ru + QStringLiteral("\n\n") + en;
}

// Unlike "settings.ini", a file that is there but cannot be read is an
// error, since writing it would keep only the keys written.
IniFile openIni(const QString &path)
{
    IniFile ini(path);
    // Any non-empty ReadError throws, with the absolute path and the reason IniFile gives.
    if (!ini.ReadError().isEmpty())
        throw ConnectionSettingsError(twoLanguages(QStringLiteral("Не удалось прочитать файл \"%1\": %2"),
                                                   QStringLiteral("Cannot read \"%1\": %2"))
                                          .arg(QFileInfo(path).absoluteFilePath(), ini.ReadError()));
    return ini;
}

QString readText(const IniFile &ini, const QString &key)
{
    // A missing key gives an empty text, the same as a key written empty.
    return ini.Read(kSection, key).value_or(QString());
}

void saveIni(const IniFile &ini)
{
    try {
        // The path and reason carried by IniFileError are rewritten into the two-language settings
        // error, so callers catch one exception type for reading and writing.
        ini.Save();
    } catch (const IniFileError &e) {
        throw ConnectionSettingsError(twoLanguages(QStringLiteral("Не удалось записать файл \"%1\": %2"),
                                                   QStringLiteral("Cannot write \"%1\": %2"))
                                          .arg(QFileInfo(e.path()).absoluteFilePath(), e.reason()));
    }
}

} // namespace

void ReadConnectionSettings(QString &hostName, QString &databaseName, QString &isLocalServer, QString &protocolName,
                            const QString &fileName)
{
    const IniFile ini = openIni(fileName);
    hostName = readText(ini, QStringLiteral("HostName"));
    databaseName = readText(ini, QStringLiteral("DatabaseName"));
    isLocalServer = readText(ini, QStringLiteral("IsLocalServer"));
    protocolName = readText(ini, QStringLiteral("ProtocolName"));
    // Only the protocol name goes into program state here; host, database and server choice reach
    // the caller through the out-parameters alone.
    state().ProtocolName = protocolName;
}

void WriteConnectionSettings(const QString &hostName, const QString &databaseName, const QString &isLocalServer,
                             const QString &protocolName, const QString &fileName)
{
    // Opening reads the existing file first, so keys and sections not written below survive the
    // save.
    IniFile ini = openIni(fileName);
    ini.Write(kSection, QStringLiteral("HostName"), hostName);
    ini.Write(kSection, QStringLiteral("DatabaseName"), databaseName);
    ini.Write(kSection, QStringLiteral("IsLocalServer"), isLocalServer);
    ini.Write(kSection, QStringLiteral("ProtocolName"), protocolName);
    // An older release kept the server's password here, plain or encrypted
    // under a key beside it; neither form may stay behind.
    if (!readText(ini, QStringLiteral("DBPwd")).isEmpty())
        ini.Write(kSection, QStringLiteral("DBPwd"), QString());
    // Program state changes only after the save succeeds: when saveIni throws, the fields keep
    // their previous values.
    saveIni(ini);

    ProgramState &s = state();
    s.HostName = hostName;
    s.DatabaseName = databaseName;
    s.IsLocalServer = isLocalServer;
    s.ProtocolName = protocolName;
}

int ServerChoiceFromSetting(const QString &isLocalServer)
{
    // An empty setting, as from a missing key, counts as this computer.
    if (isLocalServer.isEmpty())
        return 0;
    bool ok = false;
    const int v = isLocalServer.toInt(&ok, 10);
    if (!ok)
        throw ConnectionSettingsError(
            twoLanguages(QStringLiteral("\"%1\" не является целым числом (IsLocalServer, \"connection.ini\").")
                             .arg(isLocalServer),
                         QStringLiteral("\"%1\" is not a valid integer value (IsLocalServer, \"connection.ini\").")
                             .arg(isLocalServer)));
    // Any parsed integer other than 0 means another computer: "0" gives 0, while "7" or "-1" give
    // 1; a text such as "x1" has already thrown above.
    return v == 0 ? 0 : 1;
}
