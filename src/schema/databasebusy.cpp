#include "databasebusy.h"
#include "language.h"

#include <sqlite3.h>

namespace {

// SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
bool isLockError(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

DesktopLockProbe probe(sqlite3 *db)
{
    DesktopLockProbe r;
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return r;
    }
    if (!isLockError(rc))
        return r;
    r.free = false;
    // Past a pending writer the stored language can still be read; past an
    // exclusive lock nothing can, and nothing is waited for.
    sqlite3_busy_timeout(db, 0);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1 ORDER BY ID", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const int id = sqlite3_column_int(st, 0);
        r.language = LanguageOfId(id);
    }
    sqlite3_finalize(st);
    return r;
}

} // namespace

DesktopLockProbe ProbeDesktopDatabase(const QString &path, int waitMs)
{
    DesktopLockProbe r;
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, waitMs);
        r = probe(db);
    }
    sqlite3_close_v2(db);
    return r;
}

QString DatabaseInUseMessage(const QString &absolutePath, Language language)
{
    const QString ru = QStringLiteral("Файл базы данных %1 занят другой программой.\n"
                                      "Закройте её и запустите программу снова.")
                           .arg(absolutePath);
    const QString en = QStringLiteral("Another program is using the database file %1.\n"
                                      "Close it and start the program again.")
                           .arg(absolutePath);
    return TextIn(language, ru, en);
}
