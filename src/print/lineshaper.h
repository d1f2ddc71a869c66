#pragma once
// One-line texts of the scripts that run left to right letter by letter
// (Latin, Cyrillic, Greek, with digits, blanks, punctuation and the
// letter-like symbols) placed from
// what the text engine itself gave for texts of the same font before: the
// glyph of each character and how far each pair of neighbours stands
// apart (its kerning included). A printout's cells are mostly such texts,
// made of a few dozen characters in a few hundred pairs: once those are
// learnt, a cell's text is measured and placed without the engine. A text
// of several scripts is placed as the engine shapes it: item by item, no
// pair kerned across a change of script. Wrapped texts of letters, digits
// and blanks are broken into lines by the engine's own rule, from the same
// pairs. What the engine did not show yet (a character, a pair, a
// ligature) is left to it.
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

    // A line of a wrapped text: its characters drawn (without the blanks
    // it ends with), their glyphs in `Glyphs` from `First`, and its top.
    struct Line {
        qsizetype From = 0, Length = 0;
        size_t First = 0;
        double Y = 0;
    };
    struct Wrapped {
        std::vector<Line> Lines;
        double Height = 0;
    };

    TLineShaper();

    // How the engine stacks the lines of a wrapped text (the font's
    // leading) and how far a glyph of the font may reach past its advance
    // (its minimum right bearing): what breaking lines needs besides pairs.
    void setLineMetrics(double leading, double minRightBearing);
    // A character's right bearing as the font gives it (the blank's: its
    // reach is never in sight at the end of a line the engine measures).
    void setRightBearing(QChar c, double rightBearing);

    // The width of `text` on one line, when every glyph and pair of it is
    // known.
    bool width(QStringView text, double &width) const;
    // Its glyphs and width, when known.
    bool shape(QStringView text, Glyphs &out, double &width) const;
    // The glyphs of text[from, from + length), a line of the text wrapped,
    // placed from the line's start as they stand in the whole text
    // shaped at once; when known.
    bool shapeLine(QStringView text, qsizetype from, qsizetype length, Glyphs &out) const;
    // `text` wrapped into `width` pixels as the engine wraps it (at blanks,
    // a word wider than the box broken where the engine breaks it): its
    // lines and height, and when `glyphs` is given, the glyphs of every
    // line placed from the text's top-left corner. False when the text is
    // not of letters, digits and blanks, or a pair, a glyph or the reach of
    // a glyph past its advance is not known yet.
    bool wrap(QStringView text, double width, Wrapped &out, Glyphs *glyphs) const;
    // The characters of `text` that may be wrapped here, of a known
    // glyph, whose reach past their advance is not known yet: learning
    // each alone lets the text be wrapped.
    QString unknownReaches(QStringView text) const;
    // The height of a line, once a text was learnt.
    double height() const { return m_height; }
    // How many pairs it learnt: what it holds grows with them.
    size_t pairCount() const { return m_used; }
    // Whether a text could be learnt: one that needs nothing but glyphs and
    // pairs, of one script.
    bool learnable(QStringView text) const;
    // Learns from the text engine's shaping of `text` on one line, from
    // its top-left corner: its glyph runs, the line's natural width and
    // height and, when known, its advance (the width without the last
    // glyph's reach past its advance). A shaping that is not one glyph of
    // the font a character, each the font's own for its character,
    // teaches nothing.
    void learn(QStringView text, const QList<QGlyphRun> &runs, double width, double height, double advance = -1);
    // Learns from the engine's glyphs of one line of a wrapped text,
    // text[from, from + length) without its trailing blanks, the line
    // starting at `lineStart`; once a whole text was learnt.
    void learnLine(QStringView text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs,
                   const QPointF &lineStart);

private:
    static constexpr char16_t kLimit = 0x2200;
    static constexpr quint32 kNone = 0xFFFFFFFF;
    // The key of each pair of a text (into m_keys, where each character's
    // item starts into m_items), its items split as the engine splits
    // them by script; false when it is not a text of this kind.
    bool keys(QStringView text) const;
    // One line of a wrapped text from `from`, as the engine lays it out:
    // its length, the blanks after it, false when a value is not known.
    bool breakLine(QStringView text, qsizetype from, qint64 width, bool anywhere, qsizetype &length,
                   qsizetype &blanks) const;
    // How far the pair of `key` advances the pen; false when not known.
    bool step(quint32 key, qint32 &value) const;
    bool place(QStringView text, qsizetype from, qsizetype length, Glyphs &out, double *width) const;
    bool teach(QStringView text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs, const QPointF &start,
               const qint64 *end, const qint64 *advance);
    void put(quint32 key, qint32 value);

    // Per character below kLimit, the same for every font: its script
    // class (kElsewhere: never shaped here), and whether a text wrapped is
    // broken only at its blanks when made of such characters.
    struct Characters {
        Characters();
        std::array<quint8, kLimit> Class{};
        std::array<bool, kLimit> Wraps{};
    };
    static const Characters &characters();
    const std::array<quint8, kLimit> &m_class;
    const std::array<bool, kLimit> &m_wraps;
    // Per character of this font: its glyph, once seen (kNone: not yet),
    // and how far its glyph reaches past its advance (1/64 pixel, at least
    // 0; -1: not known yet).
    std::array<quint32, kLimit> m_glyph{};
    std::array<qint32, kLimit> m_reach{};
    // What each pair advances the pen, in 1/64 pixel, by key; the last
    // character of a text is a pair with no one.
    std::vector<quint64> m_table; // key << 32 | value; empty slots kNone << 32
    size_t m_used = 0;
    QRawFont m_font;
    bool m_known = false; // the font, baseline and height are set
    double m_baseline = 0, m_height = 0;
    bool m_stacked = false; // the line metrics are set
    double m_leading = 0;
    qint64 m_minReach = 0; // 1/64 pixel, at least 0
    mutable std::vector<quint32> m_keys; // scratch
    mutable std::vector<qint32> m_advances; // scratch
    mutable std::vector<quint32> m_items; // scratch: where each character's item starts
    mutable std::vector<quint32> m_ends;  // scratch: and where it ends
};
