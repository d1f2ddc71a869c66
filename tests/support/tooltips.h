#pragma once
// The tool tip as the person sees it: Qt's tip window and its text read as
// plain text (a wrapped tip is rich text with breaks of no width).
#include <QApplication>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

// The tool tip window Qt shows, if any.
inline QWidget *TipWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

// The text of the tool tip shown now, as the person reads it.
inline QString ShownTip()
{
    QTextDocument doc;
    doc.setHtml(QToolTip::text());
    return Qt::mightBeRichText(QToolTip::text()) ? doc.toPlainText().remove(QChar(0x200B)) : QToolTip::text();
}
