#include "chartaxis.h"
#include "numbers.h"

#include <algorithm>
#include <cmath>

TAxisScale RoundAxisScale(double lo, double hi, int maxMarks)
{
    if (!(hi > lo))
        hi = lo + 1;
    maxMarks = std::max(maxMarks, 1);
    const double rough = (hi - lo) / maxMarks;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    // The smallest round step that keeps the marks within the limit.
    for (;;) {
        bool found = false;
        for (double m : {1.0, 2.0, 5.0}) {
            const double s = m * power;
            if (std::floor(lo / s) * s + maxMarks * s >= hi - s * 1e-9) {
                step = s;
                found = true;
                break;
            }
        }
        if (found)
            break;
        power *= 10;
    }
    TAxisScale scale;
    scale.Step = step;
    scale.Min = std::floor(lo / step + 1e-9) * step;
    scale.Max = std::ceil(hi / step - 1e-9) * step;
    scale.Decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    return scale;
}

bool RoomyAxisScale(double lo, double hi, double height, double above, double below, TAxisScale &scale,
                    int maxMarks)
{
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
    const double span = hi > lo ? hi - lo : 1;
    const double share = (above + below) / std::max(height, 1.0);
    // Most of the plot stays for the bars; a lower plot shows no values.
    constexpr double kMostForValues = 0.75;
    if (share > kMostForValues) {
        scale = RoundAxisScale(lo, hi, maxMarks);
        return false;
    }
    // The value axis spans range = span + room, the room being the share of
    // the range the labels take; round marks only widen it, so the room is
    // checked on the rounded scale and asked for anew until it holds.
    double range = span / (1 - share);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const double top = hi + range * above / height;
        const double bottom = lo < 0 ? lo - range * below / height : 0.0;
        scale = RoundAxisScale(bottom, top, maxMarks);
        const double r = scale.Max - scale.Min;
        const bool roomAbove = (scale.Max - hi) / r * height >= above - 1e-6;
        const bool roomBelow = lo >= 0 || (lo - scale.Min) / r * height >= below - 1e-6;
        if (roomAbove && roomBelow)
            return true;
        range = r * 1.05;
    }
    return false;
}

QString AxisMarkText(double value, int decimals)
{
    const QString text = FormatGrouped(value, decimals);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

int DateLabelStep(double slotWidth, double labelWidth)
{
    if (slotWidth <= 0)
        return 1;
    const double need = labelWidth / slotWidth;
    for (int step : {1, 2, 3, 5, 7, 10, 14, 15, 20, 30})
        if (step >= need)
            return step;
    return int(std::ceil(need / 30.0)) * 30;
}
