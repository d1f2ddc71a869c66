// "connection.ini", which holds where the server database is and no
// password, and the connection dialog of the server kind.
#include "connectionsettings.h"
#include "frmconnecttodb.h"
#include "programstate.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test has its own working folder.
class ConnectionIni : public ::testing::Test {
protected:
    // A fresh temporary folder per test, so every path from ini() lands inside it and is removed
    // with the fixture.
    QTemporaryDir work;

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        // Shared program state is reset before and after each test, so the state() fields checked
        // below hold only what the test itself wrote or read, and later tests start from the
        // defaults.
        SetProgramDefaults();
    }
    void TearDown() override { SetProgramDefaults(); }

    QString ini() const { return work.filePath("connection.ini"); }
    // A file that cannot be opened reads as an empty string, so a missing file and an empty file
    // look the same here.
    QString fileText() const
    {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A failed open stops only this helper, not the calling test.
    void writeFile(const QString &text) const
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    struct Four {
        QString host, db, local, protocol;
    };
    // Reads the four settings in the order host, database, local flag, protocol; the call can
    // throw ConnectionSettingsError, as the unreadable-file test shows.
    Four read() const
    {
        Four s;
        ReadConnectionSettings(s.host, s.db, s.local, s.protocol, ini());
        return s;
    }
};

TEST_F(ConnectionIni, RoundTripHoldsThePlaceAndNoPassword)
{
    WriteConnectionSettings("db.example.org", "/srv/tobrix/data.fdb", "1", "1", ini());
    // A new file gets one [General] section with the four keys in this order, plain newlines, and
    // no password key; writing also copies host, database and local flag into state().
    EXPECT_EQ(fileText(), "[General]\nHostName=db.example.org\nDatabaseName=/srv/tobrix/data.fdb\nIsLocalServer=1\n"
                          "ProtocolName=1\n");
    EXPECT_EQ(state().HostName, "db.example.org");
    EXPECT_EQ(state().DatabaseName, "/srv/tobrix/data.fdb");
    EXPECT_EQ(state().IsLocalServer, "1");

    // Resetting first means the ProtocolName check below shows that reading sets the field, not
    // that the write left it there.
    SetProgramDefaults();
    const Four s = read();
    EXPECT_EQ(s.host, "db.example.org");
    EXPECT_EQ(s.db, "/srv/tobrix/data.fdb");
    EXPECT_EQ(s.local, "1");
    EXPECT_EQ(s.protocol, "1");
    EXPECT_EQ(state().ProtocolName, "1") << "the protocol also goes into the field";
    EXPECT_FALSE(QDir(work.filePath("config")).exists());
}

// An older release kept the server's password in the file, plain or in its
// encrypted form: it is never read, and the next write removes it.
TEST_F(ConnectionIni, AnOlderFilesPasswordIsRemovedAtTheNextWrite)
{
    // The same old file is tried with two stored password values, one plain and one with a prefix;
    // neither is ever read back.
    for (const char *stored : {"oldplain", "{AES256-GCM}c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0"}) {
        SCOPED_TRACE(stored);
        // The old file has CRLF line ends, a comment, a lower-case section name, blanks around
        // '=', extra keys and a second section, all of which the rewrite must cope with.
        writeFile(QStringLiteral("; written by an older release\r\n"
                                 "[general]\r\n"
                                 "HostName = fileserver\r\n"
                                 "DatabaseName=C:\\Tobrix\\DATA.FDB\r\n"
                                 "IsLocalServer=1\r\n"
                                 "ProtocolName=1\r\n"
                                 "DBUserName=BOSS\r\n"
                                 "DBPwd=%1\r\n"
                                 "\r\n"
                                 "[Printer]\r\n"
                                 "Name=Office\r\n")
                      .arg(QLatin1String(stored)));
        const Four s = read();
        EXPECT_EQ(s.host, "fileserver");
        EXPECT_EQ(s.db, "C:\\Tobrix\\DATA.FDB") << "backslashes are not escapes";

        WriteConnectionSettings(s.host, s.db, s.local, "1", ini());
        const QString text = fileText();
        EXPECT_FALSE(text.contains(QLatin1String(stored))) << text.toStdString();
        // The password key stays but is emptied, and the rewritten file uses plain newlines while
        // keeping the comment and the section name as they were.
        EXPECT_TRUE(text.contains("DBPwd=\n")) << text.toStdString();
        EXPECT_TRUE(text.startsWith("; written by an older release\n[general]\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("[Printer]\nName=Office\n")) << "other sections stay";
        // "HostName = fileserver" is rewritten where it stands rather than a second HostName line
        // being added.
        EXPECT_EQ(text.count("HostName"), 1) << "the key is replaced in place, whatever its blanks";
    }
}

TEST_F(ConnectionIni, MissingFileGivesEmptyTextsAndWritingCreatesIt)
{
    // A missing file is not an error: all four values come back empty and reading does not create
    // the file.
    const Four s = read();
    for (const QString &v : {s.host, s.db, s.local, s.protocol})
        EXPECT_TRUE(v.isEmpty());
    EXPECT_FALSE(QFile::exists(ini()));
    WriteConnectionSettings("localhost", "/db.fdb", "0", "1", ini());
    EXPECT_TRUE(QFile::exists(ini()));
    EXPECT_FALSE(fileText().contains("DBPwd"));
}

TEST_F(ConnectionIni, FileThatCannotBeReadOrWrittenIsTold)
{
    // A folder in the file's place cannot be read; nor is it written over.
    ASSERT_TRUE(QDir().mkdir(ini()));
    const QString abs = QFileInfo(ini()).absoluteFilePath();
    // A try/catch is used instead of EXPECT_THROW so the message can be checked: the Russian line
    // with the absolute path first, then a blank line, then the English line.
    try {
        read();
        ADD_FAILURE() << "read a folder";
    } catch (const ConnectionSettingsError &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не удалось прочитать файл \"%1\": ").arg(abs)));
        EXPECT_TRUE(e.text().contains(QStringLiteral("\n\nCannot read \"%1\": ").arg(abs)));
    }
    // Writing fails too, and the folder is left in place.
    EXPECT_THROW(WriteConnectionSettings("localhost", "/db.fdb", "0", "1", ini()), ConnectionSettingsError);
    EXPECT_TRUE(QFileInfo(ini()).isDir());

    // A write into a folder that does not exist fails instead of creating the folder.
    const QString nowhere = work.filePath("missing/connection.ini");
    try {
        WriteConnectionSettings("localhost", "/db.fdb", "0", "1", nowhere);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ConnectionSettingsError &e) {
        const QString where = QFileInfo(nowhere).absoluteFilePath();
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не удалось записать файл \"%1\": ").arg(where)));
        EXPECT_TRUE(e.text().contains(QStringLiteral("\n\nCannot write \"%1\": ").arg(where)));
    }
    // HostName is still empty after the two failed writes, so a failed write never reaches
    // state().
    EXPECT_TRUE(state().HostName.isEmpty()) << "nothing taken over from a file that was not written";
}

TEST(ServerChoice, FromTheLocalServerSetting)
{
    const struct {
        const char *value;
        int choice; // -1: a conversion error
    } cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"2", 1}, {"-1", 1}, {"abc", -1}, {"1.5", -1}, {"0x1", -1}};
    for (const auto &c : cases) {
        if (c.choice < 0) {
            EXPECT_THROW(ServerChoiceFromSetting(c.value), ConnectionSettingsError) << c.value;
        } else {
            EXPECT_EQ(ServerChoiceFromSetting(c.value), c.choice) << c.value;
        }
    }
}

TEST(ConnectToDBForm, RussianLayoutInEveryLanguage)
{
    // Language 2 is chosen, yet every label is still expected in Russian; the language is set back
    // to 0 at the end.
    state().CurrentLanguageID = 2;
    TConnectToDBForm f;
    EXPECT_EQ(f.objectName(), "ConnectToDBForm");
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Настройка подключения к БД"));
    EXPECT_EQ(f.lblSever->text(), QStringLiteral("Сервер БД установлен:"));
    ASSERT_EQ(f.cmbServer->count(), 2);
    EXPECT_EQ(f.cmbServer->itemText(0), QStringLiteral("Локально (на этом компьютере)"));
    EXPECT_EQ(f.cmbServer->itemText(1), QStringLiteral("Удаленно (на другом компьютере)"));
    EXPECT_FALSE(f.cmbServer->isEditable());
    EXPECT_EQ(f.lblHostName->text(), QStringLiteral("Имя сервера:"));
    EXPECT_EQ(f.lblDBName->text(), QStringLiteral("Файл базы данных:"));
    EXPECT_EQ(f.btnOK->text(), QStringLiteral("ОК"));
    EXPECT_TRUE(f.btnOK->isDefault());
    EXPECT_EQ(f.btnCancel->text(), QStringLiteral("Отмена"));
    // Each of these object names must exist among the form's children.
    for (const char *name : {"lblSever", "cmbServer", "lblHostName", "edtHostName", "lblDBName", "edtDatabaseName"})
        EXPECT_NE(f.findChild<QWidget *>(name), nullptr) << name;
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Only the close button is allowed in the title bar.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    f.show();
    // Equal minimum and maximum sizes after show mean the window cannot be resized.
    EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "a fixed frame";
    state().CurrentLanguageID = 0;
}

TEST(ConnectToDBForm, LocalServerIsLocalhost)
{
    TConnectToDBForm f;
    f.edtHostName->setText("typed");
    // With position 0 selected, showing the form replaces the typed name with localhost and
    // disables the field.
    f.show(); // position 0: the show step makes it localhost
    EXPECT_EQ(f.edtHostName->text(), "localhost");
    EXPECT_FALSE(f.edtHostName->isEnabled());

    // Switching to another computer only enables the field; the text stays localhost until the
    // user changes it.
    f.cmbServer->setCurrentIndex(1);
    EXPECT_TRUE(f.edtHostName->isEnabled());
    EXPECT_EQ(f.edtHostName->text(), "localhost") << "kept when switching to another computer";
    f.edtHostName->setText("fileserver");
    f.cmbServer->setCurrentIndex(0);
    EXPECT_EQ(f.edtHostName->text(), "localhost");
    EXPECT_FALSE(f.edtHostName->isEnabled());
    f.hide();

    // Filled as start-up does, on another computer: the name stays.
    TConnectToDBForm g;
    g.edtHostName->setText("fileserver");
    // Here position 1 is chosen before the show, so the show step leaves the typed name alone.
    g.cmbServer->setCurrentIndex(1);
    g.show();
    EXPECT_EQ(g.edtHostName->text(), "fileserver");
    EXPECT_TRUE(g.edtHostName->isEnabled());
}

} // namespace
