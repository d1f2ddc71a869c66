#include "fontsubset.h"

#include <QtEndian>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

quint16 be16(const char *p)
{
    return qFromBigEndian<quint16>(p);
}

quint32 be32(const char *p)
{
    return qFromBigEndian<quint32>(p);
}

quint32 tagOf(const char *tag)
{
    return be32(tag);
}

// The sum of the table's big-endian words, the last one filled with zeros.
quint32 tableChecksum(std::string_view t)
{
    quint32 sum = 0;
    size_t i = 0;
    for (; i + 4 <= t.size(); i += 4)
        sum += be32(t.data() + i);
    if (i < t.size()) {
        char last[4] = {};
        std::memcpy(last, t.data() + i, t.size() - i);
        sum += be32(last);
    }
    return sum;
}

// The glyphs a composite glyph is made of: `outline` holds the glyph's
// bytes as far as the table has them, `length` is what the index gives it.
void componentsOf(std::string_view outline, quint32 length, std::vector<quint32> &out)
{
    const auto u16 = [&](size_t at) { return at + 2 <= outline.size() ? be16(outline.data() + at) : 0; };
    if (length < 10 || qint16(u16(0)) >= 0)
        return;
    size_t at = 10;
    for (;;) {
        if (at + 4 > length)
            return;
        const quint16 flags = u16(at);
        out.push_back(u16(at + 2));
        at += 4 + ((flags & 0x0001) ? 4 : 2);
        if (flags & 0x0008)
            at += 2;
        else if (flags & 0x0040)
            at += 4;
        else if (flags & 0x0080)
            at += 8;
        if (!(flags & 0x0020))
            return;
    }
}

} // namespace

quint16 FontU16(const QByteArray &table, qsizetype at)
{
    return at >= 0 && at + 2 <= table.size() ? be16(table.constData() + at) : 0;
}

quint32 FontU32(const QByteArray &table, qsizetype at)
{
    return (quint32(FontU16(table, at)) << 16) | FontU16(table, at + 2);
}

// A font file opened for its tables: the face's table directory, the
// tables read with pread() as they are asked for.
struct TFontTables::File {
    struct Table {
        quint32 Offset = 0, Length = 0;
    };
    int Fd = -1;
    std::map<quint32, Table> Tables;

    ~File()
    {
        if (Fd >= 0)
            ::close(Fd);
    }

    bool read(quint64 at, char *to, size_t n) const
    {
        while (n > 0) {
            const ssize_t got = ::pread(Fd, to, n, off_t(at));
            if (got <= 0)
                return false;
            to += got;
            at += quint64(got);
            n -= size_t(got);
        }
        return true;
    }

    // The table's first `length` bytes, or all of a shorter one; `ok`
    // false when they could not be read.
    QByteArray table(quint32 tag, quint32 length, bool &ok) const
    {
        ok = true;
        const auto t = Tables.find(tag);
        if (t == Tables.end())
            return {};
        QByteArray bytes(qsizetype(std::min(length, t->second.Length)), Qt::Uninitialized);
        ok = read(t->second.Offset, bytes.data(), size_t(bytes.size()));
        return ok ? bytes : QByteArray();
    }

    // The face `index` of the file (of a collection, or its only one) with
    // every table inside the file; none otherwise.
    static std::unique_ptr<File> open(const char *path, int index)
    {
        auto f = std::make_unique<File>();
        f->Fd = ::open(path, O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (f->Fd < 0 || ::fstat(f->Fd, &st) != 0)
            return nullptr;
        const quint64 size = quint64(st.st_size);
        char head[12];
        if (!f->read(0, head, sizeof head))
            return nullptr;
        quint64 at = 0;
        if (be32(head) == tagOf("ttcf")) {
            char entry[4];
            if (index < 0 || quint32(index) >= be32(head + 8) || !f->read(12 + quint64(index) * 4, entry, 4))
                return nullptr;
            at = be32(entry);
            if (!f->read(at, head, sizeof head))
                return nullptr;
        } else if (index != 0) {
            return nullptr;
        }
        const unsigned count = be16(head + 4);
        std::string dir(size_t(count) * 16, '\0');
        if (!f->read(at + 12, dir.data(), dir.size()))
            return nullptr;
        for (unsigned i = 0; i < count; ++i) {
            const char *e = dir.data() + size_t(i) * 16;
            const Table t{be32(e + 8), be32(e + 12)};
            if (quint64(t.Offset) + t.Length > size)
                return nullptr;
            f->Tables[be32(e)] = t;
        }
        return f;
    }
};

namespace {

// The files that may hold the face: the font configuration's fonts of its
// family and style (the text engine found the face among them).
std::vector<std::pair<QByteArray, int>> candidateFiles(const QRawFont &raw)
{
    std::vector<std::pair<QByteArray, int>> files;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray family = raw.familyName().toUtf8(), style = raw.styleName().toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.constData()));
    if (!style.isEmpty())
        FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8 *>(style.constData()));
    FcObjectSet *wanted = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    if (FcFontSet *set = FcFontList(nullptr, pattern, wanted)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch)
                index = 0;
            files.emplace_back(QByteArray(reinterpret_cast<const char *>(file)), index);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return files;
}

} // namespace

TFontTables::TFontTables(const QRawFont &raw)
    : m_raw(raw), m_head(raw.fontTable("head")), m_hhea(raw.fontTable("hhea")), m_maxp(raw.fontTable("maxp"))
{
    // The file is this face's when its header (with the checksum of the
    // whole file and its dates), its metrics' header and its glyph count
    // are the engine's, byte for byte, and it has outlines to read.
    if (m_head.isEmpty() || m_hhea.isEmpty() || m_maxp.isEmpty())
        return;
    for (const auto &[path, index] : candidateFiles(raw)) {
        auto file = File::open(path.constData(), index);
        if (!file || !file->Tables.count(tagOf("glyf")) || !file->Tables.count(tagOf("loca")))
            continue;
        bool ok = true;
        const auto same = [&](const char *tag, const QByteArray &engine) {
            return ok && file->table(tagOf(tag), kWhole, ok) == engine && ok;
        };
        if (same("head", m_head) && same("hhea", m_hhea) && same("maxp", m_maxp)) {
            m_file = std::move(file);
            return;
        }
    }
}

TFontTables::~TFontTables() = default;

void TFontTables::release()
{
    m_raw = QRawFont();
    m_glyf = QByteArray();
    m_glyfRead = false;
}

bool TFontTables::serve(const QRawFont &raw)
{
    if (raw.fontTable("head") != m_head || raw.fontTable("hhea") != m_hhea || raw.fontTable("maxp") != m_maxp)
        return false;
    m_raw = raw;
    return true;
}

QByteArray TFontTables::table(const char *tag, quint32 length) const
{
    const quint32 key = tagOf(tag);
    if (length == kWhole)
        for (const auto &[kept, t] : m_whole)
            if (kept == key)
                return t;
    QByteArray t;
    bool ok = false;
    if (m_file)
        t = m_file->table(key, length, ok);
    if (!ok) {
        t = m_raw.fontTable(tag);
        if (quint32(t.size()) > length)
            t.truncate(qsizetype(length));
    }
    if (length == kWhole)
        m_whole.emplace_back(key, t);
    return t;
}

QByteArray TFontTables::outlines(quint32 offset, quint32 length) const
{
    if (m_file) {
        const File::Table glyf = m_file->Tables.at(tagOf("glyf"));
        if (offset >= glyf.Length)
            return {};
        QByteArray part(qsizetype(std::min(length, glyf.Length - offset)), Qt::Uninitialized);
        if (m_file->read(quint64(glyf.Offset) + offset, part.data(), size_t(part.size())))
            return part;
    }
    if (!m_glyfRead) {
        m_glyf = m_raw.fontTable("glyf");
        m_glyfRead = true;
    }
    return m_glyf.mid(qsizetype(std::min<quint32>(offset, quint32(m_glyf.size()))), qsizetype(length));
}

std::string TFontTables::subset(std::vector<bool> used) const
{
    const size_t glyphs = used.size();
    if (glyphs > 0)
        used[0] = true; // the glyph of a missing character
    // The index of the outlines, read as far as the glyphs asked for need it.
    const bool longLoca = FontU16(m_head, 50) == 1;
    const quint32 locaEntry = longLoca ? 4 : 2;
    QByteArray loca;
    const auto indexed = [&](quint32 highest) {
        if (quint64(loca.size()) < (quint64(highest) + 2) * locaEntry)
            loca = table("loca", (highest + 2) * locaEntry);
    };
    const auto offset = [&](quint32 g) -> quint32 {
        return longLoca ? FontU32(loca, qsizetype(g) * 4) : quint32(FontU16(loca, qsizetype(g) * 2)) * 2;
    };
    // The used glyphs' outlines, read a stretch of neighbours at a time (the
    // glyphs a printout uses are a few blocks of the font), then the
    // outlines the composite ones among them are made of, and so on. Each
    // glyph's bytes stay in the stretch they were read with.
    constexpr quint32 kGap = 4096; // bytes not needed read rather than a read more
    struct Piece {
        quint32 Glyph, Stretch, At, Length;
    };
    std::vector<QByteArray> stretches;
    std::vector<Piece> pieces;
    std::vector<quint32> round;
    for (size_t g = 0; g < glyphs; ++g)
        if (used[g])
            round.push_back(quint32(g));
    std::vector<quint32> parts;
    while (!round.empty()) {
        std::sort(round.begin(), round.end());
        indexed(round.back());
        std::vector<quint32> next;
        for (size_t i = 0; i < round.size();) {
            const quint32 from = offset(round[i]);
            quint32 to = std::max(from, offset(round[i] + 1));
            size_t j = i + 1;
            for (; j < round.size(); ++j) {
                const quint32 start = offset(round[j]), end = offset(round[j] + 1);
                if (start < from || quint64(start) > quint64(to) + kGap)
                    break;
                to = std::max(to, end);
            }
            const QByteArray &stretch = stretches.emplace_back(outlines(from, to - from));
            for (; i < j; ++i) {
                const quint32 g = round[i], start = offset(g), end = offset(g + 1);
                const quint32 at = start - from;
                const quint32 length = end > start && at < quint32(stretch.size())
                                           ? std::min(end - start, quint32(stretch.size()) - at)
                                           : 0;
                pieces.push_back({g, quint32(stretches.size() - 1), at, length});
                parts.clear();
                componentsOf(length ? std::string_view(stretch.constData() + at, length) : std::string_view(),
                             end > start ? end - start : 0, parts);
                for (const quint32 p : parts)
                    if (p < glyphs && !used[p]) {
                        used[p] = true;
                        next.push_back(p);
                    }
            }
        }
        round = std::move(next);
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.Glyph < b.Glyph; });

    // The font ends at the highest glyph kept: the pages name glyphs by the
    // font's own ids, and the glyphs after the last one kept need neither
    // an outline, an index entry nor metrics.
    const quint32 count = pieces.empty() ? 0 : pieces.back().Glyph + 1;
    const auto padded = [](size_t n) { return (n + 3) / 4 * 4; };
    size_t glyfSize = 0;
    for (const Piece &p : pieces)
        glyfSize += padded(p.Length);
    // Offsets of two bytes count words: they reach to 128 KB.
    const bool shortLoca = glyfSize < 0x20000;
    std::string newGlyf(glyfSize, '\0'), newLoca((size_t(count) + 1) * (shortLoca ? 2 : 4), '\0');
    const auto putOffset = [&](quint32 g, size_t at) {
        if (shortLoca)
            qToBigEndian(quint16(at / 2), newLoca.data() + size_t(g) * 2);
        else
            qToBigEndian(quint32(at), newLoca.data() + size_t(g) * 4);
    };
    size_t at = 0;
    auto piece = pieces.begin();
    for (quint32 g = 0; g < count; ++g) {
        putOffset(g, at);
        if (piece == pieces.end() || piece->Glyph != g)
            continue;
        std::memcpy(newGlyf.data() + at, stretches[piece->Stretch].constData() + piece->At, piece->Length);
        at += padded(piece->Length);
        ++piece;
    }
    putOffset(count, at);

    std::string newHead(m_head.constData(), size_t(m_head.size()));
    if (newHead.size() >= 54) {
        qToBigEndian(quint32(0), newHead.data() + 8); // checkSumAdjustment, set when the file is whole
        qToBigEndian(quint16(shortLoca ? 0 : 1), newHead.data() + 50);
    }
    std::string newMaxp(m_maxp.constData(), size_t(m_maxp.size()));
    if (newMaxp.size() >= 6)
        qToBigEndian(quint16(count), newMaxp.data() + 4);
    // The metrics: a glyph past the last long entry takes that entry's
    // advance, so the entries up to the new end are the old ones.
    const quint32 metrics = std::min<quint32>(FontU16(m_hhea, 34), count);
    std::string newHhea(m_hhea.constData(), size_t(m_hhea.size()));
    if (newHhea.size() >= 36)
        qToBigEndian(quint16(metrics), newHhea.data() + 34);
    std::string newHmtx(size_t(metrics) * 4 + size_t(count - metrics) * 2, '\0');
    const QByteArray hmtx = table("hmtx", quint32(newHmtx.size()));
    std::memcpy(newHmtx.data(), hmtx.constData(), std::min(newHmtx.size(), size_t(hmtx.size())));

    // The font's tables, in the order of their tags as the table directory
    // wants them, written at once into a file of their total size.
    std::vector<QByteArray> kept;
    kept.reserve(3);
    std::vector<std::pair<const char *, std::string_view>> tables;
    const auto copied = [&](const char *tag) {
        kept.push_back(table(tag));
        if (!kept.back().isEmpty())
            tables.emplace_back(tag, std::string_view(kept.back().constData(), size_t(kept.back().size())));
    };
    copied("cvt ");
    copied("fpgm");
    tables.emplace_back("glyf", newGlyf);
    tables.emplace_back("head", newHead);
    tables.emplace_back("hhea", newHhea);
    tables.emplace_back("hmtx", newHmtx);
    tables.emplace_back("loca", newLoca);
    tables.emplace_back("maxp", newMaxp);
    copied("prep");
    const unsigned n = unsigned(tables.size());
    unsigned power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    size_t total = 12 + 16 * size_t(n);
    for (const auto &[tag, data] : tables)
        total += padded(data.size());
    std::string out(total, '\0');
    char *p = out.data();
    qToBigEndian(quint32(0x00010000), p);
    qToBigEndian(quint16(n), p + 4);
    qToBigEndian(quint16(power * 16), p + 6);
    qToBigEndian(quint16(log2), p + 8);
    qToBigEndian(quint16(n * 16 - power * 16), p + 10);
    char *entry = p + 12;
    size_t where = 12 + 16 * size_t(n);
    quint32 sum = 0; // of the whole file
    size_t headAt = 0;
    for (const auto &[tag, data] : tables) {
        const quint32 checksum = tableChecksum(data);
        std::memcpy(entry, tag, 4);
        qToBigEndian(checksum, entry + 4);
        qToBigEndian(quint32(where), entry + 8);
        qToBigEndian(quint32(data.size()), entry + 12);
        std::memcpy(p + where, data.data(), data.size());
        if (std::strcmp(tag, "head") == 0)
            headAt = where;
        sum += checksum;
        entry += 16;
        where += padded(data.size());
    }
    sum += tableChecksum(std::string_view(p, 12 + 16 * size_t(n)));
    if (headAt != 0 && newHead.size() >= 12)
        qToBigEndian(quint32(0xB1B0AFBA - sum), p + headAt + 8);
    return out;
}
