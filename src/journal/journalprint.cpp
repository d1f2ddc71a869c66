/*
 * Supplies a printout of the journal: a report source with two data sets, the listed operations
 * taken from the journal model and the currencies, plus a get-value callback for named values such
 * as the period, the filter's names and the totals per currency. The source works on a shared copy
 * of the print data, because the report asks for rows while it lays out pages, after the caller
 * may be gone. Operation records come through JournalRecords, which reads them one after another
 * through a walk started at record 0, or one by one by key when the report jumps, and keeps
 * decoded names and day texts between records. PrepareJournalReport loads the template for the
 * text language and prepares the report from this source.
 */
#include "journalprint.h"
#include "common.h"
#include "encoding.h"
#include "journalmodel.h"
#include "journalorder.h"
#include "numbers.h"
#include "programstate.h"
#include "userparam.h"

#include <QDir>
#include <QHash>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Keys under which JournalReportSource registers the operation and currency data sets, and by
// which the get-value callback finds their current records.
const QString kJournalDataSet = QStringLiteral("frDBDataSet");
const QString kCurrencyDataSet = QStringLiteral("frDBDataSetCurr");

// The English template for English, the other one for any other language; the path is taken
// relative to the current directory.
QString JournalTemplatePath(Language language)
{
    return QDir::current().filePath(language == Language::English ? QStringLiteral("Reports/operationlisten.lrf")
                                                                  : QStringLiteral("Reports/operationlist.lrf"));
}

namespace {

// A sum as the template receives it: the integer 0 for nothing.
QVariant sumValue(double v)
{
    // Compared with exactly 0.0, so -0.0 also gives the integer 0, while any nonzero remainder,
    // however small, stays a double.
    return v == 0.0 ? QVariant(0) : QVariant(v);
}

// One switch of the saved filter; 0 without a saved row. Read afresh on
// every request: the filter is the database's.
int filterSwitch(const TJournalPrintData &d, const char *flag)
{
    // Without any saved parameters for this user and account, every switch reads as 0, that is
    // off.
    if (GetUserParamCount(d.UserID, d.AccountID) < 1)
        return 0;
    return GetUserParamField(QLatin1String(flag), d.UserID, d.AccountID).toInt();
}

// The name of the filtered item when its switch is exactly 1, looked up by the saved ID in
// `table`; any other switch value gives `all`. Example: ISARTICLE 1 with ARTICLEID 12 gives the
// ARTICLE description of 12.
QString filterName(const TJournalPrintData &d, const char *flag, const char *id, const char *table,
                   const QString &all)
{
    if (filterSwitch(d, flag) != 1)
        return all;
    const qint64 value = GetUserParamField(QLatin1String(id), d.UserID, d.AccountID).toLongLong();
    return GetDescriptionByID(QLatin1String(table), value);
}

// Types 4 and 5 share one name, as do 6 and 7; any other type gives an empty string, so the
// template prints nothing for it.
QString operName(int type, Language language)
{
    switch (type) {
    case 1: return TextIn(language, QStringLiteral("Приход"), QStringLiteral("Income"));
    case 2: return TextIn(language, QStringLiteral("Расход"), QStringLiteral("Outlay"));
    case 3: return TextIn(language, QStringLiteral("Конвертация"), QStringLiteral("Exchange"));
    case 4:
    case 5: return TextIn(language, QStringLiteral("Перевод"), QStringLiteral("Transfer"));
    case 6:
    case 7: return TextIn(language, QStringLiteral("Долги"), QStringLiteral("Credit"));
    default: return {};
    }
}

// Columns of a listed operation, by the journal query's names.
std::optional<QVariant> operationField(const TJournalModel &m, int row, const QString &field)
{
    // A row out of range gives an empty value, not nullopt: the field may still be known. Nullopt
    // at the end means the name is none of the journal's fields.
    if (row < 0 || row >= m.rowCount())
        return QVariant();
    // These text columns come from the model's names by the field's own name.
    static const QStringList names = {"ACCOUNTDESC",  "TACCOUNTDESC",   "CURRTODESC", "CURRFROMDESC",
                                      "ARTICLEDESC",  "PROJECTDESC",    "CONTRAGENTDESC", "OUSERDESC",
                                      "EDITOUSERDESC", "EDITDATE",      "OPERNUMBER"};
    if (names.contains(field))
        return QVariant(m.Name(row, field));
    if (field == QLatin1String("ID"))
        return QVariant(m.IdAt(row));
    // OPERID and DEBTSTATE of 0 or less, and PLAN below 0, become empty values, which the template
    // sees as NULL.
    if (field == QLatin1String("OPERID"))
        return m.OperID(row) > 0 ? QVariant(m.OperID(row)) : QVariant();
    if (field == QLatin1String("OPERTYPE"))
        return QVariant(m.OperType(row));
    if (field == QLatin1String("OPERDATE"))
        return QVariant(m.OperDate(row));
    if (field == QLatin1String("DESCRIPTION"))
        return QVariant(m.StoredDescription(row));
    if (field == QLatin1String("SUMTO"))
        return QVariant(m.SumTo(row));
    if (field == QLatin1String("SUMFROM"))
        return QVariant(m.SumFrom(row));
    if (field == QLatin1String("ACCOUNTID"))
        return QVariant(m.AccountID(row));
    if (field == QLatin1String("PLAN"))
        return m.Plan(row) < 0 ? QVariant() : QVariant(m.Plan(row));
    if (field == QLatin1String("DEBTSTATE"))
        return m.DebtState(row) > 0 ? QVariant(m.DebtState(row)) : QVariant();
    if (field == QLatin1String("ISCOMMISSION"))
        return QVariant(m.IsCommission(row));
    return std::nullopt;
}

// The listed operations read for the printout's table: each name of its
// cells looked up once, and each record's values made from the row as read
// (by one statement in the grid's order through a walk of the pages, by
// key otherwise), as the get-value event and the data set give them.
class JournalRecords final : public TReportRecords {
public:
    // The print data is shared with the source's other callbacks, so the records stay valid as
    // long as the report holds them.
    explicit JournalRecords(std::shared_ptr<const TJournalPrintData> d) : m_d(std::move(d)) {}

    // Name columns take 0 to sCount-1 in JournalNameColumns order; the other fields take the enum
    // values from sCount on. Unknown names give -1. The table is built once, on the first call.
    int Column(const QString &name) override
    {
        static const QHash<QString, int> columns = [] {
            QHash<QString, int> h;
            for (int i = 0; i < TJournalModel::sCount; ++i)
                h.insert(QLatin1String(JournalNameColumns()[size_t(i)].Name), i);
            h.insert(QStringLiteral("EDITDATE"), cEditDate);
            h.insert(QStringLiteral("OPERNUMBER"), cOperNumber);
            h.insert(QStringLiteral("ID"), cID);
            h.insert(QStringLiteral("OPERID"), cOperID);
            h.insert(QStringLiteral("OPERTYPE"), cOperType);
            h.insert(QStringLiteral("OPERDATE"), cOperDate);
            h.insert(QStringLiteral("DESCRIPTION"), cDescription);
            h.insert(QStringLiteral("SUMTO"), cSumTo);
            h.insert(QStringLiteral("SUMFROM"), cSumFrom);
            h.insert(QStringLiteral("ACCOUNTID"), cAccountID);
            h.insert(QStringLiteral("PLAN"), cPlan);
            h.insert(QStringLiteral("DEBTSTATE"), cDebtState);
            h.insert(QStringLiteral("ISCOMMISSION"), cIsCommission);
            h.insert(QStringLiteral("OperDesc"), cOperDesc);
            h.insert(QStringLiteral("OperName"), cOperName);
            h.insert(QStringLiteral("SUMTOF"), cSumToF);
            h.insert(QStringLiteral("SUMFROMF"), cSumFromF);
            return h;
        }();
        return columns.value(name, -1);
    }

    // A walked read of record 0 restarts the walk; later walked reads follow it only while records
    // come one after the other. Any jump, a read that is not walked, or an exhausted walk falls
    // back to reading that one record alone. Example: walked reads 0, 1, 2 go through the walk; a
    // read of 5 is served alone, and so is 6, since the walk still stands on 2, until record 0
    // restarts it.
    void Read(int record, bool walked) override
    {
        const TJournalModel *rows = m_d->Rows;
        m_record = record;
        // Records outside the model leave m_on false, so Value and Text answer empty or default
        // results for them.
        m_on = rows && record >= 0 && record < rows->rowCount();
        m_row = nullptr;
        if (!m_on)
            return;
        if (walked && record == 0) {
            m_walk.reset();
            m_walk.emplace(*rows);
            m_walked = -1;
        }
        if (walked && m_walk && record == m_walked + 1 && m_walk->Next()) {
            m_walked = record;
            m_row = &*m_walk;
            return;
        }
        // The single-record reader is created on the first jump and reused for every record read
        // out of order after that.
        if (!m_alone)
            m_alone.emplace(*rows, false);
        m_alone->Alone(record);
        m_row = &*m_alone;
    }

    // Text columns go through textOf; the rest come from the row's fields. The ID comes from the
    // model's key list by record number, not from the row.
    QVariant Value(int column) override
    {
        if (!m_on)
            return QVariant();
        if (isText(column))
            return QVariant(textOf(column));
        const TJournalModel::Row &r = m_row->Fields();
        switch (column) {
        case cID: return QVariant(m_d->Rows->IdAt(m_record));
        case cOperID: return r.OperID > 0 ? QVariant(qint64(r.OperID)) : QVariant();
        case cOperType: return QVariant(int(r.OperType));
        // OperDate holds a Julian day; 0 gives a null QDate.
        case cOperDate: return QVariant(r.OperDate ? QDate::fromJulianDay(r.OperDate) : QDate());
        case cSumTo: return QVariant(r.SumTo);
        case cSumFrom: return QVariant(r.SumFrom);
        case cAccountID: return QVariant(qint64(r.AccountID));
        case cPlan: return r.Plan < 0 ? QVariant() : QVariant(int(r.Plan));
        case cDebtState: return r.DebtState > 0 ? QVariant(int(r.DebtState)) : QVariant();
        case cIsCommission: return QVariant(int(r.IsCommission));
        default: return QVariant();
        }
    }

    QString Text(int column, const TTextPiece &piece) override
    {
        if (!m_on)
            return TReportRecords::Text(column, piece);
        // A text placed without a format is itself.
        if (piece.Fmt == TTextPiece::Format::Default && isText(column))
            return textOf(column);
        // The rows come by day: a day's text is made once for its rows.
        if (column == cOperDate) {
            // The text is rebuilt only when the day or the decimals differ from those cached for
            // this format. Example: three rows on one day in one format call the base Text once.
            const qint32 day = m_row->Fields().OperDate;
            std::optional<DayText> &known = m_dayTexts[size_t(piece.Fmt)];
            if (!known || known->Day != day || known->Decimals != piece.Decimals)
                known = DayText{day, piece.Decimals, TReportRecords::Text(column, piece)};
            return known->Text;
        }
        return TReportRecords::Text(column, piece);
    }

    // The single-record reader is kept; only the walk and the record stood on are dropped.
    void EndWalk() override
    {
        // Nothing stands on a record once the walk is gone: the next
        // record is read afresh.
        m_row = nullptr;
        m_on = false;
        m_walk.reset();
    }

private:
    // Columns past the model's name columns, numbered from sCount in this order; Column maps the
    // fields' names to them.
    enum {
        cEditDate = TJournalModel::sCount, cOperNumber, cID, cOperID, cOperType, cOperDate, cDescription, cSumTo,
        cSumFrom, cAccountID, cPlan, cDebtState, cIsCommission, cOperDesc, cOperName, cSumToF, cSumFromF
    };

    // Every name column and each column listed here is read as text; the rest are values.
    static bool isText(int column)
    {
        switch (column) {
        case cEditDate:
        case cOperNumber:
        case cDescription:
        case cOperDesc:
        case cOperName:
        case cSumToF:
        case cSumFromF: return true;
        default: return column < TJournalModel::sCount;
        }
    }

    // A text column's text on the record stood on.
    QString textOf(int column)
    {
        const TJournalModel::Row &r = m_row->Fields();
        if (column < TJournalModel::sCount)
            return name(r.Names[column]);
        switch (column) {
        case cEditDate: return text(r.EditDate);
        case cOperNumber: return text(r.OperNumber);
        case cDescription: return text(r.Description);
        // OperDesc decodes the stored description and drops its leading blanks, whereas
        // DESCRIPTION gives the text still encoded.
        case cOperDesc: return WithoutLeadingBlanks(DecodeStoredText(text(r.Description)));
        case cOperName: return operName(r.OperType, m_d->TextLanguage);
        case cSumToF: return FormatGrouped(r.SumTo);
        case cSumFromF: return FormatGrouped(r.SumFrom);
        default: return QString();
        }
    }

    // Empty bytes give a null QString.
    QString text(const TJournalModel::TextRef &ref) const
    {
        const std::string_view bytes = m_row->Text(ref);
        return bytes.empty() ? QString() : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

    // A few hundred names repeat on every page: each is decoded once.
    const QString &name(int index)
    {
        // The cache is indexed by name index and grows on demand. A slot's text is rebuilt only
        // when its bytes differ from those cached, so an index that shows new bytes still gives
        // the right text. Null data gives a null QString.
        const std::string_view bytes = m_row->Name(index);
        if (size_t(index) >= m_names.size())
            m_names.resize(size_t(index) + 1);
        Named &n = m_names[size_t(index)];
        if (!n.Known || n.Bytes != QByteArrayView(bytes.data(), qsizetype(bytes.size()))) {
            n.Bytes = QByteArray(bytes.data(), qsizetype(bytes.size()));
            n.Text = bytes.data() ? QString::fromUtf8(n.Bytes) : QString();
            n.Known = true;
        }
        return n.Text;
    }

    std::shared_ptr<const TJournalPrintData> m_d;
    std::optional<TJournalRowWalk> m_walk; // the walk reading the records in order
    int m_walked = -1;                     // the record it stands on
    std::optional<TJournalRowWalk> m_alone;
    // Points into m_walk or m_alone, whichever read the current record; null when neither did.
    const TJournalRowWalk *m_row = nullptr;
    int m_record = -1;
    bool m_on = false;
    struct Named {
        bool Known = false;
        QByteArray Bytes;
        QString Text;
    };
    std::vector<Named> m_names;
    // The day's text last made in each format.
    struct DayText {
        qint32 Day;
        int Decimals;
        QString Text;
    };
    // One slot for each format up to Date, indexed by the format's value.
    std::array<std::optional<DayText>, size_t(TTextPiece::Format::Date) + 1> m_dayTexts;
};

} // namespace

// Answers the template's named values; nullopt means the name is none of them. `operation` and
// `currency` are the current records of the two data sets, and out-of-range ones give empty
// values.
std::optional<QVariant> JournalPrintValue(const TJournalPrintData &d, const QString &name, int operation,
                                          int currency)
{
    const Language language = d.TextLanguage;
    const TJournalModel *rows = d.Rows;
    const bool onOperation = rows && operation >= 0 && operation < rows->rowCount();
    const bool onCurrency = currency >= 0 && currency < d.Currencies.size();

    // Read from the saved filter on every request; the two dates are inserted as the stored text.
    if (name == QLatin1String("Period")) {
        if (filterSwitch(d, "ISINTERVAL") != 1)
            return QVariant(TextIn(language, QStringLiteral("за все время работы"), QStringLiteral("for all time")));
        const QString from = GetUserParamField(QStringLiteral("DATEFROM"), d.UserID, d.AccountID);
        const QString to = GetUserParamField(QStringLiteral("DATETO"), d.UserID, d.AccountID);
        return QVariant(TextIn(language, QStringLiteral("с ") + from + QStringLiteral(" по ") + to,
                               QStringLiteral("from ") + from + QStringLiteral(" to ") + to));
    }
    // An account ID below 1 stands for all accounts.
    if (name == QLatin1String("Account"))
        return QVariant(d.AccountID < 1
                            ? TextIn(language, QStringLiteral("(по всем счетам)"), QStringLiteral("(all accounts)"))
                            : GetDescriptionByID(QStringLiteral("ACCOUNT"), d.AccountID));
    if (name == QLatin1String("Article"))
        return QVariant(
            filterName(d, "ISARTICLE", "ARTICLEID", "ARTICLE",
                       TextIn(language, QStringLiteral("(по всем статьям)"), QStringLiteral("(all items)"))));
    if (name == QLatin1String("Project"))
        return QVariant(
            filterName(d, "ISPROJECT", "PROJECTID", "PROJECT",
                       TextIn(language, QStringLiteral("(по всем проектам)"), QStringLiteral("(all projects)"))));
    if (name == QLatin1String("Contragent"))
        return QVariant(filterName(
            d, "ISCONTRAGENT", "CONTRAGENTID", "CONTRAGENT",
            TextIn(language, QStringLiteral("(по всем контрагентам)"), QStringLiteral("(all contractors)"))));

    // These read the model by row directly, unlike JournalRecords, which reads through a walk.
    if (name == QLatin1String("OperDesc"))
        return onOperation ? QVariant(rows->Description(operation)) : QVariant();
    if (name == QLatin1String("OperName"))
        return onOperation ? QVariant(operName(rows->OperType(operation), language)) : QVariant();
    if (name == QLatin1String("SUMTOF"))
        return onOperation ? QVariant(FormatGrouped(rows->SumTo(operation))) : QVariant();
    if (name == QLatin1String("SUMFROMF"))
        return onOperation ? QVariant(FormatGrouped(rows->SumFrom(operation))) : QVariant();

    if (name == QLatin1String("CURRDESC"))
        return onCurrency ? QVariant(d.Currencies[currency].DESCRIPTION) : QVariant();
    // Without a Sum callback all three are empty. BALANCE asks Sum twice and subtracts. Example:
    // income 150 and outcome 150 give 0, passed on as the integer 0.
    if (name == QLatin1String("INCOME") || name == QLatin1String("OUTCOME") || name == QLatin1String("BALANCE")) {
        if (!onCurrency || !d.Sum)
            return QVariant();
        const qint64 id = d.Currencies[currency].ID;
        if (name == QLatin1String("INCOME"))
            return sumValue(d.Sum(id, true));
        if (name == QLatin1String("OUTCOME"))
            return sumValue(d.Sum(id, false));
        const double in = d.Sum(id, true);
        const double out = d.Sum(id, false);
        return sumValue(in - out);
    }
    return std::nullopt;
}

TReportSource JournalReportSource(const TJournalPrintData &data)
{
    TReportSource s;
    // The rows are asked for while the pages are laid out, after the caller's
    // data may be gone: the source keeps its own copy.
    const auto d = std::make_shared<const TJournalPrintData>(data);
    // Each callback captures the shared copy. Fields go through operationField, and the factory
    // gives each run of the report its own JournalRecords.
    s.DataSets[kJournalDataSet] = TReportDataSet{
        [d] { return d->Rows ? d->Rows->rowCount() : 0; },
        [d](int record, const QString &field) -> std::optional<QVariant> {
            if (!d->Rows)
                return std::nullopt;
            return operationField(*d->Rows, record, field);
        },
        true, // the journal's rows are read as their pages are laid out, never all at once
        [d]() -> std::unique_ptr<TReportRecords> { return std::make_unique<JournalRecords>(d); }};
    // Only ID and DESCRIPTION are known here; any other field gives nullopt.
    s.DataSets[kCurrencyDataSet] = TReportDataSet{
        [d] { return int(d->Currencies.size()); },
        [d](int record, const QString &field) -> std::optional<QVariant> {
            const bool on = record >= 0 && record < d->Currencies.size();
            if (field == QLatin1String("ID"))
                return on ? QVariant(d->Currencies[record].ID) : QVariant();
            if (field == QLatin1String("DESCRIPTION"))
                return on ? QVariant(d->Currencies[record].DESCRIPTION) : QVariant();
            return std::nullopt;
        }};
    // Passes the current record of each data set, so that operation and currency values follow the
    // band being printed.
    s.GetValue = [d](const QString &name, const TReportCursor &cursor) {
        return JournalPrintValue(*d, name, cursor.Record(kJournalDataSet), cursor.Record(kCurrencyDataSet));
    };
    return s;
}

TPreparedReport PrepareJournalReport(const TJournalPrintData &data, const TProgressStep &going)
{
    // The template is loaded afresh on every call; `going` receives the progress of the
    // preparation.
    const TReportTemplate tpl = LoadReportTemplate(JournalTemplatePath(data.TextLanguage));
    return PrepareReport(tpl, JournalReportSource(data), going);
}
