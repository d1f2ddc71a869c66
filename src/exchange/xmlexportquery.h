#pragma once
// The export's reads: which operations a period offers, in which order, and
// the reference rows whose names their records carry.
#include "journalindexes.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <array>

class Statement;

namespace XmlExport {

JournalIndexes ExportIndexes(const QDate &from, const QDate &to);
QString ExportSql(bool oneAccount, JournalIndexes indexes);
QString CandidatesSelect();
void RunExport(Statement &st, const QDate &from, const QDate &to, qint64 accountId);

// The reference tables whose names, rates, units and logins the records
// carry, each read whole once per export: a few rows to some thousands.
enum RefTable { tAccount, tCurrency, tArticle, tProject, tContragent, tUser, tTables };

class ExportNames {
public:
    ExportNames();
    // The rows by key, each with its fields after ID in the order read; a
    // key without a row writes nothing, as a left join gives NULL.
    const QHash<qint64, std::array<QVariant, 3>> &rows(int table) const { return m_rows[table]; }

private:
    QHash<qint64, std::array<QVariant, 3>> m_rows[tTables];
};

} // namespace XmlExport
