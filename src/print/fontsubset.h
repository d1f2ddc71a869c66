#pragma once
// A TrueType font's tables as a PDF embeds them, and the font cut down to
// the glyphs a file uses.
//
// The tables are read from the file the text engine loaded the face from,
// only the bytes asked for, when that file is found and holds this very
// face; from the engine otherwise. The engine hands a table out whole: a
// printout that uses two hundred of a face's six thousand outlines would
// copy half a megabyte into fresh memory for each face, most of a small
// printout's time.
#include <QByteArray>
#include <QRawFont>
#include <memory>
#include <string>
#include <vector>

// The big-endian numbers of a font's table; 0 past its end, as a short
// table is read everywhere.
quint16 FontU16(const QByteArray &table, qsizetype at);
quint32 FontU32(const QByteArray &table, qsizetype at);

class TFontTables {
public:
    explicit TFontTables(const QRawFont &raw);
    ~TFontTables();
    TFontTables(const TFontTables &) = delete;
    TFontTables &operator=(const TFontTables &) = delete;

    static constexpr quint32 kWhole = 0xFFFFFFFF;

    // Whether the tables come from the face's file.
    bool fromFile() const { return m_file != nullptr; }
    // Kept for another file, perhaps drawn on another thread: a font
    // belongs to the thread that loaded it, so the one read through is let
    // go (with what was copied out of it) until serve() names the next.
    void release();
    // Reads through `raw` from now on, when it is the face these tables
    // were read for: its headers are these, byte for byte (as the face's
    // file was known by them). False, and nothing changed, otherwise.
    bool serve(const QRawFont &raw);
    // The table's first `length` bytes (all of a shorter one) as the engine
    // gives them; empty when the font has no such table. A whole table is
    // read once and kept for the next ask (the fonts are kept from one
    // file to the next, and so are the tables every file's font needs).
    QByteArray table(const char *tag, quint32 length = kWhole) const;
    // The headers, read once: the font's header, that of its metrics, and
    // its glyph count's table.
    const QByteArray &head() const { return m_head; }
    const QByteArray &hhea() const { return m_hhea; }
    const QByteArray &maxp() const { return m_maxp; }
    // The font file with only the `used` glyphs' outlines (and the glyphs
    // they are made of), each under its own id so that the ids the pages
    // name stay the font's own: every other glyph is left empty, and the
    // font ends at the highest glyph it keeps.
    std::string subset(std::vector<bool> used) const;

private:
    struct File;
    // `length` bytes of the glyph outlines from `offset`, as many as the
    // table holds.
    QByteArray outlines(quint32 offset, quint32 length) const;

    QRawFont m_raw;
    QByteArray m_head, m_hhea, m_maxp;
    std::unique_ptr<File> m_file;
    mutable QByteArray m_glyf; // the engine's whole table, read once when there is no file
    mutable bool m_glyfRead = false;
    mutable std::vector<std::pair<quint32, QByteArray>> m_whole; // the whole tables read, by tag
};
