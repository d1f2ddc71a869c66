#include "connectionlost.h"
#include "dberror.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "uiseam.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

QString g_command;
bool g_told = false;

QString hostOrLocal(const QString &host)
{
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

} // namespace

CurrentCommand::CurrentCommand(const QString &caption) : m_previous(g_command)
{
    g_command = caption;
}

CurrentCommand::~CurrentCommand()
{
    g_command = m_previous;
}

QString CurrentCommand::caption()
{
    return g_command;
}

QString ConnectionLostMessage(int languageId, const QString &host, const QString &database, const QString &what)
{
    const QString ru = QStringLiteral("Соединение с сервером базы данных потеряно.\n"
                                      "Сервер: %1\nБаза данных: %2\nВыполнялось: %3\n\n"
                                      "Из операции, которая записывалась, ничего не сохранено.\n"
                                      "Следующая команда подключится к серверу заново.")
                           .arg(hostOrLocal(host), database, what);
    const QString en = QStringLiteral("The connection to the database server was lost.\n"
                                      "Server: %1\nDatabase: %2\nWhile: %3\n\n"
                                      "Nothing of the booking under way was stored.\n"
                                      "The next command connects to the server again.")
                           .arg(hostOrLocal(host), database, what);
    if (languageId == 1)
        return ru;
    if (languageId == 2)
        return en;
    return ru + QStringLiteral("\n\n") + en;
}

QString KindOfWork(int languageId, const QString &sql)
{
    const bool reading = IsReadingSql(sql);
    const QString ru = reading ? QStringLiteral("чтение данных") : QStringLiteral("запись операции");
    const QString en = reading ? QStringLiteral("reading data") : QStringLiteral("storing a booking");
    if (languageId == 1)
        return ru;
    if (languageId == 2)
        return en;
    return ru + QStringLiteral(" / ") + en;
}

QString ConnectionLostMessageFor(const DbError &e, const QString &command)
{
    const ProgramState &s = state();
    QString what = command.isEmpty() ? CurrentCommand::caption() : command;
    what.remove(u'&'); // a menu caption's accelerator mark
    if (what.isEmpty())
        what = KindOfWork(s.CurrentLanguageID, e.sql());
    const QString database = dm ? dm->ZConnection.database() : s.DatabaseName;
    return ConnectionLostMessage(s.CurrentLanguageID, s.HostName, database, what);
}

void ShowConnectionLostMessage(const DbError &e, const QString &command)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (g_told)
        return;
    if (!hasUi())
        return;
    g_told = app != nullptr; // without an event loop nothing would end the silence
    ui().message(nullptr, ConnectionLostMessageFor(e, command), UiSeam::Icon::Error);
    // Posted once the box is closed, so its own event loop does not run it.
    if (app)
        QMetaObject::invokeMethod(app, [] { g_told = false; }, Qt::QueuedConnection);
}
