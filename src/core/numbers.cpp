#include "numbers.h"

#include <cmath>
#include <cstdio>

double RoundTo(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // From 2^53 on every double is a whole number: nothing to round, and
    // scaling it by 10^decimals could overflow into an infinity.
    if (std::fabs(value) >= 9007199254740992.0)
        return value;
    const bool neg = value < 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", std::fabs(value));
    QString s = QString::fromLatin1(buf);
    if (s.contains(u'e') || s.contains(u'E')) {
        const double p = std::pow(10.0, decimals);
        const double r = std::round(std::fabs(value) * p) / p;
        return neg ? -r : r;
    }
    const qsizetype dot = s.indexOf(u'.');
    QString intPart = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    if (frac.size() <= decimals)
        return value;
    const bool up = frac[decimals].digitValue() >= 5;
    QString digits = intPart + frac.left(decimals);
    if (up) {
        int i = int(digits.size()) - 1;
        while (i >= 0) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
                --i;
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(u'1');
    }
    const qsizetype intLen = digits.size() - decimals;
    const QString text = decimals > 0 ? digits.left(intLen) + u'.' + digits.mid(intLen) : digits;
    const double r = text.toDouble();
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
    const QString intPart = dot < 0 ? s : s.left(dot);
    QString grouped;
    int count = 0;
    for (qsizetype i = intPart.size() - 1; i >= 0; --i) {
        grouped.prepend(intPart[i]);
        if (++count % 3 == 0 && i > 0)
            grouped.prepend(u' ');
    }
    return (r < 0 ? QStringLiteral("-") : QString()) + grouped + (dot < 0 ? QString() : s.mid(dot));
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
