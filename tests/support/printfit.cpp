/*
 * Checks a laid-out printout against a paint device, skipping blank items on every page.
 * TextsThatDoNotFit measures each text in its print font and compares it with the item's box,
 * converted from mm to device pixels; it reports what the text needs, in mm. WordsBrokenInside
 * lays out each wrapped item line by line and reports every line start that falls between two
 * letters or digits. It gives the whole word and whether that word alone is wider than the box.
 */
#include "printfit.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextLayout>
#include <algorithm>

std::vector<TCutText> TextsThatDoNotFit(const TPrintDocument &doc, const QPaintDevice &device)
{
    // Measured as PaintReport draws: the same font, device and box.
    const double kx = device.logicalDpiX() / 25.4;
    const double ky = device.logicalDpiY() / 25.4;
    // Half a pixel of slack keeps rounding in the font metrics from counting as a cut.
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
                // A wrapped text needs at least one line's height, even when the wrapped result
                // reports less.
                need = QSizeF(r.width(), std::max(fm.height(), r.height()));
            } else {
                need = QSizeF(fm.horizontalAdvance(i.Text), fm.height());
            }
            // What the text needs is converted back to mm by dividing by the same factors.
            if (need.width() > box.width() + kTolerancePx || need.height() > box.height() + kTolerancePx)
                out.push_back({int(n), i, QSizeF(need.width() / kx, need.height() / ky)});
        }
    }
    return out;
}

std::vector<TBrokenWord> WordsBrokenInside(const TPrintDocument &doc, const QPaintDevice &device)
{
    // Wrapped as the page painter wraps a text that does not fit one line:
    // at word boundaries, anywhere inside a word only when it must.
    const double kx = device.logicalDpiX() / 25.4;
    std::vector<TBrokenWord> out;
    for (size_t n = 0; n < doc.Pages.size(); ++n) {
        for (const TPrintItem &i : doc.Pages[n].Items) {
            if (!i.Wrap || i.Text.trimmed().isEmpty())
                continue;
            const QFont font = PrintFont(i.Font);
            const double width = i.TextRect.width() * kx;
            QTextLayout layout(i.Text, font, &device);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            std::vector<int> starts;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width is at least 1 px, so a box of zero width still lays out lines.
                line.setLineWidth(std::max(1.0, width));
                starts.push_back(line.textStart());
            }
            layout.endLayout();
            const QFontMetricsF fm(font, &device);
            for (const int s : starts) {
                // A line start counts only when the characters on both sides are letters or
                // digits. A start at either end of the text, or next to a space or punctuation, is
                // an ordinary break.
                if (s <= 0 || s >= i.Text.size() || !i.Text[s - 1].isLetterOrNumber() || !i.Text[s].isLetterOrNumber())
                    continue;
                int from = s, to = s;
                // The break is widened out to the nearest spaces on both sides to get the whole
                // word.
                while (from > 0 && !i.Text[from - 1].isSpace())
                    --from;
                while (to < i.Text.size() && !i.Text[to].isSpace())
                    ++to;
                const QString word = i.Text.mid(from, to - from);
                // AloneWider is true when the word by itself exceeds the box, the only case in
                // which a break inside it is expected.
                out.push_back({int(n), i, word, fm.horizontalAdvance(word) > width});
            }
        }
    }
    return out;
}
