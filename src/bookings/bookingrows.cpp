#include "bookingrows.h"

#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"

QString StoredOperationDescription(const QString &readable)
{
    return EncodeStoredText(CutUtf8(readable, kOperationDescriptionBytes));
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
