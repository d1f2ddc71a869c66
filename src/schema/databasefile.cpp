#include "databasefile.h"
#include "dmunit.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sqlite3.h>
#include <unistd.h>

namespace {

bool isLockCode(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// The tables every version of this program's database has had.
const char *const kOwnTables[] = {"OPERATION", "ACCOUNT", "OCURRENCY", "OUSER"};

// The first column of every row of `sql`, as text; false (with *code) when
// the engine refuses.
bool column(sqlite3 *db, const char *sql, QStringList *out, int *code)
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        *out << QString::fromUtf8(text ? text : "");
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    *code = rc;
    return rc == SQLITE_DONE;
}

DatabaseFileCheck look(sqlite3 *db)
{
    DatabaseFileCheck r;
    QStringList tables;
    int code = SQLITE_OK;
    if (!column(db, "SELECT UPPER(name) FROM sqlite_master WHERE type = 'table'", &tables, &code)) {
        if (!isLockCode(code))
            r.state = DatabaseFileState::Foreign;
        return r;
    }
    for (const char *t : kOwnTables) {
        if (!tables.contains(QLatin1String(t))) {
            r.state = DatabaseFileState::Foreign;
            return r;
        }
    }
    QStringList values;
    if (tables.contains(QLatin1String("VERSION")) && column(db, "SELECT MAX(INFO) FROM VERSION", &values, &code) &&
        !values.isEmpty())
        r.version = values.first().toInt();
    values.clear();
    if (tables.contains(QLatin1String("OLANGUAGE")) &&
        column(db, "SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1 ORDER BY ID", &values, &code) && !values.isEmpty()) {
        const int id = values.first().toInt();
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
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

DatabaseFileCheck CheckDatabaseFile(const QString &path)
{
    DatabaseFileCheck r;
    const QFileInfo fi(path);
    if (fi.isFile() && fi.size() == 0) {
        r.state = DatabaseFileState::Empty;
        return r;
    }
    {
        // Read-only and without waiting: the check must never change the
        // file nor stand behind another program's lock.
        sqlite3 *db = nullptr;
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            r = look(db);
        else
            r.state = DatabaseFileState::Foreign;
        sqlite3_close_v2(db);
    }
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
    if (dm && !dm->ZConnection.writeRefusal().isEmpty())
        return dm->ZConnection.writeRefusal();
    return fixedText;
}
