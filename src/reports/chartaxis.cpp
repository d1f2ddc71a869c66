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
