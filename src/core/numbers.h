#pragma once
// Number text helpers. The program never touches a global decimal separator:
// text shown to the user always uses '.', typed text may use ',' or '.'.
#include <QString>
#include <cstddef>
#include <optional>

// Rounds to the given decimals through the decimal text of the value, so
// 1.005 rounds to 1.01; ties go away from zero.
double RoundTo(double value, int decimals);

// "1234.5" with exactly the given decimals, '.' as separator, never "-0.00".
QString FormatFixed(double value, int decimals);

// The grouped display form "### ### ### ##0.00;; ": thousands separated by a
// blank, two decimals (or as many as asked), and an empty text for zero.
QString FormatGrouped(double value, int decimals = 2);
// Room for every text of GroupedChars.
inline constexpr size_t kGroupedRoom = 512;
// FormatGrouped's text of a value already rounded to `decimals` (RoundTo),
// with `point` as its decimal separator, into `out` (kGroupedRoom bytes,
// Latin-1): the form the lists write straight as bytes. Gives its length,
// 0 where FormatGrouped gives an empty text.
size_t GroupedChars(double rounded, int decimals, char point, char *out);

// Parses what a user typed: ',' and '.' alike, blanks ignored.
// Returns nothing when the text is not a number.
std::optional<double> ParseNumber(const QString &text);

// Parse with a fallback for an empty text or a lone separator, as amount
// fields do when they are left.
double ParseNumberOr(const QString &text, double fallback);
