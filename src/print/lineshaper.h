#pragma once
// One-line texts of the scripts that run left to right letter by letter
// (Latin, Cyrillic, Greek, with digits, blanks, punctuation and the
// letter-like symbols) placed from
// what the text engine itself gave for texts of the same font before: the
// glyph of each character and how far each pair of neighbours stands
// apart (its kerning included). A printout's cells are mostly such texts,
// made of a few dozen characters in a few hundred pairs: once those are
// learnt, a cell's text is measured and placed without the engine. What
// the engine did not show yet (a character, a pair, a ligature, a text of
// two scripts) is left to it.
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QStringView>
#include <array>
#include <cstdint>
#include <vector>

class TLineShaper {
public:
    // The glyphs of a line: ids and places from the line's top-left corner
    // (device pixels), all in one font.
    struct Glyphs {
        QRawFont Font;
        std::vector<quint32> Ids;
        std::vector<QPointF> Positions;
    };

    TLineShaper();

    // The width of `text` on one line, when every glyph and pair of it is
    // known.
    bool width(QStringView text, double &width) const;
    // Its glyphs and width, when known.
    bool shape(QStringView text, Glyphs &out, double &width) const;
    // The glyphs of text[from, from + length), a line of the text wrapped,
    // placed from the line's start as they stand in the whole text
    // shaped at once; when known.
    bool shapeLine(QStringView text, qsizetype from, qsizetype length, Glyphs &out) const;
    // The height of a line, once a text was learnt.
    double height() const { return m_height; }
    // Whether a text could be learnt: one that needs nothing but glyphs and
    // pairs, of one script.
    bool learnable(QStringView text) const;
    // Learns from the text engine's shaping of `text` on one line, from
    // its top-left corner: its glyph runs, the line's natural width and
    // height. A shaping that is not one glyph of the font a character,
    // each the font's own for its character, teaches nothing.
    void learn(QStringView text, const QList<QGlyphRun> &runs, double width, double height);
    // Learns from the engine's glyphs of one line of a wrapped text,
    // text[from, from + length) without its trailing blanks, the line
    // starting at `lineStart`; once a whole text was learnt.
    void learnLine(QStringView text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs,
                   const QPointF &lineStart);

private:
    static constexpr char16_t kLimit = 0x2200;
    static constexpr quint32 kNone = 0xFFFFFFFF;
    // The script a text runs in, and the key of each of its pairs; false
    // when it is not a text of this kind.
    bool keys(QStringView text, std::vector<quint32> &pairs) const;
    // How far the pair of `key` advances the pen; false when not known.
    bool step(quint32 key, qint32 &value) const;
    bool place(QStringView text, qsizetype from, qsizetype length, Glyphs &out, double *width) const;
    bool teach(QStringView text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs, const QPointF &start,
               const qint64 *end);
    void put(quint32 key, qint32 value);

    // Per character below kLimit: its script class (kNone: never shaped
    // here) and its glyph, once seen (kNone: not yet).
    std::array<quint8, kLimit> m_class{};
    std::array<quint32, kLimit> m_glyph{};
    // What each pair advances the pen, in 1/64 pixel, by key; the last
    // character of a text is a pair with no one.
    std::vector<quint64> m_table; // key << 32 | value; empty slots kNone << 32
    size_t m_used = 0;
    QRawFont m_font;
    bool m_known = false; // the font, baseline and height are set
    double m_baseline = 0, m_height = 0;
    mutable std::vector<quint32> m_keys; // scratch
};
