#include "journalprint.h"
#include "common.h"
#include "journalmodel.h"
#include "numbers.h"
#include "programstate.h"
#include "userparam.h"

#include <QDir>

const QString kJournalDataSet = QStringLiteral("frDBDataSet");
const QString kCurrencyDataSet = QStringLiteral("frDBDataSetCurr");

QString JournalTemplatePath(Language language)
{
    return QDir::current().filePath(language == Language::English ? QStringLiteral("Reports/operationlisten.lrf")
                                                                  : QStringLiteral("Reports/operationlist.lrf"));
}

namespace {

// A sum as the template receives it: the integer 0 for nothing.
QVariant sumValue(double v)
{
    return v == 0.0 ? QVariant(0) : QVariant(v);
}

// One switch of the saved filter; 0 without a saved row. Read afresh on
// every request: the filter is the database's.
int filterSwitch(const TJournalPrintData &d, const char *flag)
{
    if (GetUserParamCount(d.UserID, d.AccountID) < 1)
        return 0;
    return GetUserParamField(QLatin1String(flag), d.UserID, d.AccountID).toInt();
}

QString filterName(const TJournalPrintData &d, const char *flag, const char *id, const char *table,
                   const QString &all)
{
    if (filterSwitch(d, flag) != 1)
        return all;
    const qint64 value = GetUserParamField(QLatin1String(id), d.UserID, d.AccountID).toLongLong();
    return GetDescriptionByID(QLatin1String(table), value);
}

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
    if (row < 0 || row >= m.rowCount())
        return QVariant();
    static const QStringList names = {"ACCOUNTDESC",  "TACCOUNTDESC",   "CURRTODESC", "CURRFROMDESC",
                                      "ARTICLEDESC",  "PROJECTDESC",    "CONTRAGENTDESC", "OUSERDESC",
                                      "EDITOUSERDESC", "EDITDATE",      "OPERNUMBER"};
    if (names.contains(field))
        return QVariant(m.Name(row, field));
    if (field == QLatin1String("ID"))
        return QVariant(m.IdAt(row));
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

} // namespace

std::optional<QVariant> JournalPrintValue(const TJournalPrintData &d, const QString &name, int operation,
                                          int currency)
{
    const Language language = d.TextLanguage;
    const TJournalModel *rows = d.Rows;
    const bool onOperation = rows && operation >= 0 && operation < rows->rowCount();
    const bool onCurrency = currency >= 0 && currency < d.Currencies.size();

    if (name == QLatin1String("Period")) {
        if (filterSwitch(d, "ISINTERVAL") != 1)
            return QVariant(TextIn(language, QStringLiteral("за все время работы"), QStringLiteral("for all time")));
        const QString from = GetUserParamField(QStringLiteral("DATEFROM"), d.UserID, d.AccountID);
        const QString to = GetUserParamField(QStringLiteral("DATETO"), d.UserID, d.AccountID);
        return QVariant(TextIn(language, QStringLiteral("с ") + from + QStringLiteral(" по ") + to,
                               QStringLiteral("from ") + from + QStringLiteral(" to ") + to));
    }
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
    s.DataSets[kJournalDataSet] = TReportDataSet{
        [d] { return d->Rows ? d->Rows->rowCount() : 0; },
        [d](int record, const QString &field) -> std::optional<QVariant> {
            if (!d->Rows)
                return std::nullopt;
            return operationField(*d->Rows, record, field);
        },
        true}; // the journal's rows are read by key as their pages are laid out, never all at once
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
    s.GetValue = [d](const QString &name, const TReportCursor &cursor) {
        return JournalPrintValue(*d, name, cursor.Record(kJournalDataSet), cursor.Record(kCurrencyDataSet));
    };
    return s;
}

TPreparedReport PrepareJournalReport(const TJournalPrintData &data, const TProgressStep &going)
{
    const TReportTemplate tpl = LoadReportTemplate(JournalTemplatePath(data.TextLanguage));
    return PrepareReport(tpl, JournalReportSource(data), going);
}
