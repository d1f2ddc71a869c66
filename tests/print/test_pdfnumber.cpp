// The numbers of a PDF page's content: the same bytes as the plain
// rounding and formatting they replaced, so that files stay as they were.
#include "pdfwriter.h"

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <gtest/gtest.h>

namespace {

// The number as it was written before: rounded to the places, the whole
// part by to_chars, the fraction's trailing zeros dropped.
std::string plainNumber(double v, int decimals)
{
    static constexpr long long kScale[] = {1, 10, 100, 1000, 10000};
    const long long scale = kScale[decimals];
    long long m = std::llround(v * double(scale));
    std::string s;
    if (m < 0) {
        s += '-';
        m = -m;
    }
    char buf[24];
    s.append(buf, std::to_chars(buf, buf + sizeof buf, m / scale).ptr);
    long long frac = m % scale;
    if (frac == 0)
        return s;
    std::string digits(size_t(decimals), '0');
    for (int i = decimals - 1; i >= 0; --i, frac /= 10)
        digits[size_t(i)] = char('0' + frac % 10);
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return s + '.' + digits;
}

std::string number(double v, int decimals)
{
    std::string s = "x"; // appended to, not replaced
    AppendPdfNumber(s, v, decimals);
    return s.substr(1);
}

TEST(PdfNumber, WrittenAsTheFileWants)
{
    struct Case {
        double Value;
        int Decimals;
        const char *Text;
    };
    const Case cases[] = {
        {0, 2, "0"},
        {-0.0, 3, "0"},
        {-0.0004, 3, "0"}, // rounds to nothing: no sign left
        {-0.0005, 3, "-0.001"},
        {1, 3, "1"},
        {0.5, 0, "1"},
        {-2.5, 0, "-3"},
        {0.1, 1, "0.1"},
        {0.882, 3, "0.882"},
        {0.25, 3, "0.25"},
        {1.005, 3, "1.005"},
        {10.10, 2, "10.1"},
        {100.001, 2, "100"},
        {123.6, 1, "123.6"},
        {-724.672, 3, "-724.672"},
        {595.2756, 2, "595.28"},
        {841.8898, 2, "841.89"},
        {-0.05, 1, "-0.1"},
        {12.34567, 4, "12.3457"},
        {1e9, 3, "1000000000"},
        {-1234567.0001, 4, "-1234567.0001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Value << " to " << c.Decimals);
        EXPECT_EQ(number(c.Value, c.Decimals), c.Text);
        EXPECT_EQ(number(c.Value, c.Decimals), plainNumber(c.Value, c.Decimals));
    }
}

// Page coordinates, font sizes, kerning and colours alike: every scale,
// sign and number of places the pages use, against the plain form.
TEST(PdfNumber, SameAsPlainFormatting)
{
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> small(-2000, 2000), unit(0, 1);
    std::uniform_int_distribution<int> places(0, 4), exponent(-6, 12);
    for (int n = 0; n < 200000; ++n) {
        const int decimals = places(random);
        double v = n % 3 == 0 ? small(random) : (unit(random) - 0.5) * std::pow(10.0, exponent(random));
        if (n % 5 == 0) // exactly halfway between two written numbers
            v = (std::floor(v * std::pow(10.0, decimals)) + 0.5) / std::pow(10.0, decimals);
        ASSERT_EQ(number(v, decimals), plainNumber(v, decimals)) << v << " to " << decimals;
    }
}

} // namespace
