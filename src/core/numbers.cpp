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

QString FormatGrouped(double value, int decimals)
{
    const double r = RoundTo(value, decimals);
    if (r == 0.0 || !std::isfinite(r))
        return {};
    const QString s = QString::number(std::fabs(r), 'f', decimals);
    const qsizetype dot = s.indexOf(u'.');
    const qsizetype intLen = dot < 0 ? s.size() : dot;
    QString grouped;
    grouped.reserve(1 + s.size() + intLen / 3);
    if (r < 0)
        grouped += u'-';
    for (qsizetype i = 0; i < intLen; ++i) {
        // A blank before every third digit from the right, not before the first.
        if (i > 0 && (intLen - i) % 3 == 0)
            grouped += u' ';
        grouped += s[i];
    }
    grouped += QStringView(s).mid(intLen);
    return grouped;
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
