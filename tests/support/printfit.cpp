#include "printfit.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <algorithm>

std::vector<TCutText> TextsThatDoNotFit(const TPrintDocument &doc, const QPaintDevice &device)
{
    // Measured as PaintReport draws: the same font, device and box.
    const double kx = device.logicalDpiX() / 25.4;
    const double ky = device.logicalDpiY() / 25.4;
    constexpr double kTolerancePx = 0.5;
    std::vector<TCutText> out;
    for (size_t n = 0; n < doc.Pages.size(); ++n) {
        for (const TPrintItem &i : doc.Pages[n].Items) {
            if (i.Text.trimmed().isEmpty())
                continue;
            const QFontMetricsF fm(PrintFont(i.Font), &device);
            const QRectF box(0, 0, i.TextRect.width() * kx, i.TextRect.height() * ky);
            QSizeF need;
            if (i.Wrap) {
                const WrappedText r(i.Text, PrintFont(i.Font), &device, box.width(), i.Align);
                need = QSizeF(r.width(), std::max(fm.height(), r.height()));
            } else {
                need = QSizeF(fm.horizontalAdvance(i.Text), fm.height());
            }
            if (need.width() > box.width() + kTolerancePx || need.height() > box.height() + kTolerancePx)
                out.push_back({int(n), i, QSizeF(need.width() / kx, need.height() / ky)});
        }
    }
    return out;
}
