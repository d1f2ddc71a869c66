// Files written so that a failure names its cause and keeps the file that
// was there, whole or in pieces.
#include "filewrite.h"

#include "fsconditions.h"
#include "programstate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>

namespace {

// Returns the file's bytes, or the marker "<unreadable>" when it cannot be opened, so a missing
// file fails a comparison visibly instead of matching an empty array.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The text of the FileError the write throws; empty when it did not throw.
QString Failure(const QString &path, const QByteArray &bytes)
{
    try {
        WriteWholeFile(path, bytes);
    } catch (const FileError &e) {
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
    // Only the target remains in the folder, so neither write leaves a temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"operlist.xls"});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // 0044 masks the group-read and other-read bits; both must be set.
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
    // The same 256 KiB payload goes to every case, so only the folder's condition differs between
    // them.
    const QByteArray big(256 * 1024, 'x');
    for (const FailureCase &c : cases) {
        for (int language : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (language == 2 ? " en" : " ru"));
            // The message language follows state().CurrentLanguageID: 1 expects the Russian cause
            // and 2 the English one; it is set back to 0 after the loop.
            state().CurrentLanguageID = language;
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            QString path;
            QString failure;
            const std::string name = c.name;
            // Each case builds its own failure: folders that do not exist, an existing file in a
            // folder unwritable only while the UnwritableFolder lives, or a file placed in a
            // FullFolder before it is filled.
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
                // Without the ability to mount a small filesystem the full-disk case cannot be
                // made, so it is skipped; any other setup failure is caught by the assertion after
                // fill.
                if (!full.ok() && full.why().startsWith("cannot mount")) {
                    GTEST_SKIP() << full.why().toStdString();
                }
                path = QDir(full.path()).filePath("debt.xls");
                ASSERT_TRUE(full.place("debt.xls", old));
                full.fill();
                ASSERT_TRUE(full.ok()) << full.why().toStdString();
                failure = Failure(path, big);
                EXPECT_EQ(Read(path), old);
                // Two files remain: the old document and the one that filled the disk.
                EXPECT_EQ(QDir(full.path()).entryList(QDir::Files).size(), 2) << "no half-written file left";
            }
            ASSERT_FALSE(failure.isEmpty()) << "the write must fail";
            // The path is looked for in native separators, the form the message shows.
            EXPECT_TRUE(failure.contains(QDir::toNativeSeparators(path))) << failure.toStdString();
            EXPECT_TRUE(failure.contains(QString::fromUtf8(language == 2 ? c.englishCause : c.russianCause)))
                << failure.toStdString();
            // A specific cause is required, not the generic text a system error lookup can give.
            EXPECT_FALSE(failure.contains("Unknown error", Qt::CaseInsensitive));
        }
    }
    state().CurrentLanguageID = 0;
}

// A document written in pieces that meets a full disk after its first
// megabytes reached the new file: the old document stays whole, nothing is
// left beside it, and the message names the path and the cause.
TEST(StreamedFileWrite, AFullDiskInTheMiddleKeepsTheOldFileAndLeavesNothing)
{
    FullFolder full;
    if (!full.ok() && full.why().startsWith("cannot mount")) {
        GTEST_SKIP() << full.why().toStdString();
    }
    const QByteArray old("old exchange file");
    ASSERT_TRUE(full.place("export.xml", old));
    // Room for a part of the new document only.
    ASSERT_TRUE(full.place("spare", QByteArray(32 * 1024, 's')));
    full.fill();
    ASSERT_TRUE(full.ok()) << full.why().toStdString();
    ASSERT_TRUE(QFile::remove(QDir(full.path()).filePath("spare")));

    state().CurrentLanguageID = 2;
    const QString path = QDir(full.path()).filePath("export.xml");
    const QByteArray piece(64 * 1024, 'r');
    qsizetype accepted = 0;
    QString failure;
    // accepted grows only after a write returns, so after the throw it shows how far the writer
    // got.
    try {
        SafeFileWriter w(path);
        for (int i = 0; i < 64; ++i) {
            w.write(piece);
            accepted += piece.size();
        }
        w.commit();
    } catch (const FileError &e) {
        failure = e.text();
    }
    state().CurrentLanguageID = 0;
    ASSERT_FALSE(failure.isEmpty()) << "the write must fail";
    EXPECT_GT(accepted, 0) << "the failure comes after pieces were taken, not at the start";
    EXPECT_LT(accepted, 64 * piece.size()) << "the failure stops the writing where it happens";
    EXPECT_TRUE(failure.contains(QDir::toNativeSeparators(path))) << failure.toStdString();
    EXPECT_TRUE(failure.contains("no space left")) << failure.toStdString();
    EXPECT_EQ(Read(path), old);
    QStringList left = QDir(full.path()).entryList(QDir::Files);
    left.sort();
    // Sorted so the comparison does not depend on directory order.
    EXPECT_EQ(left, (QStringList{"export.xml", "filler"})) << "no temporary file left";
}

// A writer given up before its commit leaves neither a new file nor a
// changed old one; a committed one replaces the file and keeps its mode.
TEST(StreamedFileWrite, OnlyACommitPutsTheFileInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("debt.xls");
    WriteWholeFile(path, "first");
    // Mode 0640, owner read-write and group read, which the committed replacement must keep.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    {
        SafeFileWriter w(path);
        // Leaving the scope destroys the writer without a commit; the 3 MiB it took must neither
        // reach the target nor stay beside it.
        w.write(QByteArray(3 << 20, 'a'));
    }
    EXPECT_EQ(Read(path), QByteArray("first"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"debt.xls"});
    {
        SafeFileWriter w(path);
        for (int i = 0; i < 3000; ++i)
            w.write(QByteArray(1000, char('a' + i % 26)));
        w.commit();
    }
    const QByteArray written = Read(path);
    ASSERT_EQ(written.size(), 3000 * 1000);
    EXPECT_EQ(written.mid(2999 * 1000, 3), QByteArray(3, char('a' + 2999 % 26)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"debt.xls"});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
}

} // namespace
