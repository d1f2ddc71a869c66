#include "busycursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

int depth = 0;      // guards alive
bool shown = false; // the outermost guard's cursor is on the stack now

bool HasGui()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

void Show()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    shown = true;
    // Deliberately no processing of events here to push the change out: a
    // pending deferred call (the reload after the show) or a queued click
    // would start another piece of database work inside this one.
}

} // namespace

BusyCursor::BusyCursor()
{
    ++depth;
    // Work started from inside a dialog of the command shows its own cursor.
    if (shown || !HasGui())
        return;
    m_owner = true;
    Show();
}

BusyCursor::~BusyCursor()
{
    --depth;
    if (m_owner && shown) {
        QGuiApplication::restoreOverrideCursor();
        shown = false;
    }
}

BusyCursorPause::BusyCursorPause()
{
    if (!shown || !HasGui())
        return;
    QGuiApplication::restoreOverrideCursor();
    shown = false;
    m_lifted = true;
}

BusyCursorPause::~BusyCursorPause()
{
    if (m_lifted && !shown && depth > 0)
        Show();
}
