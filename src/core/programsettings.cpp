/*
 * Holds the one ProgramSettings instance for the run and fills it from the ini file's Program
 * section. Every field is reset to its default first, and each key replaces a default only when it
 * is present and valid. The server wait limit is passed to SetServerWaitLimit whether or not the
 * file exists.
 */
#include "programsettings.h"
#include "dbbackend.h"
#include "workingfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

ProgramSettings &programSettings()
{
    static ProgramSettings s;
    return s;
}

void LoadProgramSettings(const QString &folder)
{
    ProgramSettings &s = programSettings();
    // Resetting first means a second load keeps nothing from an earlier file.
    s = ProgramSettings{};
    const QString path = folder.isEmpty() ? WorkingFilePath(QStringLiteral("tobrix.ini")) : QDir(folder).filePath("tobrix.ini");
    if (!QFileInfo::exists(path)) {
        SetServerWaitLimit(s.serverWaitLimit);
        return;
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Program"));
    bool ok = false;
    const int cp = ini.value(QStringLiteral("CodePage")).toInt(&ok);
    if (ok && cp > 0)
        s.codePage = cp;
    const QString key = ini.value(QStringLiteral("CredentialKey")).toString();
    static const QRegularExpression fourLetters(QStringLiteral("^[A-Z]{4}$"));
    // Only exactly four upper-case Latin letters are taken: "ABCD" is used, while "abcd" or
    // "ABCDE" keep the default.
    if (fourLetters.match(key).hasMatch())
        s.credentialKey = key.toLatin1();
    const QString site = ini.value(QStringLiteral("MakerSite")).toString();
    if (!site.isEmpty())
        s.makerSite = site;
    // "MakerNotice" gives one text for both languages; a language's own key wins.
    const QString notice = ini.value(QStringLiteral("MakerNotice")).toString();
    const QString noticeRu = ini.value(QStringLiteral("MakerNoticeRu")).toString();
    const QString noticeEn = ini.value(QStringLiteral("MakerNoticeEn")).toString();
    // With MakerNotice=X and MakerNoticeRu=Y, the Russian notice is Y and the English one X.
    if (!noticeRu.isEmpty() || !notice.isEmpty())
        s.makerNoticeRu = noticeRu.isEmpty() ? notice : noticeRu;
    if (!noticeEn.isEmpty() || !notice.isEmpty())
        s.makerNoticeEn = noticeEn.isEmpty() ? notice : noticeEn;
    const int wait = ini.value(QStringLiteral("ServerWaitLimit")).toInt(&ok);
    // A value of 0 is accepted; a negative or non-numeric value keeps the default.
    if (ok && wait >= 0)
        s.serverWaitLimit = wait;
    SetServerWaitLimit(s.serverWaitLimit);
    const QString probe = ini.value(QStringLiteral("ServerProbeAccount")).toString();
    if (!probe.isEmpty())
        s.serverProbeAccount = probe;
    const QString probePassword = ini.value(QStringLiteral("ServerProbePassword")).toString();
    if (!probePassword.isEmpty())
        s.serverProbePassword = probePassword;
}
