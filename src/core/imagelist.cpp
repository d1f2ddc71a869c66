#include "imagelist.h"

QIcon TImageList::icon(int index) const
{
    if (index < 0 || index >= Count)
        return {};
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(index, 2, 10, QLatin1Char('0')));
}

QPixmap TImageList::pixmap(int index, int size) const
{
    return icon(index).pixmap(size, size);
}
