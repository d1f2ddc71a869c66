#include "imagelist.h"

// The icons are compiled into a static library; nothing else references
// their object file, so the linker would drop it unless it is named here.
static void initIconResource()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

QIcon TImageList::icon(int index) const
{
    initIconResource();
    if (index < 0 || index >= Count)
        return {};
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(index, 2, 10, QLatin1Char('0')));
}

QPixmap TImageList::pixmap(int index, int size) const
{
    return icon(index).pixmap(size, size);
}
