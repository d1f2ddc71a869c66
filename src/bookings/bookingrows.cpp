#include "bookingrows.h"

#include "tablekeys.h"
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "programsettings.h"
#include "storedread.h"

int OperationDescriptionBytes()
{
    static const int bytes = OperationTable().column(QStringLiteral("DESCRIPTION")).length;
    return bytes;
}

int OperationNumberBytes()
{
    static const int bytes = OperationTable().column(QStringLiteral("OPERNUMBER")).length;
    return bytes;
}

QString StoredOperationDescription(const QString &readable)
{
    return EncodeStoredText(CutUtf8(readable, OperationDescriptionBytes()));
}

QString CutStoredDescription(const QString &stored, int width)
{
    if (stored.size() <= width)
        return stored;
    // One stored character per byte of the readable text: cut before the
    // byte that would leave a letter's start without its continuation.
    const QByteArray bytes = NegateText(EncodeCodePage(stored, programSettings().codePage));
    qsizetype cut = width;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return stored.left(cut);
}

QString StoredOperationNumber(const QString &number)
{
    return CutUtf8(number, OperationNumberBytes());
}

QString ReadableOperationDescription(const QString &stored)
{
    const QString s = DecodeStoredText(stored);
    qsizetype i = 0;
    while (i < s.size() && s[i].unicode() <= 0x20)
        ++i;
    return s.mid(i);
}

void DeleteRowsBelongingTo(qint64 parentId)
{
    DeleteStoredRows(OperationTable(), {{QStringLiteral("OPERID"), parentId}});
}

int CommissionRowType(bool sideArrives, bool isSign)
{
    return sideArrives != isSign ? OperIncome : OperOutcome;
}

QString CommissionText(int commissionRowType, const QString &parentDescription, double percent,
                       double base)
{
    const QString p = QString::number(RoundTo(percent, 2), 'g', 15);
    const QString s = FormatFixed(base, 2);
    const bool toAccount = commissionRowType == OperIncome;
    if (state().language() == Language::English)
        return QStringLiteral("Commission for ") + parentDescription + QStringLiteral(" (") + p +
               QStringLiteral(" % from ") + s +
               (toAccount ? QStringLiteral(") to account") : QStringLiteral(") from account"));
    return QStringLiteral("Комиссия за ") + parentDescription + QStringLiteral(" (") + p +
           QStringLiteral(" % от ") + s +
           (toAccount ? QStringLiteral(") на счет") : QStringLiteral(") со счета"));
}

qint64 InsertCommissionRow(const CommissionRow &row)
{
    const bool income = row.rowType == OperIncome;
    // A new number carries the row's own key: taken here, inside the
    // booking's transaction, and given to the insert, so that concurrent
    // bookings can never share it. Where only the insert draws a key, the
    // row takes its number right after it, in the same transaction.
    const bool numberAfter = row.number.fresh && conn().dialect().keyKnownAfterInsert();
    const qint64 key = row.number.fresh && !numberAfter ? ReserveNextKey(QStringLiteral("OPERATION")) : 0;
    const QString number =
        row.number.fresh && !numberAfter ? CommissionNumber(row.number.number, key) : row.number.number;
    StoredRow r(OperationTable());
    if (key > 0)
        r.setInt("ID", key);
    // The parent's description may fill its 255 bytes; the commission text
    // around it must still fit the column.
    r.setText("DESCRIPTION", StoredOperationDescription(row.text));
    r.stampCreated(EditDateToday());
    r.setInt("OPERID", row.parentId);
    r.setNumber(income ? "RATETO" : "RATEFROM", row.rate);
    r.setInt(income ? "CURRTOID" : "CURRFROMID", row.currencyId);
    r.setNumber(income ? "SUMTO" : "SUMFROM", row.amount);
    r.setNumber(income ? "SUMFROM" : "SUMTO", 0.0);
    r.setInt("PLAN", row.plan ? 1 : 0);
    r.setDate("OPERDATE", row.date);
    r.setText("OPERNUMBER", StoredOperationNumber(number));
    r.setInt("OPERTYPE", row.rowType);
    r.setInt("ISCOMMISSION", 1);
    r.setInt("ACCOUNTID", row.accountId);
    r.setInt("ARTICLEID", row.articleId);
    r.setInt("PROJECTID", row.projectId);
    r.setInt("CONTRAGENTID", row.contragentId);
    const qint64 id = r.insert();
    if (numberAfter)
        StoredRow(OperationTable())
            .setText("OPERNUMBER", StoredOperationNumber(CommissionNumber(row.number.number, id)))
            .update(id);
    return id;
}

CommissionNumbering NewCommissionNumber(const QString &parentNumber)
{
    return CommissionNumbering::New(parentNumber);
}

QString CommissionNumber(const QString &parentNumber, qint64 commissionKey)
{
    // The key part is what keeps the number apart from every other: a long
    // parent number gives way to it within the column's bytes.
    const QString key = u'/' + QString::number(commissionKey);
    return CutUtf8(parentNumber, OperationNumberBytes() - int(key.size())) + key;
}

QString CommissionNumberOf(qint64 parentId)
{
    StoredSelect st(OperationTable(), {QStringLiteral("OPERNUMBER")}, {{QStringLiteral("OPERID"), parentId}});
    return st.next() ? st.toText("OPERNUMBER") : QString();
}
