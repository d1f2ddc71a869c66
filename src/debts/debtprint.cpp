#include "debtprint.h"

#include "common.h"
#include "debtlists.h"
#include "printpreview.h"
#include "printtemplate.h"
#include "programstate.h"

#include <QDir>

QString DebtTemplatePath(bool ours, int languageId)
{
    const bool en = languageId == 2;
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
    const bool en = d.LanguageID == 2;
    const int row = DebtFilterRow(d.Ours);
    if (name == QLatin1String("Period")) {
        if (FilterInt(row, "INTERVAL") == 1) {
            const QString from = GetDebtField(QStringLiteral("DATEFROM"), row);
            const QString to = GetDebtField(QStringLiteral("DATETO"), row);
            return QVariant(en ? QStringLiteral("from ") + from + QStringLiteral(" to ") + to
                               : QStringLiteral("с ") + from + QStringLiteral(" по ") + to);
        }
        return QVariant(en ? QStringLiteral("for all time") : QStringLiteral("за все время работы"));
    }
    if (name == QLatin1String("Article"))
        return QVariant(FilterName(row, "ISARTICLE", "ARTICLEID", "ARTICLE",
                                   en ? QStringLiteral("(all items)") : QStringLiteral("(по всем статьям)")));
    if (name == QLatin1String("Project"))
        return QVariant(FilterName(row, "ISPROJECT", "PROJECTID", "PROJECT",
                                   en ? QStringLiteral("(all projects)") : QStringLiteral("(по всем проектам)")));
    if (name == QLatin1String("Contragent"))
        return QVariant(FilterName(row, "ISCONTRAGENT", "CONTRAGENTID", "CONTRAGENT",
                                   en ? QStringLiteral("(all contractors)") : QStringLiteral("(по всем контрагентам)")));
    if (name == QLatin1String("Account"))
        return QVariant(FilterName(row, "ISACCOUNT", "ACCOUNTID", "ACCOUNT",
                                   en ? QStringLiteral("(all accounts)") : QStringLiteral("(по всем счетам)")));

    static const QStringList rowNames = {"OperState", "OperDesc", "InPeriodDesc", "PercentSum", "TotalFine", "SToPay"};
    const int which = rowNames.indexOf(name);
    if (which < 0)
        return std::nullopt;
    const TDebtRecord *rec = d.Rows ? d.Rows->Record(record) : nullptr;
    if (!rec)
        return which >= 3 ? QVariant(0.0) : QVariant(QString());
    const QDateTime now = d.Now.isValid() ? d.Now : QDateTime::currentDateTime();
    switch (which) {
    case 0: return QVariant(DebtStateText(rec->Row, d.LanguageID, now));
    case 1: // the chains' dates are read once for the whole list
        return QVariant(DebtDescriptionText(rec->Row.Description, rec->Row.OperID != 0,
                                            rec->Row.OperID ? d.Rows->ChainIssueDate(rec->Row.OperID) : QString(),
                                            d.LanguageID));
    case 2: return QVariant(DebtPeriodText(rec->Row.InPeriod, d.LanguageID));
    case 3: return QVariant(DebtFigures(rec->Row, now).Interest);
    case 4: return QVariant(DebtFigures(rec->Row, now).Fine);
    default: return QVariant(DebtFigures(rec->Row, now).ToPay);
    }
}

TReportSource DebtReportSource(const TDebtPrintData &data)
{
    TReportSource s;
    const TDebtPrintData *d = &data;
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
        }};
    s.GetValue = [d, set](const QString &name, const TReportCursor &cursor) {
        return DebtPrintValue(*d, name, cursor.Record(set));
    };
    return s;
}

TPreparedReport PrepareDebtReport(const TDebtPrintData &data)
{
    const TReportTemplate tpl = LoadReportTemplate(DebtTemplatePath(data.Ours, data.LanguageID));
    return PrepareReport(tpl, DebtReportSource(data));
}

void PrintDebtList(QWidget *window, const TDebtModel *rows, bool ours)
{
    TDebtPrintData data;
    data.Rows = rows;
    data.Ours = ours;
    data.LanguageID = state().CurrentLanguageID;
    PrepareAndPreview(window, [&data] { return PrepareDebtReport(data); });
}
