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
    scale = RoundAxisScale(lo, hi, maxMarks);
    height = std::max(height, 1.0);
    // Values may take most of the plot: beside one bar a million times
    // taller the others are flat whatever the room, and their values are
    // what is read. A still lower plot shows the values inside the bars.
    constexpr double kMostForValues = 0.85;
    if ((above + below) / height > kMostForValues)
        return false;
    // The marks keep the step of the bars alone and the room grows by whole
    // steps beyond either end, so zero stays the first mark when nothing is
    // below it; only when the marks would crowd does the step grow.
    const TAxisScale bars = scale;
    const bool needBelow = lo < 0 || bars.Min < 0;
    for (double step = bars.Step; step <= bars.Step * 1e6;) {
        double top = std::ceil(hi / step - 1e-9) * step;
        double bottom = std::floor(lo / step + 1e-9) * step;
        for (int grow = 0; grow < 8 * maxMarks; ++grow) {
            const double r = top - bottom;
            const bool roomAbove = (top - hi) / r * height >= above - 1e-6;
            const bool roomBelow = !needBelow || (lo - bottom) / r * height >= below - 1e-6;
            if (roomAbove && roomBelow)
                break;
            if (!roomAbove)
                top += step;
            if (!roomBelow)
                bottom -= step;
        }
        const double r = top - bottom;
        const bool room = (top - hi) / r * height >= above - 1e-6 &&
                          (!needBelow || (lo - bottom) / r * height >= below - 1e-6);
        if (room && std::lround(r / step) <= 2 * maxMarks) {
            scale.Step = step;
            scale.Min = bottom;
            scale.Max = top;
            scale.Decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
            return true;
        }
        // The next round step: 1, 2, 5 times a power of ten.
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double m = step / power;
        step = (m < 1.5 ? 2 : m < 3.5 ? 5 : 10) * power;
    }
    scale = bars;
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
