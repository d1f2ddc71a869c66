#pragma once
// The shared icon list: 39 icons of 16 x 16 pixels, addressed by index.
#include <QIcon>
#include <QPixmap>

class TImageList {
public:
    static constexpr int Count = 39;
    QIcon icon(int index) const;
    QPixmap pixmap(int index, int size = 16) const;
    int count() const { return Count; }
};
