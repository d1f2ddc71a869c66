#include "taborder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>

namespace {

constexpr const char *kOwnChain = "tobrixOwnTabChain";

bool IsTabStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// Push and tool buttons close or act on the window; check boxes and radio
// buttons are entries like any field.
bool IsButton(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const QCheckBox *>(w)
        && !qobject_cast<const QRadioButton *>(w);
}

// Siblings in reading order: rows are formed by the first widget's height,
// so fields of different heights beside one label still share a row.
QList<QWidget *> InReadingOrder(QList<QWidget *> siblings)
{
    std::stable_sort(siblings.begin(), siblings.end(), [](const QWidget *a, const QWidget *b) {
        return a->geometry().center().y() < b->geometry().center().y();
    });
    QList<QWidget *> result;
    qsizetype rowStart = 0;
    for (qsizetype i = 0; i <= siblings.size(); ++i) {
        const bool rowEnds = i == siblings.size()
            || siblings[i]->geometry().center().y() > siblings[rowStart]->geometry().bottom();
        if (!rowEnds)
            continue;
        QList<QWidget *> row = siblings.mid(rowStart, i - rowStart);
        std::stable_sort(row.begin(), row.end(),
                         [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
        result += row;
        rowStart = i;
    }
    return result;
}

void Collect(QWidget *container, QList<QWidget *> &out)
{
    QList<QWidget *> children;
    for (QObject *o : container->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isWindow())
            children.append(w);
    }
    for (QWidget *w : InReadingOrder(children)) {
        if (IsTabStop(w))
            out.append(w);
        Collect(w, out);
    }
}

} // namespace

void SetTabChain(const QList<QWidget *> &chain)
{
    if (chain.isEmpty())
        return;
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
    chain.first()->window()->setProperty(kOwnChain, true);
}

bool HasOwnTabChain(const QWidget *window)
{
    return window->property(kOwnChain).toBool();
}

QList<QWidget *> ReadingTabOrder(QWidget *window)
{
    // Fields shown or hidden a moment ago must stand where they will be drawn.
    if (QLayout *layout = window->layout())
        layout->activate();
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->layout() && !w->isWindow())
            w->layout()->activate();
    QList<QWidget *> all;
    Collect(window, all);
    QList<QWidget *> order;
    std::copy_if(all.begin(), all.end(), std::back_inserter(order), [](QWidget *w) { return !IsButton(w); });
    std::copy_if(all.begin(), all.end(), std::back_inserter(order), IsButton);
    return order;
}

void SettleTabOrder(QWidget *window)
{
    if (HasOwnTabChain(window))
        return;
    const QList<QWidget *> order = ReadingTabOrder(window);
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    // A text box of several lines would keep Tab as a character and trap
    // the keyboard user in it; in a dialog it moves on like every field.
    for (QWidget *w : order) {
        if (auto *t = qobject_cast<QTextEdit *>(w))
            t->setTabChangesFocus(true);
        else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
            p->setTabChangesFocus(true);
    }
}
