/*
 * Opens the desktop database on a separate, short-lived connection to learn whether a write could
 * begin within a given wait. When it cannot, it also learns which interface language is stored, so
 * that start-up can report the file as in use in that language.
 */
#include "databasebusy.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
bool isLockError(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    // The low byte is the primary code, so an extended code such as 517 gives 517 % 256 = 5. A
    // native code that is not a number is never a lock error.
    return ok && (code % 256 == 5 || code % 256 == 6);
}

const QString kProbeConnection = QStringLiteral("tobrix-lock-probe");

DesktopLockProbe probe(QSqlDatabase &db)
{
    DesktopLockProbe r;
    QSqlQuery q(db);
    // BEGIN IMMEDIATE takes the write lock without writing anything, and the rollback releases it
    // at once.
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        q.exec(QStringLiteral("ROLLBACK"));
        return r;
    }
    // Only a lock error marks the file as not free; any other failure returns r as it came.
    if (!isLockError(q.lastError()))
        return r;
    r.free = false;
    // Past a pending writer the stored language can still be read; past an
    // exclusive lock nothing can, and nothing is waited for.
    q.exec(QStringLiteral("PRAGMA busy_timeout=0"));
    if (q.exec(QStringLiteral("SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1 ORDER BY ID")) && q.next()) {
        const int id = q.value(0).toInt();
        // Any stored id other than 1 or 2 counts as unknown (0), which DatabaseInUseMessage
        // answers in both languages.
        r.languageId = id == 1 || id == 2 ? id : 0;
    }
    return r;
}

} // namespace

DesktopLockProbe ProbeDesktopDatabase(const QString &path, int waitMs)
{
    DesktopLockProbe r;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kProbeConnection);
        db.setDatabaseName(path);
        // The busy timeout is how long BEGIN IMMEDIATE waits for another program's lock before it
        // fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(waitMs));
        if (db.open())
            r = probe(db);
        // The handle lives in its own block so that it is destroyed before removeDatabase, which
        // Qt expects for a connection no longer in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(kProbeConnection);
    return r;
}

QString DatabaseInUseMessage(const QString &absolutePath, int languageId)
{
    const QString ru = QStringLiteral("Файл базы данных %1 занят другой программой.\n"
                                      "Закройте её и запустите программу снова.")
                           .arg(absolutePath);
    const QString en = QStringLiteral("Another program is using the database file %1.\n"
                                      "Close it and start the program again.")
                           .arg(absolutePath);
    if (languageId == 1)
        return ru;
    if (languageId == 2)
        return en;
    return ru + QStringLiteral("\n\n") + en;
}
