#include "bookingrows.h"

#include "tablekeys.h"
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "programsettings.h"

QString StoredOperationDescription(const QString &readable)
{
    return EncodeStoredText(CutUtf8(readable, kOperationDescriptionBytes));
}

QString CutStoredDescription(const QString &stored)
{
    if (stored.size() <= kOperationDescriptionBytes)
        return stored;
    // One stored character per byte of the readable text: cut before the
    // byte that would leave a letter's start without its continuation.
    const QByteArray bytes = NegateText(EncodeCodePage(stored, programSettings().codePage));
    qsizetype cut = kOperationDescriptionBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return stored.left(cut);
}

QString StoredOperationNumber(const QString &number)
{
    return CutUtf8(number, kOperationNumberBytes);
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
    Statement del(conn(), QStringLiteral("DELETE FROM OPERATION WHERE OPERATION.OPERID = :OPERID"));
    del.bindInt("OPERID", parentId);
    del.exec();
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
    // bookings can never share it.
    const qint64 key = row.number.fresh ? ReserveNextKey(QStringLiteral("OPERATION")) : 0;
    const QString number = row.number.fresh ? CommissionNumber(row.number.number, key) : row.number.number;
    const QString keyColumn = key > 0 ? QStringLiteral("ID, ") : QString();
    const QString keyParam = key > 0 ? QStringLiteral(":ID, ") : QString();
    const QString sql = QStringLiteral("INSERT INTO OPERATION (") + keyColumn +
                        QStringLiteral("DESCRIPTION, OUSERID, OPERID, EDITOUSERID, EDITDATE, ") +
                        (income ? QStringLiteral("RATETO, CURRTOID, SUMTO, SUMFROM, ")
                                : QStringLiteral("RATEFROM, CURRFROMID, SUMFROM, SUMTO, ")) +
                        PlanColumn() +
                        QStringLiteral(", OPERDATE, OPERNUMBER, OPERTYPE, ISCOMMISSION, ACCOUNTID, ARTICLEID, "
                                       "PROJECTID, CONTRAGENTID) VALUES (") +
                        keyParam + QStringLiteral(":DESCRIPTION, :OUSERID, :OPERID, :EDITOUSERID, :EDITDATE, ") +
                        (income ? QStringLiteral(":RATETO, :CURRTOID, :SUMTO, :SUMFROM, ")
                                : QStringLiteral(":RATEFROM, :CURRFROMID, :SUMFROM, :SUMTO, ")) +
                        QStringLiteral(":PLAN, :OPERDATE, :OPERNUMBER, :OPERTYPE, :ISCOMMISSION, :ACCOUNTID, "
                                       ":ARTICLEID, :PROJECTID, :CONTRAGENTID)");
    Statement st(conn(), sql);
    // The parent's description may fill its 255 bytes; the commission text
    // around it must still fit the column.
    st.bindText("DESCRIPTION", StoredOperationDescription(row.text));
    st.bindInt("OUSERID", state().CurrentUserID);
    st.bindInt("OPERID", row.parentId);
    st.bindInt("EDITOUSERID", state().CurrentUserID);
    st.bindText("EDITDATE", EditDateToday());
    st.bindDouble(income ? "RATETO" : "RATEFROM", RoundTo(row.rate, 4));
    st.bindInt(income ? "CURRTOID" : "CURRFROMID", row.currencyId);
    st.bindDouble(income ? "SUMTO" : "SUMFROM", RoundTo(row.amount, 2));
    st.bindDouble(income ? "SUMFROM" : "SUMTO", 0.0);
    st.bindInt("PLAN", row.plan ? 1 : 0);
    st.bindDate("OPERDATE", row.date);
    if (key > 0)
        st.bindInt("ID", key);
    st.bindText("OPERNUMBER", StoredOperationNumber(number));
    st.bindInt("OPERTYPE", row.rowType);
    st.bindInt("ISCOMMISSION", 1);
    st.bindInt("ACCOUNTID", row.accountId);
    st.bindInt("ARTICLEID", row.articleId);
    st.bindInt("PROJECTID", row.projectId);
    st.bindInt("CONTRAGENTID", row.contragentId);
    return st.execInsert("OPERATION");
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
    return CutUtf8(parentNumber, kOperationNumberBytes - int(key.size())) + key;
}

QString CommissionNumberOf(qint64 parentId)
{
    Statement st(conn(), QStringLiteral("SELECT OPERNUMBER FROM OPERATION WHERE OPERID=:ID"));
    st.bindInt("ID", parentId);
    st.exec();
    return st.next() ? st.toText("OPERNUMBER") : QString();
}
