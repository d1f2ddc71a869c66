#include "fontsubset.h"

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
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}

quint32 be32(const char *p)
{
    return (quint32(be16(p)) << 16) | be16(p + 2);
}

quint32 tagOf(const char *tag)
{
    return be32(tag);
}

void putBe16(char *to, unsigned v)
{
    to[0] = char((v >> 8) & 0xFF);
    to[1] = char(v & 0xFF);
}

void putBe32(char *to, quint32 v)
{
    putBe16(to, v >> 16);
    putBe16(to + 2, v & 0xFFFF);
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
void componentsOf(const QByteArray &outline, qsizetype length, std::vector<quint32> &out)
{
    if (length < 10 || qint16(FontU16(outline, 0)) >= 0)
        return;
    qsizetype at = 10;
    for (;;) {
        if (at + 4 > length)
            return;
        const quint16 flags = FontU16(outline, at);
        out.push_back(FontU16(outline, at + 2));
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

    // The table whole; `ok` false when it could not be read.
    QByteArray table(quint32 tag, bool &ok) const
    {
        ok = true;
        const auto t = Tables.find(tag);
        if (t == Tables.end())
            return {};
        QByteArray bytes(qsizetype(t->second.Length), Qt::Uninitialized);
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

TFontTables::TFontTables(const QRawFont &raw) : m_raw(raw)
{
    // The file is this face's when its header (with the checksum of the
    // whole file and its dates), its metrics' header and its glyph count
    // are the engine's, byte for byte, and it has outlines to read.
    const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), maxp = raw.fontTable("maxp");
    if (head.isEmpty() || hhea.isEmpty() || maxp.isEmpty())
        return;
    for (const auto &[path, index] : candidateFiles(raw)) {
        auto file = File::open(path.constData(), index);
        if (!file || !file->Tables.count(tagOf("glyf")) || !file->Tables.count(tagOf("loca")))
            continue;
        bool ok = true;
        const auto same = [&](const char *tag, const QByteArray &engine) {
            return ok && file->table(tagOf(tag), ok) == engine && ok;
        };
        if (same("head", head) && same("hhea", hhea) && same("maxp", maxp)) {
            m_file = std::move(file);
            return;
        }
    }
}

TFontTables::~TFontTables() = default;

QByteArray TFontTables::table(const char *tag) const
{
    if (m_file) {
        bool ok = true;
        QByteArray t = m_file->table(tagOf(tag), ok);
        if (ok)
            return t;
    }
    return m_raw.fontTable(tag);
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
    const QByteArray head = table("head"), loca = table("loca");
    const bool longLoca = FontU16(head, 50) == 1;
    const size_t glyphs = used.size();
    auto offset = [&](size_t g) -> quint32 {
        return longLoca ? FontU32(loca, qsizetype(g) * 4) : quint32(FontU16(loca, qsizetype(g) * 2)) * 2;
    };
    if (glyphs > 0)
        used[0] = true; // the glyph of a missing character
    // The used glyphs' outlines, read a stretch of neighbours at a time (the
    // glyphs a printout uses are a few blocks of the font), then the
    // outlines the composite ones among them are made of, and so on.
    constexpr quint32 kGap = 4096; // bytes not needed read rather than a read more
    std::map<quint32, QByteArray> outline;
    std::vector<quint32> round;
    for (size_t g = 0; g < glyphs; ++g)
        if (used[g])
            round.push_back(quint32(g));
    while (!round.empty()) {
        std::sort(round.begin(), round.end());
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
            const QByteArray stretch = outlines(from, to - from);
            for (; i < j; ++i) {
                const quint32 g = round[i], start = offset(g), end = offset(g + 1);
                QByteArray &bytes = outline[g];
                if (end > start && start - from < quint32(stretch.size()))
                    bytes = stretch.mid(qsizetype(start - from), qsizetype(end - start));
                std::vector<quint32> parts;
                componentsOf(bytes, qsizetype(end) - qsizetype(start), parts);
                for (const quint32 p : parts)
                    if (p < glyphs && !used[p]) {
                        used[p] = true;
                        next.push_back(p);
                    }
            }
        }
        round = std::move(next);
    }
    // The font's new tables and those it keeps, in the order of their tags
    // as the table directory wants them, written at once into a file of
    // their total size.
    const auto padded = [](size_t n) { return (n + 3) / 4 * 4; };
    size_t glyfSize = 0;
    for (size_t g = 0; g < glyphs; ++g)
        if (used[g])
            glyfSize += padded(size_t(outline[quint32(g)].size()));
    std::string newGlyf(glyfSize, '\0'), newLoca((glyphs + 1) * 4, '\0');
    size_t at = 0;
    for (size_t g = 0; g < glyphs; ++g) {
        putBe32(newLoca.data() + g * 4, quint32(at));
        if (!used[g])
            continue;
        const QByteArray &bytes = outline[quint32(g)];
        std::memcpy(newGlyf.data() + at, bytes.constData(), size_t(bytes.size()));
        at += padded(size_t(bytes.size()));
    }
    putBe32(newLoca.data() + glyphs * 4, quint32(at));
    std::string newHead(head.constData(), size_t(head.size()));
    if (newHead.size() >= 54) {
        newHead[8] = newHead[9] = newHead[10] = newHead[11] = 0; // checkSumAdjustment
        newHead[50] = 0;
        newHead[51] = 1; // long offsets
    }
    std::vector<QByteArray> kept;
    kept.reserve(6);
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
    copied("hhea");
    copied("hmtx");
    tables.emplace_back("loca", newLoca);
    copied("maxp");
    copied("prep");
    const unsigned count = unsigned(tables.size());
    unsigned power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    size_t total = 12 + 16 * size_t(count);
    for (const auto &[tag, data] : tables)
        total += padded(data.size());
    std::string out(total, '\0');
    char *p = out.data();
    putBe32(p, 0x00010000);
    putBe16(p + 4, count);
    putBe16(p + 6, power * 16);
    putBe16(p + 8, log2);
    putBe16(p + 10, count * 16 - power * 16);
    char *entry = p + 12;
    size_t where = 12 + 16 * size_t(count);
    for (const auto &[tag, data] : tables) {
        std::memcpy(entry, tag, 4);
        putBe32(entry + 4, tableChecksum(data));
        putBe32(entry + 8, quint32(where));
        putBe32(entry + 12, quint32(data.size()));
        std::memcpy(p + where, data.data(), data.size());
        entry += 16;
        where += padded(data.size());
    }
    return out;
}
