#pragma once
// Lowers the password hash's work factor for the life of a test, so logins
// in tests take microseconds instead of most of a second.
#include "login.h"

class FastPasswordHashes {
public:
    FastPasswordHashes() : m_previous(SetPasswordHashIterations(1000)) {}
    ~FastPasswordHashes() { SetPasswordHashIterations(m_previous); }
    FastPasswordHashes(const FastPasswordHashes &) = delete;
    FastPasswordHashes &operator=(const FastPasswordHashes &) = delete;

private:
    int m_previous;
};
