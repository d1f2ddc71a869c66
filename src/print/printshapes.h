#pragma once
// Inside the printing layer: the fonts of a printout and the shapes of its
// texts, measured once by the layout and drawn from by the painters, and
// what the fonts learnt kept from one printout to the next.
#include "lineshaper.h"
#include "printreport.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// A text every script of which runs left to right without joining or
// reordering (Latin, Greek, Cyrillic, Armenian) and without control
// characters: on one line it looks the same wherever it stands, so one
// shaping of it serves every cell that shows it.
inline bool plainLine(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x590)
            return false;
    }
    return true;
}

// Whether a text is a plain line and whether it holds a page mark (which
// no plain line does), in one look at its characters.
struct TTextKind {
    bool Plain = false;
    bool Marks = false;
};
inline TTextKind KindOf(const QString &text)
{
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x590) {
            if ((u & 0xFFFE) == 0xE000)
                return {false, true};
            plain = false;
        }
    }
    return {plain, false};
}

// Wider than any box on paper, within what the text engine's fixed-point
// widths can hold.
inline constexpr double kUnboundedWidth = 1e7;

// A box a one-line text is taken to fit only with this much room to
// spare (device pixels), so that rounding inside the text engine never
// decides between one line and two.
inline constexpr double kFitSlack = 1.0;

// The layout and the painter work a box's width out apart, to within this
// (in 1/64 pixel).
inline constexpr double kGridMargin = 1e-4;

// What was used lately, within a bound: when the newer half is full it
// becomes the older one and the older is let go; an entry found in the
// older half moves to the newer. The texts of the page being laid out and
// painted stay while a long printout's thousands of others pass through.
template <typename K, typename V>
class TRecentCache {
public:
    explicit TRecentCache(qsizetype half) : m_half(half) {}

    const V *find(const K &key)
    {
        const auto it = m_newer.constFind(key);
        if (it != m_newer.constEnd())
            return &*it;
        const auto old = m_older.find(key);
        if (old == m_older.end())
            return nullptr;
        V value = std::move(*old);
        m_older.erase(old);
        return &insert(key, std::move(value));
    }

    const V &insert(const K &key, V value)
    {
        if (m_newer.size() >= m_half) {
            m_older = std::move(m_newer);
            m_newer = QHash<K, V>();
        }
        return *m_newer.insert(key, std::move(value));
    }

private:
    qsizetype m_half;
    QHash<K, V> m_newer, m_older;
};

// A wrapped text is kept by its text, box width and alignment.
struct WrapKey {
    QString Text;
    double Width = 0;
    int Align = 0;
    bool operator==(const WrapKey &o) const { return Width == o.Width && Align == o.Align && Text == o.Text; }
};

inline size_t qHash(const WrapKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.Text, k.Width, k.Align);
}

// A plain one-line text as shaped once: its size and its glyphs, placed
// from the top-left corner of its line (device pixels).
struct TShapedLine {
    double Width = 0, Height = 0;
    std::vector<TLineShaper::Glyphs> Runs;
};

// What the layout found of a text it measured for a page it lays out to
// paint: the glyphs of the text on one line, or its lines wrapped into a
// box, placed from pairs. The painter takes them instead of placing the
// text again. A cell's text is a copy of the row's, so the painter finds it
// by the address of its characters, which the copy kept here holds for it;
// the same characters, so the same glyphs.
struct TFoundText {
    QString Text;
    int Font = -1;
    bool Placed = false; // Line holds the text on one line
    TShapedLine Line;
    qint64 Box = -1; // the box Wrapped and Glyphs were wrapped into (1/64 pixel, cut); -1: none
    TLineShaper::Wrapped Wrapped;
    TLineShaper::Glyphs Glyphs;
};

// The texts found are kept in sets of two by the address of their
// characters and their font; a text takes the place of the older of its
// set. A text whose place was taken is placed again by the painter.
struct TFoundSets {
    static constexpr size_t kSets = 512;
    std::array<TFoundText, kSets * 2> Entries;
    std::array<quint8, kSets> Older{};

    // Empty for the next printout, whose texts may come at the addresses
    // of this one's: each text let go, so that no address finds it.
    void forget()
    {
        for (TFoundText &e : Entries)
            if (e.Font >= 0) // the others are empty already
                e = TFoundText();
        Older.fill(0);
    }
};

// A font as a device measures it and what the text engine showed of it:
// its glyphs, the pairs of its characters, how far glyphs reach and how
// lines stack. All of it depends on the device only through its logical
// resolution (pairs are in 1/64 device pixel).
struct TFontShapes {
    TFontShapes(const TPrintFont &wanted, const QPaintDevice &device)
        : Wanted(wanted), DpiX(device.logicalDpiX()), DpiY(device.logicalDpiY()), Font(PrintFont(wanted)),
          Metrics(Font, &device), LineHeight(Metrics.height())
    {
        Pairs.setLineMetrics(Metrics.leading(), Metrics.minRightBearing());
        Pairs.setRightBearing(u' ', Metrics.rightBearing(u' '));
    }
    bool serves(const TPrintFont &wanted, const QPaintDevice &device) const
    {
        return Wanted == wanted && DpiX == device.logicalDpiX() && DpiY == device.logicalDpiY();
    }
    TPrintFont Wanted;
    int DpiX, DpiY;
    QFont Font;
    QFontMetricsF Metrics;
    double LineHeight; // asked of the metrics once: they find their font engine anew on every call
    // Most texts placed from the glyphs and pairs the engine showed.
    TLineShaper Pairs;
};

// What the fonts learnt, kept on the application's thread from one
// printout to the next: a preview's pages, its "Save as PDF" and the next
// print command measure the same fonts, and learning them again through the
// text engine was much of a short printout's time. Between printouts the
// program holds, per font and resolution used lately (at most kFonts): the
// font, its metrics and its line shaper (a glyph and a reach per character,
// ~70 KB, and the pairs seen, at most kMostPairs); and one room of found
// texts, emptied (~200 KB): about 1 MB after a journal's printout. The
// texts measured (sizes, shaped lines, wrapped
// layouts) stay a printout's own: a long printout's thousands would stay
// behind it. Printouts alive at once on the thread share a font's shapes:
// the shaper only ever adds what the engine showed. Qt's font engines are
// the thread's own, so another thread (a long printout's pages) learns
// afresh; and all of it is let go with the application, before its fonts.
class TKeptShapes {
public:
    // The thread's store; none on a thread other than the application's.
    static TKeptShapes *ofThisThread()
    {
        const QCoreApplication *app = QCoreApplication::instance();
        if (!app || QCoreApplication::closingDown() || QThread::currentThread() != app->thread())
            return nullptr;
        return &store();
    }

    std::shared_ptr<TFontShapes> font(const TPrintFont &wanted, const QPaintDevice &device)
    {
        const auto known = std::find_if(m_fonts.begin(), m_fonts.end(),
                                        [&](const auto &f) { return f->serves(wanted, device); });
        std::shared_ptr<TFontShapes> found;
        if (known != m_fonts.end()) {
            found = std::move(*known);
            m_fonts.erase(known);
        } else {
            found = std::make_shared<TFontShapes>(wanted, device);
        }
        if (m_fonts.size() >= kFonts)
            m_fonts.erase(m_fonts.begin()); // the one used longest ago
        m_fonts.push_back(found);
        keepUntilTheEnd();
        return found;
    }

    // A room for found texts, empty: the one kept, or a new one.
    std::unique_ptr<TFoundSets> takeFound()
    {
        return m_found ? std::move(m_found) : std::make_unique<TFoundSets>();
    }
    // A printout ends: its room for found texts comes back, emptied, kept
    // for the next if none is. A font whose pairs grew past the bound (the
    // pairs of texts seen once, free text and names, add up over long
    // printouts) is not kept: the next printout learns it afresh.
    void ended(std::unique_ptr<TFoundSets> found)
    {
        std::erase_if(m_fonts, [](const auto &f) { return f->Pairs.pairCount() > kMostPairs; });
        if (m_found || !found)
            return;
        found->forget();
        m_found = std::move(found);
        keepUntilTheEnd();
    }

private:
    static constexpr size_t kFonts = 16;
    // A journal's or a debt list's font learns a few hundred pairs.
    static constexpr size_t kMostPairs = size_t(1) << 14;

    TKeptShapes() = default;
    static TKeptShapes &store()
    {
        // Never destroyed: what it holds is let go with the application,
        // and a process that ends without ending it leaves no font to be
        // destroyed after Qt's own.
        static TKeptShapes &kept = *new TKeptShapes;
        return kept;
    }
    // Let go while the application's font engines still are, from its end.
    void keepUntilTheEnd()
    {
        if (!m_registered) {
            qAddPostRoutine(&TKeptShapes::letGo);
            m_registered = true;
        }
    }
    static void letGo()
    {
        TKeptShapes &kept = store();
        kept.m_fonts.clear();
        kept.m_found.reset();
        kept.m_registered = false; // a new application registers anew
    }

    std::vector<std::shared_ptr<TFontShapes>> m_fonts; // the one used last at the back
    std::unique_ptr<TFoundSets> m_found;
    bool m_registered = false;
};

// Fonts of a printout and the shapes of its texts, for one device: the
// layout measures a text and the painter draws the glyphs of that same
// shaping. A journal repeats dates, accounts and currencies on every page:
// each is shaped once instead of once per cell.
class TPrintShapes {
public:
    explicit TPrintShapes(const QPaintDevice &device) : m_device(device), m_kept(TKeptShapes::ofThisThread()) {}
    ~TPrintShapes()
    {
        if (m_kept && m_kept == TKeptShapes::ofThisThread())
            m_kept->ended(std::move(m_found));
    }
    TPrintShapes(const TPrintShapes &) = delete;
    TPrintShapes &operator=(const TPrintShapes &) = delete;

    int font(const TPrintFont &f)
    {
        // A page's cells come in runs of one font.
        if (m_last >= 0 && m_fonts[size_t(m_last)]->Wanted == f)
            return m_last;
        for (size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i]->Wanted == f)
                return m_last = int(i);
        m_fonts.push_back(std::make_unique<Slot>(m_kept ? m_kept->font(f, m_device)
                                                        : std::make_shared<TFontShapes>(f, m_device)));
        return m_last = int(m_fonts.size()) - 1;
    }
    const QFont &qFont(int f) const { return m_fonts[size_t(f)]->Font; }
    const QFontMetricsF &metrics(int f) const { return m_fonts[size_t(f)]->Metrics; }
    // The font's line height (device pixels): asked of its metrics once,
    // which find their font engine anew on every call.
    double lineHeight(int f) const { return m_fonts[size_t(f)]->LineHeight; }
    const QPaintDevice &device() const { return m_device; }

    // Width and height of a plain one-line text, in device pixels. Only the
    // size is kept of a text measured while the pages are found; of one
    // measured for a page the glyphs are kept for painting it.
    QSizeF lineSize(int f, const QString &text, bool forPainting)
    {
        Slot &slot = *m_fonts[size_t(f)];
        double width = 0;
        if (slot.Pairs.width(text, width))
            return QSizeF(width, slot.Pairs.height());
        if (const QSizeF *size = slot.Sizes.find(text))
            return *size;
        if (const auto *line = slot.Lines.find(text))
            return QSizeF((*line)->Width, (*line)->Height);
        if (forPainting) {
            const TShapedLine &shaped = line(f, text);
            return QSizeF(shaped.Width, shaped.Height);
        }
        const WrappedText measured(text, slot.Font, &m_device, kUnboundedWidth, Qt::AlignLeft);
        if (slot.Pairs.learnable(text))
            slot.Pairs.learn(text, measured.glyphRuns(), measured.width(), measured.height(), measured.advance());
        return slot.Sizes.insert(text, QSizeF(measured.width(), measured.height()));
    }

    // The one-line text placed from its pairs, when they are known. Valid
    // until the next call.
    const TShapedLine *placed(int f, const QString &text) { return place(f, text, m_placed) ? &m_placed : nullptr; }

    // The shaped plain one-line text. Valid until the next call.
    const TShapedLine &line(int f, const QString &text)
    {
        if (const TShapedLine *pairs = placed(f, text))
            return *pairs;
        Slot &slot = *m_fonts[size_t(f)];
        if (const auto *known = slot.Lines.find(text))
            return **known;
        const WrappedText shaped(text, slot.Font, &m_device, kUnboundedWidth, Qt::AlignLeft);
        const QList<QGlyphRun> runs = shaped.glyphRuns();
        slot.Pairs.learn(text, runs, shaped.width(), shaped.height(), shaped.advance());
        auto line = std::make_shared<TShapedLine>();
        line->Width = shaped.width();
        line->Height = shaped.height();
        for (const QGlyphRun &run : runs) {
            const QList<quint32> ids = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            line->Runs.push_back({run.rawFont(), {ids.begin(), ids.end()}, {positions.begin(), positions.end()}});
        }
        slot.Sizes.insert(text, QSizeF(line->Width, line->Height));
        return *slot.Lines.insert(text, std::move(line));
    }

    // The glyphs of a line of a wrapped text, text[from, from + length),
    // placed from the line's start; false when the engine must tell.
    bool lineGlyphs(int f, const QString &text, qsizetype from, qsizetype length, TLineShaper::Glyphs &out)
    {
        return m_fonts[size_t(f)]->Pairs.shapeLine(text, from, length, out);
    }
    void learnLine(int f, const QString &text, qsizetype from, qsizetype length, const QList<QGlyphRun> &runs,
                   const QPointF &lineStart)
    {
        m_fonts[size_t(f)]->Pairs.learnLine(text, from, length, runs, lineStart);
    }

    // The lines of a text wrapped into a box of `width` pixels, placed from
    // pairs as the engine would break and place them, and with `glyphs`
    // their glyphs; false when the engine must tell. A character whose
    // reach past its advance is not known yet is learnt alone first.
    bool wrappedLines(int f, const QString &text, double width, TLineShaper::Wrapped &out, TLineShaper::Glyphs *glyphs)
    {
        Slot &slot = *m_fonts[size_t(f)];
        if (slot.Pairs.wrap(text, width, out, glyphs))
            return true;
        // What the text lacks is learnt from the engine once: its pairs
        // from the text on one line, the reach of a character from the
        // character alone.
        bool learnt = false;
        double known = 0;
        if (slot.Pairs.learnable(text) && !slot.Pairs.width(text, known) && !slot.Sizes.find(text)) {
            const WrappedText shaped(text, slot.Font, &m_device, kUnboundedWidth, Qt::AlignLeft);
            slot.Pairs.learn(text, shaped.glyphRuns(), shaped.width(), shaped.height(), shaped.advance());
            slot.Sizes.insert(text, QSizeF(shaped.width(), shaped.height()));
            learnt = true;
        }
        for (const QChar c : slot.Pairs.unknownReaches(text)) {
            const QString alone(c);
            const WrappedText shaped(alone, slot.Font, &m_device, kUnboundedWidth, Qt::AlignLeft);
            slot.Pairs.learn(alone, shaped.glyphRuns(), shaped.width(), shaped.height(), shaped.advance());
            learnt = true;
        }
        return learnt && slot.Pairs.wrap(text, width, out, glyphs);
    }

    // The height of a text wrapped into a box of `width` pixels; painting
    // it soon (`forPainting`) keeps the engine's layout of a text whose
    // lines are not placed from pairs. `pairsTried`: the pairs were just
    // found not to wrap it into this box (what they lacked was learnt then).
    double wrappedHeight(int f, const QString &text, double width, Qt::Alignment align, bool forPainting,
                         bool pairsTried)
    {
        if (!pairsTried && wrappedLines(f, text, width, m_wrapping, nullptr))
            return m_wrapping.Height;
        if (forPainting)
            return wrapped(f, text, width, align).height();
        return WrappedText(text, qFont(f), &m_device, width, Qt::AlignLeft).height();
    }

    // A text wrapped into a box as a page measured it, for painting that
    // page. Valid until the next call.
    const WrappedText &wrapped(int f, const QString &text, double width, Qt::Alignment align)
    {
        Slot &slot = *m_fonts[size_t(f)];
        // The layout and the painter work the box's width out apart: the
        // same box to a thousandth of a pixel.
        const WrapKey key{text, std::round(width * 1024) / 1024, int(align & Qt::AlignHorizontal_Mask)};
        if (const auto *known = slot.Wrapped.find(key))
            return **known;
        return *slot.Wrapped.insert(key, std::make_shared<const WrappedText>(text, slot.Font, &m_device, width, align));
    }

    using Found = TFoundText;
    // The text on one line placed from its pairs, kept for the painter;
    // nothing when the pairs do not place it.
    const TShapedLine *placedForPainting(int f, const QString &text)
    {
        Found &found = foundFor(f, text);
        if (!found.Placed) {
            if (!place(f, text, found.Line))
                return nullptr;
            found.Placed = true;
        }
        return &found.Line;
    }
    // The height of the text wrapped into `width` pixels from its pairs,
    // its lines and glyphs kept for the painter; false when the engine
    // must tell.
    bool wrappedForPainting(int f, const QString &text, double width, double &height)
    {
        Found &found = foundFor(f, text);
        const qint64 box = WrapBox(width);
        if (found.Box != box) {
            found.Box = -1;
            if (!wrappedLines(f, text, width, found.Wrapped, &found.Glyphs))
                return false;
            found.Box = box;
        }
        height = found.Wrapped.Height;
        return true;
    }
    // What the layout found of this very text in this font, if it is still
    // kept.
    const Found *found(int f, const QString &text) const { return kept(*this, f, text); }
    // Whether the painter places wrapped lines from pairs (the PDF's does;
    // a printer's draws them through the engine): only then are they kept
    // for it.
    void placeWrappedLines() { m_placesWrapped = true; }
    bool placesWrappedLines() const { return m_placesWrapped; }
    // The texts the found ones let go are kept until taken, to be let go
    // by the thread that made them.
    void keepLetGo() { m_keepLetGo = true; }
    QStringList takeLetGo() { return std::exchange(m_letGo, {}); }
    // The box a text is wrapped into, as the line shaper takes a width.
    static qint64 WrapBox(double width) { return qint64(std::max(1.0, width) * 64); }

private:
    // The room for found texts is taken when the first text is measured
    // for painting: the walk that finds a preview's pages needs none.
    static size_t FoundSet(const QChar *chars, int f)
    {
        return size_t(((quint64(quintptr(chars)) ^ quint64(f)) * 0x9E3779B97F4A7C15ull) >> 40) &
               (TFoundSets::kSets - 1);
    }
    // The one-line text placed from its pairs into `out`; false when they
    // do not place it.
    bool place(int f, const QString &text, TShapedLine &out)
    {
        const Slot &slot = *m_fonts[size_t(f)];
        out.Runs.resize(1);
        if (!slot.Pairs.shape(text, out.Runs.front(), out.Width))
            return false;
        out.Height = slot.Pairs.height();
        return true;
    }
    // The entry of this very text in this font, if it is still kept.
    template <typename Shapes, typename Entry = std::conditional_t<std::is_const_v<Shapes>, const Found, Found>>
    static Entry *kept(Shapes &shapes, int f, const QString &text)
    {
        if (!shapes.m_found)
            return nullptr;
        const size_t set = FoundSet(text.constData(), f);
        for (size_t way = 0; way < 2; ++way) {
            Entry &known = shapes.m_found->Entries[set * 2 + way];
            if (known.Font == f && known.Text.constData() == text.constData() && known.Text.size() == text.size())
                return &known;
        }
        return nullptr;
    }
    // The entry of a text, a new one taking the place of the older of its
    // set.
    Found &foundFor(int f, const QString &text)
    {
        if (Found *known = kept(*this, f, text))
            return *known;
        if (!m_found)
            m_found = m_kept ? m_kept->takeFound() : std::make_unique<TFoundSets>();
        const size_t set = FoundSet(text.constData(), f);
        quint8 &older = m_found->Older[set];
        Found &entry = m_found->Entries[set * 2 + older];
        older ^= 1;
        if (m_keepLetGo)
            m_letGo.append(std::move(entry.Text));
        entry.Text = text;
        entry.Font = f;
        entry.Placed = false;
        entry.Box = -1;
        return entry;
    }

    // Bounds: a long printout's distinct texts pass through and are not
    // kept; a page's stay from its layout to its painting.
    static constexpr qsizetype kSizes = 16384;
    static constexpr qsizetype kLines = 4096;
    static constexpr qsizetype kWrapped = 256;
    // A font of this printout: its shapes, perhaps kept from printouts
    // before, and the caches of what they do not place.
    struct Slot {
        explicit Slot(std::shared_ptr<TFontShapes> shapes)
            : Shapes(std::move(shapes)), Wanted(Shapes->Wanted), Font(Shapes->Font), Metrics(Shapes->Metrics),
              LineHeight(Shapes->LineHeight), Pairs(Shapes->Pairs)
        {
        }
        std::shared_ptr<TFontShapes> Shapes;
        const TPrintFont &Wanted;
        const QFont &Font;
        const QFontMetricsF &Metrics;
        const double LineHeight;
        TLineShaper &Pairs;
        // What the pairs do not place: this printout's alone.
        TRecentCache<QString, QSizeF> Sizes{kSizes};
        TRecentCache<QString, std::shared_ptr<const TShapedLine>> Lines{kLines};
        TRecentCache<WrapKey, std::shared_ptr<const WrappedText>> Wrapped{kWrapped};
    };
    const QPaintDevice &m_device;
    TKeptShapes *m_kept; // none: this printout learns alone
    std::vector<std::unique_ptr<Slot>> m_fonts;
    int m_last = -1; // the font asked for last
    // A few pages' texts as the layout found them.
    std::unique_ptr<TFoundSets> m_found;
    bool m_keepLetGo = false;
    QStringList m_letGo;
    bool m_placesWrapped = false;
    TShapedLine m_placed; // the last line placed from its pairs
    TLineShaper::Wrapped m_wrapping; // the last text wrapped for its height
};
