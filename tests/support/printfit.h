#pragma once
// Texts of a laid-out printout that would not show whole on paper.
#include "printreport.h"

#include <QSizeF>
#include <vector>

class QPaintDevice;

// A text of the page model that does not show whole in its box when it is
// painted: a line wider than its box (painted elided), a wrapped line
// wider than its box (a glyph wider than the box), or lines taller than
// the box. Need is the box the text asks for, in mm.
struct TCutText {
    int Page = 0;
    TPrintItem Item;
    QSizeF Need;
};
std::vector<TCutText> TextsThatDoNotFit(const TPrintDocument &doc, const QPaintDevice &device);

// A text of the page model whose wrapped lines break inside a word. The
// pages break a word only when it alone is wider than its box (AloneWider);
// the program's own words (titles, states) must never be.
struct TBrokenWord {
    int Page = 0;
    TPrintItem Item;
    QString Word;
    bool AloneWider = false;
};
std::vector<TBrokenWord> WordsBrokenInside(const TPrintDocument &doc, const QPaintDevice &device);
