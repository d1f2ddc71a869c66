#include "debtprint.h"

#include "common.h"
#include "debtlists.h"
#include "printpreview.h"
#include "printtemplate.h"
#include "languages.h"
#include "programstate.h"

#include <QDir>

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

    static const QStringList rowNames = {"OperState", "OperDesc", "InPeriodDesc", "PercentSum", "TotalFine", "SToPay"};
    const int which = rowNames.indexOf(name);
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
        true}; // read from the page's rows as their pages are laid out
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
