#include "bookingrows.h"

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
