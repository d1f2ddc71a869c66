#pragma once
// Writing a whole file so that a failure leaves the old one in place and
// tells the user why: the system's cause (no space, no permission, ...) in
// the interface language, with the full path.
#include <QByteArray>
#include <QString>

// Replaces the file with the bytes. Throws DbError naming the path and the
// cause when the file cannot be written; the old file, if any, stays.
void WriteWholeFile(const QString &path, const QByteArray &bytes);

// The message for a file that could not be written, the cause taken from
// the system's error number.
QString WriteFailureMessage(const QString &path, int errorNumber);
