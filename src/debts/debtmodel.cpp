#include "debtmodel.h"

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
#include <QPainter>

QString DebtAmountText(double value)
{
    return value > 0 ? FormatGrouped(value) : QString();
}

struct TDebtRecordReader::Columns {
    int Id, SumFrom, SumTo, OperDate, DateTo, Return, Percent, Period, Fine, Paid, State, Desc, OperId, EditDate,
        User, EditUser, CurrTo, CurrFrom, RateFrom, RateTo, Article, Project, Contragent, Account, TAccount,
        AccountDesc, ArticleDesc, ProjectDesc, ContragentDesc, CurrDesc, UserDesc, EditUserDesc;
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
        c("OUSERDESC"), c("EDITOUSERDESC")});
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
    return true;
}

std::vector<TDebtRecord> ReadDebtRecords(Connection &conn, const TSqlText &query, bool ours)
{
    std::vector<TDebtRecord> rows;
    TDebtRecordReader reader(conn, query, ours);
    while (reader.Next(rows.emplace_back()))
        ;
    rows.pop_back();
    return rows;
}

std::optional<QVariant> DebtRecordField(const TDebtRecord &r, bool ours, const QString &f)
{
    const TDebtRow &d = r.Row;
    auto date = [](const QDate &x) { return x.isValid() ? QVariant(x) : QVariant(); };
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
    switch (names.value(f, -1)) {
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
    case 24: return ours ? std::optional<QVariant>(QVariant(r.TACCOUNTID)) : std::nullopt;
    case 25: return QVariant(r.ACCOUNTDESC);
    case 26: return QVariant(r.ARTICLEDESC);
    case 27: return QVariant(r.PROJECTDESC);
    case 28: return QVariant(r.CONTRAGENTDESC);
    case 29: return ours ? std::nullopt : std::optional<QVariant>(QVariant(r.CURRDESC));
    case 30: return ours ? std::optional<QVariant>(QVariant(r.CURRDESC)) : std::nullopt;
    case 31: return QVariant(r.OUSERDESC);
    case 32: return QVariant(r.EDITOUSERDESC);
    default: return std::nullopt;
    }
}

TDebtModel::TDebtModel(bool ours, QObject *parent) : TGridModel(parent), m_ours(ours) {}

void SortDebtRecordsByDescription(std::vector<TDebtRecord> &rows, bool ascending)
{
    // Decoded once per row, compared as UTF-8 bytes like the other texts.
    std::vector<TDescriptionKey> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        keys[i] = {DebtDescriptionSortText(rows[i].Row.Description), rows[i].Row.ID};
    std::vector<size_t> at(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        at[i] = i;
    std::sort(at.begin(), at.end(),
              [&keys, ascending](size_t a, size_t b) { return DescriptionKeyBefore(keys[a], keys[b], ascending); });
    std::vector<TDebtRecord> sorted;
    sorted.reserve(rows.size());
    for (size_t i : at)
        sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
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

void TDebtModel::Load(Connection &conn, const TSqlText &query, const QString &sortField, const QString &sortOrder)
{
    std::vector<TDebtRecord> rows;
    try {
        rows = ReadDebtRecords(conn, query, m_ours);
        if (sortField == QLatin1String("DESCRIPTION"))
            SortDebtRecordsByDescription(rows, sortOrder == QLatin1String("ASC"));
    } catch (...) {
        Clear();
        throw;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_sortField = sortField;
    m_sortOrder = sortOrder;
    m_chainDates.reset();
    endResetModel();
}

void TDebtModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_chainDates.reset();
    endResetModel();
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
    return parent.isValid() ? 0 : int(m_rows.size());
}

qint64 TDebtModel::IdAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].Row.ID : 0;
}

int TDebtModel::RowOfId(qint64 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Row.ID == id)
            return int(i);
    return -1;
}

const TDebtRecord *TDebtModel::Record(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[size_t(row)] : nullptr;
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
        return DebtDescriptionText(d.Description, d.OperID != 0, d.OperID ? ChainIssueDate(d.OperID) : QString(),
                                   language);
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
