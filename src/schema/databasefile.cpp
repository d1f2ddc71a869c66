/*
 * Judges a database file before the program uses it and words the messages for what it finds and
 * for failures met later. CheckDatabaseFile works in steps: a zero-byte file, the system's read
 * permission, a leftover journal rolled back by a writing connection, a read-only look at tables,
 * version and language, and last the write permission of the file and its folder.
 * DatabaseFileMessage turns the resulting state into text. DatabaseFileFailureText words engine
 * failures and is handed to SetFileFailureWording while static objects are initialised.
 */
#include "databasefile.h"
#include "dbbackend.h"
#include "desktopfile.h"
#include "dmunit.h"
#include "language.h"
#include "programstate.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The tables every version of this program's database has had.
const char *const kOwnTables[] = {"OPERATION", "ACCOUNT", "OCURRENCY", "OUSER"};

// What a refused first read says about the file.
DatabaseFileState stateOfRefusal(FileAnswer answer)
{
    switch (answer) {
    case FileAnswer::Unrecoverable:
        return DatabaseFileState::Unrecoverable;
    case FileAnswer::NotDatabase:
        return DatabaseFileState::Foreign;
    case FileAnswer::NotReadable:
        return DatabaseFileState::Unreadable;
    default:
        // Cut short, garbled, or failing as it is read.
        return DatabaseFileState::Damaged;
    }
}

DatabaseFileCheck look(DesktopFileLook &file)
{
    DatabaseFileCheck r;
    QStringList tables;
    const FileAnswer answer = file.tableNames(&tables);
    if (answer != FileAnswer::Done) {
        // A Locked answer leaves the state at its default, so a file held by another program is
        // not reported as damaged here.
        if (answer != FileAnswer::Locked)
            r.state = stateOfRefusal(answer);
        return r;
    }
    // Each of the four tables must be present; a file missing any one of them is reported Foreign,
    // without its version or language being read.
    for (const char *t : kOwnTables) {
        if (!tables.contains(QLatin1String(t))) {
            r.state = DatabaseFileState::Foreign;
            return r;
        }
    }
    QStringList values;
    // VERSION is optional: a missing table, a failed read or no rows leave the version at its
    // default, and the highest INFO counts when there are several rows.
    if (tables.contains(QLatin1String("VERSION")) &&
        file.firstColumn("SELECT MAX(INFO) FROM VERSION", &values) == FileAnswer::Done && !values.isEmpty())
        r.version = values.first().toInt();
    values.clear();
    // Of the rows marked main, the lowest ID is taken.
    if (tables.contains(QLatin1String("OLANGUAGE")) &&
        file.firstColumn("SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1 ORDER BY ID", &values) == FileAnswer::Done &&
        !values.isEmpty()) {
        const int id = values.first().toInt();
        r.language = LanguageOfId(id);
    }
    return r;
}

// Whether the system lets this process read the file: open() answers for the
// user, the mount and any security module alike.
bool systemLetsRead(const QByteArray &name)
{
    // Opening and at once closing the file asks the system itself; O_CLOEXEC keeps this
    // short-lived descriptor out of any child process.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Only a refusal of permission counts as unreadable; any other error, such as a missing file,
    // returns true and is left to the database open, whose answer stateOfRefusal maps.
    return errno != EACCES && errno != EPERM;
}

// A crash inside a commit leaves the rollback journal beside the file, and
// the file perhaps half written. SQLite rolls it back on the first read of a
// connection that may write, and only such a connection may; a read-only one
// refuses every read until then. So the check lets SQLite finish that work
// first, without waiting: a journal another program is still writing is not
// the crash's, and its lock is told elsewhere.
void rollBackInterruptedCommit(const QByteArray &name)
{
    const QFileInfo journal(QFile::decodeName(name) + QStringLiteral("-journal"));
    // No journal, or a zero-length one, means there is nothing to roll back, and the file is not
    // opened for writing.
    if (!journal.exists() || journal.size() == 0)
        return;
    // The temporary read-write look is destroyed at the end of this statement, before the
    // read-only look is opened.
    DesktopFileLook(name, DesktopFileLook::Access::ReadWrite).readSchema();
}

} // namespace

bool DatabaseFileWritable(const QString &path)
{
    // access() asks the system itself: it knows the user, the mount and the
    // file's attributes. SQLite also writes a journal beside the file.
    const QFileInfo fi(path);
    const QByteArray file = QFile::encodeName(fi.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(fi.absolutePath());
    // Both must allow writing: a writable file in a folder that refuses writes gives false,
    // because the journal could not be created there.
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

DatabaseFileCheck CheckDatabaseFile(const QString &path)
{
    DatabaseFileCheck r;
    const QFileInfo fi(path);
    // isFile() keeps a missing path out of this case, since its size also reads 0; such a path
    // goes on to the open, whose refusal names its state.
    if (fi.isFile() && fi.size() == 0) {
        r.state = DatabaseFileState::Empty;
        return r;
    }
    const QByteArray name = QFile::encodeName(path);
    if (!systemLetsRead(name)) {
        r.state = DatabaseFileState::Unreadable;
        return r;
    }
    // Runs only once read permission is confirmed, and before the read-only connection below is
    // opened.
    rollBackInterruptedCommit(name);
    {
        // Read-only and without waiting: the check must never change the
        // file nor stand behind another program's lock.
        DesktopFileLook file(name, DesktopFileLook::Access::ReadOnly);
        // The look lives only inside these braces, so it is gone before the writability test
        // below; an open that failed maps straight to a state.
        if (file.opened() == FileAnswer::Done)
            r = look(file);
        else
            r.state = stateOfRefusal(file.opened());
    }
    // Only a usable file is downgraded to ReadOnly; a damaged or foreign file keeps its own state
    // even when it also cannot be written.
    if (r.state == DatabaseFileState::Usable && !DatabaseFileWritable(path))
        r.state = DatabaseFileState::ReadOnly;
    return r;
}

QString DatabaseFileMessage(DatabaseFileState state, const QString &absolutePath, Language language)
{
    switch (state) {
    // Usable gives an empty text.
    case DatabaseFileState::Usable:
        return {};
    case DatabaseFileState::Empty:
        // These states are worded with Language::Unknown because the check can stop before the
        // stored language is read; ReadOnly alone comes from a file whose look succeeded, so it
        // uses the given language.
        return TextIn(Language::Unknown,
                      QStringLiteral("Файл базы данных %1 пуст (0\u00A0байт): в нём нет данных программы.\n"
                                     "Восстановите его из резервной копии.")
                          .arg(absolutePath),
                      QStringLiteral("The database file %1 is empty (0\u00A0bytes): it holds no data of the program.\n"
                                     "Restore it from a backup.")
                          .arg(absolutePath));
    case DatabaseFileState::Foreign:
        return TextIn(Language::Unknown,
                      QStringLiteral("Файл %1 не является базой данных Tobrix Pro.\n"
                                     "Положите на его место базу данных программы.")
                          .arg(absolutePath),
                      QStringLiteral("The file %1 is not a Tobrix Pro database.\n"
                                     "Put the program's database in its place.")
                          .arg(absolutePath));
    case DatabaseFileState::Damaged:
        return TextIn(Language::Unknown,
                      QStringLiteral("Файл базы данных %1 повреждён: программа не может прочесть его целиком "
                                     "(возможно, он обрезан или испорчен).\n"
                                     "В нём ничего не изменено. Восстановите его из резервной копии.")
                          .arg(absolutePath),
                      QStringLiteral("The database file %1 is damaged: the program cannot read it whole "
                                     "(it may have been cut short or garbled).\n"
                                     "Nothing in it was changed. Restore it from a backup.")
                          .arg(absolutePath));
    case DatabaseFileState::Unreadable:
        return TextIn(Language::Unknown,
                      QStringLiteral("Программе не разрешено читать файл базы данных %1.\n"
                                     "Дайте пользователю, который запускает программу, право читать и "
                                     "записывать этот файл и его папку.")
                          .arg(absolutePath),
                      QStringLiteral("The program is not allowed to read the database file %1.\n"
                                     "Give the user who runs the program the right to read and write "
                                     "this file and its folder.")
                          .arg(absolutePath));
    case DatabaseFileState::Unrecoverable:
        return TextIn(Language::Unknown,
                      QStringLiteral("Запись в файл базы данных %1 была прервана сбоем, и программа не может "
                                     "вернуть файл в целое состояние: файл или его папка недоступны для записи.\n"
                                     "Разрешите запись и запустите программу снова: всё, что было сохранено "
                                     "до сбоя, будет на месте.")
                          .arg(absolutePath),
                      QStringLiteral("A change to the database file %1 was cut short by a crash, and the program "
                                     "cannot bring the file back into one piece: the file or its folder cannot "
                                     "be written.\n"
                                     "Allow writing and start the program again: everything saved before the "
                                     "crash will be there.")
                          .arg(absolutePath));
    case DatabaseFileState::ReadOnly:
        return TextIn(language,
                      QStringLiteral("Файл базы данных %1 доступен только для чтения.\n"
                                     "Данные можно смотреть, но изменения не будут сохранены.")
                          .arg(absolutePath),
                      QStringLiteral("The database file %1 is read-only.\n"
                                     "You can look at the data, but no change can be saved.")
                          .arg(absolutePath));
    }
    // Reached only for a value outside the enumerators, and it too returns an empty text.
    return {};
}

QString ReadOnlyWriteRefusal(const QString &absolutePath, Language language)
{
    // Unlike the ReadOnly state's message, this tells that one change was refused rather than how
    // the file can still be used.
    return TextIn(
        language,
        QStringLiteral("Файл базы данных %1 доступен только для чтения: изменение не сохранено.").arg(absolutePath),
        QStringLiteral("The database file %1 is read-only: the change was not saved.").arg(absolutePath));
}

QString FailureTextOr(const std::exception &failure, const QString &fixedText)
{
    // An AccessRefused failure carries its own text, which wins over everything else.
    if (const auto *refused = dynamic_cast<const AccessRefused *>(&failure))
        return refused->text();
    // Next comes a refusal recorded on the connection, read only when dm is set; when neither
    // applies, the caller's fixed text is returned.
    if (dm && !conn().writeRefusal().isEmpty())
        return conn().writeRefusal();
    return fixedText;
}

namespace {
// The comma expression calls SetFileFailureWording during this file's static initialisation and
// keeps true in a flag that only holds the call.
[[maybe_unused]] const bool g_wordingRegistered = (SetFileFailureWording(&DatabaseFileFailureText), true);
} // namespace

QString DatabaseFileFailureText(FileFailure failure, const QString &absolutePath)
{
    // The language comes from the program state at the moment of the failure, not from a
    // parameter.
    const Language language = state().language();
    const auto say = [&](const QString &ru, const QString &en) {
        return TextIn(language, ru.arg(absolutePath), en.arg(absolutePath));
    };
    // Whether the path still exists is checked once; it splits the Moved and CannotOpen cases
    // below.
    const bool gone = !QFileInfo::exists(absolutePath);
    // The engine tells a file that is no longer the one it opened: moved
    // away, deleted, or another file put in its place.
    if (failure == FileFailure::Moved && !gone)
        return say(QStringLiteral("Файл базы данных %1 заменён другим файлом, пока программа работала: на его "
                                  "месте теперь не тот файл, который она открыла.\n"
                                  "Команда не выполнена. Верните прежний файл на место или, если замена сделана "
                                  "намеренно, запустите программу снова."),
                   QStringLiteral("The database file %1 was replaced by another file while the program ran: the "
                                  "file now there is not the one it opened.\n"
                                  "The command was not carried out. Put the earlier file back or, if the file was "
                                  "replaced on purpose, start the program again."));
    // For example, CannotOpen on a deleted file gives this not-found text, while CannotOpen on a
    // file still present falls through to the no-write-right text below.
    if (failure == FileFailure::Moved || (failure == FileFailure::CannotOpen && gone))
        return say(QStringLiteral("Файл базы данных %1 не найден: он удалён или перемещён.\n"
                                  "Команда не выполнена. Верните файл на место и запустите программу снова."),
                   QStringLiteral("The database file %1 is not there: it was deleted or moved.\n"
                                  "The command was not carried out. Put the file back and start the program again."));
    // Any failure without a case here gets an empty text.
    switch (failure) {
    case FileFailure::Full:
        return say(QStringLiteral("На диске не осталось места для файла базы данных %1: изменение не сохранено."),
                   QStringLiteral("No space is left on the disk for the database file %1: the change was not saved."));
    case FileFailure::Busy:
        return say(QStringLiteral("Файл базы данных %1 занят другой программой: команда не выполнена.\n"
                                  "Повторите её, когда та программа освободит файл."),
                   QStringLiteral("Another program is using the database file %1: the command was not carried out.\n"
                                  "Repeat it when that program lets go of the file."));
    case FileFailure::NotWritable:
    case FileFailure::CannotOpen:
        return say(QStringLiteral("Программа не может записать файл базы данных %1 или создать рядом с ним "
                                  "файл журнала: нет права на запись. Изменение не сохранено."),
                   QStringLiteral("The program cannot write the database file %1 or create its journal beside it: "
                                  "no right to write. The change was not saved."));
    case FileFailure::InputOutput:
        return say(QStringLiteral("Файл базы данных %1 не удаётся прочесть или записать: ошибка ввода-вывода. "
                                  "Команда не выполнена."),
                   QStringLiteral("The database file %1 cannot be read or written: an input/output error. "
                                  "The command was not carried out."));
    case FileFailure::Damaged:
        return say(QStringLiteral("Файл базы данных %1 повреждён: программа не может его прочесть. "
                                  "Команда не выполнена; восстановите файл из резервной копии."),
                   QStringLiteral("The database file %1 is damaged: the program cannot read it. "
                                  "The command was not carried out; restore the file from a backup."));
    default:
        return {};
    }
}
