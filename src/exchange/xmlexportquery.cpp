#include "xmlexportquery.h"
#include "xmlexchange.h"
#include "xmlexportrecords.h"

#include "dialect.h"
#include "encoding.h"
#include "statement.h"
#include "storedread.h"
#include "textutil.h"
#include <algorithm>

namespace XmlExport {

// Debt rows leave ISCOMMISSION empty: the commission test must hold for an
// empty column too, or no debt would ever be offered.
const QString kExportConditions = QStringLiteral(
    "WHERE (OPERATION.OPERTYPE<>5) AND (COALESCE(OPERATION.ISCOMMISSION, 0)<>1) "
    "AND (%2<=:DATETO) AND (%2>=:DATEFROM)%1 "
    "ORDER BY %2, OPERATION.ID");

// How the desktop reads the period: a period over much of the journal in
// one pass over the table, sorted after (the order too is kept off the date
// index), rather than through the date index with a row lookup per entry in
// the order of the days (a quarter of the time at 10^6 rows), unless the
// table's pages stay in the connection's cache: then the lookups are only
// steps in memory and the walk saves the sort (a fifth of the export's time
// at 10^4 rows; at twice that the scan already gains). The server sorts
// only the keys (ExportSql) and keeps its plan.
JournalIndexes ExportIndexes(const QDate &from, const QDate &to)
{
    if (IndexesForWholeJournal(conn()) == JournalIndexes::Offered)
        return JournalIndexes::Offered;
    return IndexesForPeriod(from, to);
}

QString Conditions(bool oneAccount, JournalIndexes indexes)
{
    return kExportConditions.arg(oneAccount ? QStringLiteral(" AND (OPERATION.ACCOUNTID=:ACCOUNTID)") : QString(),
                                 JournalColumn(QStringLiteral("OPERATION.OPERDATE"), indexes));
}

QString ExportSql(bool oneAccount, JournalIndexes indexes)
{
    // The chosen operations, read in one pass. A transfer travels as its
    // outgoing leg, which holds only the leaving side: the arriving
    // currency, sum and rate come from its incoming leg (IL), so a transfer
    // between currencies arrives whole. The names of the reference rows are
    // not joined: each of those small tables is read once (ExportNames), as
    // a join per name and row costs the server kind as much as the rest of
    // the read.
    const QString columns = QStringLiteral(
        "SELECT OPERATION.*, "
        "CASE WHEN IL.ID IS NULL THEN OPERATION.SUMTO ELSE IL.SUMTO END AS ARRIVINGSUM, "
        "CASE WHEN IL.ID IS NULL THEN OPERATION.RATETO ELSE IL.RATETO END AS ARRIVINGRATE, "
        "CASE WHEN IL.ID IS NULL THEN OPERATION.CURRTOID ELSE IL.CURRTOID END AS ARRIVINGCURRID ");
    const QString incoming = QStringLiteral(
        "LEFT OUTER JOIN OPERATION IL ON IL.ID = OPERATION.OPERID AND OPERATION.OPERTYPE = 4 "
        "AND IL.OPERTYPE = 5 ");
    if (!conn().dialect().sortsRowsAtDeclaredWidth())
        return columns + QStringLiteral("FROM OPERATION ") + incoming + Conditions(oneAccount, indexes);
    // The server sorts a row with every column it carries, each text at its
    // declared length: 10^5 wide rows make a sort of gigabytes. The keys are
    // sorted alone and the rows joined to them in that order (left joins
    // keep the keys' order: they drive the join).
    return columns + QStringLiteral("FROM (SELECT OPERATION.ID AS KEYID FROM OPERATION ") +
           Conditions(oneAccount, indexes) +
           QStringLiteral(") K LEFT OUTER JOIN OPERATION ON OPERATION.ID = K.KEYID ") + incoming;
}

ExportNames::ExportNames()
{
    const QString login = RawBytesColumn(QStringLiteral("LOGIN"));
    const QStringList names = {QStringLiteral("ID"), QStringLiteral("DESCRIPTION")};
    const QString sql[tTables] = {
        StoredSelectSql(AccountTable(), names).Sql,
        StoredSelectSql(CurrencyTable(), names + QStringList{"RATE", "CURRUNIT"}).Sql,
        StoredSelectSql(ArticleTable(), names).Sql,
        StoredSelectSql(ProjectTable(), names).Sql,
        StoredSelectSql(ContragentTable(), names).Sql,
        QStringLiteral("SELECT ID, DESCRIPTION, %1 AS LOGINRAW FROM OUSER").arg(login)};
    for (int t = 0; t < tTables; ++t) {
        Statement st(conn(), sql[t]);
        st.exec();
        const int fields = int(st.columnNames().size()) - 1;
        while (st.next()) {
            std::array<QVariant, 3> &row = m_rows[t][st.value(0).toLongLong()];
            for (int f = 0; f < fields && f < 3; ++f)
                row[size_t(f)] = st.value(f + 1);
        }
    }
}

// The candidate list needs the account's name alone; the conditions and
// order are the export's own, so the list offers exactly what it writes.
QString CandidatesSelect()
{
    return QStringLiteral("SELECT OPERATION.ID, OPERATION.OPERDATE, OPERATION.DESCRIPTION, "
                          "A.DESCRIPTION AS ACCOUNTDESC FROM OPERATION "
                          "LEFT OUTER JOIN ACCOUNT A ON A.ID = OPERATION.ACCOUNTID ");
}

void RunExport(Statement &st, const QDate &from, const QDate &to, qint64 accountId)
{
    st.bindDate("DATEFROM", from).bindDate("DATETO", to);
    if (accountId > 0)
        st.bindInt("ACCOUNTID", accountId);
    st.exec();
}

} // namespace XmlExport

using namespace XmlExport;

void TExportCandidates::clear()
{
    *this = TExportCandidates();
}

void TExportCandidates::read(const QDate &from, const QDate &to, qint64 accountId)
{
    clear();
    Statement st(conn(), QStringLiteral("SELECT OPERATION.ID FROM OPERATION ") +
                             Conditions(accountId > 0, ExportIndexes(from, to)));
    RunExport(st, from, to, accountId);
    while (st.next()) {
        m_ids.push_back(qint32(st.row().toInt(0)));
        m_highestId = std::max(m_highestId, m_ids.back());
    }
    m_ids.shrink_to_fit();
}

const TExportCandidates::Batch &TExportCandidates::batchOf(size_t row) const
{
    const size_t first = row - row % kBatch;
    for (auto &[at, batch] : m_batches)
        if (at == first) {
            batch.Used = ++m_clock;
            return batch;
        }
    static const QString keys = [] {
        QString k;
        for (size_t i = 0; i < kBatch; ++i)
            k += (i ? QStringLiteral(", :K") : QStringLiteral(":K")) + QString::number(i);
        return k;
    }();
    const size_t count = std::min(kBatch, m_ids.size() - first);
    Statement st(conn(), CandidatesSelect() + QStringLiteral("WHERE OPERATION.ID IN (") + keys + u')');
    // Where each key goes: the batch's keys sorted with their places; the
    // places a short batch leaves repeat its last key.
    std::vector<std::pair<qint32, size_t>> place;
    place.reserve(count);
    for (size_t i = 0; i < kBatch; ++i) {
        const qint32 id = m_ids[first + std::min(i, count - 1)];
        if (i < count)
            place.emplace_back(id, i);
        st.bindInt(QStringLiteral("K%1").arg(i), id);
    }
    std::sort(place.begin(), place.end());
    st.exec();
    Batch batch;
    batch.Texts.resize(count);
    DateTexts dates;
    static const QString prefix = QStringLiteral(", счет: ");
    while (st.next()) {
        const qint32 id = qint32(st.row().toInt(0));
        const auto at = std::lower_bound(place.begin(), place.end(), std::pair<qint32, size_t>(id, 0));
        if (at == place.end() || at->first != id)
            continue;
        const QString text = dates.text(st.value(1)) + u' ' + DecodeStoredText(TextValue(st.value(2))) + prefix +
                             TextValue(st.value(3));
        batch.Texts[at->second] = CutUtf8(text, 255);
    }
    // The rows shown stay bounded: the batch least recently asked for goes.
    constexpr size_t kKept = 8;
    if (m_batches.size() >= kKept)
        m_batches.erase(std::min_element(m_batches.begin(), m_batches.end(), [](const auto &a, const auto &b) {
            return a.second.Used < b.second.Used;
        }));
    batch.Used = ++m_clock;
    m_batches.emplace_back(first, std::move(batch));
    return m_batches.back().second;
}

QString TExportCandidates::text(size_t row) const
{
    return batchOf(row).Texts[row % kBatch];
}
