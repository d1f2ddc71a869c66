// Whole files written so that a failure names its cause and keeps the file
// that was there.
#include "filewrite.h"

#include "dberror.h"
#include "fsconditions.h"
#include "programstate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <sys/stat.h>

namespace {

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The text of the DbError the write throws; empty when it did not throw.
QString Failure(const QString &path, const QByteArray &bytes)
{
    try {
        WriteWholeFile(path, bytes);
    } catch (const DbError &e) {
        return e.text();
    }
    return {};
}

TEST(WholeFileWrite, ReplacesTheFileAndLeavesNothingBeside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("operlist.xls");
    WriteWholeFile(path, "first, longer text");
    WriteWholeFile(path, "second");
    EXPECT_EQ(Read(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"operlist.xls"});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0044, 0044u) << "an ordinary document others may read, not a private temporary file";
}

struct FailureCase {
    const char *name;
    const char *russianCause;
    const char *englishCause;
};

TEST(WholeFileWrite, AFailureNamesThePathAndTheCauseAndKeepsTheOldFile)
{
    const FailureCase cases[] = {
        {"missing folder", "такой папки нет", "the folder does not exist"},
        {"unwritable folder", "нет прав на запись", "no permission to write"},
        {"full disk", "нет свободного места", "no space left"},
    };
    const QByteArray old("old document");
    const QByteArray big(256 * 1024, 'x');
    for (const FailureCase &c : cases) {
        for (int language : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (language == 2 ? " en" : " ru"));
            state().CurrentLanguageID = language;
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            QString path;
            QString failure;
            const std::string name = c.name;
            if (name == "missing folder") {
                path = dir.filePath("no/such/folder/debt.xls");
                failure = Failure(path, big);
            } else if (name == "unwritable folder") {
                path = dir.filePath("debt.xls");
                WriteWholeFile(path, old);
                {
                    UnwritableFolder lock(dir.path());
                    failure = Failure(path, big);
                }
                EXPECT_EQ(Read(path), old);
            } else {
                FullFolder full;
                if (!full.ok() && full.why().startsWith("cannot mount")) {
                    std::cout << "[ SKIPPED  ] full disk: " << full.why().toStdString() << "\n";
                    continue;
                }
                path = QDir(full.path()).filePath("debt.xls");
                ASSERT_TRUE(full.place("debt.xls", old));
                full.fill();
                ASSERT_TRUE(full.ok()) << full.why().toStdString();
                failure = Failure(path, big);
                EXPECT_EQ(Read(path), old);
                EXPECT_EQ(QDir(full.path()).entryList(QDir::Files).size(), 2) << "no half-written file left";
            }
            ASSERT_FALSE(failure.isEmpty()) << "the write must fail";
            EXPECT_TRUE(failure.contains(QDir::toNativeSeparators(path))) << failure.toStdString();
            EXPECT_TRUE(failure.contains(QString::fromUtf8(language == 2 ? c.englishCause : c.russianCause)))
                << failure.toStdString();
            EXPECT_FALSE(failure.contains("Unknown error", Qt::CaseInsensitive));
        }
    }
    state().CurrentLanguageID = 0;
}

} // namespace
