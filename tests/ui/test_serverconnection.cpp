// "connection.ini" with its protected server password, and the connection
// dialog of the server kind.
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
#include <sys/stat.h>

namespace {

// Each test has its own working folder and its own configuration folder, so
// no key of the person running the tests is ever touched.
class ConnectionIni : public ::testing::Test {
protected:
    QTemporaryDir work;
    QByteArray previousConfig;

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath("config")));
        SetProgramDefaults();
    }
    void TearDown() override
    {
        if (previousConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig);
        SetProgramDefaults();
    }

    QString ini() const { return work.filePath("connection.ini"); }
    QString fileText() const
    {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void writeFile(const QString &text) const
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    struct Six {
        QString host, db, local, protocol, user, pwd;
    };
    Six read() const
    {
        Six s;
        ReadConnectionSettings(s.host, s.db, s.local, s.protocol, s.user, s.pwd, ini());
        return s;
    }
    static int mode(const QString &path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
};

TEST_F(ConnectionIni, RoundTripKeepsThePasswordOutOfTheFile)
{
    const QString password = QStringLiteral("s3cret = ;пароль");
    EXPECT_EQ(ServerPasswordKeyPath(), work.filePath("config/tobrix-pro/connection.key"));
    WriteConnectionSettings("db.example.org", "/srv/tobrix/data.fdb", "1", "1", "SYSDBA", password, ini());

    const QString text = fileText();
    EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("пароль")));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << text.toStdString();
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"[General]", "HostName=db.example.org", "DatabaseName=/srv/tobrix/data.fdb",
                                            "IsLocalServer=1", "ProtocolName=1", "DBUserName=SYSDBA"}));
    EXPECT_TRUE(lines[6].startsWith("DBPwd={AES256-GCM}")) << lines[6].toStdString();

    // The program-wide fields hold what was written, the password plain.
    EXPECT_EQ(state().HostName, "db.example.org");
    EXPECT_EQ(state().DatabaseName, "/srv/tobrix/data.fdb");
    EXPECT_EQ(state().IsLocalServer, "1");
    EXPECT_EQ(state().DBUserName, "SYSDBA");
    EXPECT_EQ(state().DBPwd, password);

    // The key lies outside the file, for its owner only.
    EXPECT_EQ(mode(ServerPasswordKeyPath()), 0600);
    EXPECT_EQ(mode(QFileInfo(ServerPasswordKeyPath()).absolutePath()), 0700);
    EXPECT_EQ(QFileInfo(ServerPasswordKeyPath()).size(), 32);

    SetProgramDefaults();
    const Six s = read();
    EXPECT_EQ(s.host, "db.example.org");
    EXPECT_EQ(s.db, "/srv/tobrix/data.fdb");
    EXPECT_EQ(s.local, "1");
    EXPECT_EQ(s.protocol, "1");
    EXPECT_EQ(state().ProtocolName, "1") << "the protocol also goes into the field";
    EXPECT_EQ(s.user, "SYSDBA");
    EXPECT_EQ(s.pwd, password);

    // A new write encrypts afresh (new nonce) under the same key.
    const QString first = lines[6];
    WriteConnectionSettings("db.example.org", "/srv/tobrix/data.fdb", "1", "1", "SYSDBA", password, ini());
    const QString second = fileText().split('\n', Qt::SkipEmptyParts).value(6);
    EXPECT_NE(first, second);
    EXPECT_EQ(read().pwd, password);
}

TEST_F(ConnectionIni, OlderPlainFileIsReadAndWrittenProtected)
{
    writeFile("; written by an older release\r\n"
              "[general]\r\n"
              "HostName = fileserver\r\n"
              "DatabaseName=C:\\Tobrix\\DATA.FDB\r\n"
              "IsLocalServer=1\r\n"
              "ProtocolName=1\r\n"
              "DBUserName=BOSS\r\n"
              "DBPwd=oldplain\r\n"
              "\r\n"
              "[Printer]\r\n"
              "Name=Office\r\n");
    const Six s = read();
    EXPECT_EQ(s.host, "fileserver");
    EXPECT_EQ(s.db, "C:\\Tobrix\\DATA.FDB") << "backslashes are not escapes";
    EXPECT_EQ(s.user, "BOSS");
    EXPECT_EQ(s.pwd, "oldplain") << "a value without the mark is the plain password";
    EXPECT_FALSE(QFile::exists(ServerPasswordKeyPath())) << "reading creates no key";

    WriteConnectionSettings(s.host, s.db, s.local, "1", s.user, s.pwd, ini());
    const QString text = fileText();
    EXPECT_FALSE(text.contains("oldplain")) << text.toStdString();
    EXPECT_TRUE(text.contains("DBPwd={AES256-GCM}"));
    EXPECT_TRUE(text.startsWith("; written by an older release\n[general]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[Printer]\nName=Office\n")) << "other sections stay";
    EXPECT_EQ(text.count("HostName"), 1) << "the key is replaced in place, whatever its blanks";
    EXPECT_EQ(read().pwd, "oldplain");
}

TEST_F(ConnectionIni, MissingFileGivesEmptyTextsAndWritingCreatesIt)
{
    const Six s = read();
    for (const QString &v : {s.host, s.db, s.local, s.protocol, s.user, s.pwd})
        EXPECT_TRUE(v.isEmpty());
    EXPECT_FALSE(QFile::exists(ini()));

    // No password, nothing to protect: no key is made for it.
    WriteConnectionSettings("localhost", "/db.fdb", "0", "1", "SYSDBA", QString(), ini());
    EXPECT_TRUE(fileText().contains("DBPwd=\n"));
    EXPECT_FALSE(QFile::exists(ServerPasswordKeyPath()));
    EXPECT_TRUE(read().pwd.isEmpty());
}

TEST_F(ConnectionIni, NoPasswordNeverWipesAStoredOne)
{
    WriteConnectionSettings("localhost", "/db.fdb", "0", "1", "SYSDBA", "given meanwhile", ini());
    const QString stored = fileText().section("DBPwd=", 1).section('\n', 0, 0);
    SetProgramDefaults();

    WriteConnectionSettings("otherhost", "/other.fdb", "1", "1", "SYSDBA", QString(), ini());
    EXPECT_EQ(fileText().section("DBPwd=", 1).section('\n', 0, 0), stored) << "left as it was";
    EXPECT_EQ(state().DBPwd, "given meanwhile") << "the connection uses the stored password";
    const Six s = read();
    EXPECT_EQ(s.pwd, "given meanwhile");
    EXPECT_EQ(s.host, "otherhost");
    EXPECT_EQ(s.db, "/other.fdb");
}

TEST_F(ConnectionIni, FileThatCannotBeReadOrWrittenIsTold)
{
    // A folder in the file's place cannot be read; nor is it written over.
    ASSERT_TRUE(QDir().mkdir(ini()));
    const QString abs = QFileInfo(ini()).absoluteFilePath();
    try {
        read();
        ADD_FAILURE() << "read a folder";
    } catch (const ConnectionSettingsError &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не удалось прочитать файл \"%1\": ").arg(abs)));
        EXPECT_TRUE(e.text().contains(QStringLiteral("\n\nCannot read \"%1\": ").arg(abs)));
    }
    EXPECT_THROW(StoreServerPassword(QString(), ini()), ConnectionSettingsError);
    EXPECT_TRUE(QFileInfo(ini()).isDir());

    const QString nowhere = work.filePath("missing/connection.ini");
    try {
        WriteConnectionSettings("localhost", "/db.fdb", "0", "1", "SYSDBA", QString(), nowhere);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ConnectionSettingsError &e) {
        const QString where = QFileInfo(nowhere).absoluteFilePath();
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не удалось записать файл \"%1\": ").arg(where)));
        EXPECT_TRUE(e.text().contains(QStringLiteral("\n\nCannot write \"%1\": ").arg(where)));
    }
    EXPECT_TRUE(state().HostName.isEmpty()) << "nothing taken over from a file that was not written";
}

TEST_F(ConnectionIni, ProtectedPasswordThatCannotBeReadIsAnError)
{
    const struct {
        const char *what;
        std::function<void(const QString &key)> spoil;
        const char *says;
    } cases[] = {
        {"key file gone", [](const QString &key) { QFile::remove(key); }, "not on this computer"},
        {"another key",
         [](const QString &key) {
             QFile f(key);
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(32, 'k'));
         },
         "cannot be decrypted"},
        {"key readable by others", [](const QString &key) { ::chmod(QFile::encodeName(key).constData(), 0644); },
         "readable by you only"},
        {"key cut short",
         [](const QString &key) {
             QFile f(key);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(16, 'k'));
         },
         "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(work.filePath("config")).removeRecursively();
        WriteConnectionSettings("localhost", "/db.fdb", "0", "1", "SYSDBA", "pw", ini());
        c.spoil(ServerPasswordKeyPath());
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const ConnectionSettingsError &e) {
            EXPECT_TRUE(e.text().contains(c.says)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(ServerPasswordKeyPath())) << e.text().toStdString();
        }
    }

    // A changed cipher text fails its check rather than giving another password.
    QDir(work.filePath("config")).removeRecursively();
    WriteConnectionSettings("localhost", "/db.fdb", "0", "1", "SYSDBA", "pw", ini());
    QString text = fileText();
    const qsizetype at = text.indexOf("DBPwd={AES256-GCM}") + 20;
    text[at] = text[at] == u'A' ? u'B' : u'A';
    writeFile(text);
    EXPECT_THROW(read(), ConnectionSettingsError);
}

TEST_F(ConnectionIni, StoringAPasswordKeepsEverythingElse)
{
    // Even a stored value that no longer decrypts is simply replaced.
    writeFile("[General]\nHostName=fileserver\nDatabaseName=/db.fdb\nIsLocalServer=1\nDBPwd={AES256-GCM}AAAA\n[Other]\nA=1\n");
    StoreServerPassword("new secret", ini());
    const QString text = fileText();
    EXPECT_FALSE(text.contains("new secret"));
    EXPECT_TRUE(text.startsWith("[General]\nHostName=fileserver\nDatabaseName=/db.fdb\nIsLocalServer=1\nDBPwd={AES256-GCM}"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("[Other]\nA=1\n"));
    const Six s = read();
    EXPECT_EQ(s.pwd, "new secret");
    EXPECT_EQ(s.host, "fileserver");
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
    for (const char *name : {"lblSever", "cmbServer", "lblHostName", "edtHostName", "lblDBName", "edtDatabaseName"})
        EXPECT_NE(f.findChild<QWidget *>(name), nullptr) << name;
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    f.show();
    EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "a fixed frame";
    state().CurrentLanguageID = 0;
}

TEST(ConnectToDBForm, LocalServerIsLocalhost)
{
    TConnectToDBForm f;
    f.edtHostName->setText("typed");
    f.show(); // position 0: the show step makes it localhost
    EXPECT_EQ(f.edtHostName->text(), "localhost");
    EXPECT_FALSE(f.edtHostName->isEnabled());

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
    g.cmbServer->setCurrentIndex(1);
    g.show();
    EXPECT_EQ(g.edtHostName->text(), "fileserver");
    EXPECT_TRUE(g.edtHostName->isEnabled());
}

} // namespace
