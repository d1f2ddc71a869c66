/*
 * Holds the program's single data module and creates it for either the desktop or the server
 * database. Each creation first frees the previous module, which ends the user session bound to
 * its connection, so only one module and connection exist at a time.
 */
#include "dmunit.h"
#include "rights.h"
#include "dberror.h"
#include "programstate.h"

Tdm *dm = nullptr;

Connection &conn()
{
    if (!dm)
        throw DbError(QStringLiteral("The data module is not created"));
    // A caller that comes before any Create function gets DbError rather than reaching through a
    // null pointer.
    Tdm &module = *dm;
    return module.ZConnection;
}

Tdm::Tdm() : ZConnection(QStringLiteral("tobrix")) {}

Tdm *CreateDesktopDataModule(const QString &databasePath)
{
    FreeDataModule();
    dm = new Tdm;
    conn().setKind(DbKind::SQLite);
    conn().setHostName(QStringLiteral("localhost"));
    conn().setDatabase(databasePath);
    return dm;
}

Tdm *CreateServerDataModule(const QString &host, const QString &database, const QString &user,
                            const QString &password, int port)
{
    FreeDataModule();
    dm = new Tdm;
    conn().setKind(DbKind::FireBird);
    conn().setHostName(host);
    conn().setDatabase(database);
    conn().setUser(user);
    conn().setPassword(password);
    conn().setPort(port);
    return dm;
}

void FreeDataModule()
{
    // Whoever logged in did so on this connection.
    EndUserSession();
    delete dm;
    // Reset so that conn() throws afterwards instead of reaching the deleted module.
    dm = nullptr;
}
