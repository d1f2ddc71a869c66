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
#include <QEvent>
#include <QHash>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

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

// ---- The model -------------------------------------------------------------------

TJournalModel::TJournalModel(long insertRows, QObject *parent) : TGridModel(parent), m_insertRows(insertRows)
{
    if (dm)
        for (int i = 0; i < 40; ++i)
            m_icons[i] = dm->ImageList.icon(i);
}

void TJournalModel::Load(Connection &conn, const TJournalFilter &filter, qint64 accountId, const QString &sortField,
                         const QString &sortOrder, bool lastRowsFirst)
{
    const bool ascending = sortOrder == QLatin1String("ASC");
    // The read for the list being replaced stops before the new list is
    // read, cut short rather than waited for. Should the new list fail to
    // read, the old one's read starts again.
    if (m_pending)
        m_pending->Restart();
    std::optional<TJournalTail> tail;
    if (lastRowsFirst)
        tail = ReadJournalTail(conn, filter, accountId, sortField, ascending, 2 * kBatch);
    std::vector<qint32> ids = tail ? std::move(tail->Ids) : ReadJournalOrder(conn, filter, accountId, sortField, ascending);
    // A read still under way for the list replaced stops here.
    m_pending.reset();
    beginResetModel();
    m_conn = &conn;
    m_count = int(ids.size());
    m_ids = std::move(ids);
    if (tail && !tail->Complete)
        m_pending = std::make_unique<TPendingOrder>(
            static_cast<TOrderedList &>(*this), conn, QStringLiteral("journal-order"),
            [filter, accountId](Connection &c) { return CountJournalRows(c, filter, accountId); },
            [filter, accountId, sortField, ascending](Connection &c, const std::atomic<bool> *stop, long expect) {
                return ReadJournalOrder(c, filter, accountId, sortField, ascending, stop, expect);
            },
            m_insertRows);
    m_batches.clear();
    m_names.assign(1, QByteArray());
    m_nameIndex.clear();
    ++m_loads;
    m_loaded = {filter, accountId, sortField, ascending};
    endResetModel();
}

bool TJournalModel::CompleteOrder()
{
    return !m_pending || m_pending->Complete();
}

long TJournalModel::RowsHeld() const
{
    return m_count;
}

void TJournalModel::InsertCounted(long rows)
{
    insertUnknownRows(int(rows));
}


void TJournalModel::OrderFailed()
{
    emit OrderCompleted();
}

void TJournalModel::OrderRead(std::vector<qint32> keys)
{
    m_pending.reset(); // joins the thread, which has ended
    takeOrder(std::move(keys));
}

void TJournalModel::DropCounted()
{
    // The rows before the last ones stay out of the list until a command
    // reads them whole or the list is loaded again.
    if (unknownRows() <= 0)
        return;
    beginRemoveRows({}, 0, int(unknownRows()) - 1);
    m_count = int(m_ids.size());
    m_batches.clear();
    endRemoveRows();
}

void TJournalModel::insertUnknownRows(int rows)
{
    // The new rows go in after the rows already waiting for their keys,
    // just before the rows shown.
    const int at = int(unknownRows());
    beginInsertRows({}, at, at + rows - 1);
    m_count += rows;
    m_batches.clear();
    endInsertRows();
}

void TJournalModel::takeOrder(std::vector<qint32> ids)
{
    // The rows already in the list end the order unless rows were written
    // since the last rows were read (by another user), or days are stored
    // in another form than the index sorts by.
    const bool sameTail =
        ids.size() >= m_ids.size() && std::equal(m_ids.begin(), m_ids.end(), ids.end() - long(m_ids.size()));
    const long difference = long(ids.size()) - long(m_count);
    // The keys of the rows kept (current, selected), to find them again
    // where another order puts them.
    std::vector<std::pair<QPersistentModelIndex, qint32>> kept;
    if (!sameTail)
        for (const QModelIndex &i : persistentIndexList())
            kept.emplace_back(i, idOf(i.row()));
    // The known keys stay on their rows while the count changes.
    if (difference > 0) {
        insertUnknownRows(int(difference));
    } else if (difference < 0) {
        beginRemoveRows({}, 0, int(-difference) - 1);
        m_count += int(difference);
        endRemoveRows();
    }
    m_ids = std::move(ids);
    m_batches.clear();
    if (!sameTail) {
        for (const auto &[index, id] : kept) {
            if (!index.isValid())
                continue;
            const auto at = std::find(m_ids.begin(), m_ids.end(), id);
            if (at != m_ids.end())
                changePersistentIndex(index, this->index(int(at - m_ids.begin()), index.column()));
        }
    }
    if (m_count > 0)
        emit dataChanged(index(0, 0), index(m_count - 1, columnCount() - 1));
    emit OrderCompleted();
}

qint32 TJournalModel::idOf(int row) const
{
    if (row < 0 || row >= m_count)
        return 0;
    const long i = long(row) - unknownRows();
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
    if (it == m_ids.end() && !OrderComplete()) {
        // The row is asked for now: the rest of the order goes in the list
        // at once, as it would a little later.
        const_cast<TJournalModel *>(this)->CompleteOrder();
        it = std::find(m_ids.begin(), m_ids.end(), qint32(id));
    }
    if (it == m_ids.end())
        return -1;
    const long row = long(it - m_ids.begin()) + unknownRows();
    return row >= 0 && row < m_count ? int(row) : -1;
}

qint32 TJournalModel::internName(std::string_view bytes, int slot) const
{
    // A number whose name has these bytes is theirs: the pool holds each
    // name once (also across a load, which empties the pool).
    qint32 &last = m_lastNames[slot];
    if (last > 0 && size_t(last) < m_names.size() &&
        m_names[size_t(last)] == QByteArrayView(bytes.data(), qsizetype(bytes.size())))
        return last;
    if (const auto it = m_nameIndex.find(bytes); it != m_nameIndex.end())
        return last = it->second;
    const qint32 index = qint32(m_names.size());
    m_nameIndex.emplace(std::string(bytes), index);
    m_names.emplace_back(bytes.data(), qsizetype(bytes.size()));
    return last = index;
}

namespace {

using Columns = TJournalModel::Columns;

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
    const std::vector<TJournalNameColumn> &names = JournalNameColumns();
    for (int i = 0; i < TJournalModel::sCount; ++i) {
        c.Names[i] = rd.ColumnOrNone(QLatin1String(names[size_t(i)].Name));
        c.NameKeys[i] = c.Names[i] < 0 ? idx(names[size_t(i)].Key) : -1;
    }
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

void TJournalModel::readRow(const TRowReader &rd, const Columns &c, Row &r, QByteArray &texts) const
{
    // A text's bytes come without a place only for NULL (or a value no
    // text can be made of): asked first, NULL is told apart with one call
    // to the engine less for every text that is there.
    auto isNull = [&rd](int col, std::string_view bytes) { return bytes.data() == nullptr && rd.IsNull(col); };
    auto text = [&](int col) {
        TextRef t;
        const std::string_view bytes = rd.TextBytes(col);
        if (isNull(col, bytes))
            return t;
        t.Offset = quint32(texts.size());
        t.Length = quint32(bytes.size());
        texts.append(bytes.data(), qsizetype(bytes.size()));
        return t;
    };
    r.ID = qint32(rd.Int(c.ID));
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
    for (int s = 0; s < sCount; ++s) {
        if (c.Names[s] < 0) {
            r.Names[s] = 0;
            continue;
        }
        const std::string_view name = rd.TextBytes(c.Names[s]);
        r.Names[s] = isNull(c.Names[s], name) ? 0 : internName(name, s);
    }
}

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
    while (rd.Next()) {
        const qint32 id = qint32(rd.Int(c.ID));
        const auto at = std::lower_bound(place.begin(), place.end(), std::pair<qint32, int>(id, -1));
        if (at == place.end() || at->first != id)
            continue;
        readRow(rd, c, batch.Rows[size_t(at->second)], batch.Texts);
    }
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
    // The slots are numbered as the name columns are listed.
    static const QHash<QString, int> kSlots = [] {
        QHash<QString, int> h;
        for (int s = 0; s < sCount; ++s)
            h.insert(QLatin1String(JournalNameColumns()[size_t(s)].Name), s);
        return h;
    }();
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
        b.Decoded[i] = WithoutLeadingBlanks(DecodeStoredText(text(row, r.Description)));
        b.IsDecoded[i] = true;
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

// ---- A walk of every row ----------------------------------------------------------

TJournalRowWalk::TJournalRowWalk(const TJournalModel &model, bool inOrder) : m_model(model)
{
    // One statement in the grid's order where an index gives it; each row
    // it yields is checked against the grid's key at its place, so a row
    // written, changed or deleted since the list was read ends the statement
    // and the rest is read by key as the grid reads it.
    if (!inOrder || !model.m_conn || !model.OrderComplete() || !model.m_loaded || model.m_count == 0)
        return;
    // A list whose every batch is held already is walked from them, as the
    // grid shows it, without a statement.
    const int batches = (model.m_count + TJournalModel::kBatch - 1) / TJournalModel::kBatch;
    if (size_t(batches) <= model.m_batches.size()) {
        int held = 0;
        while (held < batches && model.m_batches.count(held))
            ++held;
        if (held == batches)
            return;
    }
    const TJournalModel::Loaded &l = *model.m_loaded;
    // Asked once, though the statement may be made twice (names joined).
    std::optional<JournalIndexes> indexes;
    const auto whole = [&model, &indexes] {
        if (!indexes)
            indexes = IndexesForWholeJournal(*model.m_conn);
        return *indexes;
    };
    std::optional<TSqlText> q =
        JournalRowsInOrder(model.m_conn->dialect(), l.Filter, l.AccountId, l.SortField, l.Ascending, whole);
    if (!q)
        return;
    readNames(true);
    if (m_joined)
        q = JournalRowsInOrder(model.m_conn->dialect(), l.Filter, l.AccountId, l.SortField, l.Ascending, whole,
                               m_joined);
    m_stream.emplace(*model.m_conn, *q);
    m_columns = columnsOf(*m_stream);
}

void TJournalRowWalk::readNames(bool choose)
{
    m_tables.clear();
    std::vector<const char *> read;
    const std::vector<TJournalNameColumn> &names = JournalNameColumns();
    for (int s = 0; s < TJournalModel::sCount; ++s) {
        const char *table = names[size_t(s)].Table;
        const auto known = std::find_if(read.begin(), read.end(), [table](const char *t) { return qstrcmp(t, table) == 0; });
        m_tableOf[s] = int(known - read.begin());
        if (known != read.end())
            continue;
        read.push_back(table);
        NamesOfKeys &pool = m_tables.emplace_back();
        unsigned ofTable = 0;
        for (int t = s; t < TJournalModel::sCount; ++t)
            if (qstrcmp(names[size_t(t)].Table, table) == 0)
                ofTable |= 1u << t;
        if (m_joined & ofTable)
            continue;
        // A table is read whole while that costs less than joining it to
        // every row walked would (a lookup a row and slot against a name
        // read, about as dear): a walk of a few hundred rows does not read
        // ten thousand names.
        const qint64 most = choose ? std::max<qint64>(kNamesReadWhole, 2ll * m_model.m_count * std::popcount(ofTable))
                                   : std::numeric_limits<qint64>::max();
        qint64 seen = 0;
        TSqlText q;
        q.Sql = QStringLiteral("SELECT ID, DESCRIPTION FROM ") + QLatin1String(table);
        TRowReader rd(*m_model.m_conn, q);
        while (rd.Next()) {
            if (++seen > most) {
                m_joined |= ofTable;
                pool = NamesOfKeys();
                break;
            }
            const std::string_view name = rd.TextBytes(1);
            const qint32 number = name.data() == nullptr && rd.IsNull(1) ? 0 : m_model.internName(name, s);
            const qint64 key = rd.Int(0);
            // Keys numbered from 1 up, as the tables number them, are looked
            // up by place; others (a table filled otherwise) by hash.
            if (key > 0 && key < NamesOfKeys::kPlaces) {
                if (pool.ByPlace.size() <= size_t(key))
                    pool.ByPlace.resize(size_t(key) + 1, 0);
                pool.ByPlace[size_t(key)] = number;
            } else {
                pool.ByHash.emplace(key, number);
            }
        }
    }
    m_namesOfLoad = m_model.m_loads;
}

qint32 TJournalRowWalk::nameOfKey(int slot) const
{
    // As the left join: no name for NULL or for a key without its row.
    const int column = m_columns.NameKeys[slot];
    const qint64 key = m_stream->Int(column);
    if (key == 0 && m_stream->IsNull(column))
        return 0;
    const NamesOfKeys &pool = m_tables[size_t(m_tableOf[slot])];
    if (key > 0 && key < NamesOfKeys::kPlaces)
        return size_t(key) < pool.ByPlace.size() ? pool.ByPlace[size_t(key)] : 0;
    const auto it = pool.ByHash.find(key);
    return it == pool.ByHash.end() ? 0 : it->second;
}

TJournalRowWalk::~TJournalRowWalk() = default;

bool TJournalRowWalk::Next()
{
    ++m_row;
    if (m_row >= m_model.m_count) {
        m_stream.reset();
        return false;
    }
    if (m_stream) {
        m_texts.clear();
        try {
            if (m_stream->Next() && qint32(m_stream->Int(m_columns.ID)) == m_model.idOf(m_row)) {
                // A row the grid holds is given as the grid shows it, the
                // rest of the statement's row unread.
                if (m_model.m_batches.count(m_row / TJournalModel::kBatch)) {
                    copyHeld(m_row);
                    return true;
                }
                m_streamed = TJournalModel::Row();
                m_model.readRow(*m_stream, m_columns, m_streamed, m_texts);
                // A load meanwhile numbered the names afresh.
                if (m_namesOfLoad != m_model.m_loads)
                    readNames();
                for (int s = 0; s < TJournalModel::sCount; ++s)
                    if (m_columns.NameKeys[s] >= 0)
                        m_streamed.Names[s] = nameOfKey(s);
                m_current = &m_streamed;
                m_currentTexts = &m_texts;
                return true;
            }
        } catch (const DbError &) {
            // The statement stays open between the progress window's turns:
            // a booking meanwhile may end its read (the server's snapshot, a
            // rollback on the file). The rows by key still tell the grid's
            // rows, and a failure there is the export's.
        }
        m_stream.reset();
    }
    copyHeld(m_row);
    return true;
}

void TJournalRowWalk::Alone(int row)
{
    copyHeld(row);
}

void TJournalRowWalk::copyHeld(int row)
{
    // The batch may be dropped as soon as the message loop turns (the grid
    // painting other rows): the row and its texts are copied out of it.
    const TJournalModel::Row &r = m_model.rowAt(row);
    const QByteArray &texts = m_model.batchOf(row).Texts;
    m_held = r;
    m_heldTexts.clear();
    for (TJournalModel::TextRef *t : {&m_held.Description, &m_held.OperNumber, &m_held.EditDate}) {
        if (t->IsNull())
            continue;
        const quint32 at = quint32(m_heldTexts.size());
        m_heldTexts.append(texts.constData() + t->Offset, qsizetype(t->Length));
        t->Offset = at;
    }
    m_current = &m_held;
    m_currentTexts = &m_heldTexts;
}

std::string_view TJournalRowWalk::Text(const TJournalModel::TextRef &r) const
{
    if (r.IsNull() || r.Length == 0)
        return {};
    return std::string_view(m_currentTexts->constData() + r.Offset, r.Length);
}

std::string_view TJournalRowWalk::Name(int nameIndex) const
{
    const QByteArray &b = m_model.m_names[size_t(nameIndex)];
    return std::string_view(b.constData(), size_t(b.size()));
}
