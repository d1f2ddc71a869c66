#pragma once
// Storing the records of an exchange file: the reference rows they name
// found or created, each operation inserted with its transfer leg, debt
// links and the commission rows its booking writes.
#include "bookingrows.h"
#include "rights.h"
#include "statement.h"
#include "storedtable.h"
#include "xmlexchange.h"
#include "xmlimportrecord.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace XmlImport {

using OptInt = std::optional<qint64>;
using OptReal = std::optional<double>;

// The reference tables a record names.
enum RefTable { RefAccount, RefArticle, RefProject, RefContragent, RefUser, RefCurrency, RefTables };

const char *const kRefs[RefTables] = {"ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT", "OUSER", "OCURRENCY"};

// The columns one OPERATION row of a record takes from the record alone.
struct RecordValues {
    qint64 operType = 0;
    QDate operDate;
    qint64 account = 0, article = 0, project = 0, contragent = 0, user = 0, editUser = 0;
    OptInt taccount, currTo, currFrom;
    QString readableDescription, storedDescription, number, editDate;
    OptInt plan, inPeriod, debtState, isSign, isSignTo, isCommission;
    OptReal sumTo, sumFrom, rateTo, rateFrom;
    OptReal paySum, fineSum, percentDebt, isDebt, commission, commissionTo, commissionSum, commissionSumTo;
    std::optional<QDate> dateTo, returnDate;
    OptInt chainStart;
    OptInt movedRemainder; // a transfer that moves this remainder (its key)
};

// What differs between the legs of a transfer.
struct Leg {
    qint64 operType = 0;
    OptInt accountId, taccountId, currToId, currFromId, operId;
    OptReal sumTo, sumFrom, rateTo, rateFrom;
};

// One import: its statements prepared once and the keys of the names met,
// both kept until the last record is booked.
class ImportRun {
public:
    ImportRun();

    int book(const TExchangeSlots &rec, int number);

private:
    qint64 key(RefTable t, const QString &name, const std::function<void(Statement &)> &extra = {});
    qint64 userKey(const RecordReader &r, const char *nameAttr);
    qint64 currencyKey(const RecordReader &r, const char *nameAttr, const char *rateAttr, const char *unitAttr);
    qint64 insert(const RecordValues &v, const Leg &leg);
    int commissions(const RecordValues &v, qint64 id);
    int transfer(const RecordValues &v);
    CommissionNumbering commissionNumber(const RecordValues &v) const
    {
        return NewCommissionNumber(StoredOperationNumber(v.number));
    }

    std::unique_ptr<Statement> m_lookup[RefTables];
    std::unique_ptr<Statement> m_create[RefTables];
    QHash<QString, qint64> m_keys[RefTables];
    Statement m_insert;
    StoredRow::Slots m_insertSlots;
    // The incoming leg of a transfer learns its outgoing leg's key.
    Statement m_linkLegs;
    StoredRow::Slots m_linkSlots;
    // The importing user's rights as the import began; a row they may not
    // add by hand refuses the file before it is written.
    SessionRights m_rights;
    // Remainders of this file: record number -> key.
    QHash<qint64, qint64> m_remainders;
    QSet<qint64> m_moved; // keys of the remainders whose move is booked
    // Debts of this file that may start a chain: record number -> kind, key.
    struct ChainStart {
        qint64 type = 0, id = 0;
    };
    QHash<qint64, ChainStart> m_chainStarts;
};

} // namespace XmlImport
