// Build tool: creates a desktop database file from an SQL script.
#include "connection.h"
#include "dberror.h"
#include "scriptrunner.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tobrix_mkdb SCRIPT.sql OUTPUT.db3\n");
        return 2;
    }
    QFile script(QString::fromLocal8Bit(argv[1]));
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (QFile::exists(out)) {
        std::fprintf(stderr, "%s exists already; not overwritten\n", argv[2]);
        return 1;
    }
    // The program's connection never creates a database file: an empty one
    // is made here, and SQLite takes it for a new database.
    if (QFile empty(out); !empty.open(QIODevice::NewOnly)) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    try {
        Connection conn(QStringLiteral("mkdb"));
        conn.setDatabase(out);
        RunSqlScript(conn, QString::fromUtf8(script.readAll()));
        conn.close();
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(e.text()), qPrintable(e.sql()));
        QFile::remove(out);
        return 1;
    }
    return 0;
}
