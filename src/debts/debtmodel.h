#pragma once
// The rows of a debt page as the list statement gives them, and the grid
// model that shows them with the derived values (interest, fine, amount to
// pay, state) computed for each cell at the moment it is shown.
#include "debtmath.h"
#include "debtquery.h"
#include "mainpage.h"
#include "orderread.h"
#include "rowreader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Connection;

// One row of a debt list: the derivation's columns, the other columns of
// the list statement, and the joined names.
struct TDebtRecord {
    TDebtRow Row;           // ID, OPERTYPE, sums, dates, rate, state, description, OPERID
    QString EDITDATE;       // text of the last change
    qint64 OUSERID = 0, EDITOUSERID = 0;
    qint64 CURRTOID = 0, CURRFROMID = 0;
    double RATEFROM = 0, RATETO = 0;
    qint64 ARTICLEID = 0, PROJECTID = 0, CONTRAGENTID = 0, ACCOUNTID = 0, TACCOUNTID = 0;
    QString ACCOUNTDESC, ARTICLEDESC, PROJECTDESC, CONTRAGENTDESC;
    QString CURRDESC;       // CURRFROMDESC on the page of debts owed to us, CURRTODESC on ours
    QString OUSERDESC, EDITOUSERDESC;
    QString CHAINDATE;      // "dd.MM.yyyy" of a remainder's chain, where the statement reads it
};

// Reads the list statement's rows one at a time (both database kinds):
// what a walk of every row takes, without holding them.
class TDebtRecordReader {
public:
    TDebtRecordReader(Connection &conn, const TSqlText &query, bool ours);
    ~TDebtRecordReader();
    TDebtRecordReader(const TDebtRecordReader &) = delete;
    TDebtRecordReader &operator=(const TDebtRecordReader &) = delete;
    // The next row into `record`; false after the last. Errors are thrown.
    bool Next(TDebtRecord &record);

private:
    struct Columns;
    QString name(int column);
    TRowReader m_reader;
    bool m_ours;
    std::unique_ptr<Columns> m_c;
    // A page repeats a few hundred names many thousand times: equal names
    // share one string, found by the row's bytes before any is decoded.
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> m_names;
};

// The records of `n` keys, in the keys' order, with the day of each
// remainder's chain (CHAINDATE); a key whose row is gone (deleted since its
// key was read) gets an empty record (ID 0). Errors are thrown.
std::vector<TDebtRecord> ReadDebtRecordsByKey(Connection &conn, bool ours, const qint32 *keys, int n);
// The keys of a page's list under the filter in the order of the sort name
// (DebtSortFields; ties by ID in the same direction; the description sort
// by the readable text, for which the keys and their texts are held while
// they are sorted). A read given `stop` throws
// OrderReadStopped soon after it is set (from another thread).
std::vector<qint32> ReadDebtOrder(Connection &conn, bool ours, const TDebtFilter &filter, const QString &sortField,
                                  const QString &sortOrder, const std::atomic<bool> *stop = nullptr,
                                  long expectRows = -1);
// How many rows the list holds under the filter.
long CountDebtRows(Connection &conn, bool ours, const TDebtFilter &filter);

// A column of the list statement by name, as the printout's data set gives
// it (dates as QDate, numbers as numbers); nothing for an unknown name.
std::optional<QVariant> DebtRecordField(const TDebtRecord &r, bool ours, const QString &field);
// The same in two steps: a name's column looked up once (-1 for an unknown
// name), and its value on a record.
int DebtRecordFieldIndex(const QString &field, bool ours);
QVariant DebtRecordFieldValue(const TDebtRecord &r, int field);

// What the description's order compares (the stored form runs in nearly
// the reverse order of the text): the readable description's UTF-8 bytes,
// then the key.
struct TDescriptionKey {
    QByteArray Text;
    qint64 ID = 0;
};
QByteArray DebtDescriptionSortText(const QString &storedDescription);
bool DescriptionKeyBefore(const TDescriptionKey &a, const TDescriptionKey &b, bool ascending);

// Grouped amount text of the grids: empty for 0 and below.
QString DebtAmountText(double value);

// The rows of a debt page as the grid shows them: the first rows read at
// once, the rest of the order (its count, then its keys) on a thread of its
// own once the message loop turns, its counted rows going in after the first
// ones a step a turn; the rows themselves read by key in
// batches as they are shown or walked, a few batches kept.
class TDebtModel : public TGridModel, private TOrderedList {
    Q_OBJECT
public:
    // `steps`: the rows a statement reads by key (the first two batches
    // come with the load) and the rows that go in a turn while the rest of
    // the order arrives; the pages take kDebtListSteps.
    TDebtModel(bool ours, const TListSteps &steps, QObject *parent = nullptr);

    // Replaces the rows by the page's list under the filter in the order
    // of the sort name. On error the list is left empty and the error
    // thrown.
    void Load(Connection &conn, const TDebtFilter &filter, const QString &sortField, const QString &sortOrder);
    void Clear();

    // What the rows were loaded with.
    const QString &SortField() const { return m_sortField; }
    const QString &SortOrder() const { return m_sortOrder; }

    // Whether the whole order is read and its keys are in the list (false
    // for a while after a load of more rows than its first ones).
    bool OrderComplete() const { return !m_pending; }
    // Reads the rest of the order now (waiting for the read under way) and
    // puts its keys in the list: for commands that walk every row or look
    // for one. False when the read failed (shown).
    bool CompleteOrder();

signals:
    // The rest of the order is in the list, or its read failed.
    void OrderCompleted();

public:
    int rowCount(const QModelIndex &parent = {}) const override;
    qint64 IdAt(int row) const override;
    int RowOfId(qint64 id) const override;
    QVariant Cell(int row, const TGridColumn &column, int role) const override;

    // The record of a listed row; null outside the list, for a row whose
    // key is not read yet and for a row deleted since the load. Valid until
    // the next call.
    const TDebtRecord *Record(int row) const;

    // The issue date ("dd.MM.yyyy") of the first debt of a chain, for the
    // description of its remainder rows. The dates of every chain on the
    // page are read in one statement when the first is needed; empty when
    // the row is gone.
    QString ChainIssueDate(qint64 operId) const;

    // Role answering whether the state cell is painted red (overdue).
    static constexpr int OverdueRole = Qt::UserRole + 1;

    // How many batches are kept.
    static constexpr int kKeptBatches = 48;

private:
    friend class TDebtRowWalk;
    struct Batch {
        Batch() = default;
        Batch(Batch &&) = default;
        Batch &operator=(Batch &&) = default;
        // Its room is kept for a batch to come (KeepBatchRoom).
        ~Batch();
        std::vector<TDebtRecord> Rows;
        quint64 Used = 0;
    };
    QDateTime CurrentNow() const;
    long RowsHeld() const override;
    void InsertCounted(long rows) override;
    void DropCounted() override;
    void OrderFailed() override;
    void OrderRead(std::vector<qint32> keys) override;
    void resizeTo(int rows);
    void takeOrder(std::vector<qint32> ids);
    const Batch &batchOf(int row) const;
    // The clock read once a second, not once a cell: each reading looks
    // the time zone up.
    mutable QDateTime m_clockNow;
    mutable QElapsedTimer m_clockAge;
    bool m_ours;
    Connection *m_conn = nullptr;
    TDebtFilter m_filter;
    QString m_sortField, m_sortOrder;
    TListSteps m_steps;
    // The keys in the grid's order; while the order is pending only its
    // first ones. Rows past them (counted, keys still coming) show empty.
    std::vector<qint32> m_ids;
    int m_count = 0;
    // The rest of the order after the first rows.
    std::unique_ptr<TPendingOrder> m_pending;
    mutable std::unordered_map<int, Batch> m_batches;
    mutable quint64 m_clock = 0;
    mutable std::optional<QHash<qint64, QString>> m_chainDates;
};

// Every row of a debt page's list in the grid's order, one after another
// from the first, for a walk of every row (the printout's pages): one
// statement (the list statement under the filter and order the list was
// loaded with) instead of a statement for every batch of keys. Each row it
// yields is checked against the grid's key at its place; from a row out of
// place on (written, changed or deleted since the list was read), and after
// a failed read, the rest is read by key as the grid reads it; a row the
// grid holds is given as the grid holds it. The sort by
// description, and a list whose every batch is held, are read by key. Call
// the model's CompleteOrder first; the model must outlive the walk.
class TDebtRowWalk {
public:
    explicit TDebtRowWalk(const TDebtModel &model);
    ~TDebtRowWalk();
    TDebtRowWalk(const TDebtRowWalk &) = delete;
    TDebtRowWalk &operator=(const TDebtRowWalk &) = delete;
    // The next row into `record` (an empty record, ID 0, for a row gone
    // since the load); false after the last.
    bool Next(TDebtRecord &record);

private:
    const TDebtModel &m_model;
    int m_row = -1;
    std::optional<TDebtRecordReader> m_stream;
};

// What the debt pages read and grow by.
inline constexpr TListSteps kDebtListSteps{};

// Paints the debt grids: the state icon on white, the overdue state on red.
class TDebtDelegate : public TGridDelegate {
public:
    using TGridDelegate::TGridDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
