#include "debtmodel.h"
#include "connection.h"
#include "dberror.h"

#include "errormessage.h"
#include "dmunit.h"
#include "numbers.h"
#include "languages.h"
#include "programstate.h"
#include "rowreader.h"
#include "textutil.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

QString DebtAmountText(double value)
{
    return value > 0 ? FormatGrouped(value) : QString();
}

struct TDebtRecordReader::Columns {
    int Id, SumFrom, SumTo, OperDate, DateTo, Return, Percent, Period, Fine, Paid, State, Desc, OperId, EditDate,
        User, EditUser, CurrTo, CurrFrom, RateFrom, RateTo, Article, Project, Contragent, Account, TAccount,
        AccountDesc, ArticleDesc, ProjectDesc, ContragentDesc, CurrDesc, UserDesc, EditUserDesc, ChainDate;
};

TDebtRecordReader::TDebtRecordReader(Connection &conn, const TSqlText &query, bool ours)
    : m_reader(conn, query), m_ours(ours)
{
    const TRowReader &r = m_reader;
    auto c = [&r](const char *name) { return r.Column(QLatin1String(name)); };
    m_c = std::make_unique<Columns>(Columns{
        c("ID"), c("SUMFROM"), c("SUMTO"), c("OPERDATE"), c("DATETO"), c("RETURNDATE"), c("PERCENTDEBT"),
        c("INPERIOD"), c("FINESUM"), c("PAYSUM"), c("DEBTSTATE"), c("DESCRIPTION"), c("OPERID"), c("EDITDATE"),
        c("OUSERID"), c("EDITOUSERID"), c("CURRTOID"), c("CURRFROMID"), c("RATEFROM"), c("RATETO"), c("ARTICLEID"),
        c("PROJECTID"), c("CONTRAGENTID"), c("ACCOUNTID"), ours ? c("TACCOUNTID") : -1, c("ACCOUNTDESC"),
        c("ARTICLEDESC"), c("PROJECTDESC"), c("CONTRAGENTDESC"), ours ? c("CURRTODESC") : c("CURRFROMDESC"),
        c("OUSERDESC"), c("EDITOUSERDESC"), r.ColumnOrNone(QStringLiteral("CHAINDATE"))});
}

TDebtRecordReader::~TDebtRecordReader() = default;

QString TDebtRecordReader::name(int column)
{
    const std::string_view t = m_reader.TextBytes(column);
    if (t.empty())
        return QString();
    auto it = m_names.find(t);
    if (it == m_names.end())
        it = m_names.emplace(std::string(t), QString::fromUtf8(t.data(), qsizetype(t.size()))).first;
    return it->second;
}

bool TDebtRecordReader::Next(TDebtRecord &rec)
{
    TRowReader &r = m_reader;
    if (!r.Next())
        return false;
    const Columns &c = *m_c;
    TDebtRow &d = rec.Row;
    d.ID = r.Int(c.Id);
    d.OperType = m_ours ? 7 : 6;
    d.SumFrom = r.Double(c.SumFrom);
    d.SumTo = r.Double(c.SumTo);
    d.OperDate = r.Date(c.OperDate);
    d.DateTo = r.Date(c.DateTo);
    // A date as "dd.MM.yyyy"; anything else as the text it is.
    const QDate returned = r.Date(c.Return);
    d.ReturnDate = returned.isValid() ? DateText(returned) : r.Text(c.Return).trimmed();
    d.PercentDebt = r.Double(c.Percent);
    d.InPeriod = int(r.Int(c.Period));
    d.FineSum = r.Double(c.Fine);
    d.PaySum = r.Double(c.Paid);
    d.DebtState = int(r.Int(c.State));
    d.Description = r.Text(c.Desc);
    d.OperID = r.Int(c.OperId);
    rec.EDITDATE = r.Text(c.EditDate);
    rec.OUSERID = r.Int(c.User);
    rec.EDITOUSERID = r.Int(c.EditUser);
    rec.CURRTOID = r.Int(c.CurrTo);
    rec.CURRFROMID = r.Int(c.CurrFrom);
    rec.RATEFROM = r.Double(c.RateFrom);
    rec.RATETO = r.Double(c.RateTo);
    rec.ARTICLEID = r.Int(c.Article);
    rec.PROJECTID = r.Int(c.Project);
    rec.CONTRAGENTID = r.Int(c.Contragent);
    rec.ACCOUNTID = r.Int(c.Account);
    rec.TACCOUNTID = m_ours ? r.Int(c.TAccount) : 0;
    rec.ACCOUNTDESC = name(c.AccountDesc);
    rec.ARTICLEDESC = name(c.ArticleDesc);
    rec.PROJECTDESC = name(c.ProjectDesc);
    rec.CONTRAGENTDESC = name(c.ContragentDesc);
    rec.CURRDESC = name(c.CurrDesc);
    rec.OUSERDESC = name(c.UserDesc);
    rec.EDITOUSERDESC = name(c.EditUserDesc);
    if (c.ChainDate >= 0) {
        const QDate chain = d.OperID ? r.Date(c.ChainDate) : QDate();
        rec.CHAINDATE = chain.isValid() ? DateText(chain) : QString();
    }
    return true;
}

namespace {

// Room for record batches, kept between loads. A page is read again and
// again (a sort, a filter, the other page): each batch's room taken fresh
// from the system faulted on its every page and went back to the system
// when freed (a fifth of a load at 10^4 rows, and more where the heap's
// top happened to be trimmed). A few batches' room, emptied, waits here for
// the next; the records themselves are destroyed.
constexpr size_t kSpareBatches = 4;

std::vector<std::vector<TDebtRecord>> &SpareBatches()
{
    thread_local std::vector<std::vector<TDebtRecord>> spare;
    return spare;
}

// An empty batch with room for `rows` records.
std::vector<TDebtRecord> TakeBatchRoom(size_t rows)
{
    std::vector<std::vector<TDebtRecord>> &spare = SpareBatches();
    std::vector<TDebtRecord> batch;
    if (!spare.empty()) {
        batch = std::move(spare.back());
        spare.pop_back();
    }
    batch.reserve(rows);
    return batch;
}

void KeepBatchRoom(std::vector<TDebtRecord> &&batch)
{
    std::vector<std::vector<TDebtRecord>> &spare = SpareBatches();
    if (batch.capacity() == 0 || spare.size() >= kSpareBatches)
        return;
    batch.clear();
    spare.push_back(std::move(batch));
}

qint64 LargestOperationId(Connection &conn)
{
    TRowReader r(conn, {QStringLiteral("SELECT MAX(ID) AS M FROM OPERATION"), {}});
    const int m = r.Column(QStringLiteral("M"));
    return r.Next() ? r.Int(m) : 0;
}

// The first rows of a page, read straight into the batches that will hold
// them, each with its room taken once: a record is some 450 bytes, and a
// vector grown row by row and then cut into batches moved every record two
// or three times and most of the load's memory with it.
struct THeadRows {
    std::vector<std::vector<TDebtRecord>> Batches;
    int Rows = 0;
};

THeadRows ReadHeadRows(Connection &conn, const TSqlText &query, bool ours, int batch)
{
    THeadRows head;
    TDebtRecordReader reader(conn, query, ours);
    for (bool more = true; more;) {
        std::vector<TDebtRecord> &rows = head.Batches.emplace_back(TakeBatchRoom(size_t(batch)));
        while (int(rows.size()) < batch && (more = reader.Next(rows.emplace_back())))
            ;
        if (!more)
            rows.pop_back();
        head.Rows += int(rows.size());
        if (rows.empty()) {
            KeepBatchRoom(std::move(rows));
            head.Batches.pop_back();
        }
    }
    return head;
}

// The first rows of the date sort among a window of the date index's first
// entries, sized for the page's share of the journal: the kind's rows over
// the largest key (the journal's size, near enough, in one index step) give
// how many operations hold the rows wanted, a quarter more for the days
// where debts are sparser. A window that finds too few is widened by the
// share it found, at least twice (the windows tried cost no more than twice
// the last one). Nothing (no rows) when the window would cost more than
// the plain statement, which reads each row of the kind by key: a window's
// entry costs about a quarter of that (measured on generated journals), so
// a window of more than four entries a row of the kind is not tried. A
// filter only thins the page: the unfiltered kind's rows bound it.
THeadRows ReadHeadThroughDateWindow(Connection &conn, bool ours, const TDebtFilter &filter, const QString &sortOrder,
                                    int batch)
{
    const qint64 rows = 2 * qint64(batch);
    const qint64 kindRows = CountDebtRows(conn, ours, {});
    const qint64 operations = LargestOperationId(conn);
    if (kindRows < rows)
        return {};
    const qint64 most = std::min(4 * kindRows, operations);
    qint64 window = operations * rows / kindRows * 5 / 4;
    while (window < most) {
        THeadRows head = ReadHeadRows(
            conn, DebtHeadQuery(conn, ours, filter, QStringLiteral("OPERDATE"), sortOrder, int(rows), int(window)),
            ours, batch);
        if (head.Rows >= rows)
            return head;
        window = std::max(2 * window, head.Rows > 0 ? window * rows / head.Rows * 5 / 4 : 4 * window);
    }
    return {};
}

} // namespace

std::vector<TDebtRecord> ReadDebtRecordsByKey(Connection &conn, bool ours, const qint32 *keys, int n)
{
    std::vector<TDebtRecord> rows = TakeBatchRoom(size_t(n));
    rows.resize(size_t(n));
    std::unordered_map<qint32, size_t> at;
    for (int i = 0; i < n; ++i)
        at.emplace(keys[i], size_t(i));
    TDebtRecordReader reader(conn, DebtListRowsOf(ours, std::vector<qint64>(keys, keys + n)), ours);
    TDebtRecord rec;
    while (reader.Next(rec)) {
        const auto it = at.find(qint32(rec.Row.ID));
        if (it != at.end())
            rows[it->second] = std::move(rec);
        rec = TDebtRecord();
    }
    return rows;
}

std::vector<qint32> ReadDebtOrder(Connection &conn, bool ours, const TDebtFilter &filter, const QString &sortField,
                                  const QString &sortOrder, const std::atomic<bool> *stop, long expectRows)
{
    TRowReader r(conn, DebtKeysQuery(conn.dialect(), ours, filter, sortField, sortOrder));
    const int cId = r.Column(QStringLiteral("ID"));
    std::vector<qint32> ids;
    if (sortField != QLatin1String("DESCRIPTION")) {
        ReserveOrderKeys(ids, expectRows);
        while (r.Next()) {
            if ((ids.size() & 4095) == 0 && stop && *stop)
                throw OrderReadStopped();
            ids.push_back(qint32(r.Int(cId)));
        }
        FitOrderKeys(ids);
        return ids;
    }
    // Decoded once per row, compared as UTF-8 bytes like the other texts.
    const int cDesc = r.Column(QStringLiteral("DESCRIPTION"));
    std::vector<TDescriptionKey> keys;
    while (r.Next()) {
        if ((keys.size() & 4095) == 0 && stop && *stop)
            throw OrderReadStopped();
        keys.push_back({DebtDescriptionSortText(r.Text(cDesc)), r.Int(cId)});
    }
    const bool ascending = sortOrder == QLatin1String("ASC");
    std::sort(keys.begin(), keys.end(), [ascending](const TDescriptionKey &a, const TDescriptionKey &b) {
        return DescriptionKeyBefore(a, b, ascending);
    });
    ids.reserve(keys.size());
    for (const TDescriptionKey &k : keys)
        ids.push_back(qint32(k.ID));
    return ids;
}

long CountDebtRows(Connection &conn, bool ours, const TDebtFilter &filter)
{
    TRowReader r(conn, DebtCountQuery(conn.dialect(), ours, filter));
    const int n = r.Column(QStringLiteral("N"));
    return r.Next() ? long(r.Int(n)) : 0;
}

int DebtRecordFieldIndex(const QString &f, bool ours)
{
    static const QHash<QString, int> names = [] {
        QHash<QString, int> h;
        int i = 0;
        for (const char *n : {"ID", "OPERDATE", "DATETO", "DESCRIPTION", "SUMFROM", "SUMTO", "RETURNDATE",
                              "OUSERID", "EDITOUSERID", "EDITDATE", "CURRTOID", "CURRFROMID", "RATEFROM",
                              "RATETO", "PERCENTDEBT", "INPERIOD", "FINESUM", "PAYSUM", "ARTICLEID", "PROJECTID",
                              "CONTRAGENTID", "ACCOUNTID", "DEBTSTATE", "OPERID", "TACCOUNTID", "ACCOUNTDESC",
                              "ARTICLEDESC", "PROJECTDESC", "CONTRAGENTDESC", "CURRFROMDESC", "CURRTODESC",
                              "OUSERDESC", "EDITOUSERDESC"})
            h.insert(QString::fromLatin1(n), i++);
        return h;
    }();
    const int i = names.value(f, -1);
    // The page of our debts has a transfer account and its currency is the
    // incoming one; the other page's the outgoing one.
    if ((i == 24 && !ours) || (i == 29 && ours) || (i == 30 && !ours))
        return -1;
    return i;
}

QVariant DebtRecordFieldValue(const TDebtRecord &r, int field)
{
    const TDebtRow &d = r.Row;
    auto date = [](const QDate &x) { return x.isValid() ? QVariant(x) : QVariant(); };
    switch (field) {
    case 0: return QVariant(d.ID);
    case 1: return date(d.OperDate);
    case 2: return date(d.DateTo);
    case 3: return QVariant(d.Description);
    case 4: return QVariant(d.SumFrom);
    case 5: return QVariant(d.SumTo);
    case 6: return QVariant(d.ReturnDate);
    case 7: return QVariant(r.OUSERID);
    case 8: return QVariant(r.EDITOUSERID);
    case 9: return QVariant(r.EDITDATE);
    case 10: return QVariant(r.CURRTOID);
    case 11: return QVariant(r.CURRFROMID);
    case 12: return QVariant(r.RATEFROM);
    case 13: return QVariant(r.RATETO);
    case 14: return QVariant(d.PercentDebt);
    case 15: return QVariant(d.InPeriod);
    case 16: return QVariant(d.FineSum);
    case 17: return QVariant(d.PaySum);
    case 18: return QVariant(r.ARTICLEID);
    case 19: return QVariant(r.PROJECTID);
    case 20: return QVariant(r.CONTRAGENTID);
    case 21: return QVariant(r.ACCOUNTID);
    case 22: return QVariant(d.DebtState);
    case 23: return d.OperID ? QVariant(d.OperID) : QVariant();
    case 24: return QVariant(r.TACCOUNTID);
    case 25: return QVariant(r.ACCOUNTDESC);
    case 26: return QVariant(r.ARTICLEDESC);
    case 27: return QVariant(r.PROJECTDESC);
    case 28: return QVariant(r.CONTRAGENTDESC);
    case 29:
    case 30: return QVariant(r.CURRDESC);
    case 31: return QVariant(r.OUSERDESC);
    case 32: return QVariant(r.EDITOUSERDESC);
    default: return QVariant();
    }
}

std::optional<QVariant> DebtRecordField(const TDebtRecord &r, bool ours, const QString &f)
{
    const int i = DebtRecordFieldIndex(f, ours);
    if (i < 0)
        return std::nullopt;
    return DebtRecordFieldValue(r, i);
}

QByteArray DebtDescriptionSortText(const QString &stored)
{
    return DebtDescriptionText(stored, false, QString(), Language::Russian).toUtf8();
}

bool DescriptionKeyBefore(const TDescriptionKey &a, const TDescriptionKey &b, bool ascending)
{
    int c = a.Text.compare(b.Text);
    if (c == 0)
        c = a.ID < b.ID ? -1 : a.ID > b.ID;
    return ascending ? c < 0 : c > 0;
}

TDebtModel::Batch::~Batch()
{
    KeepBatchRoom(std::move(Rows));
}

TDebtModel::TDebtModel(bool ours, const TListSteps &steps, QObject *parent)
    : TGridModel(parent), m_ours(ours), m_steps(steps)
{
    m_steps.BatchRows = std::max(1, m_steps.BatchRows);
}

void TDebtModel::Load(Connection &conn, const TDebtFilter &filter, const QString &sortField, const QString &sortOrder)
{
    const int batch = m_steps.BatchRows;
    // The read for the list being replaced stops before the new list is
    // read, cut short rather than waited for; should the new list fail to
    // read, the page is left empty (below) and needs no order.
    if (m_pending)
        m_pending->Restart();
    std::vector<qint32> ids;
    THeadRows head;
    bool complete = true;
    try {
        if (sortField == QLatin1String("DESCRIPTION")) {
            // The readable text's order needs every key before the first.
            ids = ReadDebtOrder(conn, m_ours, filter, sortField, sortOrder);
        } else {
            // The first rows whole, as the plain statement gives them; the
            // rest of the order later.
            if (conn.dialect().readsFirstRowsThroughDateWindow() && sortField == QLatin1String("OPERDATE"))
                head = ReadHeadThroughDateWindow(conn, m_ours, filter, sortOrder, batch);
            if (head.Rows < 2 * batch)
                head = ReadHeadRows(conn, DebtHeadQuery(conn, m_ours, filter, sortField, sortOrder, 2 * batch),
                                    m_ours, batch);
            complete = head.Rows < 2 * batch;
            ids.reserve(size_t(head.Rows));
            for (const std::vector<TDebtRecord> &rows : head.Batches)
                for (const TDebtRecord &r : rows)
                    ids.push_back(qint32(r.Row.ID));
        }
    } catch (...) {
        Clear();
        throw;
    }
    m_pending.reset(); // what was pending of the list replaced
    beginResetModel();
    m_conn = &conn;
    m_filter = filter;
    m_sortField = sortField;
    m_sortOrder = sortOrder;
    m_count = int(ids.size());
    m_ids = std::move(ids);
    m_batches.clear();
    m_chainDates.reset();
    for (size_t at = 0; at < head.Batches.size(); ++at) {
        Batch &b = m_batches[int(at)];
        b.Rows = std::move(head.Batches[at]);
        b.Used = ++m_clock;
    }
    if (!complete) {
        const bool ours = m_ours;
        m_pending = std::make_unique<TPendingOrder>(
            static_cast<TOrderedList &>(*this), conn, QStringLiteral("debt-order"),
            [ours, filter](Connection &c) { return CountDebtRows(c, ours, filter); },
            [ours, filter, sortField, sortOrder](Connection &c, const std::atomic<bool> *stop, long expect) {
                return ReadDebtOrder(c, ours, filter, sortField, sortOrder, stop, expect);
            },
            m_steps.InsertRows);
    }
    endResetModel();
}

void TDebtModel::Clear()
{
    m_pending.reset();
    beginResetModel();
    m_ids.clear();
    m_count = 0;
    m_batches.clear();
    m_chainDates.reset();
    endResetModel();
}

bool TDebtModel::CompleteOrder()
{
    return !m_pending || m_pending->Complete();
}

long TDebtModel::RowsHeld() const
{
    return m_count;
}

void TDebtModel::InsertCounted(long rows)
{
    // Counted rows go in after the first ones, empty until their keys
    // come; the rows shown stay where they are.
    resizeTo(m_count + int(rows));
}

void TDebtModel::OrderFailed()
{
    emit OrderCompleted();
}

void TDebtModel::OrderRead(std::vector<qint32> keys)
{
    m_pending.reset(); // joins the thread, which has ended
    takeOrder(std::move(keys));
}

void TDebtModel::DropCounted()
{
    // The list keeps its first rows until a command reads the order whole
    // or the list is loaded again.
    resizeTo(int(m_ids.size()));
}

void TDebtModel::resizeTo(int rows)
{
    // Rows past the keys held are empty until their keys come.
    if (rows > m_count) {
        beginInsertRows({}, m_count, rows - 1);
        m_count = rows;
        endInsertRows();
    } else if (rows < m_count) {
        beginRemoveRows({}, rows, m_count - 1);
        m_count = rows;
        endRemoveRows();
    }
}

void TDebtModel::takeOrder(std::vector<qint32> ids)
{
    // The first rows lead the whole order unless rows were written since
    // (by another user): then the rows kept (current, selected) are found
    // again by key where the order puts them.
    const bool sameHead = ids.size() >= m_ids.size() && std::equal(m_ids.begin(), m_ids.end(), ids.begin());
    std::vector<std::pair<QPersistentModelIndex, qint32>> kept;
    if (!sameHead)
        for (const QModelIndex &i : persistentIndexList())
            kept.emplace_back(i, i.row() < int(m_ids.size()) ? m_ids[size_t(i.row())] : 0);
    const int have = int(m_ids.size());
    resizeTo(std::max(have, int(ids.size())));
    m_ids = std::move(ids);
    resizeTo(int(m_ids.size()));
    if (!sameHead) {
        m_batches.clear();
        for (const auto &[index, id] : kept) {
            if (!index.isValid())
                continue;
            const auto at = std::find(m_ids.begin(), m_ids.end(), id);
            if (at != m_ids.end())
                changePersistentIndex(index, this->index(int(at - m_ids.begin()), index.column()));
        }
    }
    const int from = sameHead ? have : 0;
    if (m_count > from)
        emit dataChanged(index(from, 0), index(m_count - 1, columnCount() - 1));
    emit OrderCompleted();
}

const TDebtModel::Batch &TDebtModel::batchOf(int row) const
{
    const int number = row / m_steps.BatchRows;
    auto it = m_batches.find(number);
    if (it == m_batches.end()) {
        if (int(m_batches.size()) >= kKeptBatches) {
            auto oldest = m_batches.begin();
            for (auto i = m_batches.begin(); i != m_batches.end(); ++i)
                if (i->second.Used < oldest->second.Used)
                    oldest = i;
            m_batches.erase(oldest);
        }
        Batch b;
        const size_t from = size_t(number) * size_t(m_steps.BatchRows);
        const int n = int(std::min(m_ids.size(), from + size_t(m_steps.BatchRows)) - std::min(m_ids.size(), from));
        if (n > 0) {
            // Painting must not throw: a failed read is shown once and its
            // rows stay empty until the list is loaded again.
            try {
                b.Rows = ReadDebtRecordsByKey(*m_conn, m_ours, m_ids.data() + from, n);
            } catch (const std::exception &e) {
                b.Rows.assign(size_t(n), TDebtRecord());
                ShowErrorMessage(e);
            }
        }
        it = m_batches.emplace(number, std::move(b)).first;
    }
    it->second.Used = ++m_clock;
    return it->second;
}

QString TDebtModel::ChainIssueDate(qint64 operId) const
{
    if (!m_chainDates) {
        QHash<qint64, QString> dates;
        // A join on the key, not IN (subquery): the server would run the
        // subquery once per row of the table.
        TSqlText q;
        q.Sql = QStringLiteral("SELECT DISTINCT F.ID, F.OPERDATE FROM OPERATION D JOIN OPERATION F ON F.ID = D.OPERID "
                               "WHERE D.OPERTYPE = :OPERTYPE");
        q.Binds.emplace_back(QStringLiteral("OPERTYPE"), QVariant(DebtOperType(m_ours)));
        // As the single lookup did: an error is shown and the dates stay
        // empty (painting must not throw).
        try {
            TRowReader r(conn(), q);
            const int cId = r.Column(QStringLiteral("ID")), cDate = r.Column(QStringLiteral("OPERDATE"));
            while (r.Next())
                dates.insert(r.Int(cId), DateText(r.Date(cDate)));
        } catch (const std::exception &e) {
            dates.clear();
            ShowErrorMessage(e);
        }
        m_chainDates = std::move(dates);
    }
    return m_chainDates->value(operId);
}

int TDebtModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

qint64 TDebtModel::IdAt(int row) const
{
    return row >= 0 && row < int(m_ids.size()) ? m_ids[size_t(row)] : 0;
}

int TDebtModel::RowOfId(qint64 id) const
{
    auto it = std::find(m_ids.begin(), m_ids.end(), qint32(id));
    if (it == m_ids.end() && !OrderComplete()) {
        // The row is asked for now: the rest of the order goes in at once.
        const_cast<TDebtModel *>(this)->CompleteOrder();
        it = std::find(m_ids.begin(), m_ids.end(), qint32(id));
    }
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

const TDebtRecord *TDebtModel::Record(int row) const
{
    if (row < 0 || row >= int(m_ids.size()))
        return nullptr;
    const Batch &b = batchOf(row);
    const size_t i = size_t(row % m_steps.BatchRows);
    return i < b.Rows.size() && b.Rows[i].Row.ID ? &b.Rows[i] : nullptr;
}

TDebtRowWalk::TDebtRowWalk(const TDebtModel &model) : m_model(model)
{
    if (!model.m_conn || !model.OrderComplete() || model.m_ids.empty() ||
        model.m_sortField == QLatin1String("DESCRIPTION"))
        return;
    const int batches = int((model.m_ids.size() + size_t(model.m_steps.BatchRows) - 1) / size_t(model.m_steps.BatchRows));
    int held = 0;
    while (held < batches && model.m_batches.count(held))
        ++held;
    if (held == batches)
        return;
    m_stream.emplace(*model.m_conn, DebtListQuery(model.m_ours, model.m_filter, model.m_sortField, model.m_sortOrder),
                     model.m_ours);
}

TDebtRowWalk::~TDebtRowWalk() = default;

bool TDebtRowWalk::Next(TDebtRecord &record)
{
    ++m_row;
    if (m_row >= int(m_model.m_ids.size())) {
        m_stream.reset();
        return false;
    }
    if (m_stream) {
        try {
            record = TDebtRecord();
            if (m_stream->Next(record) && record.Row.ID == m_model.m_ids[size_t(m_row)]) {
                // A row the grid holds is given as the grid shows it.
                if (!m_model.m_batches.count(m_row / m_model.m_steps.BatchRows))
                    return true;
                const TDebtRecord *held = m_model.Record(m_row);
                record = held ? *held : TDebtRecord();
                return true;
            }
        } catch (const DbError &) {
            // The statement stays open between the progress window's turns:
            // a booking meanwhile may end its read. The rows by key still
            // tell the grid's rows.
        }
        m_stream.reset();
    }
    const TDebtRecord *held = m_model.Record(m_row);
    record = held ? *held : TDebtRecord();
    return true;
}

QDateTime TDebtModel::CurrentNow() const
{
    if (!m_clockAge.isValid() || m_clockAge.elapsed() >= 1000) {
        m_clockNow = QDateTime::currentDateTime();
        m_clockAge.start();
    }
    return m_clockNow;
}

QVariant TDebtModel::Cell(int row, const TGridColumn &column, int role) const
{
    const TDebtRecord *rec = Record(row);
    if (!rec)
        return {};
    const TDebtRow &d = rec->Row;
    const QString &f = column.FieldName;
    const Language language = InterfaceLanguage();
    if (role == Qt::DecorationRole) {
        if (f == QLatin1String("PIC") && dm) {
            const int icon = DebtStateIcon(d, m_ours, CurrentNow());
            return icon >= 0 ? QVariant(dm->ImageList.icon(icon)) : QVariant();
        }
        return {};
    }
    if (role == OverdueRole)
        return f == QLatin1String("STATE") && DebtIsOverdue(d, CurrentNow());
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (f == QLatin1String("PIC"))
        return {};
    if (f == QLatin1String("STATE"))
        return DebtStateText(d, language, CurrentNow());
    if (f == QLatin1String("DESCRIPTIONDECODE"))
        return DebtDescriptionText(d.Description, d.OperID != 0, rec->CHAINDATE, language);
    if (role == Qt::ToolTipRole)
        return {};
    if (f == QLatin1String("OPERDATE"))
        return d.OperDate.isValid() ? DateText(d.OperDate) : QString();
    if (f == QLatin1String("DATETO"))
        return d.DateTo.isValid() ? DateText(d.DateTo) : QString();
    if (f == QLatin1String("RETURNDATE"))
        return d.ReturnDate;
    if (f == QLatin1String("SFROM"))
        return DebtAmountText(DebtPrincipal(d));
    if (f == QLatin1String("PERCENT"))
        return d.PercentDebt > 0 ? DebtAmountText(d.PercentDebt) + QStringLiteral(" %") : QString();
    if (f == QLatin1String("INPERIODDESC"))
        return DebtPeriodText(d.InPeriod, language);
    if (f == QLatin1String("SFINE"))
        return DebtAmountText(d.FineSum);
    if (f == QLatin1String("STO"))
        return DebtAmountText(d.PaySum);
    if (f == QLatin1String("PERCENTSUM") || f == QLatin1String("TOTALFINE") || f == QLatin1String("STOPAY")) {
        const TDebtFigures fig = DebtFigures(d, CurrentNow());
        return DebtAmountText(f == QLatin1String("PERCENTSUM") ? fig.Interest
                              : f == QLatin1String("TOTALFINE") ? fig.Fine
                                                               : fig.ToPay);
    }
    if (f == QLatin1String("CURRFROMDESC") || f == QLatin1String("CURRTODESC"))
        return rec->CURRDESC;
    if (f == QLatin1String("ARTICLEDESC"))
        return rec->ARTICLEDESC;
    if (f == QLatin1String("PROJECTDESC"))
        return rec->PROJECTDESC;
    if (f == QLatin1String("CONTRAGENTDESC"))
        return rec->CONTRAGENTDESC;
    if (f == QLatin1String("OUSERDESC"))
        return rec->OUSERDESC;
    if (f == QLatin1String("EDITOUSERDESC"))
        return rec->EDITOUSERDESC;
    if (f == QLatin1String("EDITDATE"))
        return rec->EDITDATE;
    return {};
}

void TDebtDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.data(TDebtModel::OverdueRole).toBool()) {
        TGridDelegate::paint(painter, option, index);
        return;
    }
    // The overdue word on red, whatever the selection: the colour is the
    // warning.
    painter->save();
    painter->fillRect(option.rect, QColor(0xFF, 0, 0));
    painter->setFont(option.font);
    const QRect r = option.rect.adjusted(3, 0, -2, 0);
    painter->setClipRect(option.rect);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}
