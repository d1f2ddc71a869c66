#include "debtprint.h"

#include "common.h"
#include "debtlists.h"
#include "printpreview.h"
#include "printtemplate.h"
#include "languages.h"
#include "programstate.h"

#include <QDir>
#include <memory>
#include <optional>

QString DebtTemplatePath(bool ours, Language language)
{
    const bool en = language == Language::English;
    const char *name = ours ? (en ? "Reports/debttoen.lrf" : "Reports/debtto.lrf")
                            : (en ? "Reports/debten.lrf" : "Reports/debt.lrf");
    return QDir::current().filePath(QString::fromLatin1(name));
}

QString DebtDataSetName(bool ours)
{
    return ours ? QStringLiteral("frDBDataSetDebtTo") : QStringLiteral("frDBDataSetDebt");
}

namespace {

int FilterInt(int row, const char *column)
{
    return GetDebtField(QString::fromLatin1(column), row).toInt();
}

QString FilterName(int row, const char *flag, const char *idColumn, const char *table, const QString &all)
{
    if (FilterInt(row, flag) != 1)
        return all;
    return GetDescriptionByID(QString::fromLatin1(table), GetDebtField(QString::fromLatin1(idColumn), row).toLongLong());
}

// The printout's row values of a debt: OperState, OperDesc, InPeriodDesc,
// PercentSum, TotalFine, SToPay.
const QStringList &rowValueNames()
{
    static const QStringList names = {"OperState", "OperDesc", "InPeriodDesc", "PercentSum", "TotalFine", "SToPay"};
    return names;
}

// The debts of the page read for the printout's table: each name of its
// cells looked up once, each debt's values made from its record as the
// get-value event and the data set give them, the figures worked out once
// a debt. A walk of the pages reads the debts in the page's order by one
// statement; a page asked for alone reads them by key.
class DebtRecords final : public TReportRecords {
public:
    explicit DebtRecords(std::shared_ptr<const TDebtPrintData> d) : m_d(std::move(d)) {}

    int Column(const QString &name) override
    {
        const int which = rowValueNames().indexOf(name);
        if (which >= 0)
            return kRowValues + which;
        return DebtRecordFieldIndex(name, m_d->Ours);
    }

    void Read(int record, bool walked) override
    {
        m_now = m_d->Now.isValid() ? m_d->Now : QDateTime::currentDateTime();
        m_figures.reset();
        const TDebtModel *rows = m_d->Rows;
        if (walked && record == 0 && rows) {
            m_walk.reset();
            m_walk.emplace(*rows);
            m_walked = -1;
        }
        if (walked && m_walk && record == m_walked + 1 && m_walk->Next(m_rec)) {
            m_walked = record;
            m_on = m_rec.Row.ID != 0;
            return;
        }
        const TDebtRecord *rec = rows ? rows->Record(record) : nullptr;
        // A copy: the page's batches may be dropped while the pages are.
        m_rec = rec ? *rec : TDebtRecord();
        m_on = rec != nullptr;
    }

    QVariant Value(int column) override
    {
        if (column < kRowValues)
            return m_on ? DebtRecordFieldValue(m_rec, column) : QVariant();
        const int which = column - kRowValues;
        if (!m_on)
            return which >= 3 ? QVariant(0.0) : QVariant(QString());
        const TDebtRow &row = m_rec.Row;
        const Language language = m_d->TextLanguage;
        switch (which) {
        case 0: return QVariant(DebtStateText(row, language, m_now));
        case 1:
            return QVariant(DebtDescriptionText(row.Description, row.OperID != 0,
                                                row.OperID ? m_d->Rows->ChainIssueDate(row.OperID) : QString(),
                                                language));
        case 2: return QVariant(DebtPeriodText(row.InPeriod, language));
        case 3: return QVariant(figures().Interest);
        case 4: return QVariant(figures().Fine);
        default: return QVariant(figures().ToPay);
        }
    }

    void EndWalk() override { m_walk.reset(); }

private:
    static constexpr int kRowValues = 1000;

    const TDebtFigures &figures()
    {
        if (!m_figures)
            m_figures = DebtFigures(m_rec.Row, m_now);
        return *m_figures;
    }

    std::shared_ptr<const TDebtPrintData> m_d;
    std::optional<TDebtRowWalk> m_walk; // the walk reading the debts in order
    int m_walked = -1;                  // the record it stands on
    TDebtRecord m_rec;
    bool m_on = false;
    QDateTime m_now;
    std::optional<TDebtFigures> m_figures;
};

} // namespace

std::optional<QVariant> DebtPrintValue(const TDebtPrintData &d, const QString &name, int record)
{
    const Language language = d.TextLanguage;
    const int row = DebtFilterRow(d.Ours);
    if (name == QLatin1String("Period")) {
        if (FilterInt(row, "INTERVAL") == 1) {
            const QString from = GetDebtField(QStringLiteral("DATEFROM"), row);
            const QString to = GetDebtField(QStringLiteral("DATETO"), row);
            return QVariant(TextIn(language, QStringLiteral("с ") + from + QStringLiteral(" по ") + to,
                                   QStringLiteral("from ") + from + QStringLiteral(" to ") + to));
        }
        return QVariant(TextIn(language, QStringLiteral("за все время работы"), QStringLiteral("for all time")));
    }
    if (name == QLatin1String("Article"))
        return QVariant(
            FilterName(row, "ISARTICLE", "ARTICLEID", "ARTICLE",
                       TextIn(language, QStringLiteral("(по всем статьям)"), QStringLiteral("(all items)"))));
    if (name == QLatin1String("Project"))
        return QVariant(
            FilterName(row, "ISPROJECT", "PROJECTID", "PROJECT",
                       TextIn(language, QStringLiteral("(по всем проектам)"), QStringLiteral("(all projects)"))));
    if (name == QLatin1String("Contragent"))
        return QVariant(FilterName(
            row, "ISCONTRAGENT", "CONTRAGENTID", "CONTRAGENT",
            TextIn(language, QStringLiteral("(по всем контрагентам)"), QStringLiteral("(all contractors)"))));
    if (name == QLatin1String("Account"))
        return QVariant(
            FilterName(row, "ISACCOUNT", "ACCOUNTID", "ACCOUNT",
                       TextIn(language, QStringLiteral("(по всем счетам)"), QStringLiteral("(all accounts)"))));

    const int which = rowValueNames().indexOf(name);
    if (which < 0)
        return std::nullopt;
    const TDebtRecord *rec = d.Rows ? d.Rows->Record(record) : nullptr;
    if (!rec)
        return which >= 3 ? QVariant(0.0) : QVariant(QString());
    const QDateTime now = d.Now.isValid() ? d.Now : QDateTime::currentDateTime();
    switch (which) {
    case 0: return QVariant(DebtStateText(rec->Row, d.TextLanguage, now));
    case 1: // the chains' dates are read once for the whole list
        return QVariant(DebtDescriptionText(rec->Row.Description, rec->Row.OperID != 0,
                                            rec->Row.OperID ? d.Rows->ChainIssueDate(rec->Row.OperID) : QString(),
                                            d.TextLanguage));
    case 2: return QVariant(DebtPeriodText(rec->Row.InPeriod, d.TextLanguage));
    case 3: return QVariant(DebtFigures(rec->Row, now).Interest);
    case 4: return QVariant(DebtFigures(rec->Row, now).Fine);
    default: return QVariant(DebtFigures(rec->Row, now).ToPay);
    }
}

TReportSource DebtReportSource(const TDebtPrintData &data)
{
    TReportSource s;
    // Asked for while the pages are laid out: the source keeps its own copy.
    const auto d = std::make_shared<const TDebtPrintData>(data);
    const QString set = DebtDataSetName(data.Ours);
    s.DataSets[set] = TReportDataSet{
        [d] { return d->Rows ? d->Rows->rowCount() : 0; },
        [d](int record, const QString &field) -> std::optional<QVariant> {
            const TDebtRecord *rec = d->Rows ? d->Rows->Record(record) : nullptr;
            if (!rec) {
                TDebtRecord empty;
                return DebtRecordField(empty, d->Ours, field).has_value() ? std::optional<QVariant>(QVariant())
                                                                          : std::nullopt;
            }
            return DebtRecordField(*rec, d->Ours, field);
        },
        true, // read from the page's rows as their pages are laid out
        [d]() -> std::unique_ptr<TReportRecords> { return std::make_unique<DebtRecords>(d); }};
    s.GetValue = [d, set](const QString &name, const TReportCursor &cursor) {
        return DebtPrintValue(*d, name, cursor.Record(set));
    };
    return s;
}

TPreparedReport PrepareDebtReport(const TDebtPrintData &data, const TProgressStep &going)
{
    const TReportTemplate tpl = LoadReportTemplate(DebtTemplatePath(data.Ours, data.TextLanguage));
    return PrepareReport(tpl, DebtReportSource(data), going);
}

void PrintDebtList(QWidget *window, const TDebtModel *rows, bool ours)
{
    TDebtPrintData data;
    data.Rows = rows;
    data.Ours = ours;
    data.TextLanguage = InterfaceLanguage();
    // The rows are read again for each page: their states and sums are
    // those of one moment, so the pages found and the pages shown agree.
    data.Now = QDateTime::currentDateTime();
    PrepareAndPreview(window, [&data](const TProgressStep &going) { return PrepareDebtReport(data, going); });
}
