#pragma once
// The list documents of the two debt pages: the rows a page shows, with
// interest, fine and amount to pay worked out for each debt, headed by the
// page's saved filter. `ours` selects the page as in the debt lists: false =
// debts owed to us, true = our debts.
#include "debtmodel.h"
#include "language.h"
#include "listdocument.h"

#include <QDateTime>
#include <functional>
#include <optional>
#include <vector>

class TMainWindow;

// The issue date of a chain's first debt by its ID ("dd.MM.yyyy").
using TChainDate = std::function<QString(qint64 operId)>;

// The 23 cell texts of one debt at the moment `now`. The description of a
// remainder row takes its chain's issue date from `chainDate`, or without
// one looks the chain's first debt up in OPERATION.
QStringList DebtExportCells(const TDebtRecord &record, Language language, const QDateTime &now,
                            const TChainDate &chainDate = {});

// Writes debts' rows into a long list document cell by cell, with the cells
// DebtExportCells gives, byte for byte: the texts that repeat over the rows
// (state, currency, period, names) and the dates go into the file's bytes
// straight, each repeated text turned into bytes once, so that a row costs
// little more than its description and its amounts.
class TDebtCellWriter {
public:
    TDebtCellWriter(Language language, const QDateTime &now, TChainDate chainDate = {});
    void Write(const TDebtRecord &record, TListCells &cells);

private:
    Language m_language;
    QDateTime m_now;
    TChainDate m_chainDate;
    TListCellBytesCache m_texts;
};

// The whole document: caption and filter lines from the saved filter (names
// looked up for the switches that are on), the columns and one row per
// record, in the order given. No closing block.
TListDocument DebtExportDocument(Language language, const TDebtFilter &filter, const std::vector<TDebtRecord> &rows,
                                 const QDateTime &now, const TChainDate &chainDate = {});

// Appends one row per record to the document, each a step of `going` (of
// the records' count); false when `going` stopped it.
bool AppendDebtExportRows(TListDocument &doc, const std::vector<TDebtRecord> &rows, Language language,
                          const QDateTime &now, const TChainDate &chainDate, const TProgressStep &going);

// The rows of a debt page in the page's order, read from the database as
// they are asked for (the list statement under the saved filter), so a walk
// of every row holds none but the one in hand; a sort by description sorts
// the keys alone (its order is the readable text's, which SQL cannot give)
// and reads the rows by key, a batch at a time. Errors are thrown.
class TDebtRowsInOrder {
public:
    TDebtRowsInOrder(bool ours, const TDebtFilter &filter, const QString &sortField, const QString &sortOrder);
    ~TDebtRowsInOrder();
    TDebtRowsInOrder(const TDebtRowsInOrder &) = delete;
    TDebtRowsInOrder &operator=(const TDebtRowsInOrder &) = delete;
    // The next row; false after the last.
    bool Next(TDebtRecord &record);

private:
    static constexpr size_t kBatch = 256;
    bool m_ours;
    std::optional<TDebtRecordReader> m_reader;
    std::vector<qint32> m_ids;
    size_t m_read = 0;                // the keys whose rows are read
    std::vector<TDebtRecord> m_batch; // the rows of the last keys read, in their order
    size_t m_at = 0;                  // the next of them
};

// The export command of a page: the rows of its saved filter, in the order
// its list was last loaded in, read as they are written into "debt.xls",
// which is then opened, showing how far it is; the person may
// stop it, and the file that was there stays as it was. Runs only while the
// export command of the page of debts owed to us is enabled. The rows'
// derived values (state, interest, fines) are those at `now`. Errors reach
// the caller, and nothing is written then.
void ActionExportDebtExecute(TMainWindow &form, bool ours, const QDateTime &now);
