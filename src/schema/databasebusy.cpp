/*
 * Probes a desktop database for another program's write lock at start-up and words the message
 * shown when the file is held.
 */
#include "databasebusy.h"
#include "desktopfile.h"
#include "language.h"

#include <QStringList>

DesktopLockProbe ProbeDesktopDatabase(const QString &path, int waitMs)
{
    DesktopLockProbe r;
    DesktopFileLook file(path.toUtf8(), DesktopFileLook::Access::ReadWrite, waitMs);
    // A file that cannot be opened, or a writer that could start, leaves the result free; only a
    // Locked answer goes on.
    if (file.opened() != FileAnswer::Done || file.writerCouldStart() != FileAnswer::Locked)
        return r;
    r.free = false;
    // Past a pending writer the stored language can still be read; past an
    // exclusive lock nothing can, and nothing is waited for.
    file.setWait(0);
    QStringList ids;
    file.firstColumn("SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1 ORDER BY ID", &ids);
    // When several rows are marked main, the lowest ID decides the language; when there are none,
    // it stays Unknown.
    if (!ids.isEmpty())
        r.language = LanguageOfId(ids.first().toInt());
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
