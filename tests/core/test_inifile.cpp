// The line-preserving INI editor behind "settings.ini" and "connection.ini".
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder with path() always naming test.ini in it; writeFile
// stores UTF-8 text and fileText reads it back, or empty when the file cannot be opened.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("test.ini"); }
    void writeFile(const QString &text) const
    {
        QFile f(path());
        // ASSERT_TRUE in a void helper returns only from writeFile, so the calling test goes on
        // after a failed open.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QString fileText() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(IniFileTest, ReadsTrimmedValuesOfItsOwnSectionOnly)
{
    // A comment before any section, a section name padded inside its brackets, blanks around key
    // and value, a commented key, an empty value and Cyrillic names cover each line kind Read must
    // tell apart.
    writeFile(QStringLiteral("; head\n[Other]\nKey=other\n[ Main ]\n  Key  =  a b  \n;Hidden=1\nEmpty=\nПароль=пробный\n"));
    const IniFile ini(path());
    EXPECT_TRUE(ini.Exists());
    const struct {
        const char *section, *key;
        // std::nullopt means no such key, distinct from an empty QString for a key present with
        // nothing after '='.
        std::optional<QString> value;
    } cases[] = {
        {"Main", "Key", QStringLiteral("a b")},
        {"main", "KEY", QStringLiteral("a b")}, // names match without regard to case
        {"Other", "Key", QStringLiteral("other")},
        {"Main", "Empty", QString()},           // there, but empty
        {"Main", "Пароль", QStringLiteral("пробный")},
        {"Main", "Hidden", std::nullopt}, // a comment
        {"Main", "Missing", std::nullopt},
        {"Nowhere", "Key", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.Read(QString::fromUtf8(c.section), QString::fromUtf8(c.key)), c.value)
            << c.section << "/" << c.key;
}

TEST_F(IniFileTest, WriteChangesOnlyTheKeyItWrites)
{
    // An existing key is rewritten in its own line with the new case and no blanks; a new key
    // follows the section's last entry, before the blank line; a missing section is appended; a
    // commented key stays and a live one is added; a missing file is created.
    const struct {
        const char *before; // nullptr: no file
        const char *section, *key, *value;
        const char *after;
    } cases[] = {
        {"[A]\nx=1\n; note\ny = 2\n[B]\ny=3\n", "a", "Y", "9", "[A]\nx=1\n; note\nY=9\n[B]\ny=3\n"},
        {"[A]\nx=1\n\n[B]\nz=3\n", "A", "w", "5", "[A]\nx=1\nw=5\n\n[B]\nz=3\n"},
        {"[A]\nx=1\n", "C", "k", "v", "[A]\nx=1\n[C]\nk=v\n"},
        {"[A]\n;k=old\n", "A", "k", "", "[A]\n;k=old\nk=\n"},
        {nullptr, "General", "DBPwd", "пароль", "[General]\nDBPwd=пароль\n"},
    };
    for (const auto &c : cases) {
        // Each case starts from no file, so Exists reports only whether the case wrote one.
        QFile::remove(path());
        if (c.before)
            writeFile(QString::fromUtf8(c.before));
        IniFile ini(path());
        EXPECT_EQ(ini.Exists(), c.before != nullptr);
        ini.Write(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        ini.Save();
        EXPECT_EQ(fileText(), QString::fromUtf8(c.after)) << (c.before ? c.before : "(no file)");
    }
}

TEST_F(IniFileTest, UnreadableAndUnwritableFilesAreTold)
{
    // A folder in the file's place can be neither read nor written.
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkdir(folder));
    IniFile ini(folder);
    EXPECT_FALSE(ini.Exists());
    EXPECT_FALSE(ini.ReadError().isEmpty());
    EXPECT_EQ(ini.Read("A", "x"), std::nullopt);
    ini.Write("A", "x", "1");
    try {
        ini.Save();
        FAIL() << "saved over a folder";
    } catch (const IniFileError &e) {
        EXPECT_EQ(e.path(), folder);
        EXPECT_FALSE(e.reason().isEmpty());
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Cannot write \"%1\": %2").arg(folder, e.reason()));
    }

    const IniFile missing(dir.filePath("missing.ini"));
    EXPECT_FALSE(missing.Exists());
    EXPECT_TRUE(missing.ReadError().isEmpty()) << "a missing file is an empty one, not an error";
}

} // namespace
