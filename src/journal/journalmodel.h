#pragma once
// The journal's rows as the grid shows them: the filter's keys in the
// grid's order, held compactly (4 bytes a row), and the rows themselves
// read by key in batches as they are shown or walked, a few batches kept.
// Descriptions are decoded once per batch read, when a row is first shown.
#include "journalorder.h"
#include "journalquery.h"
#include "mainpage.h"
#include "rowreader.h"

#include <QHash>
#include <QIcon>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Connection;

// Icon index of a journal row by type, planned flag and debt state; -1 none.
int JournalIconIndex(int operType, int plan, int debtState);
// "### ### ### ##0.00;; " for the amount columns: empty for 0 and below.
QString JournalAmountText(double amount);

class TJournalModel : public TGridModel, private TOrderedList {
    Q_OBJECT
public:
    // `insertRows`: the rows of a step while the rest of an order goes in
    // (kInsertStep; the main window passes it on).
    explicit TJournalModel(long insertRows = kInsertStep, QObject *parent = nullptr);

    // Reads the keys of the rows the filter keeps for the account (0 or
    // less: all accounts) in the order of the sort name (a name of the
    // journal's fixed sort list; ties by ID in the same direction) and
    // replaces the rows. Throws DbError; the model keeps its old rows then.
    // With `lastRowsFirst` (the list opens on its last row) and an order an
    // index gives, only the last rows are read here, without counting the
    // rows before them: the list holds those rows alone. The rest of the
    // order is read on a thread of its own, started once the message loop
    // turns: first its count, and the list takes its rows before the ones
    // shown, a step a turn (rows whose keys are not read yet show empty),
    // then its keys. A row asked for by key that is not among those read
    // reads the rest at once.
    void Load(Connection &conn, const TJournalFilter &filter, qint64 accountId, const QString &sortField,
              const QString &sortOrder, bool lastRowsFirst = false);
    // Whether the whole order is read and its keys are in the list (false
    // only for a while after a load of the last rows first).
    bool OrderComplete() const { return !m_pending; }
    // The rest of the order is still being read (false once read, and after
    // a read that failed).
    bool OrderReading() const { return m_pending && !m_pending->Failed(); }
    // The number of rows of the whole order once it is read; -1 before, and
    // when its read failed.
    long OrderRowCount() const { return m_pending ? -1 : long(m_ids.size()); }
    // Reads the rest of the order now (waiting for the read under way) and
    // puts its keys in the list: for commands that walk every row
    // (printing, export). False when the read failed (shown): the list
    // holds its last rows alone, and such a command must not go on with
    // them as if they were all.
    bool CompleteOrder();

    // A move to the top of the list while the rest of the order is read
    // lands on its first row: the rest is read and put in at once.
    bool RowsToComeAbove() const override { return !OrderComplete(); }
    bool ReadRowsAbove() override { return CompleteOrder(); }

signals:
    // The rest of an order read after its last rows is in the list, or its
    // read failed.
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

    // Rows read by one statement, and how many batches are kept.
    static constexpr int kBatch = 128;
    // Rows that go in above the rows shown in one turn while the order is
    // read.
    static constexpr long kInsertStep = TListSteps().InsertRows;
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
    // Where a row's columns are in a statement's result: each name joined
    // (Names), or else its key (NameKeys, -1 where the name is joined).
    struct Columns {
        int ID, OperID, Account, Date, SumTo, SumFrom, Type, Plan, State, Comm, Desc, Number, Edit;
        int Names[sCount];
        int NameKeys[sCount];
    };

private:
    friend class TJournalRowWalk;
    // What the rows were last read for.
    struct Loaded {
        TJournalFilter Filter;
        qint64 AccountId = 0;
        QString SortField;
        bool Ascending = true;
    };
    // The row the reader stands on, its texts appended to `texts`; names
    // read as keys are left 0.
    void readRow(const TRowReader &rd, const Columns &c, Row &r, QByteArray &texts) const;
    // The rows of one batch of the order, as read.
    struct Batch {
        std::vector<Row> Rows;
        QByteArray Texts; // UTF-8 texts of the batch's rows, one after another
        std::vector<QString> Decoded;
        std::vector<bool> IsDecoded;
        quint64 Used = 0;
    };
    // Rows at the top of the list whose keys are not read yet: row r is key
    // r - unknownRows().
    long unknownRows() const { return long(m_count) - long(m_ids.size()); }
    qint32 idOf(int row) const;
    long RowsHeld() const override;
    void InsertCounted(long rows) override;
    void DropCounted() override;
    void OrderFailed() override;
    void OrderRead(std::vector<qint32> keys) override;
    void insertUnknownRows(int rows);
    // The keys of the whole order replace the rows' keys; the rows shown
    // stay on their operations.
    void takeOrder(std::vector<qint32> ids);
    const Batch &batchOf(int row) const;
    const Row &rowAt(int row) const;
    QString text(int row, const TextRef &r) const;
    // The pool's number of a name as read in `slot` of a row.
    qint32 internName(std::string_view bytes, int slot) const;
    int nameSlot(const QString &field) const;

    Connection *m_conn = nullptr;
    // The keys in the grid's order; while the order is pending only its
    // last ones, for the last rows.
    std::vector<qint32> m_ids;
    int m_count = 0;
    // The rest of the order for a load of the last rows first.
    std::unique_ptr<TPendingOrder> m_pending;
    long m_insertRows;
    mutable std::unordered_map<int, Batch> m_batches;
    mutable quint64 m_clock = 0;
    mutable std::vector<QByteArray> m_names{QByteArray()}; // [0] is NULL
    // Looked up by the bytes as read, without a string made for each.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    mutable std::unordered_map<std::string, qint32, NameHash, std::equal_to<>> m_nameIndex;
    // The name each slot read last: rows in a row mostly repeat it (one
    // account, currency, user), and its bytes compare cheaper than a hash.
    mutable qint32 m_lastNames[sCount] = {};
    // Counts the loads: each empties the pool and numbers its names afresh.
    quint64 m_loads = 0;
    QIcon m_icons[40];
    std::optional<Loaded> m_loaded;
};

// Every row of a journal list in the grid's order, one after another from
// the first, for the commands that walk them all (the export): where an
// index gives the grid's order, one statement in that order instead of a
// statement for every batch of keys (a round trip each on the server), and
// for the whole journal past the page cache one pass over the table sorted
// in that order (IndexesForWholeJournal), its names looked up by their keys
// in the reference tables read once when the walk starts; a
// row whose batch the grid holds is given as the grid holds it, so the walk
// gives the rows the grid gives. Call the model's CompleteOrder first. The model must outlive the walk; the
// grid may read its rows meanwhile (the row walked to is the walk's own
// copy), but a load of the model in between leaves the rest to be read by
// key from the new list. A read fails with DbError; a row deleted since the
// load reads empty, as in the grid.
class TJournalRowWalk {
public:
    // `inOrder` false: no statement; rows are read by key, as the grid reads
    // them (for reading rows alone, Alone()).
    explicit TJournalRowWalk(const TJournalModel &model, bool inOrder = true);
    ~TJournalRowWalk();
    TJournalRowWalk(const TJournalRowWalk &) = delete;
    TJournalRowWalk &operator=(const TJournalRowWalk &) = delete;

    // The next row; false after the last.
    bool Next();
    // Stands on one row read by key, apart from the walk: a Next() after it
    // goes on from the row the walk stood on.
    void Alone(int row);
    // The row walked to, its texts and names as UTF-8 bytes (valid until
    // the next row): Name takes an entry of Row::Names, the same number for
    // the same name through the walk (0 for none).
    const TJournalModel::Row &Fields() const { return *m_current; }
    std::string_view Text(const TJournalModel::TextRef &r) const;
    std::string_view Name(int nameIndex) const;

private:
    const TJournalModel &m_model;
    int m_row = -1;
    std::optional<TRowReader> m_stream;
    TJournalModel::Columns m_columns{};
    TJournalModel::Row m_streamed;
    QByteArray m_texts;
    const TJournalModel::Row *m_current = nullptr;
    const QByteArray *m_currentTexts = nullptr;
    // A row read by key, copied out of its batch, which the grid may drop.
    void copyHeld(int row);
    // The pool's numbers of the names of every row of the reference tables
    // (a few hundred names): the statement reads their keys, not nine
    // joins a row. Numbered for the model's load `m_namesOfLoad`.
    // `choose`: a table far larger than the walk is left to the statement
    // to join (its slots in m_joined), decided once for the walk.
    void readNames(bool choose = false);
    qint32 nameOfKey(int slot) const;
    struct NamesOfKeys {
        static constexpr qint64 kPlaces = 1 << 16;
        std::vector<qint32> ByPlace; // 0: no name
        std::unordered_map<qint64, qint32> ByHash;
    };
    std::vector<NamesOfKeys> m_tables;
    static constexpr qint64 kNamesReadWhole = 1024; // names always read whole, whatever the walk
    unsigned m_joined = 0; // name slots the statement joins (bits by slot)
    int m_tableOf[TJournalModel::sCount] = {};
    quint64 m_namesOfLoad = 0;
    TJournalModel::Row m_held;
    QByteArray m_heldTexts;
};
