#pragma once
// Reader of client-bank statement files (key=value lines, one section per
// payment document). It only reads: nothing is booked from a statement.
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

struct TBankDocument {
    // Kind, date, number, payer, payee, purpose, sum: the list's column order.
    QString Kind, Date, Number, Payer, Payee, Purpose, Sum;
    std::array<QString, 7> Cells() const { return {Kind, Date, Number, Payer, Payee, Purpose, Sum}; }
};

// The documents of a statement read in the given single-byte code page.
// Only the first 255 characters of a line count; values are kept unchanged
// and cut to 255 bytes of UTF-8.
std::vector<TBankDocument> ParseBankStatement(const QByteArray &content, int codePage);

// Whether the path names a statement the reader accepts: it must end in
// "txt" in lower case.
bool IsStatementPath(const QString &path);

// Reads the file with the installation's code page. Nothing when no file
// exists under the path (or it names a folder); an unreadable file throws
// DbError.
std::optional<std::vector<TBankDocument>> ReadBankStatementFile(const QString &path);
