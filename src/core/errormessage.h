#pragma once
#include <QString>
#include <exception>

// The one error report of database code: a plain box with the error text.
// A lost server connection is told in words of its own (connectionlost.h),
// naming the command when the caller passes it.
void ShowErrorMessage(const std::exception &e, const QString &command = {});
void ShowErrorMessage(const QString &text);
