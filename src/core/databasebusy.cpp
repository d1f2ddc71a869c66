#include "databasebusy.h"
#include "connection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
bool isLockError(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && (code % 256 == 5 || code % 256 == 6);
}

int busyTimeout(QSqlQuery &q)
{
    return q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next() ? q.value(0).toInt() : 0;
}

void setBusyTimeout(QSqlQuery &q, int ms)
{
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(ms));
}

} // namespace

bool DesktopDatabaseIsFree(Connection &connection, int waitMs)
{
    QSqlQuery q(connection.db());
    const int usual = busyTimeout(q);
    setBusyTimeout(q, waitMs);
    const bool free = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    const QSqlError error = q.lastError();
    if (free)
        q.exec(QStringLiteral("ROLLBACK"));
    setBusyTimeout(q, usual);
    // Only the lock is this probe's question: a read-only file or one that
    // is no database is met, and reported, by the statements that need it.
    return free || !isLockError(error);
}

int StoredLanguageWithoutWaiting(Connection &connection)
{
    QSqlQuery q(connection.db());
    const int usual = busyTimeout(q);
    setBusyTimeout(q, 0);
    int id = 0;
    if (q.exec(QStringLiteral("SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1 ORDER BY ID")) && q.next())
        id = q.value(0).toInt();
    q.finish();
    setBusyTimeout(q, usual);
    return id == 1 || id == 2 ? id : 0;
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
