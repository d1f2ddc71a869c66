#include "dmunit.h"
#include "dberror.h"
#include "programstate.h"

Tdm *dm = nullptr;

Connection &conn()
{
    if (!dm)
        throw DbError(QStringLiteral("The data module is not created"));
    return dm->ZConnection;
}

Tdm::Tdm() : ZConnection(QStringLiteral("tobrix")) {}

Tdm *CreateDesktopDataModule(const QString &databasePath)
{
    FreeDataModule();
    dm = new Tdm;
    dm->ZConnection.setKind(DbKind::SQLite);
    dm->ZConnection.setHostName(QStringLiteral("localhost"));
    dm->ZConnection.setDatabase(databasePath);
    return dm;
}

Tdm *CreateServerDataModule(const QString &host, const QString &database, const QString &user,
                            const QString &password, int port)
{
    FreeDataModule();
    dm = new Tdm;
    dm->ZConnection.setKind(DbKind::FireBird);
    dm->ZConnection.setHostName(host);
    dm->ZConnection.setDatabase(database);
    dm->ZConnection.setUser(user);
    dm->ZConnection.setPassword(password);
    dm->ZConnection.setPort(port);
    return dm;
}

void FreeDataModule()
{
    delete dm;
    dm = nullptr;
}
