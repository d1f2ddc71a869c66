#pragma once
// Installation settings that belong to the deployment, not to the database:
// read once from "tobrix.ini" in the working directory (section "Program"),
// each with a default when the file or the key is missing.
#include "language.h"
#include <QByteArray>
#include <QString>

struct ProgramSettings {
    int codePage = 1251;             // single-byte code page of the stored-text encoding
    QByteArray credentialKey = "TBRX"; // four upper-case Latin letters; never change for a live database
    QString makerSite = QStringLiteral("https://tobrix.example/");
    // The maker's notice of the About window, one per interface language.
    QString makerNoticeRu = QStringLiteral("© Разработчики Tobrix Pro");
    QString makerNoticeEn = QStringLiteral("© Tobrix Pro developers");
    // Seconds a statement, fetch or commit on the server may go without an
    // answer before it is given up as a lost connection (0: no limit).
    int serverWaitLimit = 30;
    // The account that tells, before anyone logs in, whether the server opens
    // a database as one of this program's. The operator makes it with no
    // privilege at all, so its password guards nothing; it is still the
    // deployment's to choose, never a constant of the program.
    QString serverProbeAccount = QStringLiteral("TOBRIX_PROBE");
    QString serverProbePassword = QStringLiteral("tobrix-probe");

    // The notice in the interface language (English, otherwise Russian).
    const QString &makerNotice(Language language) const
    {
        return language == Language::English ? makerNoticeEn : makerNoticeRu;
    }
};

ProgramSettings &programSettings();

// Reads "tobrix.ini" from the given folder (the working directory when empty).
void LoadProgramSettings(const QString &folder = {});
