/*
 * Sorts a database file into empty, not this program's, read-only or usable before the program
 * works with it, and builds the message for each state. CheckDatabaseFile opens the file on its
 * own read-only connection that never waits for locks. There look() checks for the program's
 * tables and reads the stored version and interface language. It then drops that connection and,
 * for a usable file, asks the system whether the file and its folder can be written. FailureTextOr
 * prefers the program connection's refusal text to the caller's fixed text.
 */
#include "databasefile.h"
#include "dmunit.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <unistd.h>

namespace {

const QString kCheckConnection = QStringLiteral("tobrix-file-check");

// SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
bool isLockError(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && (code % 256 == 5 || code % 256 == 6);
}

// The tables every version of this program's database has had.
const char *const kOwnTables[] = {"OPERATION", "ACCOUNT", "OCURRENCY", "OUSER"};

DatabaseFileCheck look(QSqlDatabase &db)
{
    DatabaseFileCheck r;
    QSqlQuery q(db);
    // Names are upper-cased so that the checks below match however the tables were named when
    // created.
    if (!q.exec(QStringLiteral("SELECT UPPER(name) FROM sqlite_master WHERE type = 'table'"))) {
        // A lock error leaves r as constructed, so a file merely held by another program is not
        // called foreign. Any other failure, such as a file that is not SQLite, is.
        if (!isLockError(q.lastError()))
            r.state = DatabaseFileState::Foreign;
        return r;
    }
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    for (const char *t : kOwnTables) {
        // Missing any one of the four tables makes the file foreign, whatever else it holds.
        if (!tables.contains(QLatin1String(t))) {
            r.state = DatabaseFileState::Foreign;
            return r;
        }
    }
    // Version and language are read only when their tables exist, and a failed query leaves those
    // fields as they were instead of marking the file foreign.
    if (tables.contains(QLatin1String("VERSION")) && q.exec(QStringLiteral("SELECT MAX(INFO) FROM VERSION")) &&
        q.next())
        r.version = q.value(0).toInt();
    if (tables.contains(QLatin1String("OLANGUAGE")) &&
        q.exec(QStringLiteral("SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1 ORDER BY ID")) && q.next()) {
        const int id = q.value(0).toInt();
        r.languageId = id == 1 || id == 2 ? id : 0;
    }
    return r;
}

} // namespace

bool DatabaseFileWritable(const QString &path)
{
    // access() asks the system itself: it knows the user, the mount and the
    // file's attributes. SQLite also writes a journal beside the file.
    const QFileInfo fi(path);
    const QByteArray file = QFile::encodeName(fi.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(fi.absolutePath());
    // Both must be writable: SQLite creates its journal in the folder, so a writable file in a
    // read-only folder still cannot take changes.
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

DatabaseFileCheck CheckDatabaseFile(const QString &path)
{
    DatabaseFileCheck r;
    const QFileInfo fi(path);
    // A zero-byte file is caught before opening. SQLite would open it as an empty database, and
    // look() would then call it foreign for lacking the tables.
    if (fi.isFile() && fi.size() == 0) {
        r.state = DatabaseFileState::Empty;
        return r;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kCheckConnection);
        db.setDatabaseName(path);
        // Read-only and without waiting: the check must never change the
        // file nor stand behind another program's lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        // A file SQLite cannot open at all counts as foreign.
        if (db.open())
            r = look(db);
        else
            r.state = DatabaseFileState::Foreign;
        db.close();
    }
    QSqlDatabase::removeDatabase(kCheckConnection);
    // Writability is checked only for a file already found usable; an empty, foreign or locked-out
    // result keeps its own state.
    if (r.state == DatabaseFileState::Usable && !DatabaseFileWritable(path))
        r.state = DatabaseFileState::ReadOnly;
    return r;
}

namespace {

QString inLanguage(const QString &ru, const QString &en, int languageId)
{
    if (languageId == 1)
        return ru;
    if (languageId == 2)
        return en;
    return ru + QStringLiteral("\n\n") + en;
}

} // namespace

QString DatabaseFileMessage(DatabaseFileState state, const QString &absolutePath, int languageId)
{
    switch (state) {
    case DatabaseFileState::Usable:
        return {};
    case DatabaseFileState::Empty:
        // Empty and foreign files are described in both languages, because in those states no
        // stored language was read. Only the read-only message follows languageId.
        return inLanguage(QStringLiteral("Файл базы данных %1 пуст (0\u00A0байт): в нём нет данных программы.\n"
                                         "Восстановите его из резервной копии.")
                              .arg(absolutePath),
                          QStringLiteral("The database file %1 is empty (0\u00A0bytes): it holds no data of the program.\n"
                                         "Restore it from a backup.")
                              .arg(absolutePath),
                          0);
    case DatabaseFileState::Foreign:
        return inLanguage(QStringLiteral("Файл %1 не является базой данных Tobrix Pro.\n"
                                         "Положите на его место базу данных программы.")
                              .arg(absolutePath),
                          QStringLiteral("The file %1 is not a Tobrix Pro database.\n"
                                         "Put the program's database in its place.")
                              .arg(absolutePath),
                          0);
    case DatabaseFileState::ReadOnly:
        return inLanguage(QStringLiteral("Файл базы данных %1 доступен только для чтения.\n"
                                         "Данные можно смотреть, но изменения не будут сохранены.")
                              .arg(absolutePath),
                          QStringLiteral("The database file %1 is read-only.\n"
                                         "You can look at the data, but no change can be saved.")
                              .arg(absolutePath),
                          languageId);
    }
    return {};
}

QString ReadOnlyWriteRefusal(const QString &absolutePath, int languageId)
{
    return inLanguage(QStringLiteral("Файл базы данных %1 доступен только для чтения: изменение не сохранено.")
                          .arg(absolutePath),
                      QStringLiteral("The database file %1 is read-only: the change was not saved.").arg(absolutePath),
                      languageId);
}

QString FailureTextOr(const QString &fixedText)
{
    // With no data module, or a connection that has no refusal text, the caller's own text is
    // returned.
    if (dm && !dm->ZConnection.writeRefusal().isEmpty())
        return dm->ZConnection.writeRefusal();
    return fixedText;
}
