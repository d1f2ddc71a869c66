#pragma once
// Transfers: two rows of OPERATION, the legs, that point at each other
// through OPERID. The outgoing leg (type 4) lies on the source account and
// holds the leaving side, the incoming leg (type 5) lies on the destination
// and holds the arriving side; each leg may carry one commission row of its
// own. Both legs carry the shared values (date, number, description,
// article, project, contragent, plan flag) and the commission settings of
// both sides.
//
// Every writer is all or nothing: legs, link and commission rows are written
// in one transaction, so a transfer is never left half booked. Errors are
// thrown as DbError.
#include "convertbookings.h"

#include <QList>
#include <optional>

// A transfer as its two legs hold it.
struct StoredTransfer {
    qint64 outgoingId = 0;
    qint64 incomingId = 0;
    qint64 sourceAccountId = 0;
    // Leaving side from the outgoing leg, arriving side and the destination
    // (destinationAccountId) from the incoming leg; the shared values and the
    // commission settings from the leg that was asked for.
    ExchangeValues values;
};
// Reads the leg and the other leg. Throws DbError when the row is no
// transfer leg or the other leg does not exist.
StoredTransfer ReadStoredTransfer(qint64 legId);

enum class FirstLeg { Incoming, Outgoing };
struct TransferIds {
    qint64 outgoing = 0;
    qint64 incoming = 0;
};

// Books a transfer from the source account to v.destinationAccountId. The
// first leg is written first with its commission row, then the second leg
// with its link and its commission row; commission numbers count the rows of
// this booking already written. A move of a debt remainder (remainderId > 0)
// writes its legs with the remainder's key from the start: the server lets
// the remainder's booking write such legs without the transfer right.
TransferIds InsertTransfer(qint64 sourceAccountId, const ExchangeValues &v, FirstLeg first,
                           qint64 remainderId = 0);

// Rewrites both legs of the transfer whose outgoing leg has the id, and
// regenerates the commission row of each leg. The source account stays; the
// destination may change. Each side's new commission row keeps the number of
// that side's old one (or, when the side had none, the other side's; empty
// when neither had one).
void UpdateTransfer(qint64 outgoingId, const ExchangeValues &v);

// ---- the move of a debt remainder ---------------------------------------------
// A partial repayment whose remainder goes to another account books the
// remainder's principal as a transfer between the two accounts. Both legs
// carry the remainder's key in REMAINDERID: the transfer is found by that
// key alone (a user may book a transfer of the very same values), and is
// changed and deleted only with its remainder.

// Marks both legs as the move of the remainder. Runs inside the caller's
// transaction.
void LinkTransferToRemainder(const TransferIds &ids, qint64 remainderId);
// The legs that carry the remainder's key, in key order; none when it has
// no move (or one booked by an older release that the upgrade could not
// tell from the user's own transfers).
QList<qint64> RemainderTransferLegs(qint64 remainderId);
// Deletes the legs that carry the remainder's key, with any commission rows
// of theirs; returns the keys deleted. Runs inside the caller's transaction.
QList<qint64> DeleteRemainderTransfer(qint64 remainderId);
// The remainder whose move the row is; 0 for any other row. The legs' key
// counts only where it names a remainder (a debt row continuing its chain).
qint64 RemainderOfLeg(qint64 legId);
// Why the row cannot be changed or deleted by itself, in the interface
// language, naming the debt it belongs to; nothing for every row that is no
// remainder's move.
std::optional<QString> RemainderTransferRefusal(qint64 legId);
