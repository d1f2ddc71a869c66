/*
 * Stores and checks user credentials. Passwords become salted PBKDF2-HMAC-SHA256 strings whose
 * mark, iteration count, salt and key are joined by '$'. Logins are kept byte-scrambled with the
 * configured credential key. On the server kind, LogIn opens the connection as the user's own
 * account and takes the OUSER row tied to it. Otherwise it selects every OUSER row whose raw LOGIN
 * equals the scrambled typed login and tries each PWD in ID order, rehashing a matching old-form
 * PWD before the user becomes current.
 */
#include "login.h"
#include "errormessage.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "programsettings.h"
#include "programstate.h"
#include "rights.h"
#include "serveraccounts.h"
#include "connectionlost.h"
#include "statement.h"
#include "storedtable.h"
#include "uiseam.h"

#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <vector>

#include <openssl/evp.h>

namespace {

// The first of the four '$'-separated fields; parseHash rejects any stored value that does not
// start with exactly this text.
const QByteArray kHashMark = QByteArrayLiteral("pbkdf2-sha256");
// Kept a multiple of 4, since HashPassword fills the salt as kSaltBytes / 4 32-bit words (16 bytes
// gives 4 words).
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// A stored count outside these bounds is not ours (or a forged row that
// would stall the login): it never verifies.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool parseHash(const QByteArray &stored, ParsedHash &out)
{
    // Base64 never contains '$', so a well-formed value splits into exactly four parts; an extra
    // '$' anywhere gives five and the value is rejected.
    const QList<QByteArray> parts = stored.split('$');
    if (parts.size() != 4 || parts[0] != kHashMark)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    if (!ok || out.iterations < kMinIterations || out.iterations > kMaxIterations)
        return false;
    // AbortOnBase64DecodingErrors makes the result false on any character outside the alphabet
    // instead of skipping it, so a damaged field fails the parse.
    const auto salt = QByteArray::fromBase64Encoding(parts[2], QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3], QByteArray::AbortOnBase64DecodingErrors);
    // The key must be exactly kKeyBytes so the later comparison with a fresh derivation is between
    // equal lengths.
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyBytes)
        return false;
    out.salt = salt.decoded;
    out.key = key.decoded;
    return true;
}

// OpenSSL's PBKDF2: the same key as any PBKDF2-HMAC-SHA256, at a fifth of
// the time of Qt's digestor (each login runs 600 000 rounds).
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    // Hashing the UTF-8 bytes gives the same key for the same text whatever the local encoding.
    const QByteArray secret = password.toUtf8();
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        throw DbError(QStringLiteral("The password hash could not be computed"));
    return key;
}

// Comparison whose time does not depend on where the values differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QByteArray HashPassword(const QString &password, int iterations)
{
    // Clamping keeps a new hash inside the bounds parseHash accepts, so it always parses back: a
    // request for 10 becomes 1000.
    iterations = std::clamp(iterations, kMinIterations, kMaxIterations);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const QByteArray key = derive(password, salt, iterations);
    // The 16-byte salt encodes to 24 base64 characters and the 32-byte key to 44.
    return kHashMark + '$' + QByteArray::number(iterations) + '$' + salt.toBase64() + '$' + key.toBase64();
}

bool IsPasswordHash(const QByteArray &stored)
{
    ParsedHash h;
    return parseHash(stored, h);
}

bool VerifyPasswordHash(const QString &password, const QByteArray &stored)
{
    ParsedHash h;
    if (!parseHash(stored, h))
        return false;
    // Re-derives with the stored salt and count, then compares without an early exit.
    return sameBytes(derive(password, h.salt, h.iterations), h.key);
}

QByteArray ScrambledLogin(const QString &login)
{
    QByteArray bytes = login.toUtf8();
    // LogIn matches this result byte for byte against the stored LOGIN, so the key must be the one
    // in use when the login was stored.
    ShiftScramble(bytes, programSettings().credentialKey, true);
    return bytes;
}

namespace {

void becomeUser(qint64 id, const QString &name)
{
    // From here on the session's writes need this row as it is now.
    BeginUserSession(int(id));
    state().CurrentUserID = int(id);
    state().CurrentUserName = name;
}

// The server kind: the account is the user's own; the server checks the
// password. Nothing is written (an ordinary user may not write OUSER).
LoginOutcome serverLogIn(const QString &login, const QString &password, bool *serverFailure)
{
    Connection &c = conn();
    try {
        c.logInAs(ServerAccountName(login), ServerAccountPassword(password), ServerLoginRoles());
    } catch (const ServerOpenError &e) {
        // Only a refused login counts as Refused; any other open failure sets serverFailure, shows
        // a message when a UI exists and reports Failed.
        if (e.why() == ServerOpenFailure::Login)
            return LoginOutcome::Refused;
        if (serverFailure)
            *serverFailure = true;
        if (hasUi())
            ui().message(nullptr, ServerOpenMessage(e.why(), state().language(), state().HostName, c.database()),
                         UiSeam::Icon::Error);
        return LoginOutcome::Failed;
    }
    // CURRENT_USER is now the account just logged into; when several OUSER rows name it, the
    // lowest ID wins.
    Statement st(c, QStringLiteral("SELECT OUSER.ID, OUSER.DESCRIPTION FROM OUSER WHERE OUSER.SRVUSER = CURRENT_USER "
                                   "ORDER BY OUSER.ID"));
    st.exec();
    if (!st.next())
        return LoginOutcome::Refused;
    becomeUser(st.toInt("ID"), st.toText("DESCRIPTION"));
    return LoginOutcome::LoggedIn;
}

} // namespace

bool LoginOpensConnection()
{
    return conn().dialect().usersAreServerAccounts();
}

LoginOutcome LogIn(const QString &login, const QString &password, bool *serverFailure)
{
    // Reset first so a caller never reads a stale true from an earlier attempt.
    if (serverFailure)
        *serverFailure = false;
    // The dialog never sends an empty field; an empty pair must not match a
    // user whose login or password was never set.
    if (login.isEmpty() || password.isEmpty())
        return LoginOutcome::Refused;
    if (LoginOpensConnection()) {
        try {
            // Other exceptions from the server path, such as from the OUSER query, are shown here
            // as Failed while serverFailure stays false.
            return serverLogIn(login, password, serverFailure);
        } catch (const std::exception &e) {
            ShowErrorMessage(e);
            return LoginOutcome::Failed;
        }
    }
    try {
        struct Candidate {
            qint64 id;
            QString name;
            QByteArray pwd;
        };
        std::vector<Candidate> candidates;
        {
            // Both columns are read as raw bytes so the scrambled LOGIN is compared, and PWD
            // returned, without text decoding.
            Statement st(conn(),
                         QStringLiteral("SELECT OUSER.ID, OUSER.DESCRIPTION, %1 AS PWD FROM OUSER "
                                        "WHERE (%2 = :LOGIN) ORDER BY OUSER.ID")
                             .arg(RawBytesColumn(QStringLiteral("OUSER.PWD")),
                                  RawBytesColumn(QStringLiteral("OUSER.LOGIN"))));
            st.bindBytes("LOGIN", ScrambledLogin(login)).exec();
            while (st.next())
                candidates.push_back({st.toInt("ID"), st.toText("DESCRIPTION"), st.toBytes("PWD")});
        }
        // The old stored form of the typed password, to recognise a PWD that
        // a database written before still holds. The comparison goes from the
        // typed text to the stored form, never the other way.
        QByteArray oldForm = password.toUtf8();
        ShiftScramble(oldForm, programSettings().credentialKey, true);

        // The first candidate whose PWD matches wins, so two users sharing a login but not a
        // password can each log in.
        for (const Candidate &c : candidates) {
            bool match = false;
            bool rehash = false;
            if (IsPasswordHash(c.pwd)) {
                match = VerifyPasswordHash(password, c.pwd);
            } else if (!c.pwd.isEmpty() && sameBytes(c.pwd, oldForm)) {
                match = true;
                rehash = true;
            }
            if (!match)
                continue;
            if (rehash) {
                // If this rewrite throws, the login reports Failed and the user does not become
                // current.
                StoredRow(UserTable()).set("PWD", HashPassword(password, PasswordHashIterations)).update(c.id);
            }
            becomeUser(c.id, c.name);
            return LoginOutcome::LoggedIn;
        }
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return LoginOutcome::Failed;
    }
    return LoginOutcome::Refused;
}

void CheckLogin(const QString &login, const QString &password, bool &success)
{
    // Refused and Failed both give false.
    success = LogIn(login, password) == LoginOutcome::LoggedIn;
}

bool CheckLogin(const QString &login, const QString &password)
{
    bool ok = false;
    CheckLogin(login, password, ok);
    return ok;
}

bool SetAdminCredentials(const QString &login, const QString &password)
{
    try {
        StoredRow(UserTable())
            .set("LOGIN", ScrambledLogin(login))
            .set("PWD", HashPassword(password, PasswordHashIterations))
            .update(1);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return false;
    }
    // Runs only after a successful store; its result does not change the return value.
    OpenMakerSite();
    return true;
}

bool OpenMakerSite()
{
    const QUrl url(programSettings().makerSite.trimmed(), QUrl::StrictMode);
    // An http address or a bare word from the settings returns false without opening anything.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return false;
    return hasUi() && ui().openUrl(url);
}

AdminLogin ReadAdminLogin()
{
    try {
        Statement st(conn(), QStringLiteral("SELECT %1 AS LOGIN FROM OUSER WHERE OUSER.ID = 1")
                                          .arg(RawBytesColumn(QStringLiteral("LOGIN"))));
        st.exec();
        // Without user 1 there is no account to give credentials to.
        if (!st.next())
            return AdminLogin::Stored;
        // Any non-empty stored login, even one whose text would look blank, means an ordinary
        // start.
        return st.toBytes("LOGIN").isEmpty() ? AdminLogin::Empty : AdminLogin::Stored;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return AdminLogin::Unknown;
    }
}

QList<QPair<QString, QString>> LoginInfoLines(Language language, AdminLogin admin, bool serverElsewhere)
{
    QList<QPair<QString, QString>> lines;
    if (admin == AdminLogin::Unknown || language == Language::Unknown)
        return lines;
    const QString attention = TextIn(language, QStringLiteral("Внимание!"), QStringLiteral("Attention!"));
    if (admin == AdminLogin::Stored) {
        lines.append({attention, TextIn(language, QStringLiteral(" Введите логин и пароль для доступа в систему !"),
                                        QStringLiteral(" Enter login and password for access to system !"))});
        return lines;
    }
    lines.append({attention, TextIn(language, QStringLiteral(" Это Ваш первый вход в систему !"),
                                    QStringLiteral(" It is your first access to system !"))});
    // The second first-run line has an empty text; its hint depends on whether credentials are
    // entered on a remote server.
    if (serverElsewhere)
        lines.append({TextIn(language, QStringLiteral("Пожалуйста, введите логин и пароль на сервере !"),
                             QStringLiteral("Please, input login and password on server !")),
                      QString()});
    else
        lines.append({TextIn(language, QStringLiteral("Пожалуйста, запомните вводимые логин и пароль !"),
                             QStringLiteral("Please, remember entered login and password !")),
                      QString()});
    return lines;
}
