/*
 * Builds the journal's list document and streams it to a file. JournalKindText maps an operation
 * type to its label, and JournalExportCurrencies reads the currencies that the totals block lists.
 * JournalExportDocument sets the caption, filter lines, twelve columns and per-currency totals.
 * ActionExportExecute builds that document with no rows of its own. It then supplies every row
 * through a cell source that walks the journal model while the file is written, converting each
 * repeated name and kind to escaped bytes only once.
 */
#include "journalexport.h"

#include "dmunit.h"
#include "encoding.h"
#include "journalmodel.h"
#include "language.h"
#include "languages.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"

#include <QApplication>
#include <optional>
#include <string_view>

namespace {

// As the journal grid shows a description: decoded, leading blanks removed.
QString ReadableDescription(const QString &stored)
{
    // The stored text is decoded first, then leading whitespace is skipped; when nothing is
    // skipped the decoded string is returned as is.
    const QString s = DecodeStoredText(stored);
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i ? s.mid(i) : s;
}

} // namespace

QString JournalKindText(int operType, Language language)
{
    // Types 1 to 3 each have their own label, 4 and 5 share "Transfer", and 6 and 7 share "Debt";
    // any other type, 0 included, gives empty text.
    switch (operType) {
    case 1: return TextIn(language, QStringLiteral("Приход"), QStringLiteral("Income"));
    case 2: return TextIn(language, QStringLiteral("Расход"), QStringLiteral("Outlay"));
    case 3: return TextIn(language, QStringLiteral("Конвертация"), QStringLiteral("Convert"));
    case 4:
    case 5: return TextIn(language, QStringLiteral("Перевод"), QStringLiteral("Transfer"));
    case 6:
    case 7: return TextIn(language, QStringLiteral("Долги"), QStringLiteral("Debt"));
    default: return {};
    }
}

QList<TCurrencyRow> JournalExportCurrencies(const TJournalFilter &filter)
{
    // ISCURRENCY equal to 1 restricts the query to the saved CURRENCYID; otherwise every currency
    // is listed, ordered by ID.
    const bool one = filter.ISCURRENCY == 1;
    Statement st(conn(),
                 one ? QStringLiteral("SELECT * FROM OCURRENCY WHERE OCURRENCY.ID=:CURRENCYID ORDER BY OCURRENCY.ID")
                     : QStringLiteral("SELECT * FROM OCURRENCY ORDER BY OCURRENCY.ID"));
    if (one)
        st.bindInt("CURRENCYID", filter.CURRENCYID);
    st.exec();
    QList<TCurrencyRow> rows;
    while (st.next())
        rows.append({st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION"))});
    return rows;
}

TListDocument JournalExportDocument(Language language, qint64 accountId, const TJournalFilter &f,
                                    const std::vector<TJournalExportRow> &rows, const QList<TCurrencyRow> &currencies,
                                    const TExportSum &sum)
{
    TListDocument doc;
    // The account line counts as filtered only when accountId is positive; the English label of
    // the article line is "item: ".
    SetListCaptionAndFilter(doc, language,
                            {f.ISINTERVAL == 1, f.DATEFROM, f.DATETO, accountId > 0, f.ISARTICLE == 1,
                             f.ISPROJECT == 1, f.ISCONTRAGENT == 1, accountId, f.ARTICLEID, f.PROJECTID,
                             f.CONTRAGENTID},
                            QStringLiteral("item: "));

    // The two unlabelled 50-wide columns hold the currency name after each amount; HeaderCell
    // inserts the header unescaped, so the two non-breaking spaces show as blanks.
    const QString nb = QStringLiteral("&nbsp;&nbsp;");
    auto col = [&](const char *ru, const char *enText, int w, const char *align) {
        doc.Columns.push_back(
            {TextIn(language, QString::fromUtf8(ru), QString::fromUtf8(enText)), w, w, QString::fromLatin1(align)});
    };
    // The column order must match the cells in JournalExportCells and in ActionExportExecute's
    // cell source: kind, date, description, income and its currency, outlay and its currency, then
    // five names.
    col("Вид операции", "Operation type", 100, "center");
    col("Дата", "Date", 80, "center");
    col("Описание", "Description", 250, "left");
    col("Доход", "Income", 80, "right");
    doc.Columns.push_back({nb, 50, 50, QStringLiteral("left")});
    col("Расход", "Outlay", 80, "right");
    doc.Columns.push_back({nb, 50, 50, QStringLiteral("left")});
    col("Статья", "Itam", 150, "left");
    col("Проект", "Project", 150, "left");
    col("Контрагент", "Contractor", 150, "left");
    col("Счет", "Account", 150, "left");
    col("Корр.счет", "Transfer account", 150, "left");

    // ActionExportExecute passes no rows here; its rows come later from the cell source.
    for (const auto &r : rows)
        doc.Rows.push_back(JournalExportCells(r, language));

    doc.Closing << TextIn(language, QStringLiteral("<p class=\"style2\">ИТОГО:<br>"),
                          QStringLiteral("<p class=\"style2\">TOTAL:<br>"));
    // `sum` is called twice per currency, and balance is income minus outlay, e.g. 1500 and 400
    // give 1100. A zero total prints as empty text between its label and the currency name.
    for (const auto &c : currencies) {
        const double income = sum(c.ID, true);
        const double outcome = sum(c.ID, false);
        const double balance = income - outcome;
        doc.Closing << TextIn(language, QStringLiteral("ДОХОД: "), QStringLiteral("INCOME: ")) + ListTotalText(income) +
                           u' ' + c.DESCRIPTION +
                           TextIn(language, QStringLiteral(", РАСХОД: "), QStringLiteral(", OUTLAY: ")) +
                           ListTotalText(outcome) + u' ' + c.DESCRIPTION +
                           TextIn(language, QStringLiteral(", БАЛАНС: "), QStringLiteral(", BALANCE: ")) +
                           ListTotalText(balance) + u' ' + c.DESCRIPTION + QStringLiteral("<br>");
    }
    return doc;
}

QStringList JournalExportCells(const TJournalExportRow &r, Language language)
{
    return {JournalKindText(r.OperType, language), r.OperDate, r.Description, ListAmountText(r.SumTo), r.CurrToDesc,
            ListAmountText(r.SumFrom), r.CurrFromDesc, r.ArticleDesc, r.ProjectDesc, r.ContragentDesc, r.AccountDesc,
            r.TAccountDesc};
}

void ActionExportExecute(QWidget *window, qint64 account, TJournalModel &model)
{
    // The busy cursor covers the filter read, the currency query, the model completion and the
    // totals query.
    TWaitCursor wait;
    const TJournalFilter filter = ReadJournalFilter(state().CurrentUserID, account);
    const QList<TCurrencyRow> currencies = JournalExportCurrencies(filter);
    // Every row, those still being read included; a failed read is shown
    // and nothing is written: a file of the last rows alone would pass for
    // the journal.
    if (!model.CompleteOrder())
        return;
    const Language language = InterfaceLanguage();
    // The document is built without rows; the journal's rows are added while the file is written.
    TListDocument doc = JournalExportDocument(language, account, filter, {}, currencies,
                                              JournalTotalSums(state().CurrentUserID, account));
    // The busy cursor is dropped before the progress window opens.
    wait.release();
    std::unique_ptr<UiProgress> progress =
        ui().progress(window, UiText(QStringLiteral("Экспорт списка операций…"), QStringLiteral("Exporting the operations list…")));
    // The rows go from the journal's rows, read in the grid's order as they
    // are walked, straight into the file: at a million rows neither the
    // rows nor their text is ever held. A name (currency, article, account,
    // ...) and a kind repeat on many rows: each is turned into the file's
    // bytes once.
    const int n = model.rowCount();
    TJournalRowWalk walk(model);
    std::vector<std::optional<QByteArray>> names;
    // Name slots are filled lazily, indexed by the walk's name index, and the vector grows to the
    // highest index seen. The returned view is used at once by AddBytes, before a later call can
    // resize the vector.
    auto name = [&](int index) -> std::string_view {
        if (size_t(index) >= names.size())
            names.resize(size_t(index) + 1);
        std::optional<QByteArray> &bytes = names[size_t(index)];
        if (!bytes) {
            const std::string_view utf8 = walk.Name(index);
            bytes = ListCellBytes(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        }
        return std::string_view(bytes->constData(), size_t(bytes->size()));
    };
    // Kinds 0 to 7 are escaped once ahead of the walk; kind 0 is empty text, per JournalKindText.
    QByteArray kinds[8];
    for (int t = 0; t < 8; ++t)
        kinds[t] = ListCellBytes(JournalKindText(t, language));
    using R = TJournalModel;
    SaveAndOpenListCells(std::move(doc), QStringLiteral("operlist.xls"), std::move(progress),
                         [&](TListCells &cells) {
                             // False ends the table once the walk has no rows left.
                             if (!walk.Next())
                                 return false;
                             const R::Row &r = walk.Fields();
                             // A type outside 0 to 7 falls back to kinds[0], which is an empty
                             // cell.
                             const QByteArray &kind = r.OperType >= 0 && r.OperType < 8 ? kinds[r.OperType] : kinds[0];
                             cells.AddBytes(std::string_view(kind.constData(), size_t(kind.size())));
                             // OperDate is a Julian day number, and 0 gives an empty date cell.
                             cells.Add(r.OperDate ? DateText(QDate::fromJulianDay(r.OperDate)) : QString());
                             const std::string_view stored = walk.Text(r.Description);
                             // The description is raw stored text from the walk; it is cleaned the
                             // same way as a journal row's, by ReadableDescription.
                             cells.Add(ReadableDescription(QString::fromUtf8(stored.data(), qsizetype(stored.size()))));
                             cells.AddAmount(r.SumTo);
                             cells.AddBytes(name(r.Names[R::sCurrTo]));
                             cells.AddAmount(r.SumFrom);
                             // These six slots follow the outlay amount in the column order: its
                             // currency, then article, project, contractor, account and transfer
                             // account.
                             for (const int slot : {R::sCurrFrom, R::sArticle, R::sProject, R::sContragent, R::sAccount,
                                                    R::sTAccount})
                                 cells.AddBytes(name(r.Names[slot]));
                             return true;
                         },
                         n);
}
