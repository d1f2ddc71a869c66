/*
 * Exports the debt list as a spreadsheet document. DebtExportCells builds one row's 23 cells as
 * strings, TDebtCellWriter writes the same cells into streamed list cells, and DebtExportDocument
 * sets the caption, the filter line and the column headers. TDebtRowsInOrder yields rows in the
 * page's order, either through one query or through a pre-sorted key list read in batches.
 * ActionExportDebtExecute reads the filter and rows in one snapshot and streams each row through
 * the writer into the saved file.
 */
#include "debtexport.h"

#include "debtlists.h"
#include "dmunit.h"
#include "mainwindow.h"
#include "language.h"
#include "languages.h"
#include "programstate.h"
#include "textutil.h"

#include "dmunit.h"
#include "rowreader.h"
#include "transaction.h"

#include <QAction>
#include <algorithm>

namespace {

// An invalid date gives an empty cell.
QString DateCell(const QDate &d) { return d.isValid() ? DateText(d) : QString(); }

} // namespace

// Gives one cell per entry of the column table. Interest, fine and amount to pay are worked out at
// `now`, so exports made at different times can differ. The currency cell follows each amount, and
// the period text follows the rate.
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

namespace {

// A valid date is written as exactly 10 raw characters from DateChars, with no terminator. If
// DateChars fails, or the date is invalid, the cell falls back to DateCell.
void AddDate(TListCells &cells, const QDate &d)
{
    char text[10];
    if (d.isValid() && DateChars(d, text))
        cells.AddBytes(std::string_view(text, sizeof text));
    else
        cells.Add(DateCell(d));
}

} // namespace

TDebtCellWriter::TDebtCellWriter(Language language, const QDateTime &now, TChainDate chainDate)
    : m_language(language), m_now(now), m_chainDate(std::move(chainDate))
{
}

// Writes the cells in the same order as DebtExportCells. Text cells go through m_texts and are
// added as bytes, except the description and the return date, which are added as QString.
void TDebtCellWriter::Write(const TDebtRecord &r, TListCells &cells)
{
    const TDebtRow &d = r.Row;
    const TDebtFigures f = DebtFigures(d, m_now);
    const std::string_view curr = m_texts(r.CURRDESC);
    cells.AddBytes(m_texts(DebtStateText(d, m_language, m_now)));
    AddDate(cells, d.OperDate);
    cells.Add(m_chainDate ? DebtDescriptionText(d.Description, d.OperID != 0,
                                                d.OperID ? m_chainDate(d.OperID) : QString(), m_language)
                          : DebtDescriptionText(d, m_language));
    cells.AddAmount(DebtPrincipal(d));
    cells.AddBytes(curr);
    cells.AddAmount(d.PercentDebt);
    cells.AddBytes(m_texts(DebtPeriodText(d.InPeriod, m_language)));
    // Five amount and currency pairs, in column order: interest, daily fine, total fine, amount to
    // pay, amount paid.
    for (const double amount : {f.Interest, d.FineSum, f.Fine, f.ToPay, d.PaySum}) {
        cells.AddAmount(amount);
        cells.AddBytes(curr);
    }
    AddDate(cells, d.DateTo);
    cells.Add(d.ReturnDate);
    for (const QString *name : {&r.ARTICLEDESC, &r.PROJECTDESC, &r.CONTRAGENTDESC, &r.ACCOUNTDESC})
        cells.AddBytes(m_texts(*name));
}

TListDocument DebtExportDocument(Language language, const TDebtFilter &f, const std::vector<TDebtRecord> &rows,
                                 const QDateTime &now, const TChainDate &chainDate)
{
    TListDocument doc;
    // The caption and filter line are built from the filter's switches and ids.
    SetListCaptionAndFilter(doc, language,
                            {f.ISINTERVAL == 1, f.DATEFROM, f.DATETO, f.ISACCOUNT == 1, f.ISARTICLE == 1,
                             f.ISPROJECT == 1, f.ISCONTRAGENT == 1, f.ACCOUNTID, f.ARTICLEID, f.PROJECTID,
                             f.CONTRAGENTID},
                            QStringLiteral("article: "));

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
    // Each column carries its header width, its body width and its alignment. An empty Russian
    // header becomes two non-breaking space entities instead of a translated text.
    for (const auto &c : columns) {
        const QString header = !*c.ru ? QStringLiteral("&nbsp;&nbsp;")
                                      : TextIn(language, QString::fromUtf8(c.ru), QString::fromUtf8(c.en));
        doc.Columns.push_back({header, c.header, c.body, QString::fromLatin1(c.align)});
    }

    // No progress callback is passed, so the appending never stops early; the export path passes
    // no rows here and streams them later.
    AppendDebtExportRows(doc, rows, language, now, chainDate, {});
    return doc;
}

// going is called before each row with its index and the total. Returning false stops the loop and
// returns false, keeping the rows already appended.
bool AppendDebtExportRows(TListDocument &doc, const std::vector<TDebtRecord> &rows, Language language, const QDateTime &now,
                          const TChainDate &chainDate, const TProgressStep &going)
{
    const int count = int(rows.size());
    doc.Rows.reserve(doc.Rows.size() + rows.size());
    for (int i = 0; i < count; ++i) {
        if (going && !going(i, count))
            return false;
        doc.Rows.push_back(DebtExportCells(rows[size_t(i)], language, now, chainDate));
    }
    return true;
}

TDebtRowsInOrder::TDebtRowsInOrder(bool ours, const TDebtFilter &filter, const QString &sortField,
                                   const QString &sortOrder)
    : m_ours(ours)
{
    // Any sort field other than the description is read through a single ordered query reader.
    if (sortField != QLatin1String("DESCRIPTION")) {
        m_reader.emplace(conn(), DebtListQuery(ours, filter, sortField, sortOrder), ours);
        return;
    }
    // The readable description is no order SQL can give: the keys are read
    // and sorted as the page sorts them, and the rows are then read by key
    // a batch at a time.
    m_ids = ReadDebtOrder(conn(), ours, filter, sortField, sortOrder);
}

TDebtRowsInOrder::~TDebtRowsInOrder() = default;

// With a reader, rows come straight from it. Otherwise the current batch is drained, then the next
// keys are read.
bool TDebtRowsInOrder::Next(TDebtRecord &record)
{
    if (m_reader)
        return m_reader->Next(record);
    while (true) {
        while (m_at < m_batch.size()) {
            // A row deleted since its key was read is left out.
            TDebtRecord &r = m_batch[m_at++];
            // A row whose ID reads 0 is skipped.
            if (!r.Row.ID)
                continue;
            record = std::move(r);
            return true;
        }
        if (m_read >= m_ids.size())
            return false;
        // n is either kBatch or the number of keys left, whichever is smaller. With 250 keys and
        // 200 already read, n is at most 50.
        const size_t n = std::min(kBatch, m_ids.size() - m_read);
        m_batch = ReadDebtRecordsByKey(conn(), m_ours, m_ids.data() + m_read, int(n));
        m_read += n;
        m_at = 0;
    }
}

void ActionExportDebtExecute(TMainWindow &form, bool ours, const QDateTime &now)
{
    // Both pages answer to the export command of the page of debts owed to
    // us; the page of our debts also needs its own (the frame tests that
    // before it runs a handler).
    QAction *a = form.Action(QStringLiteral("ActionExportDebt"));
    // A missing action does not stop the export; only a disabled one does.
    if (a && !a->isEnabled())
        return;
    TDebtModel *model = DebtListModel(form, ours);
    if (!model)
        return;
    // The page's order read whole first: the progress counts its rows.
    if (!model->CompleteOrder())
        return;
    TWaitCursor wait;
    // The rows and the caption are read in one snapshot, as the page's
    // loader reads them: the filter it was loaded with, in its order.
    ReadSnapshot snapshot(conn());
    const TDebtFilter filter = ReadDebtFilter(DebtFilterRow(ours));
    const Language language = InterfaceLanguage();
    TListDocument doc = DebtExportDocument(language, filter, {}, now);
    // A page with no sort set exports by issue date, ascending.
    const QString sortField = model->SortField().isEmpty() ? QStringLiteral("OPERDATE") : model->SortField();
    const QString sortOrder = model->SortOrder().isEmpty() ? QStringLiteral("ASC") : model->SortOrder();
    TDebtRowsInOrder rows(ours, filter, sortField, sortOrder);
    // The wait cursor is dropped before the progress window opens.
    wait.release();
    std::unique_ptr<UiProgress> progress =
        ui().progress(form.Widget(), UiText(QStringLiteral("Экспорт списка долгов…"), QStringLiteral("Exporting the debt list…")));
    // Chain issue dates come from the page's model by operation id.
    TDebtCellWriter writer(language, now, [model](qint64 id) { return model->ChainIssueDate(id); });
    TDebtRecord record;
    // Each row is read, worked out and written, then let go: the file's
    // rows and bytes are never held whole.
    SaveAndOpenListCells(std::move(doc), QStringLiteral("debt.xls"), std::move(progress),
                         [&](TListCells &cells) {
                             // The current row stays where the user left it.
                             if (!rows.Next(record))
                                 return false;
                             // The lambda returns false once the rows run out, which ends the
                             // file.
                             writer.Write(record, cells);
                             return true;
                         },
                         model->rowCount());
}
