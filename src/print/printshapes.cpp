#include "printshapes.h"

#include <QFontMetricsF>
#include <QTextOption>
#include <algorithm>

WrappedText::WrappedText(const QString &text, const QFont &font, const QPaintDevice *device, double width,
                         Qt::Alignment align)
    : m_layout(text, font, device)
{
    // Without the cache the layout drops its glyphs at endLayout() and
    // shapes the text again every time it is drawn: a date or an account
    // shaped once would be shaped anew for every cell that shows it.
    m_layout.setCacheEnabled(true);
    // Words stay whole where they fit the box; a longer one (a reference
    // number, a run without blanks) breaks anywhere instead of running out
    // of its box or being clipped.
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    const double leading = QFontMetricsF(font, device).leading();
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        if (line.lineNumber() > 0)
            m_height += std::max(0.0, leading);
        line.setPosition(QPointF(0, m_height));
        m_height += line.height();
        m_width = std::max(m_width, line.naturalTextWidth());
        m_advance = std::max(m_advance, line.horizontalAdvance());
    }
    m_layout.endLayout();
}

void WrappedText::draw(QPainter &painter, const QPointF &topLeft) const
{
    m_layout.draw(&painter, topLeft);
}

QFont PrintFont(const TPrintFont &f)
{
    QFont q(f.Family);
    q.setPointSizeF(f.Size > 0 ? f.Size : 9);
    q.setBold(f.Bold == 1);
    q.setItalic(f.Italic == 1);
    // The same line breaks on the preview and on paper.
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}
