#pragma once
// While the main window runs a command, the client library blocks the GUI
// thread inside its calls to the server; the pointer is the one thing that
// can still tell the person the program is working and not hung.

// Shows the wait cursor over every window of the program for its lifetime.
// Nested guards share the cursor already shown, so a command that reloads
// lists costs one cursor change, not one per list.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_owner = false;
};

// Lifts a busy cursor while the person is asked something (a box, a dialog):
// a wait cursor over a window that waits for the person would say the
// opposite of the truth. The cursor comes back when the question is answered.
class BusyCursorPause {
public:
    BusyCursorPause();
    ~BusyCursorPause();
    BusyCursorPause(const BusyCursorPause &) = delete;
    BusyCursorPause &operator=(const BusyCursorPause &) = delete;

private:
    bool m_lifted = false;
};
