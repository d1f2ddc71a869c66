/*
 * Builds and shows the messages for a lost database connection and for a server that could not be
 * opened. CurrentCommand keeps the caption of the command under way, and WhatWasDone falls back on
 * it. WorkOf and KindOfWork classify the work that failed, and LostText joins host, database, that
 * work and the outcome in both languages before choosing through TextIn. ShowConnectionLostMessage
 * shows at most one box until the event loop runs again. TellStoredAfterLostCommit is registered
 * with Connection during static initialization.
 */
#include "connectionlost.h"
#include "dbbackend.h"
#include "dberror.h"
#include "dmunit.h"
#include "language.h"
#include "programstate.h"
#include "statement.h"
#include "uiseam.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// The caption of the innermost CurrentCommand still alive; it is empty when no command has set
// one.
QString g_command;
// Set while a lost-connection box is up and cleared by a queued call, so errors that follow before
// the event loop runs again show no second box.
bool g_told = false;

QString hostOrLocal(const QString &host)
{
    // An empty host name is shown as localhost.
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

} // namespace

// Saves the caption it replaces and puts it back in the destructor, so nested commands unwind in
// scope order.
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
QString LostText(Language language, const QString &host, const QString &database, const QString &what,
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
    return TextIn(language, ru, en);
}

} // namespace

QString ConnectionLostMessage(Language language, const QString &host, const QString &database, const QString &what,
                              bool bookingUnderWay)
{
    const QString ruAgain = QStringLiteral("Следующая команда подключится к серверу заново.");
    const QString enAgain = QStringLiteral("The next command connects to the server again.");
    // Only a booking or commit adds the line saying that nothing of the booking was stored.
    if (!bookingUnderWay)
        return LostText(language, host, database, what, ruAgain, enAgain);
    return LostText(language, host, database, what,
                    QStringLiteral("Из операции, которая записывалась, ничего не сохранено.\n") + ruAgain,
                    QStringLiteral("Nothing of the booking under way was stored.\n") + enAgain);
}

QString MayHaveBeenStoredMessage(Language language, const QString &host, const QString &database, const QString &what)
{
    return LostText(language, host, database, what,
                    QStringLiteral("Соединение прервалось, когда сервер сохранял операцию, и подключиться к нему "
                                   "заново не удалось, поэтому неизвестно, сохранена ли она.\n"
                                   "Операция могла быть сохранена. Прежде чем вводить её снова, когда сервер "
                                   "станет доступен, обновите журнал операций и проверьте, есть ли она в нём."),
                    QStringLiteral("The connection broke while the server was storing the booking, and it could "
                                   "not be reached again to find out whether it was stored.\n"
                                   "The booking may have been stored. Before entering it again, once the server "
                                   "can be reached, refresh the operations journal and see whether it is there."));
}

QString StoredAfterLostCommitMessage(Language language, const QString &host, const QString &database,
                                     const QString &what)
{
    return LostText(language, host, database, what,
                    QStringLiteral("Соединение прервалось, когда сервер сохранял операцию. После повторного "
                                   "подключения операция найдена в базе данных: она сохранена, вводить её "
                                   "снова не нужно."),
                    QStringLiteral("The connection broke while the server was storing the booking. Connected "
                                   "again, the program found the booking in the database: it was stored, do "
                                   "not enter it again."));
}

DbError::Work WorkOf(const DbError &e)
{
    if (e.work() != DbError::Work::Unknown)
        return e.work();
    // Raised where no connection noted it: the statement tells.
    if (e.sql() == QLatin1String("COMMIT"))
        return DbError::Work::Commit;
    if (e.sql().isEmpty())
        return DbError::Work::Unknown;
    // For example, a failed SQL text of COMMIT gives Commit, an empty text gives Unknown, and any
    // other text is sorted by IsReadingSql.
    return IsReadingSql(e.sql()) ? DbError::Work::Read : DbError::Work::Booking;
}

QString KindOfWork(Language language, DbError::Work work)
{
    // By DbError::Work: Unknown, Read, Booking, Commit.
    static const char *const ru[] = {"обращение к базе данных", "чтение данных", "запись операции",
                                     "подтверждение записи операции"};
    static const char *const en[] = {"a request to the database", "reading data", "storing a booking",
                                     "committing a booking"};
    // The enum value is used as the array index, so each Work value needs an entry at the same
    // position in both arrays.
    const int i = int(work);
    return TextIn(language, QString::fromUtf8(ru[i]), QString::fromUtf8(en[i]));
}

namespace {

// "command (kind of work)", or the kind alone when no command is known.
QString WhatWasDone(const QString &command, DbError::Work work, Language language)
{
    // Falls back on the current command's caption. For example, "&Save" with Booking in English
    // gives "Save (storing a booking)".
    QString what = command.isEmpty() ? CurrentCommand::caption() : command;
    what.remove(u'&'); // a menu caption's accelerator mark
    const QString kind = KindOfWork(language, work);
    if (what.isEmpty())
        return kind;
    // The command's own name says more than "a request to the database".
    if (work == DbError::Work::Unknown)
        return what;
    return what + QStringLiteral(" (") + kind + u')';
}

QString DatabaseName()
{
    // While dm is null, the name comes from the program state and not from the connection.
    return dm ? conn().database() : state().DatabaseName;
}

// A message in the interface language; while it is unknown, each half of
// the message names the work in its own language.
template <class Message>
QString InInterfaceLanguage(const QString &command, DbError::Work work, Message message)
{
    const Language language = state().language();
    // Once the language is known, only that language's message is built.
    if (language != Language::Unknown)
        return message(language, WhatWasDone(command, work, language));
    return TextIn(language, message(Language::Russian, WhatWasDone(command, work, Language::Russian)),
                  message(Language::English, WhatWasDone(command, work, Language::English)));
}

} // namespace

QString ConnectionLostMessageFor(const DbError &e, const QString &command)
{
    const ProgramState &s = state();
    const DbError::Work work = WorkOf(e);
    return InInterfaceLanguage(command, work, [&](Language language, const QString &what) {
        // When the outcome is unknown, that message takes precedence over the booking and
        // non-booking texts.
        if (e.outcomeUnknown())
            return MayHaveBeenStoredMessage(language, s.HostName, DatabaseName(), what);
        // Both storing and committing count as a booking under way.
        const bool booking = work == DbError::Work::Booking || work == DbError::Work::Commit;
        return ConnectionLostMessage(language, s.HostName, DatabaseName(), what, booking);
    });
}

void TellStoredAfterLostCommit(const DbError &)
{
    // Without a user interface the notice is dropped, and the error argument is not used.
    if (!hasUi())
        return;
    const ProgramState &s = state();
    const QString text =
        InInterfaceLanguage(QString(), DbError::Work::Commit, [&](Language language, const QString &what) {
            return StoredAfterLostCommitMessage(language, s.HostName, DatabaseName(), what);
        });
    ui().message(nullptr, text, UiSeam::Icon::Information);
}

namespace {
// The data layer cannot reach the user itself; it tells through this.
[[maybe_unused]] const bool g_storedNoticeRegistered =
    (Connection::setStoredAfterLostCommitNotice(&TellStoredAfterLostCommit), true);
} // namespace

void ShowConnectionLostMessage(const DbError &e, const QString &command)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Checked before the user interface, so a repeated error while a box is up does nothing at
    // all.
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

QString ServerOpenMessage(ServerOpenFailure why, Language language, const QString &host, const QString &database)
{
    // By reason: Unreachable, Login, Database.
    static const char *const ru[] = {
        "Сервер базы данных «%1» недоступен: он не отвечает или не запущен, либо имя сервера указано неверно.",
        "Сервер базы данных «%1» не принял имя пользователя или пароль.",
        "Сервер базы данных «%1» не может открыть файл базы данных «%2»: проверьте путь к файлу на сервере.",
    };
    static const char *const en[] = {
        "The database server \"%1\" cannot be reached: it does not answer or is not running, or the server name is "
        "wrong.",
        "The database server \"%1\" refused the user name or password.",
        "The database server \"%1\" cannot open the database file \"%2\": check the file's path on the server.",
    };
    // The reason's enum value indexes both arrays, so their entries must follow the order of
    // ServerOpenFailure.
    const int i = int(why);
    auto filled = [&](const char *text) {
        // replace is used rather than arg, so each text may contain only the placeholders it
        // needs; the first two have no %2.
        return QString::fromUtf8(text).replace(QLatin1String("%1"), hostOrLocal(host)).replace(QLatin1String("%2"), database);
    };
    return TextIn(language, filled(ru[i]), filled(en[i]));
}
