// The order of the journal's grid, and its reading on a thread of its own.
#include "journalorder.h"
#include "connection.h"
#include "dberror.h"
#include "encoding.h"
#include "rowreader.h"
#include "statement.h"

#include <QDate>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

QString WithoutLeadingBlanks(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i ? s.mid(i) : s;
}

// ---- The order ------------------------------------------------------------------

namespace {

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

namespace {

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
    bool ordered(const Dialect &dialect) const
    {
        const TJournalIndexQuery iq = JournalIndexQuery(dialect, m_filter, m_account, m_field, m_ascending);
        return iq.Ordered && (iq.Kind == TJournalKeyKind::None || iq.Kind == TJournalKeyKind::Date ||
                              iq.Kind == TJournalKeyKind::Number);
    }
    // Appends the next keys to `ids`: all of them, or until `maxRows` are
    // read. Broken when a row breaks the order (a date stored in another
    // form than the index sorts by): the caller then sorts. Throws
    // JournalOrderStopped soon after `stop` is set.
    Result read(Connection &conn, std::vector<qint32> &ids, qint64 maxRows = -1,
                const std::atomic<bool> *stop = nullptr)
    {
        using K = TJournalKeyKind;
        // The server stores a day as a date, which sorts as it reads: no
        // text form to check, and the next slice starts past the date itself.
        const bool typedDays = conn.dialect().storesTypedDates();
        qint64 rows = 0;
        for (;;) {
            const TJournalIndexQuery iq =
                JournalIndexQuery(conn.dialect(), m_filter, m_account, m_field, m_ascending, m_from);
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
                if ((rows & 4095) == 0 && stop && *stop)
                    throw JournalOrderStopped();
                if (resumable && maxRows >= 0 && rows >= maxRows) {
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

} // namespace

std::optional<TJournalTail> ReadJournalTail(Connection &conn, const TJournalFilter &filter, qint64 accountId,
                                            const QString &sortField, bool ascending, int rows)
{
    JournalOrderSlices backwards(filter, accountId, sortField, !ascending);
    if (!backwards.ordered(conn.dialect()))
        return std::nullopt;
    TJournalTail tail;
    const JournalOrderSlices::Result r = backwards.read(conn, tail.Ids, rows);
    if (r == JournalOrderSlices::Broken)
        return std::nullopt;
    tail.Complete = r == JournalOrderSlices::Done;
    std::reverse(tail.Ids.begin(), tail.Ids.end());
    return tail;
}

std::vector<qint32> ReadJournalOrder(Connection &conn, const TJournalFilter &filter, qint64 accountId,
                                     const QString &sortField, bool ascending, const std::atomic<bool> *stop,
                                     long expectRows)
{
    using K = TJournalKeyKind;
    const TJournalIndexQuery iq = JournalIndexQuery(conn.dialect(), filter, accountId, sortField, ascending, {}, true);
    TextStore texts; // text keys (UTF-8)
    const bool textual = iq.Kind == K::Text || iq.Kind == K::DecodedText;
    const KeyOrder before{ascending, textual ? &texts : nullptr};
    if (iq.Ordered && !textual && iq.Kind != K::Name) {
        std::vector<qint32> ids;
        ReserveOrderKeys(ids, expectRows);
        if (JournalOrderSlices(filter, accountId, sortField, ascending).read(conn, ids, -1, stop) ==
            JournalOrderSlices::Done) {
            FitOrderKeys(ids);
            return ids;
        }
    }
    std::vector<OrderKey> keys;
    if (expectRows > 0)
        keys.reserve(size_t(expectRows) + size_t(expectRows) / 256 + 64);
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
            if ((keys.size() & 4095) == 0 && stop && *stop)
                throw JournalOrderStopped();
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
                        const QByteArray utf8 = WithoutLeadingBlanks(readable).toUtf8();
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

long CountJournalRows(Connection &conn, const TJournalFilter &filter, qint64 accountId)
{
    TSqlText q = JournalConditions(conn.dialect(), filter, accountId);
    q.Sql.prepend(QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION"));
    TRowReader rd(conn, q);
    const int n = rd.Column(QStringLiteral("N"));
    return rd.Next() ? long(rd.Int(n)) : 0;
}
