// The exit tests' child process: works on the database it is given, then
// ends through exit() with its connection as the mode leaves it (open, a
// booking's transaction still open, the connection lost, a commit refused).
// Arguments: mode, kind ("server" or "desktop"), database path.
#include "dbfailures.h"
#include "dberror.h"
#include "dmunit.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"

#include <QApplication>
#include <cstdlib>

namespace {

void Exec(const QString &sql)
{
    Statement(conn(), sql).exec();
}

qint64 Scalar(const QString &sql)
{
    Statement st(conn(), sql);
    st.exec();
    if (!st.next())
        throw DbError(QStringLiteral("no row"), sql);
    return st.toInt(st.columnNames().at(0));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    const QString mode = args[1], path = args[3];
    if (args[2] == QLatin1String("server")) {
        // A fresh database: its administrator's account is set up first.
        if (!LogInAsTestAdministrator(path))
            return 3;
    } else {
        CreateDesktopDataModule(path);
    }
    Exec(QStringLiteral("CREATE TABLE TB_CHILD (ID INTEGER)"));
    Exec(QStringLiteral("INSERT INTO TB_CHILD (ID) VALUES (1)"));
    Scalar(QStringLiteral("SELECT COUNT(*) FROM TB_CHILD"));
    if (mode == QLatin1String("lost")) {
        EndAttachment(Scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")));
        try {
            Scalar(QStringLiteral("SELECT COUNT(*) FROM TB_CHILD"));
        } catch (const DbError &) {
        }
    } else if (mode == QLatin1String("refused")) {
        Exec(QStringLiteral("CREATE EXCEPTION E_TB_REFUSED 'refused'"));
        Exec(QStringLiteral("CREATE TRIGGER TB_REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN\n"
                            "  IF (EXISTS (SELECT 1 FROM TB_CHILD WHERE ID = 2)) THEN EXCEPTION E_TB_REFUSED;\n"
                            "END"));
        try {
            Transaction tr(conn());
            Exec(QStringLiteral("INSERT INTO TB_CHILD (ID) VALUES (2)"));
            tr.commit();
        } catch (const DbError &) {
        }
    } else if (mode == QLatin1String("booking")) {
        Transaction *open = new Transaction(conn());
        Exec(QStringLiteral("INSERT INTO TB_CHILD (ID) VALUES (3)"));
        (void)open; // still open at exit
    }
    std::exit(0);
}
