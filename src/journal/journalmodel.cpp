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

#include <QHash>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

QString stripLeading(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i ? s.mid(i) : s;
}

} // namespace

// ---- One record on demand ------------------------------------------------------

bool TJournalRecord::IsNull(const QString &column) const
{
    const QVariant v = Fields.value(column);
    return v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty());
}

qint64 TJournalRecord::Int(const QString &column) const
{
    const QVariant v = Fields.value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 r = v.toLongLong(&ok);
    return ok ? r : qint64(v.toDouble());
}

double TJournalRecord::Double(const QString &column) const
{
    const QVariant v = Fields.value(column);
    return v.isNull() ? 0.0 : v.toDouble();
}

QString TJournalRecord::Text(const QString &column) const
{
    const QVariant v = Fields.value(column);
    return v.isNull() ? QString() : v.toString();
}

QDate TJournalRecord::Date(const QString &column) const
{
    return dateFromVariant(Fields.value(column));
}

QString TJournalRecord::DescriptionDecoded() const
{
    return stripLeading(DecodeStoredText(Text(QStringLiteral("DESCRIPTION"))));
}

bool ReadJournalRecord(qint64 id, TJournalRecord &record)
{
    const TSqlText q = JournalRecordQuery(id);
    Statement st(dm->ZConnection, q.Sql);
    for (const auto &[n, v] : q.Binds)
        st.bind(n, v);
    st.exec();
    if (!st.next())
        return false;
    record.Fields.clear();
    const QStringList &names = st.columnNames();
    for (int i = 0; i < names.size(); ++i)
        record.Fields.insert(names.at(i).toUpper(), st.value(i));
    // The planned flag under one name on both kinds.
    if (record.Fields.contains(QStringLiteral("OPLAN")))
        record.Fields.insert(QStringLiteral("PLAN"), record.Fields.value(QStringLiteral("OPLAN")));
    return true;
}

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

// ---- Reading the rows --------------------------------------------------------------

namespace {

using Data = TJournalModel::Data;
using Row = TJournalModel::Row;
using TextRef = TJournalModel::TextRef;

// Interns joined names: a journal repeats a few hundred names a million times.
class NamePool {
public:
    explicit NamePool(std::vector<QByteArray> &names) : m_names(names)
    {
        m_names.clear();
        m_names.emplace_back(); // 0: NULL
    }
    qint32 index(const char *bytes, int length)
    {
        const std::string_view key(bytes, size_t(length));
        const auto it = m_index.find(key);
        if (it != m_index.end())
            return it->second;
        m_storage.emplace_back(key);
        const qint32 i = qint32(m_names.size());
        m_names.emplace_back(bytes, length);
        m_index.emplace(std::string_view(m_storage.back()), i);
        return i;
    }

private:
    std::vector<QByteArray> &m_names;
    std::deque<std::string> m_storage;
    std::unordered_map<std::string_view, qint32> m_index;
};

TextRef addText(QByteArray &texts, const char *bytes, int length)
{
    TextRef r;
    r.Offset = quint32(texts.size());
    r.Length = quint32(length);
    texts.append(bytes, length);
    return r;
}

struct Columns {
    int ID, OperID, Account, Date, SumTo, SumFrom, Type, Plan, State, Comm, Desc, Number, Edit;
    int Names[TJournalModel::sCount];
};

template <typename IndexOf>
Columns columnsOf(IndexOf idx)
{
    Columns c{};
    c.ID = idx("ID");
    c.OperID = idx("OPERID");
    c.Account = idx("ACCOUNTID");
    c.Date = idx("OPERDATE");
    c.SumTo = idx("SUMTO");
    c.SumFrom = idx("SUMFROM");
    c.Type = idx("OPERTYPE");
    c.Plan = idx(PlanColumn());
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

// The rows straight from the engine's row buffer: a QVariant per field
// costs several times the query itself.
void readRows(Connection &conn, const TSqlText &query, Data &out)
{
    TRowReader rd(conn, query);
    const Columns c = columnsOf([&](const QString &n) { return rd.Column(n); });
    NamePool pool(out.Names);
    auto text = [&](int col) {
        if (rd.IsNull(col))
            return TextRef();
        const std::string_view t = rd.TextBytes(col);
        return addText(out.Texts, t.data(), int(t.size()));
    };
    while (rd.Next()) {
        Row r;
        r.ID = qint32(rd.Int(c.ID));
        r.OperID = qint32(rd.Int(c.OperID));
        r.AccountID = qint32(rd.Int(c.Account));
        r.OperDate = rd.JulianDay(c.Date);
        if (rd.IsNull(c.SumTo))
            r.Flags |= TJournalModel::fSumToNull;
        else
            r.SumTo = rd.Double(c.SumTo);
        if (rd.IsNull(c.SumFrom))
            r.Flags |= TJournalModel::fSumFromNull;
        else
            r.SumFrom = rd.Double(c.SumFrom);
        if (rd.IsNull(c.Type))
            r.Flags |= TJournalModel::fTypeNull;
        r.OperType = qint8(rd.Int(c.Type));
        r.Plan = rd.IsNull(c.Plan) ? qint8(-1) : qint8(rd.Int(c.Plan));
        r.DebtState = qint8(rd.Int(c.State));
        r.IsCommission = qint8(rd.Int(c.Comm));
        r.Description = text(c.Desc);
        r.OperNumber = text(c.Number);
        r.EditDate = text(c.Edit);
        for (int s = 0; s < TJournalModel::sCount; ++s) {
            const int col = c.Names[s];
            if (!rd.IsNull(col)) {
                const std::string_view t = rd.TextBytes(col);
                r.Names[s] = pool.index(t.data(), int(t.size()));
            }
        }
        out.Rows.push_back(r);
    }
}

// Byte order of UTF-8 texts: the order of the desktop kind's ORDER BY.
int compareBytes(const QByteArray &texts, const TextRef &a, const TextRef &b)
{
    if (a.IsNull() || b.IsNull())
        return int(!a.IsNull()) - int(!b.IsNull()); // NULL first
    const int n = std::memcmp(texts.constData() + a.Offset, texts.constData() + b.Offset, qMin(a.Length, b.Length));
    if (n)
        return n;
    return a.Length < b.Length ? -1 : (a.Length > b.Length ? 1 : 0);
}

template <typename T>
int cmp(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

void SortJournalRows(Data &data, const QString &sortField, bool ascending)
{
    // The field must be a sort name of the journal (the same fixed list
    // that guards SQL); JournalSortExpression throws for any other.
    JournalSortExpression(sortField);
    std::function<int(const Row &, const Row &)> key;
    auto nameKey = [&data](int slot) {
        // Rank the pool once; rows then compare integers. NULL ranks first.
        auto rank = std::make_shared<std::vector<qint32>>(data.Names.size());
        std::vector<qint32> order(data.Names.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = qint32(i);
        std::sort(order.begin() + 1, order.end(), [&data](qint32 a, qint32 b) {
            return std::lexicographical_compare(
                reinterpret_cast<const uchar *>(data.Names[size_t(a)].constData()),
                reinterpret_cast<const uchar *>(data.Names[size_t(a)].constData()) + data.Names[size_t(a)].size(),
                reinterpret_cast<const uchar *>(data.Names[size_t(b)].constData()),
                reinterpret_cast<const uchar *>(data.Names[size_t(b)].constData()) + data.Names[size_t(b)].size());
        });
        for (size_t i = 0; i < order.size(); ++i)
            (*rank)[size_t(order[i])] = qint32(i);
        return std::function<int(const Row &, const Row &)>(
            [rank, slot](const Row &a, const Row &b) { return cmp((*rank)[size_t(a.Names[slot])], (*rank)[size_t(b.Names[slot])]); });
    };
    auto sumKey = [](bool to) {
        return std::function<int(const Row &, const Row &)>([to](const Row &a, const Row &b) {
            const quint8 flag = to ? TJournalModel::fSumToNull : TJournalModel::fSumFromNull;
            const bool an = a.Flags & flag, bn = b.Flags & flag;
            if (an || bn)
                return int(!an) - int(!bn);
            return to ? cmp(a.SumTo, b.SumTo) : cmp(a.SumFrom, b.SumFrom);
        });
    };
    const QByteArray &texts = data.Texts;
    if (sortField == QLatin1String("OPERDATE"))
        key = [](const Row &a, const Row &b) { return cmp(a.OperDate, b.OperDate); };
    else if (sortField == QLatin1String("OPERNUMBER"))
        key = [&texts](const Row &a, const Row &b) { return compareBytes(texts, a.OperNumber, b.OperNumber); };
    else if (sortField == QLatin1String("DESCRIPTION"))
        key = [&texts](const Row &a, const Row &b) { return compareBytes(texts, a.Description, b.Description); };
    else if (sortField == QLatin1String("EDITDATE"))
        key = [&texts](const Row &a, const Row &b) { return compareBytes(texts, a.EditDate, b.EditDate); };
    else if (sortField == QLatin1String("SUMTO"))
        key = sumKey(true);
    else if (sortField == QLatin1String("SUMFROM"))
        key = sumKey(false);
    else if (sortField == QLatin1String("OPERTYPE"))
        key = [](const Row &a, const Row &b) {
            const bool an = a.Flags & TJournalModel::fTypeNull, bn = b.Flags & TJournalModel::fTypeNull;
            return an || bn ? int(!an) - int(!bn) : cmp(a.OperType, b.OperType);
        };
    else if (sortField == QLatin1String("ID"))
        key = [](const Row &, const Row &) { return 0; };
    else {
        static const char *names[] = {"ACCOUNTDESC", "TACCOUNTDESC", "CURRTODESC", "CURRFROMDESC", "ARTICLEDESC",
                                      "PROJECTDESC", "CONTRAGENTDESC", "OUSERDESC", "EDITOUSERDESC"};
        for (int s = 0; s < TJournalModel::sCount; ++s)
            if (sortField == QLatin1String(names[s]))
                key = nameKey(s);
    }
    if (!key)
        throw DbError(QStringLiteral("Unknown sort column \"%1\"").arg(sortField));
    // Ties go by the key in the same direction, as ORDER BY field, ID would.
    std::sort(data.Rows.begin(), data.Rows.end(), [&key, ascending](const Row &a, const Row &b) {
        int c = key(a, b);
        if (c == 0)
            c = cmp(a.ID, b.ID);
        return ascending ? c < 0 : c > 0;
    });
}

// ---- The model -------------------------------------------------------------------

TJournalModel::TJournalModel(QObject *parent) : TGridModel(parent)
{
    if (dm)
        for (int i = 0; i < 40; ++i)
            m_icons[i] = dm->ImageList.icon(i);
}

void TJournalModel::Clear()
{
    beginResetModel();
    m_data = Data();
    m_decodedText.clear();
    m_decoded = 0;
    endResetModel();
}

void TJournalModel::Load(Connection &conn, const TSqlText &query, const QString &sortField, const QString &sortOrder)
{
    Data data;
    readRows(conn, query, data);
    SortJournalRows(data, sortField, sortOrder == QLatin1String("ASC"));
    beginResetModel();
    m_data = std::move(data);
    m_decodedText.clear();
    m_decoded = 0;
    endResetModel();
}

int TJournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_data.Rows.size());
}

qint64 TJournalModel::IdAt(int row) const
{
    return row >= 0 && row < int(m_data.Rows.size()) ? m_data.Rows[size_t(row)].ID : 0;
}

int TJournalModel::RowOfId(qint64 id) const
{
    const auto &rows = m_data.Rows;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].ID == id)
            return int(i);
    return -1;
}

QString TJournalModel::text(const TextRef &r) const
{
    if (r.IsNull() || r.Length == 0)
        return {};
    return QString::fromUtf8(m_data.Texts.constData() + r.Offset, qsizetype(r.Length));
}

int TJournalModel::nameSlot(const QString &field) const
{
    static const QHash<QString, int> kSlots = {
        {"ACCOUNTDESC", sAccount},   {"TACCOUNTDESC", sTAccount}, {"CURRTODESC", sCurrTo},
        {"CURRFROMDESC", sCurrFrom}, {"ARTICLEDESC", sArticle},   {"PROJECTDESC", sProject},
        {"CONTRAGENTDESC", sContragent}, {"OUSERDESC", sOUser},   {"EDITOUSERDESC", sEditOUser}};
    return kSlots.value(field, -1);
}

const TJournalModel::Row &rowOf(const TJournalModel::Data &d, int row)
{
    return d.Rows[size_t(row)];
}

int TJournalModel::OperType(int row) const { return rowOf(m_data, row).OperType; }
int TJournalModel::Plan(int row) const { return rowOf(m_data, row).Plan; }
int TJournalModel::DebtState(int row) const { return rowOf(m_data, row).DebtState; }
int TJournalModel::IsCommission(int row) const { return rowOf(m_data, row).IsCommission; }
qint64 TJournalModel::OperID(int row) const { return rowOf(m_data, row).OperID; }
qint64 TJournalModel::AccountID(int row) const { return rowOf(m_data, row).AccountID; }
double TJournalModel::SumTo(int row) const { return rowOf(m_data, row).SumTo; }
double TJournalModel::SumFrom(int row) const { return rowOf(m_data, row).SumFrom; }

QDate TJournalModel::OperDate(int row) const
{
    const qint32 d = rowOf(m_data, row).OperDate;
    return d ? QDate::fromJulianDay(d) : QDate();
}

QString TJournalModel::StoredDescription(int row) const
{
    return text(rowOf(m_data, row).Description);
}

QString TJournalModel::Description(int row) const
{
    auto it = m_decodedText.constFind(row);
    if (it != m_decodedText.constEnd())
        return *it;
    const QString s = stripLeading(DecodeStoredText(StoredDescription(row)));
    m_decodedText.insert(row, s);
    ++m_decoded;
    return s;
}

QString TJournalModel::Name(int row, const QString &field) const
{
    const Row &r = rowOf(m_data, row);
    if (field == QLatin1String("OPERNUMBER"))
        return text(r.OperNumber);
    if (field == QLatin1String("EDITDATE"))
        return text(r.EditDate);
    const int s = nameSlot(field);
    return s >= 0 ? QString::fromUtf8(m_data.Names[size_t(r.Names[s])]) : QString();
}

QVariant TJournalModel::Cell(int row, const TGridColumn &column, int role) const
{
    if (row < 0 || row >= int(m_data.Rows.size()))
        return {};
    const Row &r = m_data.Rows[size_t(row)];
    const QString &f = column.FieldName;
    if (role == Qt::DecorationRole) {
        if (f == QLatin1String("PIC")) {
            const int i = JournalIconIndex(r.OperType, r.Plan, r.DebtState);
            return i >= 0 ? QVariant(m_icons[i]) : QVariant();
        }
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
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
}
