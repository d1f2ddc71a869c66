#pragma once
// The journal's rows as the grid shows them: the filter's keys in the
// grid's order, held compactly (4 bytes a row), and the rows themselves
// read by key in batches as they are shown or walked, a few batches kept.
// Descriptions are decoded once per batch read, when a row is first shown.
#include "journalquery.h"
#include "mainpage.h"

#include <QHash>
#include <QIcon>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class Connection;
class JournalOrderSlices;

// Icon index of a journal row by type, planned flag and debt state; -1 none.
int JournalIconIndex(int operType, int plan, int debtState);
// "### ### ### ##0.00;; " for the amount columns: empty for 0 and below.
QString JournalAmountText(double amount);

class TJournalModel : public TGridModel {
    Q_OBJECT
public:
    explicit TJournalModel(QObject *parent = nullptr);

    // Reads the keys of the rows the filter keeps for the account (0 or
    // less: all accounts) in the order of the sort name (a name of the
    // journal's fixed sort list; ties by ID in the same direction) and
    // replaces the rows. Throws DbError; the model keeps its old rows then.
    // With `lastRowsFirst` (the list opens on its last row) and an order an
    // index gives, only the last rows are read here, without counting the
    // rows before them: the list holds those rows alone. The rest of the
    // order is read in slices between the events of the message loop, and
    // then goes before them (rows inserted at the top, the current row on
    // its operation); a row asked for by key that is not among them puts
    // the rest in the list at once.
    void Load(Connection &conn, const TJournalFilter &filter, qint64 accountId, const QString &sortField,
              const QString &sortOrder, bool lastRowsFirst = false);
    // Whether the whole order is read and its rows are in the list (false
    // only for a while after a load of the last rows first).
    bool OrderComplete() const { return !m_pending && shift() <= 0; }
    // The rest of the order is still being read: its number of rows is not
    // known yet (false once read, and after a read that failed).
    bool OrderReading() const { return m_pending && !m_pending->Failed; }
    // The number of rows of the whole order once it is read (its rows may
    // still be going in above the ones shown); -1 before, and when its read
    // failed.
    long OrderRowCount() const { return m_pending ? -1 : long(m_ids.size()); }
    // Reads the rest of the order now and puts its rows in the list: for
    // commands that walk every row (printing, export). False when the read
    // failed (shown): the list holds its last rows alone, and such a
    // command must not go on with them as if they were all.
    bool CompleteOrder();
    // How much of the order one turn of the message loop reads: rows
    // (-1: any number) and time in nanoseconds (-1: no limit); and how many
    // of its rows a turn puts in the list at most (a multiple of kBatch;
    // fewer when putting them in takes long). Tests make slices small.
    static void SetOrderSlice(qint64 rows, qint64 ns, long settleRows = 512L * kBatch);

    // A move to the top of the list while the rest of the order is read
    // lands on its first row: the rest is read and put in at once.
    bool RowsToComeAbove() const override { return !OrderComplete(); }
    bool ReadRowsAbove() override { return CompleteOrder(); }

signals:
    // The rest of an order read after its last rows is read: its count is
    // known, its rows go in above the ones shown over the next turns.
    void OrderRead();
    // The rest of an order read after its last rows is in the list.
    void OrderCompleted();

public:
    int rowCount(const QModelIndex &parent = {}) const override;
    qint64 IdAt(int row) const override;
    int RowOfId(qint64 id) const override;
    QVariant Cell(int row, const TGridColumn &column, int role) const override;

    // Fields of a listed row (the ones the grid shows and the commands
    // route by). A row read fails with DbError; a row deleted since the load
    // reads empty.
    int OperType(int row) const;
    int Plan(int row) const; // -1 when empty
    int DebtState(int row) const;
    int IsCommission(int row) const;
    qint64 OperID(int row) const;
    qint64 AccountID(int row) const;
    double SumTo(int row) const;
    double SumFrom(int row) const;
    QDate OperDate(int row) const;
    QString Description(int row) const; // decoded, leading blanks removed
    QString StoredDescription(int row) const;
    QString Name(int row, const QString &field) const; // ACCOUNTDESC, ... EDITDATE, OPERNUMBER

    // How many descriptions were decoded since the last load.
    int DecodedCount() const { return m_decoded; }
    // How many batches of rows were read since the last load.
    int BatchesRead() const { return m_batchesRead; }

    // Rows read by one statement, and how many batches are kept.
    static constexpr int kBatch = 128;
    static constexpr int kKeptBatches = 48;

    struct TextRef {
        quint32 Offset = 0xFFFFFFFFu; // no text (NULL)
        quint32 Length = 0;
        bool IsNull() const { return Offset == 0xFFFFFFFFu; }
    };
    enum NameSlot { sAccount, sTAccount, sCurrTo, sCurrFrom, sArticle, sProject, sContragent, sOUser, sEditOUser, sCount };
    struct Row {
        qint32 ID = 0; // 0: the row is gone
        qint32 OperID = 0;
        qint32 AccountID = 0;
        qint32 OperDate = 0; // Julian day; 0 when empty
        double SumTo = 0;
        double SumFrom = 0;
        qint8 OperType = 0;
        qint8 Plan = -1;
        qint8 DebtState = 0;
        qint8 IsCommission = 0;
        TextRef Description, OperNumber, EditDate;
        qint32 Names[sCount] = {}; // into the name pool; 0 is NULL
    };

protected:
    void customEvent(QEvent *event) override;

private:
    // The rows of one batch of the order, as read.
    struct Batch {
        std::vector<Row> Rows;
        QByteArray Texts; // UTF-8 texts of the batch's rows, one after another
        std::vector<QString> Decoded;
        std::vector<bool> IsDecoded;
        quint64 Used = 0;
    };
    // The rest of the order for a load of the last rows first.
    struct PendingOrder {
        std::shared_ptr<JournalOrderSlices> Slices;
        std::vector<qint32> Read; // the keys read so far, in the grid's order
        // A slice failed (and was shown): no more slices; a command that
        // wants every row reads the whole order again.
        bool Failed = false;
    };
    // The keys not yet in the list, before its first row (below 0: rows
    // gone, still at its top). Row r is key r + shift().
    long shift() const { return long(m_ids.size()) - m_count; }
    qint32 idOf(int row) const;
    // Reads the next slice; true when the order is complete (then in m_ids).
    bool readOrder(qint64 maxRows, qint64 maxNs);
    // Puts the rows of a completed order in the list, `chunk` rows a turn
    // of the message loop (-1: all at once).
    void settleCount(quint64 generation, long chunk);
    const Batch &batchOf(int row) const;
    const Row &rowAt(int row) const;
    QString text(int row, const TextRef &r) const;
    qint32 internName(std::string_view bytes) const;
    int nameSlot(const QString &field) const;

    Connection *m_conn = nullptr;
    // The keys in the grid's order; while the order is pending only its
    // last ones, for the last rows. A completed order that found more or
    // fewer keys than the rows shown places them before those rows until
    // the view is told.
    std::vector<qint32> m_ids;
    int m_count = 0;
    bool m_sameTail = true; // the completed order ends in the rows shown
    static inline qint64 s_sliceRows = -1;
    static inline qint64 s_sliceNs = 8'000'000;
    static inline long s_settleRows = 512L * kBatch;
    // Rows a turn puts in the list now: the view's bookkeeping of each
    // insert grows with the rows it holds, so the pieces follow its time.
    long m_settleChunk = 32L * kBatch;
    std::optional<PendingOrder> m_pending;
    quint64 m_generation = 0;
    mutable std::unordered_map<int, Batch> m_batches;
    mutable quint64 m_clock = 0;
    mutable std::vector<QByteArray> m_names{QByteArray()}; // [0] is NULL
    mutable std::unordered_map<std::string, qint32> m_nameIndex;
    mutable int m_decoded = 0;
    mutable int m_batchesRead = 0;
    QIcon m_icons[40];
};

// The order step of the model, exposed for tests: the keys the index
// statement gives for the filter in the grid's order.
std::vector<qint32> ReadJournalOrder(Connection &conn, const TJournalFilter &filter, qint64 accountId,
                                     const QString &sortField, bool ascending);
