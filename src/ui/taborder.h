#pragma once
// The order in which Tab visits the fields of a window. Windows that must
// keep an order of their own give it with SetTabChain; every other window
// gets the reading order from SettleTabOrder when it is shown: entry fields
// top to bottom and left to right (a group of fields as one block), then the
// buttons, so a field added after the buttons were built is still visited
// before OK and Cancel.
#include <QList>

class QWidget;

// Tab visits `chain` in this order; the window then keeps it.
void SetTabChain(const QList<QWidget *> &chain);
bool HasOwnTabChain(const QWidget *window);

// The window's Tab stops in reading order, buttons last.
QList<QWidget *> ReadingTabOrder(QWidget *window);
// Applies ReadingTabOrder unless the window keeps its own chain.
void SettleTabOrder(QWidget *window);
