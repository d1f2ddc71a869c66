#pragma once
// The work factor of the password hashes the tests store for users of their
// own: logins against them take microseconds instead of most of a second.
// What the program stores carries its own count (PasswordHashIterations).
#include "login.h"

constexpr int TestHashIterations = 1000;
