// A booking the desktop database file itself refuses (no space left, another
// program's lock, no right to write, the file gone or replaced) is told naming the file,
// in the interface language, never in the engine's English; the XML import
// does not blame its first record for it; the connection never creates the
// file it is missing.
#include "dberror.h"
#include "dmunit.h"
#include "fsconditions.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"
#include "xmlexchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// Engine texts that must not reach the person.
const char *const kEngineTexts[] = {"database or disk is full", "database is locked",
                                    "attempt to write a readonly database", "unable to open database file",
                                    "disk I/O error"};

// Holds a lock on the file through a connection of its own, as another
// program would.
class OtherProgram {
public:
    // Opens a connection of its own, read-write and without the create flag, and runs `begin` on
    // it. A statement such as "BEGIN EXCLUSIVE" then holds its lock until this object is
    // destroyed.
    OtherProgram(const QString &path, const char *begin)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The rollback ends the open transaction and so releases the lock before the connection
    // closes.
    ~OtherProgram()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }

private:
    sqlite3 *m_db = nullptr;
};

// A booking of two rows, as every booking is written.
void Book()
{
    // Both inserts share one transaction, so the refusal may come at either statement or at the
    // commit, and the booking is still expected to throw a DbError.
    Transaction tr(conn());
    for (int i = 0; i < 2; ++i)
        Statement(conn(), QStringLiteral("INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) "
                                                  "VALUES (:D, 1, 1)"))
            .bindText("D", QStringLiteral("статья %1").arg(i))
            .exec();
    tr.commit();
}

// Returns the text of the DbError thrown by `work`. If nothing is thrown, the test fails and an
// empty text comes back, so every later `contains` check on it fails too.
QString Refusal(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        return e.text();
    }
    ADD_FAILURE() << "nothing was refused";
    return {};
}

class DatabaseFileFailure : public ::testing::Test {
protected:
    // Resetting the language to 0 keeps the next test from inheriting the language a case chose.
    void TearDown() override
    {
        FreeDataModule();
        state().CurrentLanguageID = 0;
    }
    // The shipped database copied into the folder, dm on it, opened.
    QString place(const QString &folder)
    {
        const QString path = QDir(folder).filePath(QStringLiteral("data.db3"));
        // QFile::copy does not overwrite an existing file, so any leftover copy is removed first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOBRIX_DATA_DB), path));
        // Makes the copy readable and writable by its owner, whatever permissions it came with.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        SetProgramDefaults();
        CreateDesktopDataModule(path);
        // Opens the connection now, so each condition made afterwards meets a database that is
        // already open.
        conn().session();
        // Returns the absolute path because the refusal is expected to contain exactly this path.
        return QFileInfo(path).absoluteFilePath();
    }
};

} // namespace

TEST_F(DatabaseFileFailure, ARefusedBookingNamesTheFileInTheInterfaceLanguage)
{
    const struct {
        const char *what;
        // Puts the database in place under its condition; the object keeps
        // the condition until the booking was tried.
        std::function<std::shared_ptr<void>(QString *path)> condition;
        const char *russian, *english;
        // What the case must not be told as (the other cases' words).
        const char *notRussian = nullptr, *notEnglish = nullptr;
    } cases[] = {
        {"no space left",
         [&](QString *path) -> std::shared_ptr<void> {
             auto full = std::make_shared<FullFolder>("1m");
             // Only a folder that cannot be mounted is given up before placing the database. Any
             // other failure is still caught by the `ok()` check after `fill`.
             if (!full->ok() && full->why().startsWith("cannot mount"))
                 return nullptr;
             *path = place(full->path());
             // Fills the folder only after the database is placed and open, so it is the booking
             // that runs out of space.
             full->fill();
             return full->ok() ? full : nullptr;
         },
         "не осталось места", "No space is left"},
        {"another program's lock",
         [&](QString *path) -> std::shared_ptr<void> {
             auto dir = std::make_shared<QTemporaryDir>();
             *path = place(dir->path());
             // The lock is taken after the data module has opened the file, so the booking meets
             // another program's exclusive transaction.
             auto other = std::make_shared<OtherProgram>(*path, "BEGIN EXCLUSIVE");
             return std::make_shared<std::pair<decltype(dir), decltype(other)>>(dir, other);
         },
         "занят другой программой", "Another program is using"},
        {"no right to write beside it",
         [&](QString *path) -> std::shared_ptr<void> {
             auto dir = std::make_shared<QTemporaryDir>();
             *path = place(dir->path());
             auto folder = std::make_shared<UnwritableFolder>(dir->path());
             return std::make_shared<std::pair<decltype(dir), decltype(folder)>>(dir, folder);
         },
         "нет права на запись", "no right to write"},
        {"file deleted while open",
         [&](QString *path) -> std::shared_ptr<void> {
             auto dir = std::make_shared<QTemporaryDir>();
             *path = place(dir->path());
             // Removes the file while the connection still holds it open.
             QFile::remove(*path);
             return dir;
         },
         "не найден", "is not there"},
        {"file replaced while open",
         [&](QString *path) -> std::shared_ptr<void> {
             auto dir = std::make_shared<QTemporaryDir>();
             *path = place(dir->path());
             // Another database put in its place, as a copy tool or a
             // restore from a backup does it: written beside, renamed over.
             const QString other = dir->filePath(QStringLiteral("other.db3"));
             EXPECT_TRUE(QFile::copy(QStringLiteral(TOBRIX_DATA_DB), other));
             // The rename puts a new file at the path while the open connection keeps the old one.
             // The case must also not be reported as a missing file.
             EXPECT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(*path).constData()), 0);
             return dir;
         },
         "заменён другим файлом", "was replaced by another file", "не найден", "is not there"},
    };
    // Collects the cases whose condition this machine could not make, so they are reported
    // together at the end.
    QStringList notMade;
    for (const auto &c : cases)
        for (const int language : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", Russian" : ", English"));
            QString path;
            // The returned object keeps the condition in force until the end of this loop body. By
            // then FreeDataModule has already closed the connection, so the lock, the folder or
            // the directory outlives it.
            const std::shared_ptr<void> held = c.condition(&path);
            // A null object means the condition could not be made. The module is freed because
            // `place` may already have opened it.
            if (!held) {
                FreeDataModule();
                notMade << QString::fromLatin1(c.what);
                continue;
            }
            state().CurrentLanguageID = language;
            const QString told = Refusal(Book);
            EXPECT_TRUE(told.contains(path)) << told.toStdString();
            EXPECT_TRUE(told.contains(QString::fromUtf8(language == 1 ? c.russian : c.english))) << told.toStdString();
            // The other language's words must not appear, so a case passes only when told in the
            // chosen language.
            EXPECT_FALSE(told.contains(QString::fromUtf8(language == 1 ? c.english : c.russian))) << told.toStdString();
            if (const char *wrong = language == 1 ? c.notRussian : c.notEnglish) {
                EXPECT_FALSE(told.contains(QString::fromUtf8(wrong))) << told.toStdString();
            }
            for (const char *engine : kEngineTexts)
                EXPECT_FALSE(told.contains(QLatin1String(engine))) << told.toStdString();
            FreeDataModule();
        }
    // Skips only after every case has run, so the cases that could be made are still checked.
    if (!notMade.isEmpty()) {
        GTEST_SKIP() << "conditions this machine cannot make: " << notMade.join(", ").toStdString();
    }
}

TEST_F(DatabaseFileFailure, AVanishedFileIsNeverCreatedAgain)
{
    QTemporaryDir dir;
    const QString path = place(dir.path());
    QFile::remove(path);
    // Closing forces the next statement to reconnect, and that reconnection must not create an
    // empty file at the missing path.
    conn().close(); // the next statement connects again
    state().CurrentLanguageID = 2;
    const QString told = Refusal([] {
        Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM ARTICLE"));
        st.exec();
    });
    EXPECT_TRUE(told.contains(path)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("is not there"))) << told.toStdString();
    EXPECT_FALSE(QFile::exists(path)) << "no empty database in its place";
}

TEST_F(DatabaseFileFailure, TheImportDoesNotBlameItsFirstRecordForTheFile)
{
    QTemporaryDir dir;
    place(dir.path());
    state().CurrentUserID = 1;
    const qint64 id =
        Statement(conn(), "INSERT INTO OPERATION (OPERTYPE, OPERDATE, DESCRIPTION, ACCOUNTID, ARTICLEID, "
                                   "PROJECTID, CONTRAGENTID, CURRTOID, SUMTO, RATETO, PLAN, ISCOMMISSION, OUSERID, "
                                   "EDITOUSERID) VALUES (1, '2026-03-05', '', 1, 1, 1, 1, 1, 100, 1, 0, 0, 1, 1)")
            .execInsert("OPERATION");
    // Exports only the operation just inserted, so the file holds exactly one record for the
    // import to read.
    const QString file = WriteExchangeFile(dir.path(), QDate(2026, 3, 5), QDate(2026, 3, 5), 0, TExportChoice{.AllBut = false, .Keys = {qint32(id)}, .HighestListed = 0, .Count = 1});
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        ASSERT_EQ(written.readAll().count("<RECORD"), 1);
    }
    // Frees the module so the database can be placed again in the full folder, while the exchange
    // file stays in the temporary directory.
    FreeDataModule();

    FullFolder full("1m");
    if (!full.ok() && full.why().startsWith("cannot mount")) {
        GTEST_SKIP() << full.why().toStdString();
    }
    // The import runs against a fresh copy of the database whose folder is then filled, so its
    // first write is refused by the file.
    const QString path = place(full.path());
    full.fill();
    ASSERT_TRUE(full.ok()) << full.why().toStdString();
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        state().CurrentLanguageID = language;
        const QString told = Refusal([&] { ImportExchangeFile(file); });
        EXPECT_TRUE(told.contains(path)) << told.toStdString();
        // A refusal that begins with the record prefix would present the file's refusal as a fault
        // of the first record.
        EXPECT_FALSE(told.startsWith(QStringLiteral("Запись")) || told.startsWith(QStringLiteral("Record")))
            << told.toStdString();
    }
}
