#pragma once
// The journal's rows in memory: read in one pass, held compactly (names in
// a pool, texts in one buffer), painted without any query. Descriptions
// are decoded once per load, when a row is first shown or read.
#include "journalquery.h"
#include "mainpage.h"

#include <QHash>
#include <QIcon>
#include <QVariantMap>
#include <vector>

class Connection;

// One journal row with every column of the journal query, read on demand
// (edit, copy and delete commands read the current row in full).
struct TJournalRecord {
    QVariantMap Fields;
    bool IsNull(const QString &column) const;
    qint64 Int(const QString &column) const;   // empty reads as 0
    double Double(const QString &column) const;
    QString Text(const QString &column) const;
    QDate Date(const QString &column) const;
    // DESCRIPTION decoded, leading blanks removed.
    QString DescriptionDecoded() const;
};

// Reads one operation with the journal's columns; false when it is absent.
bool ReadJournalRecord(qint64 id, TJournalRecord &record);

// Icon index of a journal row by type, planned flag and debt state; -1 none.
int JournalIconIndex(int operType, int plan, int debtState);
// "### ### ### ##0.00;; " for the amount columns: empty for 0 and below.
QString JournalAmountText(double amount);

class TJournalModel : public TGridModel {
    Q_OBJECT
public:
    explicit TJournalModel(QObject *parent = nullptr);

    // Runs the statement, sorts the rows by the sort name (a name of the
    // journal's fixed sort list; ties by ID in the same direction) and
    // replaces the rows. Throws DbError; the model keeps its old rows then.
    void Load(Connection &conn, const TSqlText &query, const QString &sortField, const QString &sortOrder);
    void Clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    qint64 IdAt(int row) const override;
    int RowOfId(qint64 id) const override;
    QVariant Cell(int row, const TGridColumn &column, int role) const override;

    // Fields of the in-memory row (the ones the grid shows and the commands
    // route by); the full row: ReadJournalRecord.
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

    struct TextRef {
        quint32 Offset = 0xFFFFFFFFu; // no text (NULL)
        quint32 Length = 0;
        bool IsNull() const { return Offset == 0xFFFFFFFFu; }
    };
    enum NameSlot { sAccount, sTAccount, sCurrTo, sCurrFrom, sArticle, sProject, sContragent, sOUser, sEditOUser, sCount };
    enum RowFlags : quint8 { fSumToNull = 1, fSumFromNull = 2, fTypeNull = 4 };
    struct Row {
        qint32 ID = 0;
        qint32 OperID = 0;
        qint32 AccountID = 0;
        qint32 OperDate = 0; // Julian day; 0 when empty
        double SumTo = 0;
        double SumFrom = 0;
        qint8 OperType = 0;
        qint8 Plan = -1;
        qint8 DebtState = 0;
        qint8 IsCommission = 0;
        quint8 Flags = 0;
        TextRef Description, OperNumber, EditDate;
        qint32 Names[sCount] = {}; // into the name pool; 0 is NULL
    };
    // Rows as read, before they replace the model's.
    struct Data {
        std::vector<Row> Rows;
        QByteArray Texts;         // UTF-8 texts of all rows, one after another
        std::vector<QByteArray> Names; // the pool of joined names; [0] is NULL
    };

private:
    QString text(const TextRef &r) const;
    int nameSlot(const QString &field) const;

    Data m_data;
    mutable QHash<int, QString> m_decodedText; // by row, filled as rows are shown
    mutable int m_decoded = 0;
    QIcon m_icons[40];
};

// The sort step of the model, exposed for tests: sorts rows by a sort name
// of the journal's fixed list; throws DbError for another name.
void SortJournalRows(TJournalModel::Data &data, const QString &sortField, bool ascending);
