#include "connectionlost.h"
#include "dbbackend.h"
#include "dberror.h"
#include "dmunit.h"
#include "languages.h"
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

namespace {

// The lost-connection text with what became of the booking under way.
QString LostText(int languageId, const QString &host, const QString &database, const QString &what,
                 const QString &ruOutcome, const QString &enOutcome)
{
    const QString ru = QStringLiteral("Соединение с сервером базы данных потеряно.\n"
                                      "Сервер: %1\nБаза данных: %2\nВыполнялось: %3\n\n")
                           .arg(hostOrLocal(host), database, what) +
        ruOutcome;
    const QString en = QStringLiteral("The connection to the database server was lost.\n"
                                      "Server: %1\nDatabase: %2\nWhile: %3\n\n")
                           .arg(hostOrLocal(host), database, what) +
        enOutcome;
    return TextInLanguage(ru, en, languageId);
}

} // namespace

QString ConnectionLostMessage(int languageId, const QString &host, const QString &database, const QString &what)
{
    return LostText(languageId, host, database, what,
                    QStringLiteral("Из операции, которая записывалась, ничего не сохранено.\n"
                                   "Следующая команда подключится к серверу заново."),
                    QStringLiteral("Nothing of the booking under way was stored.\n"
                                   "The next command connects to the server again."));
}

QString MayHaveBeenStoredMessage(int languageId, const QString &host, const QString &database, const QString &what)
{
    return LostText(languageId, host, database, what,
                    QStringLiteral("Соединение прервалось, когда сервер сохранял операцию, и подключиться к нему "
                                   "заново не удалось, поэтому неизвестно, сохранена ли она.\n"
                                   "Операция могла быть сохранена. Прежде чем вводить её снова, когда сервер "
                                   "станет доступен, обновите журнал операций и проверьте, есть ли она в нём."),
                    QStringLiteral("The connection broke while the server was storing the booking, and it could "
                                   "not be reached again to find out whether it was stored.\n"
                                   "The booking may have been stored. Before entering it again, once the server "
                                   "can be reached, refresh the operations journal and see whether it is there."));
}

QString StoredAfterLostCommitMessage(int languageId, const QString &host, const QString &database,
                                     const QString &what)
{
    return LostText(languageId, host, database, what,
                    QStringLiteral("Соединение прервалось, когда сервер сохранял операцию. После повторного "
                                   "подключения операция найдена в базе данных: она сохранена, вводить её "
                                   "снова не нужно."),
                    QStringLiteral("The connection broke while the server was storing the booking. Connected "
                                   "again, the program found the booking in the database: it was stored, do "
                                   "not enter it again."));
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

namespace {

QString MessageFor(const DbError &e, const QString &command,
                   QString (*text)(int, const QString &, const QString &, const QString &))
{
    const ProgramState &s = state();
    QString what = command.isEmpty() ? CurrentCommand::caption() : command;
    what.remove(u'&'); // a menu caption's accelerator mark
    if (what.isEmpty())
        what = KindOfWork(s.CurrentLanguageID, e.sql());
    const QString database = dm ? conn().database() : s.DatabaseName;
    return text(s.CurrentLanguageID, s.HostName, database, what);
}

} // namespace

QString ConnectionLostMessageFor(const DbError &e, const QString &command)
{
    return MessageFor(e, command, e.outcomeUnknown() ? MayHaveBeenStoredMessage : ConnectionLostMessage);
}

void TellStoredAfterLostCommit(const DbError &e)
{
    if (hasUi())
        ui().message(nullptr, MessageFor(e, QString(), StoredAfterLostCommitMessage), UiSeam::Icon::Information);
}

namespace {
// The data layer cannot reach the user itself; it tells through this.
[[maybe_unused]] const bool g_storedNoticeRegistered =
    (Connection::setStoredAfterLostCommitNotice(&TellStoredAfterLostCommit), true);
} // namespace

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

QString ServerOpenMessage(ServerOpenFailure why, int languageId, const QString &host, const QString &database)
{
    // By reason: Unreachable, Login, Database.
    static const char *const ru[] = {
        "Сервер базы данных «%1» недоступен: он не отвечает или не запущен, либо имя сервера указано неверно.",
        "Сервер базы данных «%1» не принял имя пользователя или пароль из файла \"connection.ini\". Пароль "
        "задаётся командой tobrix --set-server-password.",
        "Сервер базы данных «%1» не может открыть файл базы данных «%2»: проверьте путь к файлу на сервере.",
    };
    static const char *const en[] = {
        "The database server \"%1\" cannot be reached: it does not answer or is not running, or the server name is "
        "wrong.",
        "The database server \"%1\" refused the user name or password of \"connection.ini\". The password is given "
        "with tobrix --set-server-password.",
        "The database server \"%1\" cannot open the database file \"%2\": check the file's path on the server.",
    };
    const int i = int(why);
    auto filled = [&](const char *text) {
        return QString::fromUtf8(text).replace(QLatin1String("%1"), hostOrLocal(host)).replace(QLatin1String("%2"), database);
    };
    return TextInLanguage(filled(ru[i]), filled(en[i]), languageId);
}
