#pragma once
// A compact font program (CFF, keyed by CID) made from glyph outlines, as a
// PDF embeds a face that is not TrueType: an OpenType face with compact
// outlines or a Type 1 face, whatever its file, as the text engine reads
// it. Each glyph keeps its id as its CID, so that the pages, written
// before the font, name the glyphs by the engine's own ids.
#include <QPainterPath>
#include <string>
#include <vector>

// `outlines[g]`: glyph g's outline in thousandths of the em, y upwards
// from the baseline; an empty path is an empty glyph (a blank, or a glyph
// the file does not use). `name`: the font's name, as the PDF names it.
std::string CidFontFromOutlines(const std::string &name, const std::vector<QPainterPath> &outlines);
