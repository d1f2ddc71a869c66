#pragma once
// The data module: the one connection of the program and the shared icons.
#include "connection.h"
#include "imagelist.h"

class Tdm {
public:
    Tdm();
    TImageList ImageList;

private:
    // Reached through conn() only, which says so when there is no data module.
    friend Connection &conn();
    Connection ZConnection;
};

// The one instance (owned by start-up, or by a test fixture).
extern Tdm *dm;

// The program's connection, dm's; throws DbError when dm is not created.
Connection &conn();

// Creates dm for the desktop kind on "data.db3" (or the given path).
// Nothing is opened yet: the first query opens the connection.
Tdm *CreateDesktopDataModule(const QString &databasePath = QStringLiteral("data.db3"));
// Creates dm for the server kind.
Tdm *CreateServerDataModule(const QString &host, const QString &database, const QString &user,
                            const QString &password, int port = -1);
void FreeDataModule();
