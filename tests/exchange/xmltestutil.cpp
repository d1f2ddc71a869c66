#include "xmltestutil.h"

#include "dialect.h"
#include "dmunit.h"
#include "statement.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

qint64 Insert(const QString &table, const QVariantMap &values)
{
    QStringList cols, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << (it.key() == QLatin1String("PLAN") ? PlanColumn() : it.key());
        params << u':' + it.key();
    }
    Statement st(conn(),
                 QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), params.join(u',')));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QDate)
            st.bindDate(it.key(), it.value().toDate());
        else if (it.value().typeId() == QMetaType::QByteArray)
            st.bindBytes(it.key(), it.value().toByteArray());
        else
            st.bind(it.key(), it.value());
    }
    return st.execInsert(table);
}

std::vector<TExportItem> ExportCandidates(const QDate &from, const QDate &to, qint64 accountId)
{
    TExportCandidates list;
    list.read(from, to, accountId);
    std::vector<TExportItem> items;
    items.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        items.push_back({list.id(i), list.text(i)});
    return items;
}

std::vector<TExchangeRecord> ParseExchangeDocument(const QByteArray &xml)
{
    QByteArray bytes = xml;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::vector<TExchangeRecord> records;
    ReadExchangeRecords(buffer, [&](const TExchangeRecord &rec) { records.push_back(rec); });
    return records;
}

std::vector<qint64> SortedIds(const QSet<qint64> &ids)
{
    std::vector<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::vector<TExchangeRecord> ExportRecords(const QDate &from, const QDate &to, qint64 accountId,
                                           const QSet<qint64> &ids)
{
    QTemporaryDir folder;
    QFile file(WriteExchangeFile(folder.path(), from, to, accountId, SortedIds(ids)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the export file cannot be read back");
    std::vector<TExchangeRecord> records;
    ReadExchangeRecords(file, [&](const TExchangeRecord &rec) { records.push_back(rec); });
    return records;
}
