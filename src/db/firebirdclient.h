#pragma once
// The Firebird client library as the server kind's session and statements
// call it: its master interface, a status for each call sequence, and what a
// failed call's status means to the data layer.
#include <QString>
#include <firebird/Interface.h>

namespace FbBackend {

using namespace Firebird;

IMaster *master();

// A status for one call sequence; failed calls throw FbException.
class Status {
public:
    Status() : m_wrapper(master()->getStatus()) {}
    ~Status() { m_wrapper.dispose(); }
    ThrowStatusWrapper *operator&() { return &m_wrapper; }

private:
    ThrowStatusWrapper m_wrapper;
};

QString statusText(const IStatus *status);
// Whether the status says that the attachment is gone.
bool isLost(const IStatus *status);
// The failure of a statement as the data layer throws it (DbError, or
// AccessRefused for a write the server refused to this account).
[[noreturn]] void throwFailure(const IStatus *status, const QString &sql, bool lost);

} // namespace FbBackend
