#include "debtexport.h"

#include "common.h"
#include "debtlists.h"
#include "frmmain.h"
#include "languages.h"
#include "programstate.h"
#include "textutil.h"

#include <QAction>

namespace {

QString DateCell(const QDate &d) { return d.isValid() ? DateText(d) : QString(); }

QString FilterValue(bool on, const char *table, qint64 id, const QString &all)
{
    return on ? GetDescriptionByID(QString::fromLatin1(table), id) : all;
}

} // namespace

QStringList DebtExportCells(const TDebtRecord &r, Language language, const QDateTime &now, const TChainDate &chainDate)
{
    const TDebtRow &d = r.Row;
    const TDebtFigures f = DebtFigures(d, now);
    const QString &curr = r.CURRDESC;
    return {DebtStateText(d, language, now),
            DateCell(d.OperDate),
            chainDate ? DebtDescriptionText(d.Description, d.OperID != 0, d.OperID ? chainDate(d.OperID) : QString(),
                                            language)
                      : DebtDescriptionText(d, language),
            ListAmountText(DebtPrincipal(d)),
            curr,
            ListAmountText(d.PercentDebt),
            DebtPeriodText(d.InPeriod, language),
            ListAmountText(f.Interest),
            curr,
            ListAmountText(d.FineSum),
            curr,
            ListAmountText(f.Fine),
            curr,
            ListAmountText(f.ToPay),
            curr,
            ListAmountText(d.PaySum),
            curr,
            DateCell(d.DateTo),
            d.ReturnDate,
            r.ARTICLEDESC,
            r.PROJECTDESC,
            r.CONTRAGENTDESC,
            r.ACCOUNTDESC};
}

TListDocument DebtExportDocument(Language language, const TDebtFilter &f, const std::vector<TDebtRecord> &rows,
                                 const QDateTime &now, const TChainDate &chainDate)
{
    TListDocument doc;
    if (f.INTERVAL == 1)
        doc.Caption =
            TextIn(language, QStringLiteral("Список операций за период с "), QStringLiteral("Operations list from ")) +
            f.DATEFROM + TextIn(language, QStringLiteral(" по "), QStringLiteral(" to ")) + f.DATETO;
    else
        doc.Caption = TextIn(language, QStringLiteral("Список операций за все время работы"),
                             QStringLiteral("Operations list for all time"));

    doc.FilterLines.push_back(
        {TextIn(language, QStringLiteral("счет: "), QStringLiteral("account: ")),
         FilterValue(f.ISACCOUNT == 1, "ACCOUNT", f.ACCOUNTID,
                     TextIn(language, QStringLiteral("(по всем счетам)"), QStringLiteral("(all accounts)")))});
    doc.FilterLines.push_back(
        {TextIn(language, QStringLiteral("статья: "), QStringLiteral("article: ")),
         FilterValue(f.ISARTICLE == 1, "ARTICLE", f.ARTICLEID,
                     TextIn(language, QStringLiteral("(по всем статьям)"), QStringLiteral("(all items)")))});
    doc.FilterLines.push_back(
        {TextIn(language, QStringLiteral("проект: "), QStringLiteral("project: ")),
         FilterValue(f.ISPROJECT == 1, "PROJECT", f.PROJECTID,
                     TextIn(language, QStringLiteral("(по всем проектам)"), QStringLiteral("(all projects)")))});
    doc.FilterLines.push_back(
        {TextIn(language, QStringLiteral("контрагент: "), QStringLiteral("contractor: ")),
         FilterValue(f.ISCONTRAGENT == 1, "CONTRAGENT", f.CONTRAGENTID,
                     TextIn(language, QStringLiteral("(по всем контрагентам)"), QStringLiteral("(all contractors)")))});

    static const struct {
        const char *ru, *en;
        int header, body;
        const char *align;
    } columns[] = {{"Состояние", "State", 90, 100, "center"},
                   {"Дата выдачи", "Date", 80, 80, "center"},
                   {"Описание", "Description", 250, 250, "left"},
                   {"Сумма", "Sum", 80, 80, "right"},
                   {"", "", 50, 50, "left"},
                   {"Ставка, %", "Rate, %", 80, 80, "center"},
                   {"", "", 60, 50, "left"},
                   {"Проценты", "Percent", 80, 150, "right"},
                   {"", "", 50, 50, "left"},
                   {"Штраф в день", "Fine in day", 80, 80, "right"},
                   {"", "", 50, 50, "left"},
                   {"Итого штраф", "Total fine", 80, 50, "right"},
                   {"", "", 50, 50, "left"},
                   {"К оплате", "Sum to pay", 80, 50, "right"},
                   {"", "", 50, 50, "left"},
                   {"Оплачено", "Pay sum", 80, 80, "right"},
                   {"", "", 50, 50, "left"},
                   {"Выдано до", "End date", 80, 80, "center"},
                   {"Дата возвврата", "Return date", 80, 80, "center"},
                   {"Статья", "Article", 150, 150, "left"},
                   {"Проект", "Project", 150, 150, "left"},
                   {"Контрагент", "Contractor", 150, 150, "left"},
                   {"Счет", "Account", 150, 150, "left"}};
    for (const auto &c : columns) {
        const QString header = !*c.ru ? QStringLiteral("&nbsp;&nbsp;")
                                      : TextIn(language, QString::fromUtf8(c.ru), QString::fromUtf8(c.en));
        doc.Columns.push_back({header, c.header, c.body, QString::fromLatin1(c.align)});
    }

    for (const auto &r : rows)
        doc.Rows.push_back(DebtExportCells(r, language, now, chainDate));
    return doc;
}

void ActionExportDebtExecute(TMainForm &form, bool ours)
{
    // Both pages answer to the export command of the page of debts owed to
    // us; the page of our debts also needs its own (the frame tests that
    // before it runs a handler).
    QAction *a = form.Action(QStringLiteral("ActionExportDebt"));
    if (a && !a->isEnabled())
        return;
    TDebtModel *model = DebtListModel(form, ours);
    if (!model)
        return;
    TWaitCursor wait;
    // The filter is read as the page's loader reads it, so the caption
    // describes the rows the page holds.
    const TDebtFilter filter = ReadDebtFilter(DebtFilterRow(ours));
    // One moment for every row, the one the grid shows its values for.
    const QDateTime now = model->Now.isValid() ? model->Now : QDateTime::currentDateTime();
    TListDocument doc = DebtExportDocument(InterfaceLanguage(), filter, model->Records(), now,
                                           [model](qint64 id) { return model->ChainIssueDate(id); });
    // The export walked the list to its end: the grid stands on the last row.
    if (TMainPage *page = ours ? form.DebtToPage : form.DebtPage; page && model->rowCount() > 0)
        page->LocateLast();
    wait.release();
    // Written as it is formed: the file's bytes are never held whole.
    SaveAndOpenListDocument(std::move(doc), QStringLiteral("debt.xls"));
}
