#include "connectionsettings.h"
#include "inifile.h"
#include "programstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

const char *const kConnectionSettingsFile = "connection.ini";

namespace {

const QString kSection = QStringLiteral("General");
const QString kMark = QStringLiteral("{AES256-GCM}");
// Ties a cipher text to this one use: a value copied from elsewhere under
// the same key does not decrypt here.
const QByteArray kAad = QByteArrayLiteral("Tobrix Pro connection.ini DBPwd");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// ---- The file: unlike "settings.ini", a file that is there but cannot be
// read is an error, since writing it would keep only the six keys. ---------

IniFile openIni(const QString &path)
{
    IniFile ini(path);
    if (!ini.ReadError().isEmpty())
        throw ConnectionSettingsError(QStringLiteral("Не удалось прочитать файл \"%1\": %2\n\nCannot read \"%1\": %2")
                                          .arg(QFileInfo(path).absoluteFilePath(), ini.ReadError()));
    return ini;
}

QString readText(const IniFile &ini, const QString &key)
{
    return ini.Read(kSection, key).value_or(QString());
}

void saveIni(const IniFile &ini)
{
    try {
        ini.Save();
    } catch (const IniFileError &e) {
        throw ConnectionSettingsError(QStringLiteral("Не удалось записать файл \"%1\": %2\n\nCannot write \"%1\": %2")
                                          .arg(QFileInfo(e.path()).absoluteFilePath(), e.reason()));
    }
}

// ---- The key --------------------------------------------------------------

QString twoLanguages(const QString &ru, const QString &en)
{
    return ru + QStringLiteral("\n\n") + en;
}

QString rewriteHint()
{
    return twoLanguages(
        QStringLiteral("Задайте пароль сервера заново командой \"tobrix --set-server-password\" или строкой "
                       "DBPwd=пароль в разделе [General] файла \"connection.ini\" (при следующем подключении он "
                       "будет сохранен в защищенном виде)."),
        QStringLiteral("Give the server password again with \"tobrix --set-server-password\", or as the line "
                       "DBPwd=password in section [General] of \"connection.ini\" (it is stored protected at the "
                       "next connection)."));
}

struct KeyBytes {
    unsigned char data[kKeySize];
    KeyBytes() { std::memset(data, 0, sizeof data); }
    ~KeyBytes() { OPENSSL_cleanse(data, sizeof data); }
};

ConnectionSettingsError keyError(const QString &path, const QString &ru, const QString &en)
{
    return ConnectionSettingsError(twoLanguages(ru.arg(path), en.arg(path)));
}

// Reads the key file; false when there is none. A key file that anybody but
// its owner could read, or that is not ours, is never used.
bool readKeyFile(const QString &path, KeyBytes &key)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw keyError(path, QStringLiteral("Не удалось открыть файл ключа %1: ") + QString::fromLocal8Bit(std::strerror(errno)),
                       QStringLiteral("Cannot open the key file %1: ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *p) {
        ::close(*p);
        delete p;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw keyError(path,
                       QStringLiteral("Файл ключа %1 должен принадлежать вам и быть доступен только вам (права 0600)."),
                       QStringLiteral("The key file %1 must belong to you and be readable by you only (mode 0600)."));
    ssize_t got = 0;
    while (got < kKeySize) {
        const ssize_t n = ::read(fd, key.data + got, size_t(kKeySize - got));
        if (n <= 0)
            break;
        got += n;
    }
    char extra;
    if (got != kKeySize || ::read(fd, &extra, 1) != 0)
        throw keyError(path, QStringLiteral("Файл ключа %1 поврежден."), QStringLiteral("The key file %1 is damaged."));
    return true;
}

// A new random key, written whole under a temporary name and then linked
// into place: a second program starting at the same moment either wins the
// link or reads the winner's complete key, never half a file.
void createKeyFile(const QString &path, KeyBytes &key)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkpath(dir))
            throw keyError(path, QStringLiteral("Не удалось создать папку для файла ключа %1."),
                           QStringLiteral("Cannot create the folder of the key file %1."));
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    if (RAND_bytes(key.data, kKeySize) != 1)
        throw keyError(path, QStringLiteral("Не удалось получить случайный ключ для %1."),
                       QStringLiteral("Cannot get a random key for %1."));
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.connection.key.XXXXXX"));
    const int fd = ::mkstemp(tmpl.data()); // mode 0600
    if (fd < 0)
        throw keyError(path, QStringLiteral("Не удалось создать файл ключа %1: ") + QString::fromLocal8Bit(std::strerror(errno)),
                       QStringLiteral("Cannot create the key file %1: ") + QString::fromLocal8Bit(std::strerror(errno)));
    ::fchmod(fd, 0600);
    const bool written = ::write(fd, key.data, kKeySize) == kKeySize && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(tmpl.constData());
        throw keyError(path, QStringLiteral("Не удалось записать файл ключа %1."), QStringLiteral("Cannot write the key file %1."));
    }
    const int linked = ::link(tmpl.constData(), QFile::encodeName(path).constData());
    const int linkErrno = errno;
    ::unlink(tmpl.constData());
    if (linked == 0)
        return;
    if (linkErrno == EEXIST && readKeyFile(path, key))
        return;
    throw keyError(path, QStringLiteral("Не удалось записать файл ключа %1: ") + QString::fromLocal8Bit(std::strerror(linkErrno)),
                   QStringLiteral("Cannot write the key file %1: ") + QString::fromLocal8Bit(std::strerror(linkErrno)));
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)>;

CipherCtx newCtx()
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        throw ConnectionSettingsError(QStringLiteral("Out of memory"));
    return ctx;
}

} // namespace

QString ServerPasswordKeyPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tobrix-pro/connection.key");
}

bool IsProtectedServerPassword(const QString &stored)
{
    return stored.startsWith(kMark);
}

QString ProtectServerPassword(const QString &plain)
{
    const QString path = ServerPasswordKeyPath();
    KeyBytes key;
    if (!readKeyFile(path, key))
        createKeyFile(path, key);

    unsigned char nonce[kNonceSize];
    if (RAND_bytes(nonce, kNonceSize) != 1)
        throw ConnectionSettingsError(QStringLiteral("No random numbers for the password's protection"));
    QByteArray text = plain.toUtf8();
    QByteArray out(kNonceSize + text.size() + kTagSize, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(o, nonce, kNonceSize);
    CipherCtx ctx = newCtx();
    int len = 0, fin = 0;
    const bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data, nonce) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad.constData()),
                                      int(kAad.size())) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), o + kNonceSize, &len,
                                      reinterpret_cast<const unsigned char *>(text.constData()), int(text.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), o + kNonceSize + len, &fin) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, o + kNonceSize + text.size()) == 1;
    OPENSSL_cleanse(text.data(), size_t(text.size()));
    if (!ok)
        throw ConnectionSettingsError(QStringLiteral("The server password could not be encrypted"));
    return kMark + QString::fromLatin1(out.toBase64());
}

QString RevealServerPassword(const QString &stored)
{
    if (!IsProtectedServerPassword(stored))
        return stored; // an older file's plain password
    const QString path = ServerPasswordKeyPath();
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kMark.size()).toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    const auto unreadable = [&] {
        return ConnectionSettingsError(
            twoLanguages(QStringLiteral("Сохраненный пароль сервера в \"connection.ini\" не удается расшифровать "
                                        "ключом %1.")
                             .arg(path),
                         QStringLiteral("The stored server password in \"connection.ini\" cannot be decrypted with "
                                        "the key %1.")
                             .arg(path)) +
            QStringLiteral("\n\n") + rewriteHint());
    };
    if (raw.size() < kNonceSize + kTagSize)
        throw unreadable();
    KeyBytes key;
    if (!readKeyFile(path, key))
        throw ConnectionSettingsError(
            twoLanguages(QStringLiteral("Пароль сервера в \"connection.ini\" защищен ключом, которого нет на этом "
                                        "компьютере:\n%1")
                             .arg(path),
                         QStringLiteral("The server password in \"connection.ini\" is protected with a key that is "
                                        "not on this computer:\n%1")
                             .arg(path)) +
            QStringLiteral("\n\n") + rewriteHint());

    const auto *r = reinterpret_cast<const unsigned char *>(raw.constData());
    const int textSize = int(raw.size()) - kNonceSize - kTagSize;
    QByteArray plain(textSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(plain.data());
    unsigned char tag[kTagSize];
    std::memcpy(tag, r + kNonceSize + textSize, kTagSize);
    CipherCtx ctx = newCtx();
    int len = 0, fin = 0;
    const bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data, r) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad.constData()),
                                      int(kAad.size())) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), p, &len, r + kNonceSize, textSize) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), p + len, &fin) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        throw unreadable();
    }
    const QString result = QString::fromUtf8(plain);
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    return result;
}

void ReadConnectionSettings(QString &hostName, QString &databaseName, QString &isLocalServer, QString &protocolName,
                            QString &userName, QString &password, const QString &fileName)
{
    const IniFile ini = openIni(fileName);
    hostName = readText(ini, QStringLiteral("HostName"));
    databaseName = readText(ini, QStringLiteral("DatabaseName"));
    isLocalServer = readText(ini, QStringLiteral("IsLocalServer"));
    protocolName = readText(ini, QStringLiteral("ProtocolName"));
    state().ProtocolName = protocolName;
    userName = readText(ini, QStringLiteral("DBUserName"));
    password = RevealServerPassword(readText(ini, QStringLiteral("DBPwd")));
}

void WriteConnectionSettings(const QString &hostName, const QString &databaseName, const QString &isLocalServer,
                             const QString &protocolName, const QString &userName, const QString &password,
                             const QString &fileName)
{
    IniFile ini = openIni(fileName);
    ini.Write(kSection, QStringLiteral("HostName"), hostName);
    ini.Write(kSection, QStringLiteral("DatabaseName"), databaseName);
    ini.Write(kSection, QStringLiteral("IsLocalServer"), isLocalServer);
    ini.Write(kSection, QStringLiteral("ProtocolName"), protocolName);
    ini.Write(kSection, QStringLiteral("DBUserName"), userName);
    // No password given never wipes one stored meanwhile: the stored one
    // stays and is the one the connection uses. An empty password has
    // nothing to hide and needs no key.
    QString plain = password;
    const QString stored = readText(ini, QStringLiteral("DBPwd"));
    if (password.isEmpty() && !stored.isEmpty())
        plain = RevealServerPassword(stored);
    else
        ini.Write(kSection, QStringLiteral("DBPwd"), password.isEmpty() ? QString() : ProtectServerPassword(password));
    saveIni(ini);

    ProgramState &s = state();
    s.HostName = hostName;
    s.DatabaseName = databaseName;
    s.IsLocalServer = isLocalServer;
    s.ProtocolName = protocolName;
    s.DBUserName = userName;
    s.DBPwd = plain;
}

void StoreServerPassword(const QString &password, const QString &fileName)
{
    IniFile ini = openIni(fileName);
    ini.Write(kSection, QStringLiteral("DBPwd"), password.isEmpty() ? QString() : ProtectServerPassword(password));
    saveIni(ini);
}

int ServerChoiceFromSetting(const QString &isLocalServer)
{
    if (isLocalServer.isEmpty())
        return 0;
    bool ok = false;
    const int v = isLocalServer.toInt(&ok, 10);
    if (!ok)
        throw ConnectionSettingsError(
            twoLanguages(QStringLiteral("\"%1\" не является целым числом (IsLocalServer, \"connection.ini\").")
                             .arg(isLocalServer),
                         QStringLiteral("\"%1\" is not a valid integer value (IsLocalServer, \"connection.ini\").")
                             .arg(isLocalServer)));
    return v == 0 ? 0 : 1;
}
