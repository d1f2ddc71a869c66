#pragma once
// Inside the printing layer: a laid-out page drawn on a canvas (a painter,
// or the PDF writer) from the shapes its layout measured.
#include "printshapes.h"

#include <QColor>
#include <QPointF>
#include <cmath>

// The text engine places glyphs in 1/64 of a pixel from where a text
// starts, that start itself taken to the grid: the glyphs of a shaped line
// drawn from a start on the grid stand where the engine would draw them.
inline QPointF OnTextGrid(const QPointF &at)
{
    return QPointF(std::trunc(at.x() * 64) / 64, std::trunc(at.y() * 64) / 64);
}

// The shade of a table's header row, on paper and in a PDF alike.
inline const QColor kHeaderShade{225, 225, 225};

// Shades, then every border, then the texts: the page looks as if each
// cell were drawn whole, without the pen and font changing back and forth
// for every cell.
template <typename Canvas>
void PaintPage(Canvas &out, TPrintShapes &shapes, double kx, double ky, const TPrintPage &page)
{
    auto px = [kx, ky](const QRectF &mm) {
        return QRectF(mm.x() * kx, mm.y() * ky, mm.width() * kx, mm.height() * ky);
    };
    for (const TPrintItem &i : page.Items)
        if (i.Shade)
            out.shade(px(i.Rect));
    for (const TPrintItem &i : page.Items)
        if (i.Border)
            out.border(px(i.Rect), 0.2 * kx); // 0.2 mm
    for (const TPrintItem &i : page.Items) {
        if (i.Text.isEmpty())
            continue;
        const int f = shapes.font(i.Font);
        const QRectF box = px(i.TextRect);
        const bool middle = i.Band == QLatin1String("header");
        // A plain text that fits its box shows on one line, the same in
        // every cell, wrapped or not: one shaping serves them all, and its
        // glyphs are drawn as they are.
        const TPrintShapes::Found *found = shapes.found(f, i.Text);
        // A text the layout placed on one line is a plain one.
        if ((found && found->Placed) || plainLine(i.Text)) {
            const TShapedLine *line = found && found->Placed ? &found->Line : shapes.placed(f, i.Text);
            if (!line && shapes.lineSize(f, i.Text, true).width() <= box.width() - kFitSlack)
                line = &shapes.line(f, i.Text);
            if (line && line->Width <= box.width() - kFitSlack) {
                const double room = box.width() - line->Width;
                const double x = (i.Align & Qt::AlignRight) ? room : (i.Align & Qt::AlignHCenter) ? room / 2 : 0;
                const double top = middle ? box.top() + (box.height() - line->Height) / 2 : box.top();
                out.line(f, *line, OnTextGrid(QPointF(box.left() + x, top)));
                continue;
            }
        }
        if (i.Wrap) {
            // A left-aligned text's lines placed from pairs, where the box's
            // width is not so near the engine's 1/64 pixel grid that the
            // layout's own reckoning of it could land on the other side.
            if constexpr (Canvas::kPlacesWrappedLines) {
                const double w = box.width() * 64;
                const bool placed = !(i.Align & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) &&
                                    std::floor(w - kGridMargin) == std::floor(w + kGridMargin);
                if (placed && found && found->Box >= 0 && found->Box == TPrintShapes::WrapBox(box.width())) {
                    const double top = middle ? box.top() + (box.height() - found->Wrapped.Height) / 2 : box.top();
                    out.wrappedLines(found->Wrapped, found->Glyphs, QPointF(box.left(), top));
                    continue;
                }
                if (placed && shapes.wrappedLines(f, i.Text, box.width(), out.wrapping(), &out.wrappedGlyphs())) {
                    const double top = middle ? box.top() + (box.height() - out.wrapping().Height) / 2 : box.top();
                    out.wrappedLines(QPointF(box.left(), top));
                    continue;
                }
            }
            const WrappedText &wrapped = shapes.wrapped(f, i.Text, box.width(), i.Align);
            const double top = middle ? box.top() + (box.height() - wrapped.height()) / 2 : box.top();
            out.wrapped(f, wrapped, QPointF(box.left(), top));
            continue;
        }
        // A single line that does not fit ends in "…".
        const Qt::Alignment v = middle ? Qt::AlignVCenter : Qt::AlignTop;
        out.elided(f, box, int(i.Align | v), shapes.metrics(f).elidedText(i.Text, Qt::ElideRight, box.width()));
    }
}
