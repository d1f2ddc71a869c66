#include "journalmodel.h"
#include "connection.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "numbers.h"
#include "rowreader.h"
#include "statement.h"
#include "textutil.h"
#include "transaction.h"

#include "errormessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace {

QString stripLeading(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i ? s.mid(i) : s;
}

} // namespace

int JournalIconIndex(int operType, int plan, int debtState)
{
    const bool planned = plan == 1;
    switch (operType) {
    case 1: return planned ? 25 : 12;
    case 2: return planned ? 26 : 13;
    case 3: return planned ? 9 : 24;
    case 4:
    case 5: return planned ? 8 : 23;
    case 6:
        switch (debtState) {
        case 1: return 13;
        case 2: return 3;
        case 3: return 31;
        default: return -1;
        }
    case 7:
        switch (debtState) {
        case 1: return 12;
        case 2: return 4;
        case 3: return 31;
        default: return -1;
        }
    default: return -1;
    }
}

QString JournalAmountText(double amount)
{
    return amount > 0 ? FormatGrouped(amount) : QString();
}

// ---- The order ------------------------------------------------------------------

namespace {

using Row = TJournalModel::Row;
using TextRef = TJournalModel::TextRef;

// One row of the order while it is sorted: the key and what it sorts by,
// 16 bytes (a million of them while the order is built).
struct OrderKey {
    union {
        double Num = 0;   // dates, numbers, name ranks
        quint32 Span[2];  // texts: offset in the text store and length
    };
    qint32 ID = 0;
    bool Null = false;    // NULL sorts first
};

// The text keys, in fixed blocks: a buffer that doubles as it grows would
// hold twice the texts for a moment, at a million descriptions that is the
// program's peak.
class TextStore {
public:
    static constexpr quint32 kBlock = 4u << 20;
    quint32 add(const char *bytes, quint32 length)
    {
        if (m_blocks.empty() || m_used + length > kBlock) {
            m_blocks.push_back(std::make_unique<char[]>(kBlock));
            m_used = 0;
        }
        std::memcpy(m_blocks.back().get() + m_used, bytes, length);
        const quint32 at = quint32(m_blocks.size() - 1) * kBlock + m_used;
        m_used += length;
        return at;
    }
    const char *at(quint32 offset) const { return m_blocks[offset / kBlock].get() + offset % kBlock; }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    quint32 m_used = 0;
};

template <typename T>
int cmp(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The grid's order of two keys: NULL first, texts as UTF-8 bytes (code
// points), ties by the key in the same direction, as ORDER BY field, ID
// would; all of it turned round for a descending sort.
struct KeyOrder {
    bool Ascending = true;
    const TextStore *Texts = nullptr; // the text keys; none for numbers

    bool operator()(const OrderKey &a, const OrderKey &b) const
    {
        int c = 0;
        if (a.Null || b.Null)
            c = int(!a.Null) - int(!b.Null);
        else if (Texts) {
            const quint32 n = qMin(a.Span[1], b.Span[1]);
            c = n ? std::memcmp(Texts->at(a.Span[0]), Texts->at(b.Span[0]), n) : 0;
            if (c == 0)
                c = cmp(a.Span[1], b.Span[1]);
        } else
            c = cmp(a.Num, b.Num);
        if (c == 0)
            c = cmp(a.ID, b.ID);
        return Ascending ? c < 0 : c > 0;
    }
};

} // namespace

// The keys of the grid's order where the statement asks for it, checked
// against it as they come: only the keys are kept (4 bytes a row, no sort
// keys), and a day is read only where it changes. Read in slices if wanted,
// each a statement of its own that starts past the last row read, so that
// nothing stays open between them. A slice ends only on a row whose value
// the next statement can start past: a day in the form the index sorts (or
// a server's date), a type; never inside the rows without one.
class JournalOrderSlices {
public:
    enum Result { More, Done, Broken };

    JournalOrderSlices(const TJournalFilter &filter, qint64 accountId, const QString &sortField, bool ascending)
        : m_filter(filter), m_account(accountId), m_field(sortField), m_ascending(ascending)
    {
    }
    bool ordered() const
    {
        const TJournalIndexQuery iq = JournalIndexQuery(m_filter, m_account, m_field, m_ascending);
        return iq.Ordered && (iq.Kind == TJournalKeyKind::None || iq.Kind == TJournalKeyKind::Date ||
                              iq.Kind == TJournalKeyKind::Number);
    }
    // Whether the whole order at once is read by the same walk.
    bool walksWhole() const { return JournalIndexQuery(m_filter, m_account, m_field, m_ascending, {}, true).Ordered; }
    // The whole order read at once, from the start.
    std::vector<qint32> readWhole(Connection &conn) const
    {
        return ReadJournalOrder(conn, m_filter, m_account, m_field, m_ascending);
    }
    // Appends the next keys to `ids`: all of them, or until `maxRows` are
    // read or `maxNs` has passed. Broken when a row breaks the order (a date
    // stored in another form than the index sorts by): the caller then sorts.
    Result read(Connection &conn, std::vector<qint32> &ids, qint64 maxRows = -1, qint64 maxNs = -1)
    {
        using K = TJournalKeyKind;
        QElapsedTimer clock;
        clock.start();
        // The server stores a day as a date, which sorts as it reads: no
        // text form to check, and the next slice starts past the date itself.
        const bool typedDays = conn.isServer();
        qint64 rows = 0;
        for (;;) {
            const TJournalIndexQuery iq = JournalIndexQuery(m_filter, m_account, m_field, m_ascending, m_from);
            TRowReader rd(conn, iq.Query);
            const int cId = rd.Column(QStringLiteral("ID"));
            const int cK = iq.Kind == K::None ? -1 : rd.Column(QStringLiteral("K"));
            OrderKey k = m_last;
            while (rd.Next()) {
                k.ID = qint32(rd.Int(cId));
                bool resumable = true;
                if (iq.Kind == K::Date && typedDays) {
                    k.Null = rd.IsNull(cK);
                    k.Num = rd.JulianDay(cK);
                    resumable = !k.Null;
                } else if (iq.Kind == K::Date) {
                    const std::string_view t = rd.TextBytes(cK);
                    if (!m_any || t != std::string_view(m_lastDate) || t.empty()) {
                        m_lastDate.assign(t);
                        k.Null = t.empty() && rd.IsNull(cK);
                        k.Num = rd.JulianDay(cK);
                    }
                    resumable = isoDay(t);
                } else if (iq.Kind == K::Number) {
                    k.Null = rd.IsNull(cK);
                    k.Num = k.Null ? 0.0 : rd.Double(cK);
                    resumable = !k.Null;
                }
                if (m_any && !KeyOrder{m_ascending}(m_last, k))
                    return Broken;
                ids.push_back(k.ID);
                m_last = k;
                m_any = true;
                ++rows;
                if (resumable && ((maxRows >= 0 && rows >= maxRows) || (maxNs >= 0 && (rows & 63) == 0 &&
                                                                       clock.nsecsElapsed() >= maxNs))) {
                    m_from.At = TJournalOrderFrom::After;
                    m_from.ID = k.ID;
                    if (iq.Kind == K::Date && typedDays)
                        m_from.Value = QDate::fromJulianDay(qint64(k.Num));
                    else if (iq.Kind == K::Date)
                        m_from.Value = QString::fromUtf8(m_lastDate.data(), qsizetype(m_lastDate.size()));
                    else if (iq.Kind == K::Number)
                        m_from.Value = rd.Int(cK);
                    return More;
                }
            }
            // A descending walk that started past a row left out the rows
            // without a value, which end the order (a period keeps none).
            if (m_ascending || m_from.At != TJournalOrderFrom::After || iq.Kind == K::None || m_filter.ISINTERVAL == 1)
                return Done;
            m_from = TJournalOrderFrom{TJournalOrderFrom::WithoutValue, {}, 0};
        }
    }

private:
    // "yyyy-MM-dd": the form the program stores a day in and the index sorts.
    static bool isoDay(std::string_view t)
    {
        if (t.size() != 10 || t[4] != '-' || t[7] != '-')
            return false;
        for (const size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (t[i] < '0' || t[i] > '9')
                return false;
        return true;
    }

    TJournalFilter m_filter;
    qint64 m_account;
    QString m_field;
    bool m_ascending;
    TJournalOrderFrom m_from;
    OrderKey m_last;
    bool m_any = false;
    std::string m_lastDate;
};

namespace {

// The keys of the last rows in the grid's order, read from the far end of
// the index that gives it, without counting the rows before them: the rows
// the grid opens on. Complete when the filter keeps no more rows than
// these. Empty where no index gives the order, or where the rows read
// break it.
struct TailOrder {
    bool Complete = false;
    std::vector<qint32> Ids;
};
std::optional<TailOrder> readTail(Connection &conn, const TJournalFilter &filter, qint64 accountId,
                                  const QString &sortField, bool ascending, int rows)
{
    JournalOrderSlices backwards(filter, accountId, sortField, !ascending);
    if (!backwards.ordered())
        return std::nullopt;
    TailOrder tail;
    const JournalOrderSlices::Result r = backwards.read(conn, tail.Ids, rows);
    if (r == JournalOrderSlices::Broken)
        return std::nullopt;
    tail.Complete = r == JournalOrderSlices::Done;
    std::reverse(tail.Ids.begin(), tail.Ids.end());
    return tail;
}

// What putting a chunk of rows in the list may take of a turn of the
// message loop.
constexpr qint64 kSettleNs = 6'000'000;

// Posted below a pending paint's priority: the rest of the order is read
// once the first rows are on screen.
const QEvent::Type kCompleteOrder = QEvent::Type(QEvent::registerEventType());
struct CompleteOrderEvent : QEvent {
    explicit CompleteOrderEvent(quint64 generation) : QEvent(kCompleteOrder), Generation(generation) {}
    quint64 Generation;
};

} // namespace

std::vector<qint32> ReadJournalOrder(Connection &conn, const TJournalFilter &filter, qint64 accountId,
                                     const QString &sortField, bool ascending)
{
    using K = TJournalKeyKind;
    const TJournalIndexQuery iq = JournalIndexQuery(filter, accountId, sortField, ascending, {}, true);
    TextStore texts; // text keys (UTF-8)
    const bool textual = iq.Kind == K::Text || iq.Kind == K::DecodedText;
    const KeyOrder before{ascending, textual ? &texts : nullptr};
    if (iq.Ordered && !textual && iq.Kind != K::Name) {
        std::vector<qint32> ids;
        if (JournalOrderSlices(filter, accountId, sortField, ascending).read(conn, ids) == JournalOrderSlices::Done)
            return ids;
    }
    std::vector<OrderKey> keys;
    std::vector<QByteArray> names{QByteArray()}; // joined names, [0] NULL
    {
        std::unordered_map<std::string, qint32> nameIndex;
        TRowReader rd(conn, iq.Query);
        const int cId = rd.Column(QStringLiteral("ID"));
        const int cK = iq.Kind == K::None ? -1 : rd.Column(QStringLiteral("K"));
        auto addText = [&texts](OrderKey &k, const char *bytes, qsizetype length) {
            k.Span[0] = texts.add(bytes, quint32(length));
            k.Span[1] = quint32(length);
        };
        QString readable;
        while (rd.Next()) {
            OrderKey &k = keys.emplace_back();
            k.ID = qint32(rd.Int(cId));
            switch (iq.Kind) {
            case K::None: break;
            case K::Date:
                // No day at all before a day that is no date (empty text).
                k.Null = rd.IsNull(cK);
                k.Num = rd.JulianDay(cK);
                break;
            case K::Number:
                k.Null = rd.IsNull(cK);
                k.Num = k.Null ? 0.0 : rd.Double(cK);
                break;
            case K::Text:
                if ((k.Null = rd.IsNull(cK)) == false) {
                    const std::string_view t = rd.TextBytes(cK);
                    addText(k, t.data(), qsizetype(t.size()));
                }
                break;
            case K::DecodedText:
                // Stored encoded, and the encoded bytes run in nearly the
                // reverse order of the text: sorted by the text the grid
                // shows, as UTF-8 bytes.
                if ((k.Null = rd.IsNull(cK)) == false) {
                    const std::string_view t = rd.TextBytes(cK);
                    if (!t.empty()) {
                        DecodeStoredText(QString::fromUtf8(t.data(), qsizetype(t.size())), readable);
                        const QByteArray utf8 = stripLeading(readable).toUtf8();
                        addText(k, utf8.constData(), utf8.size());
                    }
                }
                break;
            case K::Name:
                if (!rd.IsNull(cK)) {
                    const std::string_view t = rd.TextBytes(cK);
                    auto [it, added] = nameIndex.try_emplace(std::string(t), qint32(names.size()));
                    if (added)
                        names.emplace_back(t.data(), qsizetype(t.size()));
                    k.Num = it->second;
                }
                break;
            }
        }
    }
    if (iq.Kind == K::Name) {
        // Rank the few names once; rows then compare numbers. NULL ranks first.
        std::vector<qint32> order(names.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = qint32(i);
        std::sort(order.begin() + 1, order.end(), [&names](qint32 a, qint32 b) {
            const QByteArray &x = names[size_t(a)], &y = names[size_t(b)];
            const int c = std::memcmp(x.constData(), y.constData(), size_t(qMin(x.size(), y.size())));
            return c ? c < 0 : x.size() < y.size();
        });
        std::vector<double> rank(names.size());
        for (size_t i = 0; i < order.size(); ++i)
            rank[size_t(order[i])] = double(i);
        for (OrderKey &k : keys)
            k.Num = rank[size_t(k.Num)];
    }
    // Rows that already lie in the order (a server's dates often do) cost
    // one pass instead of a sort.
    if (!std::is_sorted(keys.begin(), keys.end(), before))
        std::sort(keys.begin(), keys.end(), before);
    std::vector<qint32> ids;
    ids.reserve(keys.size());
    for (const OrderKey &k : keys)
        ids.push_back(k.ID);
    return ids;
}

// ---- The model -------------------------------------------------------------------

TJournalModel::TJournalModel(QObject *parent) : TGridModel(parent)
{
    if (dm)
        for (int i = 0; i < 40; ++i)
            m_icons[i] = dm->ImageList.icon(i);
}

void TJournalModel::Load(Connection &conn, const TJournalFilter &filter, qint64 accountId, const QString &sortField,
                         const QString &sortOrder, bool lastRowsFirst)
{
    const bool ascending = sortOrder == QLatin1String("ASC");
    std::optional<TailOrder> tail;
    if (lastRowsFirst)
        tail = readTail(conn, filter, accountId, sortField, ascending, 2 * kBatch);
    std::vector<qint32> ids = tail ? std::move(tail->Ids) : ReadJournalOrder(conn, filter, accountId, sortField, ascending);
    beginResetModel();
    m_conn = &conn;
    m_count = int(ids.size());
    m_ids = std::move(ids);
    m_sameTail = true;
    m_pending.reset();
    if (tail && !tail->Complete)
        m_pending = PendingOrder{std::make_shared<JournalOrderSlices>(filter, accountId, sortField, ascending), {}};
    ++m_generation;
    m_batches.clear();
    m_names.assign(1, QByteArray());
    m_nameIndex.clear();
    m_decoded = 0;
    m_batchesRead = 0;
    endResetModel();
    if (m_pending)
        QCoreApplication::postEvent(this, new CompleteOrderEvent(m_generation), Qt::LowEventPriority - 1);
}

void TJournalModel::SetOrderSlice(qint64 rows, qint64 ns, long settleRows)
{
    s_sliceRows = rows;
    s_sliceNs = ns;
    s_settleRows = settleRows;
}

void TJournalModel::customEvent(QEvent *event)
{
    if (event->type() == kCompleteOrder && static_cast<CompleteOrderEvent *>(event)->Generation == m_generation &&
        m_pending && !m_pending->Failed) {
        // One slice of the order per turn of the message loop, each posted
        // below a paint's and an input event's priority.
        if (readOrder(s_sliceRows, s_sliceNs)) {
            emit OrderRead();
            settleCount(m_generation, s_settleRows);
        }
        else if (!m_pending->Failed)
            QCoreApplication::postEvent(this, new CompleteOrderEvent(m_generation), Qt::LowEventPriority - 1);
        else
            emit OrderCompleted(); // given up after an error: the list holds its last rows alone
    }
    TGridModel::customEvent(event);
}

bool TJournalModel::readOrder(qint64 maxRows, qint64 maxNs)
{
    PendingOrder &p = *m_pending;
    JournalOrderSlices::Result r = JournalOrderSlices::Broken;
    try {
        // At once, where the whole order is read another way than the walk
        // (the server: its rows where they lie, then a sort), that way costs
        // less than the rest of a walk that looks each row up.
        // After a failed slice the walk's place is not known: read whole.
        const bool atOnce = maxRows < 0 && maxNs < 0;
        if (!p.Failed && (!atOnce || p.Slices->walksWhole())) {
            r = p.Slices->read(*m_conn, p.Read, maxRows, maxNs);
            if (r == JournalOrderSlices::More)
                return false;
        }
        if (r != JournalOrderSlices::Done)
            p.Read = p.Slices->readWhole(*m_conn);
    } catch (const std::exception &e) {
        // The rows before the last ones stay out of the list until a
        // command reads them whole or the list is loaded again.
        p.Failed = true;
        ShowErrorMessage(e);
        return false;
    }
    // Rows written since the last rows were read (by another user) or days
    // stored in another form than the index sorts by: the view learns it
    // from the message loop, the rows shown until then stay those of their
    // keys.
    std::vector<qint32> tail = std::move(m_ids);
    m_ids = std::move(p.Read);
    m_pending.reset();
    m_sameTail = m_ids.size() >= tail.size() && std::equal(tail.begin(), tail.end(), m_ids.end() - long(tail.size()));
    return true;
}

bool TJournalModel::CompleteOrder()
{
    if (m_pending) {
        if (!readOrder(-1, -1))
            return false; // shown; the list keeps its last rows alone
        emit OrderRead();
    }
    settleCount(m_generation, -1);
    return true;
}

void TJournalModel::settleCount(quint64 generation, long chunk)
{
    if (generation != m_generation || m_pending)
        return;
    const long shift = this->shift();
    if (shift == 0 && m_sameTail) {
        emit OrderCompleted();
        return;
    }
    // The rows before the last ones go before the rows shown: the current
    // row stays on its key. A view's rows are inserted in chunks, one per
    // turn of the message loop: the view's own bookkeeping of a million
    // rows in one go would keep input waiting, and each insert costs it more
    // as its rows grow, so a chunk is sized by the time the last one took.
    // Whole batches of rows, so that the batches read stay those of their
    // rows.
    if (shift > 0) {
        if (chunk > 0)
            chunk = std::min(chunk, m_settleChunk);
        const long n = chunk > 0 && shift > chunk ? chunk : shift;
        QElapsedTimer took;
        took.start();
        beginInsertRows({}, 0, int(n) - 1);
        m_count += int(n);
        endInsertRows();
        const qint64 ns = took.nsecsElapsed();
        if (ns < kSettleNs / 2)
            m_settleChunk = std::min(2 * m_settleChunk, std::max(s_settleRows, long(kBatch)));
        else if (ns > kSettleNs && m_settleChunk > kBatch)
            m_settleChunk /= 2;
        if (n % kBatch == 0 && m_sameTail) {
            std::unordered_map<int, Batch> moved;
            for (auto &[index, batch] : m_batches)
                moved.emplace(index + int(n / kBatch), std::move(batch));
            m_batches = std::move(moved);
        } else {
            m_batches.clear();
        }
        if (n < shift) {
            QMetaObject::invokeMethod(this, [this, generation, chunk] { settleCount(generation, chunk); },
                                      Qt::QueuedConnection);
            return;
        }
    } else if (shift < 0) {
        beginRemoveRows({}, 0, int(-shift) - 1);
        m_count += int(shift);
        endRemoveRows();
        m_batches.clear();
    }
    if (!m_sameTail) {
        m_batches.clear();
        if (m_count > 0)
            emit dataChanged(index(0, 0), index(m_count - 1, columnCount() - 1));
    }
    m_sameTail = true;
    emit OrderCompleted();
}

qint32 TJournalModel::idOf(int row) const
{
    if (row < 0 || row >= m_count)
        return 0;
    const long i = long(row) + shift();
    return i >= 0 && i < long(m_ids.size()) ? m_ids[size_t(i)] : 0;
}

int TJournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

qint64 TJournalModel::IdAt(int row) const
{
    return idOf(row);
}

int TJournalModel::RowOfId(qint64 id) const
{
    auto it = std::find(m_ids.begin(), m_ids.end(), qint32(id));
    if ((it == m_ids.end() || it - m_ids.begin() < shift()) && !OrderComplete()) {
        // The row is asked for now: the rest of the order goes in the list
        // at once, before the rows shown, as it would a turn later.
        const_cast<TJournalModel *>(this)->CompleteOrder();
        it = std::find(m_ids.begin(), m_ids.end(), qint32(id));
    }
    if (it == m_ids.end() || id != qint64(*it))
        return -1;
    const long row = long(it - m_ids.begin()) - shift();
    return row >= 0 && row < m_count ? int(row) : -1;
}

qint32 TJournalModel::internName(std::string_view bytes) const
{
    auto [it, added] = m_nameIndex.try_emplace(std::string(bytes), qint32(m_names.size()));
    if (added)
        m_names.emplace_back(bytes.data(), qsizetype(bytes.size()));
    return it->second;
}

namespace {

struct Columns {
    int ID, OperID, Account, Date, SumTo, SumFrom, Type, Plan, State, Comm, Desc, Number, Edit;
    int Names[TJournalModel::sCount];
};

Columns columnsOf(const TRowReader &rd)
{
    auto idx = [&rd](const char *n) { return rd.Column(QLatin1String(n)); };
    Columns c{};
    c.ID = idx("ID");
    c.OperID = idx("OPERID");
    c.Account = idx("ACCOUNTID");
    c.Date = idx("OPERDATE");
    c.SumTo = idx("SUMTO");
    c.SumFrom = idx("SUMFROM");
    c.Type = idx("OPERTYPE");
    c.Plan = rd.Column(PlanColumn());
    c.State = idx("DEBTSTATE");
    c.Comm = idx("ISCOMMISSION");
    c.Desc = idx("DESCRIPTION");
    c.Number = idx("OPERNUMBER");
    c.Edit = idx("EDITDATE");
    const char *names[] = {"ACCOUNTDESC", "TACCOUNTDESC", "CURRTODESC", "CURRFROMDESC", "ARTICLEDESC",
                           "PROJECTDESC", "CONTRAGENTDESC", "OUSERDESC", "EDITOUSERDESC"};
    for (int i = 0; i < TJournalModel::sCount; ++i)
        c.Names[i] = idx(names[i]);
    return c;
}

const QStringList &batchKeyNames()
{
    static const QStringList names = [] {
        QStringList l;
        for (int i = 0; i < TJournalModel::kBatch; ++i)
            l << QStringLiteral("K%1").arg(i);
        return l;
    }();
    return names;
}

} // namespace

const TJournalModel::Batch &TJournalModel::batchOf(int row) const
{
    const int index = row / kBatch;
    if (auto it = m_batches.find(index); it != m_batches.end()) {
        it->second.Used = ++m_clock;
        return it->second;
    }
    const int first = index * kBatch;
    const int count = std::min(kBatch, m_count - first);
    Batch batch;
    batch.Rows.resize(size_t(count)); // a row deleted since the load stays empty
    batch.Decoded.resize(size_t(count));
    batch.IsDecoded.assign(size_t(count), false);
    // Where each key goes: the batch's keys sorted with their places.
    std::vector<std::pair<qint32, int>> place;
    place.reserve(size_t(count));
    TSqlText q;
    q.Sql = JournalBatchQuery(kBatch);
    q.Binds.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const qint32 id = idOf(first + i);
        place.emplace_back(id, i);
        q.Binds.emplace_back(batchKeyNames().at(i), QVariant(qint64(id)));
    }
    std::sort(place.begin(), place.end());
    TRowReader rd(*m_conn, q);
    const Columns c = columnsOf(rd);
    auto text = [&](int col) {
        TextRef r;
        if (rd.IsNull(col))
            return r;
        const std::string_view t = rd.TextBytes(col);
        r.Offset = quint32(batch.Texts.size());
        r.Length = quint32(t.size());
        batch.Texts.append(t.data(), qsizetype(t.size()));
        return r;
    };
    while (rd.Next()) {
        const qint32 id = qint32(rd.Int(c.ID));
        const auto at = std::lower_bound(place.begin(), place.end(), std::pair<qint32, int>(id, -1));
        if (at == place.end() || at->first != id)
            continue;
        Row &r = batch.Rows[size_t(at->second)];
        r.ID = id;
        r.OperID = qint32(rd.Int(c.OperID));
        r.AccountID = qint32(rd.Int(c.Account));
        r.OperDate = rd.JulianDay(c.Date);
        r.SumTo = rd.Double(c.SumTo);
        r.SumFrom = rd.Double(c.SumFrom);
        r.OperType = qint8(rd.Int(c.Type));
        r.Plan = rd.IsNull(c.Plan) ? qint8(-1) : qint8(rd.Int(c.Plan));
        r.DebtState = qint8(rd.Int(c.State));
        r.IsCommission = qint8(rd.Int(c.Comm));
        r.Description = text(c.Desc);
        r.OperNumber = text(c.Number);
        r.EditDate = text(c.Edit);
        for (int s = 0; s < sCount; ++s)
            if (!rd.IsNull(c.Names[s]))
                r.Names[s] = internName(rd.TextBytes(c.Names[s]));
    }
    ++m_batchesRead;
    if (m_batches.size() >= size_t(kKeptBatches)) {
        auto oldest = m_batches.begin();
        for (auto it = m_batches.begin(); it != m_batches.end(); ++it)
            if (it->second.Used < oldest->second.Used)
                oldest = it;
        m_batches.erase(oldest);
    }
    batch.Used = ++m_clock;
    return m_batches.emplace(index, std::move(batch)).first->second;
}

const TJournalModel::Row &TJournalModel::rowAt(int row) const
{
    if (row < 0 || row >= m_count)
        throw DbError(QStringLiteral("Journal row %1 out of range").arg(row));
    return batchOf(row).Rows[size_t(row % kBatch)];
}

QString TJournalModel::text(int row, const TextRef &r) const
{
    if (r.IsNull() || r.Length == 0)
        return {};
    const Batch &b = batchOf(row);
    return QString::fromUtf8(b.Texts.constData() + r.Offset, qsizetype(r.Length));
}

int TJournalModel::nameSlot(const QString &field) const
{
    static const QHash<QString, int> kSlots = {
        {"ACCOUNTDESC", sAccount},   {"TACCOUNTDESC", sTAccount}, {"CURRTODESC", sCurrTo},
        {"CURRFROMDESC", sCurrFrom}, {"ARTICLEDESC", sArticle},   {"PROJECTDESC", sProject},
        {"CONTRAGENTDESC", sContragent}, {"OUSERDESC", sOUser},   {"EDITOUSERDESC", sEditOUser}};
    return kSlots.value(field, -1);
}

int TJournalModel::OperType(int row) const { return rowAt(row).OperType; }
int TJournalModel::Plan(int row) const { return rowAt(row).Plan; }
int TJournalModel::DebtState(int row) const { return rowAt(row).DebtState; }
int TJournalModel::IsCommission(int row) const { return rowAt(row).IsCommission; }
qint64 TJournalModel::OperID(int row) const { return rowAt(row).OperID; }
qint64 TJournalModel::AccountID(int row) const { return rowAt(row).AccountID; }
double TJournalModel::SumTo(int row) const { return rowAt(row).SumTo; }
double TJournalModel::SumFrom(int row) const { return rowAt(row).SumFrom; }

QDate TJournalModel::OperDate(int row) const
{
    const qint32 d = rowAt(row).OperDate;
    return d ? QDate::fromJulianDay(d) : QDate();
}

QString TJournalModel::StoredDescription(int row) const
{
    return text(row, rowAt(row).Description);
}

QString TJournalModel::Description(int row) const
{
    const Row &r = rowAt(row);
    Batch &b = const_cast<Batch &>(batchOf(row));
    const size_t i = size_t(row % kBatch);
    if (!b.IsDecoded[i]) {
        b.Decoded[i] = stripLeading(DecodeStoredText(text(row, r.Description)));
        b.IsDecoded[i] = true;
        ++m_decoded;
    }
    return b.Decoded[i];
}

QString TJournalModel::Name(int row, const QString &field) const
{
    const Row &r = rowAt(row);
    if (field == QLatin1String("OPERNUMBER"))
        return text(row, r.OperNumber);
    if (field == QLatin1String("EDITDATE"))
        return text(row, r.EditDate);
    const int s = nameSlot(field);
    return s >= 0 ? QString::fromUtf8(m_names[size_t(r.Names[s])]) : QString();
}

QVariant TJournalModel::Cell(int row, const TGridColumn &column, int role) const
{
    if (row < 0 || row >= m_count)
        return {};
    const QString &f = column.FieldName;
    if (role != Qt::DecorationRole && role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    try {
        const Row &r = rowAt(row);
        if (role == Qt::DecorationRole) {
            if (f == QLatin1String("PIC")) {
                const int i = JournalIconIndex(r.OperType, r.Plan, r.DebtState);
                return i >= 0 ? QVariant(m_icons[i]) : QVariant();
            }
            return {};
        }
        if (f == QLatin1String("PIC"))
            return {};
        if (f == QLatin1String("OPERDATE"))
            return r.OperDate ? DateText(QDate::fromJulianDay(r.OperDate)) : QString();
        if (f == QLatin1String("DESCRIPTIONDECODE"))
            return Description(row);
        if (role == Qt::ToolTipRole)
            return {};
        if (f == QLatin1String("STO"))
            return JournalAmountText(r.SumTo);
        if (f == QLatin1String("SFROM"))
            return JournalAmountText(r.SumFrom);
        return Name(row, f);
    } catch (const std::exception &e) {
        // Painting must not throw: the batch stays unread (its rows empty)
        // until the list is read again, and the failure is told once.
        const int index = row / kBatch;
        const int count = std::min(kBatch, m_count - index * kBatch);
        Batch &b = m_batches[index];
        b.Rows.assign(size_t(count), Row());
        b.Decoded.assign(size_t(count), QString());
        b.IsDecoded.assign(size_t(count), true);
        b.Used = ++m_clock;
        ShowErrorMessage(e);
        return {};
    }
}
