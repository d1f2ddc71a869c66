#pragma once
// Fills a database with a generated journal: reference rows and N
// operations of every kind spread over accounts, currencies, articles,
// projects, contragents, users and ten years of dates.
#include <QString>

struct TJournalGenOptions {
    qint64 Operations = 100000;
    int Accounts = 20;
    int Articles = 40;
    int Projects = 10;
    int Contragents = 200;
    // Debt rows among the operations drawn, in percent; the other kinds
    // keep their shares among the rest.
    int DebtPercent = 8;
    unsigned Seed = 20240601;
};

// Works on the open data module `dm`. Returns the number of OPERATION rows
// written (transfers count two rows each).
qint64 GenerateJournal(const TJournalGenOptions &options);
