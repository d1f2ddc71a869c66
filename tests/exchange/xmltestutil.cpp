/*
 * Writes test rows straight into the database and runs the exchange export, import and list saving
 * end to end through files in scratch folders. Insert builds one INSERT from a value map and binds
 * each value by its type. ExportFile writes the chosen operations with WriteExchangeFile and reads
 * the bytes back, which ExportRecords then passes through ParseExchangeDocument.
 * WriteExchangeDocument builds a document by hand from records, and ImportExchangeDocument puts it
 * in a scratch file before handing the path to ImportExchangeFile.
 */
#include "xmltestutil.h"

#include "dialect.h"
#include "fakeui.h"
#include "dmunit.h"
#include "statement.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

qint64 Insert(const QString &table, const QVariantMap &values)
{
    // Both loops walk the same key-sorted map, so the column list, the parameter list and the
    // binds line up. The PLAN key is written to the column PlanColumn() names, but its parameter
    // keeps the name :PLAN so the bind loop below still finds it.
    QStringList cols, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << (it.key() == QLatin1String("PLAN") ? PlanColumn() : it.key());
        params << u':' + it.key();
    }
    Statement st(conn(),
                 QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), params.join(u',')));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Dates and byte arrays go through their own binders; every other type goes through the
        // generic bind.
        if (it.value().typeId() == QMetaType::QDate)
            st.bindDate(it.key(), it.value().toDate());
        else if (it.value().typeId() == QMetaType::QByteArray)
            st.bindBytes(it.key(), it.value().toByteArray());
        else
            st.bind(it.key(), it.value());
    }
    return st.execInsert(table);
}

qint64 GetIDByDescription(const QString &table, const QString &description)
{
    Statement st(conn(), QStringLiteral("SELECT MIN(ID) AS ID FROM %1 WHERE DESCRIPTION = :D").arg(table));
    st.bindText("D", description).exec();
    // MIN over no matching rows still gives one row holding NULL, so the NULL check is what turns
    // "no such name" into -1.
    return st.next() && !st.isNull(QStringLiteral("ID")) ? st.toInt(QStringLiteral("ID")) : -1;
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
    // QBuffer wants a pointer to a mutable array, so the const input is copied first.
    QByteArray bytes = xml;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The attributes the import knows, plus the two debt attributes it does not list.
    QStringList names = ExchangeAttributes();
    names << QString::fromLatin1(kDebtChainAttribute) << QString::fromLatin1(kDebtMoveAttribute);
    std::vector<TExchangeRecord> records;
    ReadExchangeSlots(buffer, [&](const TExchangeSlots &read) {
        TExchangeRecord rec;
        // Only attributes present on the element are put in the record; an absent one is left out
        // rather than stored as an empty string.
        for (const QString &name : names)
            if (const QStringView value = read.value(TExchangeSlots::slotOf(name)); !value.isNull())
                rec.insert(name, value.toString());
        records.push_back(rec);
    });
    return records;
}

TExportChoice ChosenIds(const QSet<qint64> &ids)
{
    TExportChoice chosen;
    // Each key is narrowed to qint32 and the keys are then sorted, since a QSet iterates in no
    // defined order.
    for (const qint64 id : ids)
        chosen.Keys.push_back(qint32(id));
    std::sort(chosen.Keys.begin(), chosen.Keys.end());
    chosen.Count = int(chosen.Keys.size());
    return chosen;
}

QByteArray ExportFile(const QDate &from, const QDate &to, qint64 accountId, const QSet<qint64> &ids)
{
    // The scratch folder and the file in it are removed when this function returns, so the whole
    // file is read before then.
    QTemporaryDir folder;
    QFile file(WriteExchangeFile(folder.path(), from, to, accountId, ChosenIds(ids)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the export file cannot be read back");
    return file.readAll();
}

std::vector<TExchangeRecord> ExportRecords(const QDate &from, const QDate &to, qint64 accountId,
                                           const QSet<qint64> &ids)
{
    return ParseExchangeDocument(ExportFile(from, to, accountId, ids));
}

QByteArray WriteExchangeDocument(const std::vector<TExchangeRecord> &records)
{
    // Quotes and angle brackets are escaped, and tab, newline and carriage return are written as
    // character references so that an XML reader does not turn them into plain spaces inside the
    // attribute value.
    auto escaped = [](const QString &value) {
        QString s;
        for (const QChar c : value) {
            switch (c.unicode()) {
            case '&': s += QStringLiteral("&amp;"); break;
            case '<': s += QStringLiteral("&lt;"); break;
            case '>': s += QStringLiteral("&gt;"); break;
            case '"': s += QStringLiteral("&quot;"); break;
            case '\t': s += QStringLiteral("&#9;"); break;
            case '\n': s += QStringLiteral("&#10;"); break;
            case '\r': s += QStringLiteral("&#13;"); break;
            default: s += c;
            }
        }
        return s;
    };
    QStringList names = ExchangeAttributes();
    names << QString::fromLatin1(kDebtChainAttribute) << QString::fromLatin1(kDebtMoveAttribute);
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<EXCHANGE>\n<OPERATION>\n");
    for (const TExchangeRecord &r : records) {
        doc += QStringLiteral("<RECORD");
        // Attributes are written in the order of the names list; a record key outside that list is
        // not written.
        for (const QString &name : names)
            if (r.contains(name))
                doc += u' ' + name + QStringLiteral("=\"") + escaped(r.value(name)) + u'"';
        doc += QStringLiteral("/>\n");
    }
    doc += QStringLiteral("</OPERATION>\n</EXCHANGE>\n");
    return doc.toUtf8();
}

int ImportExchangeDocument(const QByteArray &document)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("import.xml"));
    QFile file(path);
    // A short write counts as a failure, the same as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        throw std::runtime_error("the import file cannot be written");
    // Closing flushes the bytes to disk before the import opens the same path.
    file.close();
    return ImportExchangeFile(path);
}

int ImportExchangeRecords(const std::vector<TExchangeRecord> &records)
{
    return ImportExchangeDocument(WriteExchangeDocument(records));
}

QStringList WrittenListLines(TListDocument &&doc)
{
    FakeUi opener;
    QTemporaryDir folder;
    // The list is saved relative to the working folder, so that folder is pointed at the scratch
    // folder for the save and then set back.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    const QString path = SaveAndOpenListCells(std::move(doc), QStringLiteral("list.xls"));
    QDir::setCurrent(previous);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the list document cannot be read back");
    // The file's lines end in CRLF; the final terminator leaves one empty piece after the split,
    // which is dropped.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
