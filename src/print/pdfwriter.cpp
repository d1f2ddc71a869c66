#include "pdfwriter.h"
#include "cfffont.h"
#include "fontsubset.h"

#include <QFontDatabase>
#include <QIODevice>
#include <QTransform>
#include <QRawFont>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Content streams are compressed at the fastest level: a page of a long
// printout is mostly the same few operators and glyph ids, which it
// already packs to a fifth; the slower ones gain a few per cent for
// several times the time.
constexpr int kDeflateLevel = 1;
// Bytes gathered before they go to the file.
constexpr size_t kChunk = size_t(1) << 20;
constexpr size_t kBufRoom = kChunk + kChunk / 4;
// The most room of one buffer kept for the next file, and the largest
// file whose output buffer is kept (see Room).
constexpr size_t kMostKept = size_t(4) << 20;
constexpr qint64 kMostKeptFile = qint64(256) << 10;

void appendInt(std::string &s, long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// The most bytes putFixed() writes.
constexpr size_t kMostFixed = 24;

// The whole part by to_chars, then the `Decimals` places of the fraction
// (the last of `u`'s digits) without their trailing zeros.
template <int Decimals>
char *putPlaces(char *to, unsigned long long u)
{
    constexpr unsigned long long kScale = Decimals == 0 ? 1 : Decimals == 1 ? 10 : Decimals == 2 ? 100
                                        : Decimals == 3 ? 1000 : 10000;
    to = std::to_chars(to, to + 20, u / kScale).ptr;
    if constexpr (Decimals > 0) {
        unsigned fraction = unsigned(u % kScale);
        if (fraction != 0) {
            *to++ = '.';
            for (int d = Decimals - 1; d >= 0; --d, fraction /= 10)
                to[d] = char('0' + fraction % 10);
            to += Decimals;
            while (to[-1] == '0')
                --to;
        }
    }
    return to;
}

// `m` counted in units of the last of `decimals` places (0 to 4), written
// at `to`: the end of what was written. The pages' numbers are most of
// what a page's content is made of.
char *putFixed(char *to, long long m, int decimals)
{
    const unsigned long long u = m < 0 ? 0ULL - static_cast<unsigned long long>(m) : static_cast<unsigned long long>(m);
    if (m < 0)
        *to++ = '-';
    switch (decimals) {
    case 0: return putPlaces<0>(to, u);
    case 1: return putPlaces<1>(to, u);
    case 2: return putPlaces<2>(to, u);
    case 3: return putPlaces<3>(to, u);
    default: return putPlaces<4>(to, u);
    }
}

// `v` as AppendPdfNumber() writes it, at `to`; the end of what was written.
char *putNumber(char *to, double v, int decimals)
{
    static constexpr long long kScale[] = {1, 10, 100, 1000, 10000};
    return putFixed(to, std::llround(v * double(kScale[decimals])), decimals);
}

} // namespace

void AppendPdfNumber(std::string &s, double v, int decimals)
{
    char buf[kMostFixed];
    s.append(buf, putNumber(buf, v, decimals));
}

namespace {

void appendHex4(std::string &s, unsigned v)
{
    static const char kHex[] = "0123456789ABCDEF";
    s += kHex[(v >> 12) & 15];
    s += kHex[(v >> 8) & 15];
    s += kHex[(v >> 4) & 15];
    s += kHex[v & 15];
}

// The text behind a glyph, in UTF-16 as a map of characters gives it: a
// character past the Basic Multilingual Plane as its two surrogates, a
// ligature of Latin letters (U+FB00..U+FB06, "ﬁ") as the letters it joins.
void appendUtf16(std::string &s, char32_t c)
{
    static constexpr const char16_t *kLigatures[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl", u"\u017Ft", u"st"};
    if (c >= 0xFB00 && c <= 0xFB06) {
        for (const char16_t *l = kLigatures[c - 0xFB00]; *l; ++l)
            appendHex4(s, *l);
        return;
    }
    if (c > 0xFFFF) {
        appendHex4(s, unsigned(0xD800 + ((c - 0x10000) >> 10)));
        appendHex4(s, unsigned(0xDC00 + ((c - 0x10000) & 0x3FF)));
        return;
    }
    appendHex4(s, unsigned(c));
}

// A glyph id in a string of the page: its two bytes as they are, but for
// those a string's syntax gives a meaning (and a carriage return, which a
// reader takes for the end of a line).
constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> plain{};
    plain.fill(true);
    for (const unsigned char c : {'(', ')', '\\', '\r', '\n'})
        plain[c] = false;
    return plain;
}();

// Written at `to` (at most four bytes); the end of what was written.
char *putGlyph(char *to, unsigned g)
{
    const unsigned high = (g >> 8) & 0xFF, low = g & 0xFF;
    if (kPlainByte[high] && kPlainByte[low]) {
        to[0] = char(high);
        to[1] = char(low);
        return to + 2;
    }
    for (const unsigned byte : {high, low}) {
        switch (byte) {
        case '\r':
            *to++ = '\\';
            *to++ = 'r';
            break;
        case '\n':
            *to++ = '\\';
            *to++ = 'n';
            break;
        default:
            if (!kPlainByte[byte])
                *to++ = '\\';
            *to++ = char(byte);
        }
    }
    return to;
}

template <size_t N>
char *putText(char *to, const char (&text)[N])
{
    std::memcpy(to, text, N - 1);
    return to + (N - 1);
}

// Bytes written straight into room made ahead for them. The room is kept
// from one page to the next, grows by doubling and is never zeroed: only
// what was written is read.
class Tape {
public:
    // Room for `n` more bytes at the end; made() says how far it was used.
    char *make(size_t n)
    {
        if (m_size + n > m_room)
            grow(n);
        return m_bytes.get() + m_size;
    }
    void made(const char *end) { m_size = size_t(end - m_bytes.get()); }
    void clear() { m_size = 0; }
    const char *data() const { return m_bytes.get(); }
    size_t size() const { return m_size; }
    size_t room() const { return m_room; }
    std::string_view view() const { return {m_bytes.get(), m_size}; }

    Tape &operator+=(std::string_view s)
    {
        std::memcpy(make(s.size()), s.data(), s.size());
        m_size += s.size();
        return *this;
    }
    Tape &operator+=(char c)
    {
        *make(1) = c;
        ++m_size;
        return *this;
    }
    void number(double v, int decimals) { made(putNumber(make(kMostFixed), v, decimals)); }

private:
    void grow(size_t n)
    {
        const size_t room = std::max(m_size + n, m_room * 2 + 4096);
        std::unique_ptr<char[]> bytes(new char[room]);
        if (m_size)
            std::memcpy(bytes.get(), m_bytes.get(), m_size);
        m_bytes = std::move(bytes);
        m_room = room;
    }

    std::unique_ptr<char[]> m_bytes;
    size_t m_size = 0, m_room = 0;
};

// A text string of the document's information: UTF-16 with its mark.
std::string textString(const QString &t)
{
    std::string s = "<FEFF";
    for (const QChar c : t)
        appendHex4(s, c.unicode());
    return s + ">";
}


} // namespace

// One compressor for every stream of the file, set up once. Each stream
// is compressed whole, in one call, into room kept for the next.
struct TPdfWriter::Deflater {
    libdeflate_compressor *const Compressor = libdeflate_alloc_compressor(kDeflateLevel);
    std::unique_ptr<char[]> Out; // not zeroed: only what was compressed is read
    size_t Room = 0;

    Deflater() = default;
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
    ~Deflater()
    {
        if (Compressor)
            libdeflate_free_compressor(Compressor);
    }

    // The data compressed (in the zlib format a /FlateDecode stream is),
    // or false when it cannot be.
    bool pack(std::string_view data, std::string_view &packed)
    {
        if (!Compressor)
            return false;
        const size_t bound = libdeflate_zlib_compress_bound(Compressor, data.size());
        if (bound > Room) {
            Out.reset(new char[bound]);
            Room = bound;
        }
        const size_t size = libdeflate_zlib_compress(Compressor, data.data(), data.size(), Out.get(), Room);
        if (size == 0)
            return false;
        packed = {Out.get(), size};
        return true;
    }
};

// A TrueType font of the document: embedded once, at the end, with the
// glyphs the pages used. Glyph ids stay the font's own, so that the pages
// can be written before the font.
struct TPdfWriter::Font {
    QRawFont Raw;
    std::unique_ptr<TFontTables> Tables; // read when the font is first drawn, kept for its embedding
    QString Family, Style;
    std::string Resource; // "F1"
    int Slot = 0;
    int Object = 0;       // the Type0 font the pages name
    double UnitsPerEm = 1000;
    // The advance of each glyph in tenths of a thousandth of the em: the
    // width /W gives it, to a tenth.
    std::vector<qint32> Tenths;
    std::vector<bool> Used;
    bool Italic = false;
    // Not TrueType (compact OpenType outlines, Type 1): embedded as a
    // compact font made from the engine's outlines of the glyphs used.
    bool Outlines = false;
    // The face has no table of advances (Type 1): each glyph's is asked of
    // the engine when the glyph is first drawn (kUnknownWidth until then).
    bool AskedWidths = false;
    static constexpr qint32 kUnknownWidth = std::numeric_limits<qint32>::min();

    double width(quint32 glyph) const
    {
        return (glyph < Tenths.size() ? Tenths[glyph] : (Tenths.empty() ? 0 : Tenths.back())) / 10.0;
    }
};

// A page's drawing operations, kept as compactly as they can be read back
// exactly: the main thread records them as fast as memory takes them, the
// packer writes them out. Most of a page is its glyphs, and their ids fit
// in two bytes and their positions on a line share the line's baseline and
// are whole fractions of a pixel that a float holds: each glyph is then six
// bytes instead of twenty.
struct TPdfWriter::Drawing {
    enum Kind : unsigned char {
        Fill,   // QRectF, QRgb
        Stroke, // QRectF, the pen's width
        Glyphs, // the font, its size in points, the origin, the count, the ids, the x and the y
        Later,
        // Glyphs' forms, added to the kind
        WideIds = 8,    // ids of four bytes
        ExactX = 16,    // each x a float
        OneY = 32,      // one y for every glyph
    };
    QSizeF Paper;
    Tape Bytes;

    void clear(const QSizeF &paper)
    {
        Paper = paper;
        Bytes.clear();
    }
    void add(Kind what) { Bytes += char(what); }
    template <typename... T>
    void add(Kind what, const T &...values)
    {
        char *p = Bytes.make(1 + (sizeof(T) + ...));
        *p++ = char(what);
        ((p = store(p, values)), ...);
        Bytes.made(p);
    }
    void addGlyphs(Font *f, double size, const quint32 *glyphs, const QPointF *positions, size_t count,
                   const QPointF &origin);

    template <typename T>
    static char *store(char *p, const T &v)
    {
        std::memcpy(p, &v, sizeof v);
        return p + sizeof v;
    }
    template <typename T>
    static T load(const char *&p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
    template <typename T>
    static T loadAt(const char *p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
};

// A glyph run of a drawing, read where it lies. Nearly every run has the
// short form (`Short`), whose parts are then known without asking.
template <bool Short>
struct TPdfWriter::GlyphRun {
    const char *Ids, *Xs, *Ys;
    unsigned Form;

    bool wideIds() const { return !Short && (Form & Drawing::WideIds); }
    bool exactX() const { return Short || (Form & Drawing::ExactX); }
    bool oneY() const { return Short || (Form & Drawing::OneY); }
    quint32 id(size_t i) const
    {
        return wideIds() ? Drawing::loadAt<quint32>(Ids + 4 * i) : Drawing::loadAt<quint16>(Ids + 2 * i);
    }
    double x(size_t i) const
    {
        return exactX() ? Drawing::loadAt<float>(Xs + 4 * i) : Drawing::loadAt<double>(Xs + 8 * i);
    }
    double y(size_t i) const { return Drawing::loadAt<double>(Ys + (oneY() ? 0 : 8 * i)); }
};

void TPdfWriter::Drawing::addGlyphs(Font *f, double size, const quint32 *glyphs, const QPointF *positions,
                                    size_t count, const QPointF &origin)
{
    const quint32 n = quint32(count);
    char *p = Bytes.make(1 + sizeof f + 3 * sizeof(double) + sizeof n + count * (4 + 8 + 8));
    char *const kind = p++;
    p = store(p, f);
    p = store(p, size);
    p = store(p, origin.x());
    p = store(p, origin.y());
    p = store(p, n);
    // Written in the short form while it is checked, and again in full
    // where it does not hold.
    char *const ids = p;
    bool wide = false;
    for (size_t i = 0; i < count; ++i) {
        wide |= glyphs[i] > 0xFFFF;
        p = store(p, quint16(glyphs[i]));
    }
    if (wide) {
        p = ids;
        for (size_t i = 0; i < count; ++i)
            p = store(p, glyphs[i]);
    }
    char *const xs = p;
    bool exactX = true, oneY = true;
    const quint64 y = count ? std::bit_cast<quint64>(positions[0].y()) : 0;
    for (size_t i = 0; i < count; ++i) {
        const float x = float(positions[i].x());
        exactX &= double(x) == positions[i].x();
        oneY &= std::bit_cast<quint64>(positions[i].y()) == y;
        p = store(p, x);
    }
    if (!exactX) {
        p = xs;
        for (size_t i = 0; i < count; ++i)
            p = store(p, positions[i].x());
    }
    if (oneY && count)
        p = store(p, positions[0].y());
    else
        for (size_t i = 0; i < count; ++i)
            p = store(p, positions[i].y());
    *kind = char(Glyphs | (wide ? WideIds : 0) | (exactX ? ExactX : 0) | (oneY ? OneY : 0));
    Bytes.made(p);
}

// A page's content written from its drawing: what the pen, the fill and
// the text are at each point, so that each is set only when it changes.
struct TPdfWriter::Content {
    double Scale; // points per device pixel
    Tape Text;
    QSizeF Paper;
    bool InText = false;
    bool Path = false; // rectangles are waiting to be stroked
    QRgb Fill = 0;     // the fill colour
    double LineWidth = -1;
    long long LineX = 0, LineY = 0; // where the last text started, thousandths of a point
    int FontSlot = -1;
    double Size = 0;

    explicit Content(double scale) : Scale(scale) {}
    // Text then holds the content, kept (and its room) until the next.
    void write(const Drawing &d);
    void textMode(bool on);
    void endPath();
    void fillWith(QRgb color);
    void appendRect(const QRectF &r);
    void fillRect(const QRectF &r, QRgb color);
    void strokeRect(const QRectF &r, double width);
    template <bool Short>
    void glyphs(Font &f, double size, const GlyphRun<Short> &run, size_t count, const QPointF &origin);
};

// The room a writer works in, kept from one file to the next. Each 4 KB a
// file touches for the first time is a page fault, and once the memory was
// given back to the system (a long session, another printout's peak) those
// faults are most of what a short printout's file costs. Held between
// files: the compressor (its hash tables) and the room it compresses into,
// the room a page's content is written in, the drawings' tapes, at most as
// many as one writer has in use, and the output buffer after a file of
// at most kMostKeptFile (kBufRoom reserved, touched only as far as the
// file filled it): a bigger one touched up to a chunk of it, and takes
// so long that touching it afresh costs little beside it. A buffer that
// one file made bigger than kMostKept is let go too: a page of a long
// printout is no bigger than one of a short one, so what is held stays
// that of a few pages. Also held: the last few fonts drawn (kKeptFonts),
// with the tables read from their faces' files (and the files open) and
// their widths, which a font's first page would otherwise read and work
// out anew for every file. One room is kept: a writer alive beside
// another makes its own, and whichever is given back last is kept.
struct TPdfWriter::Room {
    static constexpr size_t kKeptFonts = 4; // a family's four faces
    std::unique_ptr<Deflater> Packer;
    std::unique_ptr<Content> Pages;
    std::string Buf;
    std::vector<std::unique_ptr<Drawing>> Drawings;
    std::vector<std::unique_ptr<Font>> Fonts; // the latest drawn first

    static std::mutex &keptMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::unique_ptr<Room> &kept()
    {
        static std::unique_ptr<Room> room;
        return room;
    }
};

void TPdfWriter::takeRoom()
{
    {
        const std::lock_guard lock(Room::keptMutex());
        m_room = std::move(Room::kept());
    }
    if (!m_room)
        m_room = std::make_unique<Room>();
    m_deflater = std::move(m_room->Packer);
    m_content = std::move(m_room->Pages);
    m_buf = std::move(m_room->Buf);
    m_spare = std::move(m_room->Drawings);
    if (!m_deflater)
        m_deflater = std::make_unique<Deflater>();
    if (!m_content)
        m_content = std::make_unique<Content>(m_scale);
    m_content->Scale = m_scale;
    m_buf.clear();
    m_buf.reserve(kBufRoom);
    // Every drawing in use is the one being drawn, a waiting one or the one
    // being packed: the spares never outgrow this, so handing one back on
    // the packer's thread never allocates (and never throws there).
    m_spare.reserve(kPending + 2);
    m_room->Fonts.reserve(Room::kKeptFonts);
}

// Moves only, so that it never throws: the writer's end may be that of a
// failed write.
void TPdfWriter::giveBackRoom() noexcept
{
    if (m_drawing && m_spare.size() < m_spare.capacity())
        m_spare.push_back(std::move(m_drawing));
    std::erase_if(m_spare, [](const std::unique_ptr<Drawing> &d) { return d->Bytes.room() > kMostKept; });
    if (m_deflater->Room > kMostKept) {
        m_deflater->Out.reset();
        m_deflater->Room = 0;
    }
    if (m_content->Text.room() > kMostKept)
        m_content->Text = Tape();
    if (m_offset + qint64(m_buf.size()) > kMostKeptFile || m_buf.capacity() > kMostKept)
        std::string().swap(m_buf); // an assignment would keep the room
    m_room->Packer = std::move(m_deflater);
    m_room->Pages = std::move(m_content);
    m_room->Buf = std::move(m_buf);
    m_room->Drawings = std::move(m_spare);
    // Within the room reserved: no font given back makes it grow.
    auto &kept = m_room->Fonts;
    for (auto f = m_fonts.rbegin(); f != m_fonts.rend(); ++f) {
        (*f)->Raw = QRawFont();
        (*f)->Tables->release();
        if (kept.size() == Room::kKeptFonts)
            kept.pop_back();
        kept.insert(kept.begin(), std::move(*f));
    }
    const std::lock_guard lock(Room::keptMutex());
    Room::kept() = std::move(m_room);
}

TPdfWriter::TPdfWriter(QIODevice &out, double dpi, const QString &title, const QString &creator)
    : m_out(out), m_scale(72.0 / dpi), m_title(title), m_creator(creator)
{
    takeRoom();
    m_objects.resize(4); // the catalog, the page tree, the fonts, the information
    m_buf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    m_packer = std::thread([this] { pack(); });
}

TPdfWriter::~TPdfWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
        m_jobs.clear(); // a file given up: what waits is not written
    }
    m_changed.notify_all();
    m_packer.join();
    giveBackRoom();
}

// Writes out, compresses and writes the pages handed over, in their order,
// while the pages after them are laid out and drawn; at the end, the
// fonts' objects, while the next font is made.
void TPdfWriter::pack()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_packing = true;
        lock.unlock();
        m_changed.notify_all();
        try {
            if (job.Drawn) {
                m_content->write(*job.Drawn);
                outputStream(job.Stream, job.Dict, m_content->Text.view());
            } else if (job.Stream) {
                outputStream(job.Stream, job.Dict, job.Data);
            }
            if (job.After)
                outputObject(job.After);
            output(job.AfterText);
        } catch (...) {
            m_ok = false;
        }
        lock.lock();
        if (job.Drawn)
            m_spare.push_back(std::move(job.Drawn));
        m_packing = false;
        m_changed.notify_all();
    }
}

void TPdfWriter::handOver(Job job)
{
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        // A few pages ahead at most, so that the memory stays that of a page.
        m_changed.wait(lock, [this] { return m_jobs.size() < kPending; });
        m_jobs.push_back(std::move(job));
        // The packer sleeps only when it has nothing left, and waking it
        // is a system call: it is woken for the second page waiting (or
        // by drain()), not for each. Never for more than kPending, or the
        // wait above would never end.
        wake = m_jobs.size() >= kWake;
    }
    if (wake)
        m_changed.notify_all();
}

void TPdfWriter::drain()
{
    std::unique_lock lock(m_mutex);
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_packing; });
}

void TPdfWriter::put(std::string_view s)
{
    if (m_handing)
        m_handed.AfterText += s;
    else
        output(s);
}

void TPdfWriter::startObject(int id)
{
    if (!m_handing) {
        outputObject(id);
        return;
    }
    handOverText();
    m_handed.After = id;
}

void TPdfWriter::writeStream(int id, const std::string &dict, std::string data)
{
    if (!m_handing) {
        outputStream(id, dict, data);
        return;
    }
    handOverText();
    Job job;
    job.Stream = id;
    job.Dict = dict;
    job.Data = std::move(data);
    handOver(std::move(job));
}

void TPdfWriter::handOverText()
{
    if (m_handed.After || !m_handed.AfterText.empty())
        handOver(std::exchange(m_handed, Job()));
}

void TPdfWriter::output(std::string_view s)
{
    m_buf += s;
    if (m_buf.size() >= kChunk)
        flushOut();
}

void TPdfWriter::flushOut()
{
    if (m_buf.empty())
        return;
    if (m_out.write(m_buf.data(), qint64(m_buf.size())) != qint64(m_buf.size()))
        m_ok = false;
    m_offset += qint64(m_buf.size());
    m_buf.clear();
}

int TPdfWriter::newObject()
{
    const std::lock_guard lock(m_mutex);
    m_objects.push_back(0);
    return int(m_objects.size());
}

void TPdfWriter::outputObject(int id)
{
    {
        const std::lock_guard lock(m_mutex);
        m_objects[size_t(id - 1)] = m_offset + qint64(m_buf.size());
    }
    std::string s;
    appendInt(s, id);
    s += " 0 obj\n";
    output(s);
}

void TPdfWriter::outputStream(int id, const std::string &dict, std::string_view data)
{
    outputObject(id);
    // A stream that cannot be compressed is stored as it is.
    std::string_view packed;
    const bool packs = m_deflater->pack(data, packed);
    const std::string_view body = packs ? packed : data;
    std::string head = "<< /Length ";
    appendInt(head, qint64(body.size()));
    if (packs)
        head += " /Filter /FlateDecode";
    head += dict;
    head += " >>\nstream\n";
    output(head);
    output(body);
    output("\nendstream\nendobj\n");
}

void TPdfWriter::beginPage(const QSizeF &paperPt)
{
    m_paper = paperPt;
    {
        // The room of a page written out already: the pages of a printout
        // are much alike, and so are their drawings' sizes.
        const std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            m_drawing = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    if (!m_drawing)
        m_drawing = std::make_unique<Drawing>();
    m_drawing->clear(paperPt);
    m_later = 0;
}

int TPdfWriter::later()
{
    m_later = newObject();
    m_drawing->add(Drawing::Later);
    return m_later;
}

void TPdfWriter::beginLater(int id)
{
    beginPage(m_paper);
    m_later = id;
}

void TPdfWriter::appendPaper(std::string &s) const
{
    s += "[0 0 ";
    AppendPdfNumber(s, m_paper.width());
    s += ' ';
    AppendPdfNumber(s, m_paper.height());
    s += ']';
}

void TPdfWriter::endLater()
{
    std::string dict = " /Type /XObject /Subtype /Form /BBox ";
    appendPaper(dict);
    dict += " /Resources << /Font 3 0 R >>";
    handOver({m_later, std::move(dict), std::move(m_drawing), 0, {}, {}});
}

void TPdfWriter::fillRect(const QRectF &r, const QColor &color)
{
    m_drawing->add(Drawing::Fill, r, color.rgb());
}

void TPdfWriter::strokeRect(const QRectF &r, double penWidth)
{
    m_drawing->add(Drawing::Stroke, r, penWidth);
}

void TPdfWriter::Content::write(const Drawing &d)
{
    Text.clear();
    Paper = d.Paper;
    InText = false;
    Path = false;
    Fill = qRgb(0, 0, 0);
    LineWidth = -1;
    FontSlot = -1;
    Size = 0;
    using D = Drawing;
    const char *p = d.Bytes.data();
    const char *const end = p + d.Bytes.size();
    while (p != end) {
        const unsigned what = static_cast<unsigned char>(*p++);
        switch (what & 7) {
        case D::Fill: {
            const auto r = D::load<QRectF>(p);
            fillRect(r, D::load<QRgb>(p));
            break;
        }
        case D::Stroke: {
            const auto r = D::load<QRectF>(p);
            strokeRect(r, D::load<double>(p));
            break;
        }
        case D::Glyphs: {
            Font *const f = D::load<Font *>(p);
            const auto size = D::load<double>(p);
            const auto x = D::load<double>(p);
            const QPointF origin(x, D::load<double>(p));
            const size_t count = D::load<quint32>(p);
            const unsigned form = what & (D::WideIds | D::ExactX | D::OneY);
            const char *const ids = p;
            const char *const xs = ids + count * (form & D::WideIds ? 4 : 2);
            const char *const ys = xs + count * (form & D::ExactX ? 4 : 8);
            p = ys + (!count ? 0 : form & D::OneY ? 8 : count * 8);
            if (form == (D::ExactX | D::OneY))
                glyphs(*f, size, GlyphRun<true>{ids, xs, ys, form}, count, origin);
            else
                glyphs(*f, size, GlyphRun<false>{ids, xs, ys, form}, count, origin);
            break;
        }
        case D::Later:
            textMode(false);
            endPath();
            Text += "q 0 g /L Do Q\n"; // the fill colour its own, whatever the page's is then
            break;
        }
    }
    textMode(false);
    endPath();
}

// Text and paths do not mix: rectangles waiting for their stroke are
// stroked before a text object starts.
void TPdfWriter::Content::textMode(bool on)
{
    if (on)
        endPath();
    if (on == InText)
        return;
    Text += on ? "BT\n" : "ET\n";
    InText = on;
    LineX = LineY = 0; // a text object starts at the origin
}

void TPdfWriter::Content::endPath()
{
    if (Path)
        Text += "S\n";
    Path = false;
}

void TPdfWriter::Content::fillWith(QRgb color)
{
    if (color == Fill)
        return;
    Fill = color;
    if (qRed(color) == qGreen(color) && qGreen(color) == qBlue(color)) {
        Text.number(qRed(color) / 255.0, 3);
        Text += " g\n";
        return;
    }
    Text.number(qRed(color) / 255.0, 3);
    Text += ' ';
    Text.number(qGreen(color) / 255.0, 3);
    Text += ' ';
    Text.number(qBlue(color) / 255.0, 3);
    Text += " rg\n";
}

void TPdfWriter::Content::fillRect(const QRectF &r, QRgb color)
{
    textMode(false);
    endPath();
    fillWith(color);
    appendRect(r);
    Text += " f\n";
}

// Every cell's border is one: its four numbers made at once.
void TPdfWriter::Content::appendRect(const QRectF &r)
{
    char *p = Text.make(4 * (kMostFixed + 1) + 4);
    const auto number = [&p](double v, char after) {
        p = putNumber(p, v, 2);
        *p++ = after;
    };
    number(r.x() * Scale, ' ');
    number(Paper.height() - r.bottom() * Scale, ' ');
    number(r.width() * Scale, ' ');
    number(r.height() * Scale, ' ');
    p = putText(p, "re");
    Text.made(p);
}

// Rectangles drawn one after the other are one path, stroked once.
void TPdfWriter::Content::strokeRect(const QRectF &r, double penWidth)
{
    textMode(false);
    const double width = std::round(penWidth * Scale * 1000) / 1000;
    if (width != LineWidth) {
        endPath();
        Text.number(width, 3);
        Text += " w\n";
        LineWidth = width;
    }
    appendRect(r);
    Text += '\n';
    Path = true;
}
namespace {

// A face's licence, in its OpenType tables, may forbid embedding it
// (restricted) or allow only its bitmaps; a face that is not scalable has
// no outlines to embed. Such a face is refused before anything is drawn
// with it.
std::optional<TPdfFontRefused::Reason> unembeddable(const QRawFont &raw, const TFontTables &tables)
{
    using R = TPdfFontRefused::Reason;
    const quint16 fsType = FontU16(tables.table("OS/2", 10), 8);
    if ((fsType & 0x000F) == 0x0002)
        return R::Forbidden;
    if (fsType & 0x0200)
        return R::BitmapsOnly;
    if (!QFontDatabase::isScalable(raw.familyName(), raw.styleName()) &&
        raw.pathForGlyph(raw.glyphIndexesForString(QStringLiteral("H")).value(0)).isEmpty())
        return R::NoOutlines;
    return std::nullopt;
}

} // namespace

void TPdfWriter::refuseUnembeddable(const QRawFont &raw, const TFontTables &tables)
{
    if (const auto why = unembeddable(raw, tables))
        throw TPdfFontRefused{(raw.familyName() + QLatin1Char(' ') + raw.styleName()).trimmed(), *why};
}

// In thousandths of the em, to a tenth, from the engine's advances as the
// face designs them.
void TPdfWriter::askWidths(Font &f, const quint32 *glyphs, size_t count)
{
    std::vector<quint32> unknown;
    for (size_t i = 0; i < count; ++i)
        if (glyphs[i] < f.Tenths.size() && f.Tenths[glyphs[i]] == Font::kUnknownWidth)
            unknown.push_back(glyphs[i]);
    if (unknown.empty())
        return;
    std::vector<QPointF> advances(unknown.size());
    const double pixels = f.Raw.pixelSize();
    if (pixels <= 0 ||
        !f.Raw.advancesForGlyphIndexes(unknown.data(), advances.data(), int(unknown.size()),
                                       QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics))
        advances.assign(unknown.size(), QPointF());
    for (size_t i = 0; i < unknown.size(); ++i)
        f.Tenths[unknown[i]] = pixels > 0 ? qint32(std::lround(advances[i].x() * 10000 / pixels)) : 0;
}

TPdfWriter::Font &TPdfWriter::fontOf(const QRawFont &raw)
{
    for (const auto &[from, font] : m_drawnFrom)
        if (from == raw)
            return *font;
    const QString family = raw.familyName(), style = raw.styleName();
    for (const auto &f : m_fonts)
        if (f->Family == family && f->Style == style) {
            m_drawnFrom.emplace_back(raw, f.get());
            return *f;
        }
    std::unique_ptr<Font> f;
    // The face as an earlier file read it: its tables and widths are the
    // same, the rest is this file's.
    auto &kept = m_room->Fonts;
    for (auto k = kept.begin(); k != kept.end(); ++k)
        if ((*k)->Family == family && (*k)->Style == style && (*k)->Tables->serve(raw)) {
            f = std::move(*k);
            kept.erase(k);
            break;
        }
    if (!f) {
        f = std::make_unique<Font>();
        f->Family = family;
        f->Style = style;
        f->Tables = std::make_unique<TFontTables>(raw);
        const TFontTables &tables = *f->Tables;
        refuseUnembeddable(raw, tables);
        f->Outlines = tables.table("glyf", 4).isEmpty() || tables.table("loca", 4).isEmpty();
        f->UnitsPerEm = std::max(16, int(FontU16(tables.head(), 18)));
        const int glyphs = FontU16(tables.maxp(), 4);
        const int metrics = std::max(1, int(FontU16(tables.hhea(), 34)));
        if (glyphs == 0 || tables.hhea().isEmpty()) {
            // No tables of glyphs and advances (a Type 1 face): any glyph
            // id may come, its advance asked of the engine when it does.
            f->AskedWidths = true;
            f->Tenths.assign(size_t(0x10000), Font::kUnknownWidth);
        } else {
            // Only the long entries hold advances: a glyph after them takes the last one's.
            const QByteArray hmtx = tables.table("hmtx", quint32(metrics) * 4);
            // Rounded half up in whole numbers: the quotient is never within a
            // double's error of a half without being one.
            const qint64 perEm = qint64(f->UnitsPerEm);
            f->Tenths.resize(size_t(glyphs));
            for (int g = 0; g < glyphs; ++g) {
                const qint64 advance = FontU16(hmtx, qsizetype(std::min(g, metrics - 1)) * 4);
                f->Tenths[size_t(g)] = qint32((advance * 20000 + perEm) / (2 * perEm));
            }
        }
    }
    f->Raw = raw;
    f->Italic = raw.style() != QFont::StyleNormal;
    f->Slot = int(m_fonts.size());
    f->Resource = "F" + std::to_string(m_fonts.size() + 1);
    f->Object = newObject();
    f->Used.assign(f->Tenths.size(), false);
    m_fonts.push_back(std::move(f));
    m_drawnFrom.emplace_back(raw, m_fonts.back().get());
    return *m_fonts.back();
}

void TPdfWriter::drawGlyphs(const QGlyphRun &run, const QPointF &origin)
{
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    drawGlyphs(run.rawFont(), glyphs.constData(), positions.constData(),
               size_t(std::min(glyphs.size(), positions.size())), origin);
}

void TPdfWriter::drawGlyphs(const QRawFont &raw, const quint32 *glyphs, const QPointF *positions, size_t count,
                            const QPointF &origin)
{
    Font &f = fontOf(raw);
    const double size = raw.pixelSize() * m_scale;
    if (size <= 0)
        return;
    if (f.AskedWidths)
        askWidths(f, glyphs, count);
    m_drawing->addGlyphs(&f, size, glyphs, positions, count, origin);
}

template <bool Short>
void TPdfWriter::Content::glyphs(Font &f, double size, const GlyphRun<Short> &run, size_t count,
                                 const QPointF &origin)
{
    const int slot = f.Slot;
    textMode(true);
    fillWith(qRgb(0, 0, 0));
    if (slot != FontSlot || size != Size) {
        Text += '/';
        Text += f.Resource;
        Text += ' ';
        Text.number(size, 3);
        Text += " Tf\n";
        FontSlot = slot;
        Size = size;
    }
    const double perUnit = size / 1000;
    // Written straight into room made for the most a glyph can take: a
    // text of its own (the one before closed, its move's two numbers, the
    // array's bracket) or a shift.
    constexpr size_t kMostPerGlyph = 6 + 2 * kMostFixed + 5 + 1 + 4 + 1;
    char *const base = Text.make(count * kMostPerGlyph + 8);
    char *p = base;
    bool open = false, shifted = false; // a text being written; with a shift inside
    size_t array = 0;                   // where its '[' goes once a shift makes it an array
    double pen = 0, baseline = 0;
    const auto close = [&] { p = shifted ? putText(p, ")] TJ\n") : putText(p, ") Tj\n"); };
    // Taken out of the loop: the bytes it writes could be any of them, as
    // far as the compiler knows.
    const double scale = Scale, height = Paper.height();
    const bool oneY = run.oneY();
    const double runY = count ? height - (origin.y() + run.y(0)) * scale : 0;
    std::vector<bool> &used = f.Used;
    const size_t known = used.size();
    long long fromX = LineX, fromY = LineY;
    for (size_t i = 0; i < count; ++i) {
        const quint32 g = run.id(i);
        if (g < known)
            used[g] = true;
        const double x = (origin.x() + run.x(i)) * scale;
        const double y = oneY ? runY : height - (origin.y() + run.y(i)) * scale;
        const double shift = (pen - x) / perUnit; // thousandths of the em, as TJ counts
        if (!open || std::fabs(y - baseline) > 0.001 || std::fabs(shift) > 5000) {
            if (open)
                close();
            // From the start of the text before: the file says where each
            // text starts to a thousandth of a point, without adding up
            // the rounding of the moves.
            const long long atX = std::llround(x * 1000), atY = std::llround(y * 1000);
            p = putFixed(p, atX - fromX, 3);
            *p++ = ' ';
            p = putFixed(p, atY - fromY, 3);
            p = putText(p, " Td ");
            fromX = atX;
            fromY = atY;
            array = size_t(p - base);
            *p++ = '(';
            open = true;
            shifted = false;
            pen = x;
            baseline = y;
        } else if (std::fabs(shift) >= 0.5) {
            // The glyph stands apart from where the last one's width took
            // the pen: a kerning pair, the gap to the next cell.
            const double written = std::round(shift * 10) / 10;
            if (!shifted) {
                std::memmove(base + array + 1, base + array, size_t(p - (base + array)));
                base[array] = '[';
                ++p;
            }
            *p++ = ')';
            p = putFixed(p, std::llround(written * 10), 1);
            *p++ = '(';
            shifted = true;
            pen -= written * perUnit;
        }
        p = putGlyph(p, g);
        pen += f.width(g) * perUnit;
    }
    if (open)
        close();
    LineX = fromX;
    LineY = fromY;
    Text.made(p);
}

void TPdfWriter::endPage()
{
    const int content = newObject();
    const int page = newObject();
    m_pages.push_back(page);
    std::string s = "<< /Type /Page /Parent 2 0 R /MediaBox ";
    appendPaper(s);
    s += " /Resources << /ProcSet [/PDF /Text] /Font 3 0 R";
    if (m_later) {
        s += " /XObject << /L ";
        appendInt(s, m_later);
        s += " 0 R >>";
    }
    s += " >> /Contents ";
    appendInt(s, content);
    s += " 0 R >>\nendobj\n";
    handOver({content, {}, std::move(m_drawing), page, std::move(s), {}});
}
namespace {

// Calls `take(character, glyph)` for every character the font's Unicode
// table maps, in the order of the characters; false when the font has no
// such table in a form read here (segments, format 4, or groups, format 12).
template <typename Take>
bool eachMapped(const QByteArray &cmap, Take &&take)
{
    const int tables = FontU16(cmap, 2);
    qsizetype segments = -1, groups = -1;
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 4 + qsizetype(i) * 8;
        const int platform = FontU16(cmap, record), encoding = FontU16(cmap, record + 2);
        const qsizetype at = qsizetype(FontU32(cmap, record + 4));
        const int format = FontU16(cmap, at);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (unicode && format == 12 && groups < 0)
            groups = at;
        if (unicode && format == 4 && segments < 0)
            segments = at;
    }
    if (groups >= 0) {
        const quint32 count = FontU32(cmap, groups + 12);
        if (groups + 16 + qsizetype(count) * 12 > cmap.size())
            return false;
        for (quint32 n = 0; n < count; ++n) {
            const qsizetype group = groups + 16 + qsizetype(n) * 12;
            const quint32 first = FontU32(cmap, group), last = std::min<quint32>(FontU32(cmap, group + 4), 0x10FFFF);
            const quint32 glyph = FontU32(cmap, group + 8);
            for (quint32 c = first; c <= last; ++c)
                take(char32_t(c), glyph + (c - first));
        }
        return true;
    }
    if (segments < 0)
        return false;
    const qsizetype count = FontU16(cmap, segments + 6) / 2;
    const qsizetype ends = segments + 14, starts = ends + count * 2 + 2, deltas = starts + count * 2,
                    ranges = deltas + count * 2;
    if (ranges + count * 2 > cmap.size())
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        const unsigned first = FontU16(cmap, starts + i * 2), last = FontU16(cmap, ends + i * 2);
        const unsigned delta = FontU16(cmap, deltas + i * 2), range = FontU16(cmap, ranges + i * 2);
        for (unsigned c = first; c <= last && first <= last; ++c) {
            unsigned glyph = 0;
            if (range == 0) {
                glyph = (c + delta) & 0xFFFF;
            } else {
                const qsizetype at = ranges + i * 2 + range + qsizetype(c - first) * 2;
                glyph = FontU16(cmap, at);
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            take(char32_t(c), glyph);
        }
    }
    return true;
}

} // namespace

void TPdfWriter::writeFont(Font &f)
{
    const int cid = newObject(), descriptor = newObject(), file = newObject(), unicode = newObject();
    // A subset's name: six capitals of its own, then the font's.
    std::string name(6, 'A');
    for (size_t i = 0, n = size_t(f.Object); i < 6; ++i, n /= 26)
        name[5 - i] = char('A' + n % 26);
    name += '+';
    for (const QChar c : f.Family + QLatin1Char('-') + f.Style)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += char(c.unicode());
        else if (c == QLatin1Char('-'))
            name += '-';

    std::string s;
    startObject(f.Object);
    s = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [";
    appendInt(s, cid);
    s += " 0 R] /ToUnicode ";
    appendInt(s, unicode);
    s += " 0 R >>\nendobj\n";
    put(s);

    // A face that is not TrueType: its used glyphs' outlines, in
    // thousandths of the em, as the engine reads them from any format.
    std::vector<QPainterPath> outlines;
    QRectF box;
    if (f.Outlines) {
        QRawFont design = f.Raw;
        design.setPixelSize(1000);
        const QTransform up(1, 0, 0, -1, 0, 0);
        size_t last = f.Used.size();
        while (last > 0 && !f.Used[last - 1])
            --last;
        outlines.resize(last);
        for (size_t g = 1; g < last; ++g)
            if (f.Used[g]) {
                outlines[g] = up.map(design.pathForGlyph(quint32(g)));
                box |= outlines[g].boundingRect();
            }
    }

    startObject(cid);
    s = std::string("<< /Type /Font /Subtype ") + (f.Outlines ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont /" +
        name + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    appendInt(s, descriptor);
    s += f.Outlines ? " 0 R /DW 1000 /W [" : " 0 R /CIDToGIDMap /Identity /DW 1000 /W [";
    for (size_t g = 0; g < f.Used.size(); ++g)
        if (f.Used[g]) {
            appendInt(s, qint64(g));
            s += " [";
            AppendPdfNumber(s, f.width(quint32(g)), 1);
            s += "] ";
        }
    s += "] >>\nendobj\n";
    put(s);

    const TFontTables &tables = *f.Tables;
    const QByteArray &head = tables.head(), &hhea = tables.hhea();
    const double k = 1000 / f.UnitsPerEm;
    const auto scaled = [k](quint16 v) { return std::lround(qint16(v) * k); };
    startObject(descriptor);
    s = "<< /Type /FontDescriptor /FontName /" + name + " /Flags ";
    appendInt(s, f.Italic ? 4 + 64 : 4);
    s += " /FontBBox [";
    if (f.Outlines) {
        for (const double v : {box.left(), box.top(), box.right(), box.bottom()}) {
            appendInt(s, std::lround(v));
            s += ' ';
        }
    } else {
        for (int at : {36, 38, 40, 42}) {
            appendInt(s, scaled(FontU16(head, at)));
            s += ' ';
        }
    }
    s += "] /ItalicAngle ";
    appendInt(s, f.Italic ? -11 : 0);
    const double pixels = f.Raw.pixelSize() > 0 ? f.Raw.pixelSize() : 1;
    const long ascent = f.Outlines ? std::lround(f.Raw.ascent() * 1000 / pixels) : scaled(FontU16(hhea, 4));
    s += " /Ascent ";
    appendInt(s, ascent);
    s += " /Descent ";
    appendInt(s, f.Outlines ? -std::lround(f.Raw.descent() * 1000 / pixels) : scaled(FontU16(hhea, 6)));
    s += " /CapHeight ";
    appendInt(s, ascent);
    s += f.Outlines ? " /StemV 80 /FontFile3 " : " /StemV 80 /FontFile2 ";
    appendInt(s, file);
    s += " 0 R >>\nendobj\n";
    put(s);

    if (f.Outlines) {
        writeStream(file, " /Subtype /CIDFontType0C", CidFontFromOutlines(name, outlines));
    } else {
        std::string font = tables.subset(f.Used);
        std::string length1 = " /Length1 ";
        appendInt(length1, qint64(font.size()));
        writeStream(file, length1, std::move(font));
    }

    // The character behind each glyph, for copying and searching: the
    // lowest that the font's own table maps to it.
    std::vector<char32_t> chars(f.Used.size(), 0);
    const auto take = [&](char32_t c, quint32 glyph) {
        if (c >= 0x20 && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF && glyph != 0 && glyph < chars.size() &&
            f.Used[glyph] && chars[glyph] == 0)
            chars[glyph] = c;
    };
    if (!eachMapped(tables.table("cmap"), take)) {
        // A table read otherwise (a Type 1 face has none): every character
        // of the Basic Multilingual Plane asked of the font.
        std::vector<QChar> all;
        all.reserve(0x10000);
        for (unsigned c = 0x20; c < 0x10000; ++c)
            if (c < 0xD800 || c > 0xDFFF)
                all.push_back(QChar(char16_t(c)));
        std::vector<quint32> ids(all.size(), 0);
        int found = int(ids.size());
        if (f.Raw.glyphIndexesForChars(all.data(), int(all.size()), ids.data(), &found))
            for (size_t i = 0; i < ids.size() && i < size_t(found); ++i)
                take(all[i].unicode(), ids[i]);
    }
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<size_t> mapped;
    for (size_t g = 0; g < chars.size(); ++g)
        if (chars[g] != 0)
            mapped.push_back(g);
    for (size_t from = 0; from < mapped.size(); from += 100) {
        const size_t to = std::min(mapped.size(), from + 100);
        appendInt(map, qint64(to - from));
        map += " beginbfchar\n";
        for (size_t i = from; i < to; ++i) {
            map += '<';
            appendHex4(map, unsigned(mapped[i]));
            map += "> <";
            appendUtf16(map, chars[mapped[i]]);
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    writeStream(unicode, "", std::move(map));
}

bool TPdfWriter::finish()
{
    // The pages' glyphs are marked used as the packer writes them out.
    drain();
    // A font's objects are written and compressed on the packer's thread
    // while the next font's glyphs are picked out and mapped here.
    m_handing = true;
    for (const auto &f : m_fonts)
        writeFont(*f);
    handOverText();
    drain();
    m_handing = false;
    std::string s;
    startObject(3);
    s = "<<";
    for (const auto &f : m_fonts) {
        s += " /" + f->Resource + ' ';
        appendInt(s, f->Object);
        s += " 0 R";
    }
    s += " >>\nendobj\n";
    put(s);

    startObject(2);
    put("<< /Type /Pages /Kids [");
    s.clear();
    for (const int p : m_pages) {
        appendInt(s, p);
        s += " 0 R ";
        if (s.size() > 4096) {
            put(s);
            s.clear();
        }
    }
    s += "] /Count ";
    appendInt(s, qint64(m_pages.size()));
    s += " >>\nendobj\n";
    put(s);

    startObject(1);
    put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    startObject(4);
    put("<< /Title " + textString(m_title) + " /Creator " + textString(m_creator) + " /Producer " +
        textString(m_creator) + " >>\nendobj\n");

    const qint64 xref = m_offset + qint64(m_buf.size());
    s = "xref\n0 ";
    appendInt(s, qint64(m_objects.size()) + 1);
    s += "\n0000000000 65535 f \n";
    put(s);
    for (const qint64 at : m_objects) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(at));
        m_buf += entry;
        if (m_buf.size() >= kChunk)
            flushOut();
    }
    s = "trailer\n<< /Size ";
    appendInt(s, qint64(m_objects.size()) + 1);
    s += " /Root 1 0 R /Info 4 0 R >>\nstartxref\n";
    appendInt(s, xref);
    s += "\n%%EOF\n";
    put(s);
    flushOut();
    return m_ok;
}
