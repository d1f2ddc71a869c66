#pragma once
// Rows written as they stand, for exchange fixtures of shapes the bookings
// would not write by themselves; the export's candidates and records and a
// document's records, read through the program's own export window list,
// file writer and reader.
#include "xmlexchange.h"

#include <QString>
#include <QVariantMap>

// Inserts the values (PLAN is the planned flag of either kind) and returns
// the new row's key.
qint64 Insert(const QString &table, const QVariantMap &values);

// The candidates as the export window lists them (TExportCandidates).
struct TExportItem {
    qint64 ID = 0;
    QString Text;
};
std::vector<TExportItem> ExportCandidates(const QDate &from, const QDate &to, qint64 accountId);

// The records of every OPERATION child of the document element
// (ReadExchangeRecords); a malformed document throws DbError.
std::vector<TExchangeRecord> ParseExchangeDocument(const QByteArray &xml);

// The keys in ascending order, as the export takes the chosen ones.
std::vector<qint64> SortedIds(const QSet<qint64> &ids);

// The records of the chosen operations, as the export writes them into its
// file (WriteExchangeFile, into a scratch folder) and the reader reads them.
std::vector<TExchangeRecord> ExportRecords(const QDate &from, const QDate &to, qint64 accountId,
                                           const QSet<qint64> &ids);
