/*
 * Checks the number and text helpers. RoundTo works on decimal digits, so halfway values such as
 * 1.005 round away from zero. FormatFixed and FormatGrouped give fixed and space-grouped text,
 * GroupedChars writes the same grouped digits into a caller's buffer, ParseNumber reads typed
 * text, and the text helpers shorten, byte-cut and date-format strings. GroupedByToolkit builds
 * the expected grouped form separately, from the toolkit's own fixed text, and FormatGrouped and
 * GroupedChars are compared with it over fixed edge values and many seeded random ones.
 */
#include "numbers.h"
#include "textutil.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

TEST(Numbers, RoundingGoesThroughDecimalText)
{
    struct Case {
        double v;
        int d;
        double expect;
    };
    // Each value sits on a decimal halfway point its double cannot hold exactly (1.005 is stored
    // slightly below it), so the expected results, all rounded away from zero, only come out when
    // rounding works on decimal digits; 99.995 also carries into a new integer digit, and 5 at two
    // digits stays 5.
    const Case cases[] = {{1.005, 2, 1.01},  {2.675, 2, 2.68},   {-1.005, 2, -1.01}, {0.125, 2, 0.13},
                          {1.00049, 3, 1.0}, {99.995, 2, 100.0}, {30.12345, 4, 30.1235}, {5, 2, 5}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(RoundTo(c.v, c.d), c.expect) << c.v;
}

TEST(Numbers, RoundingNeverTurnsAFiniteNumberInfinite)
{
    // These values are near the top of the double range, where scaling by a power of ten for d
    // decimals would overflow, so each must come back unchanged for every tested d.
    for (const double v : {1e307, -1e307, 1.7976931348623157e308, 1e300, 1e20}) {
        for (const int d : {0, 2, 4, 8}) {
            EXPECT_EQ(RoundTo(v, d), v) << v << " to " << d;
        }
    }
}

TEST(Numbers, Formats)
{
    // A tiny negative value rounds to zero and must print without a sign.
    EXPECT_EQ(FormatFixed(-0.001, 2), "0.00") << "never -0.00";
    EXPECT_EQ(FormatFixed(3, 4), "3.0000");
    // Zero, and a value that rounds to zero at two decimals, give empty text rather than 0.00.
    EXPECT_EQ(FormatGrouped(0), "");
    EXPECT_EQ(FormatGrouped(0.004), "");
    EXPECT_EQ(FormatGrouped(12.5), "12.50");
    // Integer digits are grouped by threes with a space, and the one-argument form keeps two
    // decimals: 1234567.891 gives 1 234 567.89.
    EXPECT_EQ(FormatGrouped(1234567.891), "1 234 567.89");
    EXPECT_EQ(FormatGrouped(-1000), "-1 000.00");
    EXPECT_EQ(FormatGrouped(100), "100.00");
}

// The grouped form from the toolkit's fixed text of the rounded value,
// grouped by hand: what the digits of a scaled integer must equal.
QString GroupedByToolkit(double value, int decimals)
{
    // Rounds first so the toolkit text comes from the same value FormatGrouped sees; zero after
    // rounding, NaN and infinity give empty text, the form FormatGrouped is expected to match.
    const double r = RoundTo(value, decimals);
    if (r == 0.0 || !std::isfinite(r))
        return {};
    const QString s = QString::number(std::fabs(r), 'f', decimals);
    // With zero decimals the text has no point, so the integer part runs to the end.
    const qsizetype dot = s.contains(u'.') ? s.indexOf(u'.') : s.size();
    QString out = r < 0 ? QStringLiteral("-") : QString();
    for (qsizetype i = 0; i < dot; ++i) {
        // A space goes before each digit whose count of digits left before the point is a multiple
        // of three, never before the first: for 1234567 (dot 7) spaces fall before i=1 and i=4,
        // giving 1 234 567.
        if (i > 0 && (dot - i) % 3 == 0)
            out += u' ';
        out += s[i];
    }
    // The point and decimals follow unchanged.
    return out + s.mid(dot);
}

TEST(Numbers, GroupedTextOfEveryRangeIsTheToolkitsFixedText)
{
    // Fixed cases cover halfway values, carries into a new group (999999999.995), magnitudes past
    // exact integer range, tiny values, NaN and both infinities.
    std::vector<double> values = {0.004,        -0.004,        0.005,         0.125,        2.675,
                                  999.995,      1000,          -1000,         99999.99,     123456789.125,
                                  999999999.994, 999999999.995, 1e9,          -1e9,         1e9 + 0.125,
                                  1234567890123.45, 9.007e15,  1e300,         -1e300,       0.1 + 0.2,
                                  123.40000000000001, 1e-300,  std::nan(""),  INFINITY,     -INFINITY,
                                  0.00005,      -0.00005,      12.34565,      8.5,          -0.5};
    // A fixed seed keeps the random values the same on every run.
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        const int scale = int(random() % 14);
        // Thousandths within ±1000 scaled by 10^(scale-4), spreading values from tiny fractions up
        // to about 1e12.
        values.push_back((double(random() % 2000001) - 1000000.0) / 1000.0 * std::pow(10.0, scale - 4));
        // Money-like values up to 1e9 with two decimals, plus a fraction below 1e-4 that can tip a
        // halfway case either way.
        values.push_back(double(qint64(random() % 100000000000)) / 100.0 + double(random() % 1000) / 1e7);
    }
    for (const double v : values)
        for (const int d : {0, 1, 2, 3, 4, 6}) {
            ASSERT_EQ(FormatGrouped(v, d), GroupedByToolkit(v, d)) << v << " to " << d;
            char text[kGroupedRoom];
            // GroupedChars takes the already rounded value, writes into a kGroupedRoom buffer and
            // returns the count written; with a comma as decimal sign its text must equal the
            // expected form with the point replaced.
            const size_t n = GroupedChars(RoundTo(v, d), d, ',', text);
            ASSERT_EQ(QString::fromLatin1(text, qsizetype(n)), GroupedByToolkit(v, d).replace(u'.', u',')) << v;
        }
}

TEST(Numbers, ParsingTypedText)
{
    // A comma is accepted as the decimal sign, and spaces around and between digit groups are
    // ignored.
    EXPECT_DOUBLE_EQ(*ParseNumber("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(*ParseNumber(" 1 234.50 "), 1234.5);
    EXPECT_FALSE(ParseNumber("").has_value());
    EXPECT_FALSE(ParseNumber("12a").has_value());
    EXPECT_FALSE(ParseNumber("1.2.3").has_value());
    // A lone point is not a number, so ParseNumberOr yields its default 0 here.
    EXPECT_DOUBLE_EQ(ParseNumberOr(".", 0), 0);
    EXPECT_DOUBLE_EQ(ParseNumberOr("", 0), 0);
}

TEST(Text, AQuotedTextIsShortenedAtACharacterWithAnEllipsis)
{
    const QString e = QStringLiteral("\u0435\u0301"); // е with a combining acute: one character
    const struct {
        QString text;
        int max;
        QString quoted;
    } cases[] = {
        {QStringLiteral("Аренда"), 6, QStringLiteral("Аренда")},                // short enough: whole
        {QStringLiteral("Аренда офиса"), 8, QStringLiteral("Аренда…")},         // no blank before the sign
        {QStringLiteral("ab😀cd"), 4, QStringLiteral("ab…")},                  // never half a surrogate pair
        {QStringLiteral("ab") + e + QStringLiteral("cd"), 4, QStringLiteral("ab…")}, // never a letter without its mark
        {QStringLiteral("abcdef"), 5, QStringLiteral("abcd…")},
    };
    // Every result, ellipsis included, must also stay within max characters: abcdef with max 5
    // keeps four letters plus the ellipsis.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(QuotedText(c.text, c.max), c.quoted);
        EXPECT_LE(QuotedText(c.text, c.max).size(), c.max);
    }
    QString longText;
    while (longText.size() < 255)
        longText += QStringLiteral("LongDescription-0123456789 ");
    // With no max given, a 255-character text is shortened: it ends with the ellipsis and what
    // precedes it is an unchanged prefix of the original.
    const QString q = QuotedText(longText.left(255));
    EXPECT_TRUE(q.endsWith(QChar(0x2026)));
    EXPECT_TRUE(longText.startsWith(q.chopped(1)));
}

TEST(Text, Utf8CutNeverSplitsACharacter)
{
    // The limit is in UTF-8 bytes: each Cyrillic letter takes two, so 5 bytes hold two letters and
    // the cut falls before the third instead of splitting it; the emoji takes four bytes, so with
    // 5 only ab fits.
    EXPECT_EQ(CutUtf8(QStringLiteral("абв"), 5), QStringLiteral("аб"));
    EXPECT_EQ(CutUtf8(QStringLiteral("абв"), 6), QStringLiteral("абв"));
    EXPECT_EQ(CutUtf8(QStringLiteral("ab😀"), 5), QStringLiteral("ab"));
    EXPECT_EQ(CutUtf8(QString(300, u'x'), 255).size(), 255);
    // Dates read and write as day.month.year with two-digit day and month.
    EXPECT_EQ(DateText(QDate(2026, 3, 7)), "07.03.2026");
    EXPECT_EQ(DateFromText("07.03.2026"), QDate(2026, 3, 7));
}
