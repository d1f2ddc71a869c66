#pragma once
// The rows of a debt page as the list statement gives them, and the grid
// model that shows them with the derived values (interest, fine, amount to
// pay, state) computed for each cell at the moment it is shown.
#include "debtmath.h"
#include "debtquery.h"
#include "mainpage.h"
#include "rowreader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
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

// Reads the list statement into records (both database kinds).
std::vector<TDebtRecord> ReadDebtRecords(Connection &conn, const TSqlText &query, bool ours);

// A column of the list statement by name, as the printout's data set gives
// it (dates as QDate, numbers as numbers); nothing for an unknown name.
std::optional<QVariant> DebtRecordField(const TDebtRecord &r, bool ours, const QString &field);

// Orders the records by their readable description (the stored form runs
// in nearly the reverse order), ties by key in the same direction.
void SortDebtRecordsByDescription(std::vector<TDebtRecord> &rows, bool ascending);
// What that order compares: the readable description's UTF-8 bytes, then
// the key.
struct TDescriptionKey {
    QByteArray Text;
    qint64 ID = 0;
};
QByteArray DebtDescriptionSortText(const QString &storedDescription);
bool DescriptionKeyBefore(const TDescriptionKey &a, const TDescriptionKey &b, bool ascending);

// Grouped amount text of the grids: empty for 0 and below.
QString DebtAmountText(double value);

class TDebtModel : public TGridModel {
    Q_OBJECT
public:
    TDebtModel(bool ours, QObject *parent = nullptr);
    bool Ours() const { return m_ours; }

    // Replaces the rows; on error the list is left empty and the error
    // thrown. The sort the query was built with is given again: a sort by
    // description is redone here on the readable text.
    void Load(Connection &conn, const TSqlText &query, const QString &sortField = {},
              const QString &sortOrder = {});
    void Clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    qint64 IdAt(int row) const override;
    int RowOfId(qint64 id) const override;
    QVariant Cell(int row, const TGridColumn &column, int role) const override;

    // The order of the last load (a name of DebtSortFields, "ASC" or
    // "DESC"); empty before the first.
    const QString &SortField() const { return m_sortField; }
    const QString &SortOrder() const { return m_sortOrder; }

    const TDebtRecord *Record(int row) const;
    const std::vector<TDebtRecord> &Records() const { return m_rows; }

    // The issue date ("dd.MM.yyyy") of the first debt of a chain, for the
    // description of its remainder rows. The dates of every chain on the
    // page are read in one statement when the first is needed; empty when
    // the row is gone.
    QString ChainIssueDate(qint64 operId) const;

    // Role answering whether the state cell is painted red (overdue).
    static constexpr int OverdueRole = Qt::UserRole + 1;

private:
    QDateTime CurrentNow() const;
    // The clock read once a second, not once a cell: each reading looks
    // the time zone up.
    mutable QDateTime m_clockNow;
    mutable QElapsedTimer m_clockAge;
    bool m_ours;
    QString m_sortField, m_sortOrder;
    std::vector<TDebtRecord> m_rows;
    mutable std::optional<QHash<qint64, QString>> m_chainDates;
};

// Paints the debt grids: the state icon on white, the overdue state on red.
class TDebtDelegate : public TGridDelegate {
public:
    using TGridDelegate::TGridDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
