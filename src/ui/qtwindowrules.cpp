#include "qtwindowrules.h"
#include "taborder.h"
#include "languages.h"
#include "qtelide.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QScreen>

namespace {

bool ShowsDates(const QWidget *w)
{
    return qobject_cast<const QDateTimeEdit *>(w) || qobject_cast<const QCalendarWidget *>(w);
}

void UseInterfaceLocale(QWidget *w)
{
    const QLocale locale = InterfaceLocale();
    if (w->locale() != locale)
        w->setLocale(locale);
    // A date field's calendar pop-up is a window of its own and does not
    // inherit the field's locale.
    if (auto *edit = qobject_cast<QDateTimeEdit *>(w); edit && edit->calendarPopup()
        && edit->calendarWidget()->locale() != locale)
        edit->calendarWidget()->setLocale(locale);
}

// The program's own windows, as against the dialogs Qt makes or lends (message
// boxes, file and progress dialogs): those keep the order Qt gave them. Qt
// names all its classes Q...; a dialog of Qt's type, or a bare QDialog, is
// not one of ours.
bool IsProgramDialog(const QDialog *dialog)
{
    return dialog->metaObject()->className()[0] != 'Q';
}

// A widget of one of the program's own windows (the main window, our
// dialogs), not of a message box or another window Qt makes.
bool InProgramWindow(const QWidget *w)
{
    const QWidget *window = w->window();
    return window && window->metaObject()->className()[0] != 'Q';
}

class WindowRules : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        // Sent once the window's own show handler has run, so fields that
        // handler shows or hides are placed where the user sees them.
        case QEvent::ShowToParent:
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && IsProgramDialog(dialog))
                SettleTabOrder(dialog);
            break;
        case QEvent::Polish:
            if (auto *w = qobject_cast<QWidget *>(watched); w && ShowsDates(w))
                UseInterfaceLocale(w);
            else if (auto *list = qobject_cast<QComboBox *>(watched))
                ElideItemsAtEnd(list);
            else if (auto *header = qobject_cast<QHeaderView *>(watched))
                header->setTextElideMode(Qt::ElideRight);
            else if (auto *label = qobject_cast<QLabel *>(watched); label && InProgramWindow(label) &&
                                                                    ElidesPlainLabel(label))
                ElideAtEnd(label);
            break;
        case QEvent::ToolTip:
            if (auto *w = qobject_cast<QWidget *>(watched))
                return ShowWrappedToolTip(w, static_cast<QHelpEvent *>(event));
            break;
        case QEvent::LanguageChange:
            if (watched == QCoreApplication::instance())
                for (QWidget *w : QApplication::allWidgets())
                    if (ShowsDates(w))
                        UseInterfaceLocale(w);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void InstallWindowRules()
{
    static QPointer<WindowRules> rules;
    if (rules || !qApp)
        return;
    rules = new WindowRules(qApp);
    qApp->installEventFilter(rules);
}

QRect FitWithin(const QRect &frame, const QRect &available)
{
    QRect r(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

void FitOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    // The frame the window manager adds (none before the first show, or
    // without a window manager) stays around the window's own size.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QSize decoration = frame.size() - inner.size();
    const QRect fitted = FitWithin(frame, screen->availableGeometry());
    const QSize size = fitted.size() - decoration;
    if (size != window->size()) {
        // A layout wider or taller than the screen would hold the window
        // out at its minimum: the minimum gives way to the screen.
        if (window->minimumWidth() > size.width() || window->minimumHeight() > size.height())
            window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->resize(size);
    }
    window->move(fitted.topLeft());
}
