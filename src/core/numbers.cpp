#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

double RoundTo(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // From 2^53 on every double is a whole number: nothing to round, and
    // scaling it by 10^decimals could overflow into an infinity.
    if (std::fabs(value) >= 9007199254740992.0)
        return value;
    const bool neg = value < 0;
    // The decimal text of the value, rounded there digit by digit. A char
    // buffer: every amount a report or a list shows passes through here.
    // to_chars is printf's "%.15g" without the locale and the format to read.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::general, 15);
    const std::string_view s(buf, size_t(written.ptr - buf));
    if (s.find_first_of("eE") != std::string_view::npos) {
        const double p = std::pow(10.0, decimals);
        const double r = std::round(std::fabs(value) * p) / p;
        return neg ? -r : r;
    }
    const size_t dot = s.find('.');
    const std::string_view intPart = dot == std::string_view::npos ? s : s.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (decimals < 0 || frac.size() <= size_t(decimals))
        return value;
    // A carry out of the first digit puts a 1 in front of them.
    char digits[72];
    size_t n = 0;
    digits[n++] = '0';
    for (const char c : intPart)
        digits[n++] = c;
    for (size_t i = 0; i < size_t(decimals); ++i)
        digits[n++] = frac[i];
    if (frac[size_t(decimals)] >= '5') {
        for (size_t i = n - 1;; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
    }
    const size_t intLen = n - size_t(decimals);
    char text[80];
    size_t t = 0;
    for (size_t i = 0; i < intLen; ++i)
        text[t++] = digits[i];
    if (decimals > 0) {
        text[t++] = '.';
        for (size_t i = intLen; i < n; ++i)
            text[t++] = digits[i];
    }
    double r = 0;
    std::from_chars(text, text + t, r);
    return neg ? -r : r;
}

QString FormatFixed(double value, int decimals)
{
    double r = RoundTo(value, decimals);
    if (r == 0.0)
        r = 0.0; // drop the sign of a negative zero
    return QString::number(r, 'f', decimals);
}

size_t GroupedChars(double rounded, int decimals, char point, char *out)
{
    if (rounded == 0.0 || !std::isfinite(rounded))
        return 0;
    // The digits of the magnitude, its decimals after a point.
    char plain[kGroupedRoom];
    size_t n = 0;
    const double magnitude = std::fabs(rounded);
    if (decimals >= 0 && decimals <= 4 && magnitude < 1e9) {
        // Below a billion a rounded value is the nearest double to its
        // scaled whole number (within far less than a unit of it), so that
        // number is exact in an integer and the text is its digits.
        long long scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        const long long whole = std::llround(magnitude * double(scale));
        const auto r = std::to_chars(plain, plain + sizeof plain, whole / scale);
        n = size_t(r.ptr - plain);
        if (decimals > 0) {
            plain[n++] = '.';
            long long fraction = whole % scale;
            for (int i = decimals - 1; i >= 0; --i) {
                plain[n + size_t(i)] = char('0' + fraction % 10);
                fraction /= 10;
            }
            n += size_t(decimals);
        }
    } else {
        const QByteArray text = QString::number(magnitude, 'f', decimals).toLatin1();
        // 309 digits at most before the point: with their blanks within the room.
        n = std::min(size_t(text.size()), size_t(360));
        std::copy(text.constData(), text.constData() + n, plain);
    }
    const std::string_view s(plain, n);
    const size_t dot = s.find('.');
    const size_t intLen = dot == std::string_view::npos ? n : dot;
    size_t t = 0;
    if (rounded < 0)
        out[t++] = '-';
    for (size_t i = 0; i < intLen; ++i) {
        // A blank before every third digit from the right, not before the first.
        if (i > 0 && (intLen - i) % 3 == 0)
            out[t++] = ' ';
        out[t++] = plain[i];
    }
    if (dot != std::string_view::npos) {
        out[t++] = point;
        for (size_t i = dot + 1; i < n; ++i)
            out[t++] = plain[i];
    }
    return t;
}

QString FormatGrouped(double value, int decimals)
{
    char text[kGroupedRoom];
    return QString::fromLatin1(text, qsizetype(GroupedChars(RoundTo(value, decimals), decimals, '.', text)));
}

std::optional<double> ParseNumber(const QString &text)
{
    QString t = text.trimmed();
    t.remove(u' ');
    t.remove(QChar(0x00A0));
    t.replace(u',', u'.');
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double ParseNumberOr(const QString &text, double fallback)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String(".") || t == QLatin1String(","))
        return fallback;
    return ParseNumber(t).value_or(fallback);
}
