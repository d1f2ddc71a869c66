#pragma once
// Rows written as they stand, for exchange fixtures of shapes the bookings
// would not write by themselves; the export's candidates and records and a
// document's records, read through the program's own export window list,
// file writer and reader.
#include "listdocument.h"
#include "xmlexchange.h"

#include <QHash>

#include <QString>
#include <QVariantMap>

// Inserts the values (PLAN is the planned flag of either kind) and returns
// the new row's key.
qint64 Insert(const QString &table, const QVariantMap &values);

// The key of the reference row (of the table) an import made for a name, the
// smallest when several carry it; -1 when none.
qint64 GetIDByDescription(const QString &table, const QString &description);

// The candidates as the export window lists them (TExportCandidates).
struct TExportItem {
    qint64 ID = 0;
    QString Text;
};
std::vector<TExportItem> ExportCandidates(const QDate &from, const QDate &to, qint64 accountId);

// One record: attribute name -> the characters the document holds.
using TExchangeRecord = QHash<QString, QString>;

// A document holding the records, written here apart from the program's
// writer, for files of shapes no export writes (every attribute a record
// has; DEBTCHAIN and DEBTMOVE where the record has them).
QByteArray WriteExchangeDocument(const std::vector<TExchangeRecord> &records);

// Books a file's text as the import window does (ImportExchangeFile, from a
// scratch file), or the records from a file that holds them; returns the
// number of OPERATION rows written.
int ImportExchangeDocument(const QByteArray &document);
int ImportExchangeRecords(const std::vector<TExchangeRecord> &records);

// The records of every OPERATION child of the document element, each
// attribute the import knows by its name (ReadExchangeSlots); a malformed
// document throws DbError.
std::vector<TExchangeRecord> ParseExchangeDocument(const QByteArray &xml);

// The text a document's characters carry (AnsiWiden turned back).
inline QString AnsiNarrow(const QString &chars)
{
    return QString::fromUtf8(AnsiNarrowExactly(chars).value());
}

// The lines of a list document (without their ends) as the program writes
// its file: into a scratch working folder, the desktop's "open" answered by
// a fake of its own.
QStringList WrittenListLines(TListDocument &&doc);

// The operations with these keys alone, as the export takes them.
TExportChoice ChosenIds(const QSet<qint64> &ids);

// The file the export writes of the chosen operations (WriteExchangeFile,
// into a scratch folder).
QByteArray ExportFile(const QDate &from, const QDate &to, qint64 accountId, const QSet<qint64> &ids);

// The records of the chosen operations, as the export writes them into its
// file and the reader reads them.
std::vector<TExchangeRecord> ExportRecords(const QDate &from, const QDate &to, qint64 accountId,
                                           const QSet<qint64> &ids);
