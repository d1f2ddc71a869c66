#include "cfffont.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

void putU16(std::string &s, unsigned v)
{
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
}

void putU32(std::string &s, quint32 v)
{
    putU16(s, v >> 16);
    putU16(s, v & 0xFFFF);
}

// A number of a glyph's program, in its shortest form.
void putCharNumber(std::string &s, int v)
{
    if (v >= -107 && v <= 107) {
        s += char(v + 139);
    } else if (v >= 108 && v <= 1131) {
        s += char(247 + (v - 108) / 256);
        s += char((v - 108) % 256);
    } else if (v <= -108 && v >= -1131) {
        s += char(251 + (-v - 108) / 256);
        s += char((-v - 108) % 256);
    } else {
        s += char(28);
        putU16(s, unsigned(std::clamp(v, -32768, 32767)) & 0xFFFF);
    }
}

// A number of a dictionary; an offset always in five bytes, so that a
// dictionary's size is known before the offsets it names.
void putDictNumber(std::string &s, int v)
{
    if (v >= -32768 && v <= 32767) {
        putCharNumber(s, v);
        return;
    }
    s += char(29);
    putU32(s, quint32(v));
}

void putOffset(std::string &s, int v)
{
    s += char(29);
    putU32(s, quint32(v));
}

void putOperator(std::string &s, int op)
{
    if (op >= 1200)
        s += char(12), s += char(op - 1200);
    else
        s += char(op);
}

// Items one after another with the offsets that find them.
std::string index(const std::vector<std::string> &items)
{
    std::string s;
    putU16(s, unsigned(items.size()));
    if (items.empty())
        return s;
    size_t total = 1;
    for (const std::string &i : items)
        total += i.size();
    const int size = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
    s += char(size);
    size_t at = 1;
    const auto offset = [&](size_t v) {
        for (int b = size - 1; b >= 0; --b)
            s += char((v >> (8 * b)) & 0xFF);
    };
    offset(at);
    for (const std::string &i : items) {
        at += i.size();
        offset(at);
    }
    for (const std::string &i : items)
        s += i;
    return s;
}

// The glyph's program: its outline as moves, lines and curves, each point
// taken to a whole unit from where the one before was taken, so that the
// rounding does not add up along a contour.
std::string charString(const QPainterPath &path, int bbox[4])
{
    constexpr int kRMoveTo = 21, kRLineTo = 5, kRRCurveTo = 8, kEndChar = 14;
    std::string s;
    int x = 0, y = 0;
    const auto to = [&](const QPointF &p) {
        const int nx = int(std::lround(p.x())), ny = int(std::lround(p.y()));
        bbox[0] = std::min(bbox[0], nx);
        bbox[1] = std::min(bbox[1], ny);
        bbox[2] = std::max(bbox[2], nx);
        bbox[3] = std::max(bbox[3], ny);
        const std::pair<int, int> d(nx - x, ny - y);
        x = nx;
        y = ny;
        return d;
    };
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            const auto [dx, dy] = to(e);
            putCharNumber(s, dx);
            putCharNumber(s, dy);
            putOperator(s, kRMoveTo);
        } else if (e.type == QPainterPath::LineToElement) {
            const auto [dx, dy] = to(e);
            if (dx == 0 && dy == 0)
                continue;
            putCharNumber(s, dx);
            putCharNumber(s, dy);
            putOperator(s, kRLineTo);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < n) {
            for (int k = 0; k < 3; ++k) {
                const auto [dx, dy] = to(path.elementAt(i + k));
                putCharNumber(s, dx);
                putCharNumber(s, dy);
            }
            putOperator(s, kRRCurveTo);
            i += 2;
        }
    }
    putOperator(s, kEndChar);
    return s;
}

} // namespace

std::string CidFontFromOutlines(const std::string &name, const std::vector<QPainterPath> &outlines)
{
    constexpr int kROS = 1230, kCIDCount = 1234, kFontBBox = 5, kCharset = 15, kCharStrings = 17,
                  kFDArray = 1236, kFDSelect = 1237, kPrivate = 18, kDefaultWidthX = 20, kNominalWidthX = 21;
    // The first of the strings the file adds after the standard ones.
    constexpr int kFirstOwnString = 391;
    const size_t glyphs = std::max<size_t>(outlines.size(), 1);

    int bbox[4] = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                   std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    std::vector<std::string> programs;
    programs.reserve(glyphs);
    for (size_t g = 0; g < glyphs; ++g)
        programs.push_back(g < outlines.size() ? charString(outlines[g], bbox) : charString({}, bbox));
    if (bbox[0] > bbox[2])
        std::fill(bbox, bbox + 4, 0);

    // Every glyph takes its width from the file's widths, not the font's.
    std::string priv;
    putDictNumber(priv, 0);
    putOperator(priv, kDefaultWidthX);
    putDictNumber(priv, 0);
    putOperator(priv, kNominalWidthX);

    // Glyph g is CID g: one range from glyph 1 on (glyph 0 is always CID 0).
    std::string charset(1, char(2));
    if (glyphs > 1) {
        putU16(charset, 1);
        putU16(charset, unsigned(glyphs - 2));
    }
    std::string fdSelect(1, char(3));
    putU16(fdSelect, 1);
    putU16(fdSelect, 0);
    fdSelect += char(0);
    putU16(fdSelect, unsigned(glyphs));
    const std::string charStrings = index(programs);

    const std::string header("\x01\x00\x04\x04", 4);
    const std::string names = index({name});
    const std::string strings = index({"Adobe", "Identity"});
    const std::string globalSubrs = index({});

    // The top dictionary, its offsets in a fixed size: measured first with
    // any, then written with the true ones.
    const auto topDict = [&](int charsetAt, int charStringsAt, int fdArrayAt, int fdSelectAt) {
        std::string d;
        putDictNumber(d, kFirstOwnString);
        putDictNumber(d, kFirstOwnString + 1);
        putDictNumber(d, 0);
        putOperator(d, kROS);
        putDictNumber(d, int(glyphs));
        putOperator(d, kCIDCount);
        for (const int v : bbox)
            putDictNumber(d, v);
        putOperator(d, kFontBBox);
        putOffset(d, charsetAt);
        putOperator(d, kCharset);
        putOffset(d, charStringsAt);
        putOperator(d, kCharStrings);
        putOffset(d, fdArrayAt);
        putOperator(d, kFDArray);
        putOffset(d, fdSelectAt);
        putOperator(d, kFDSelect);
        return d;
    };
    const size_t topSize = index({topDict(0, 0, 0, 0)}).size();
    const int charsetAt = int(header.size() + names.size() + topSize + strings.size() + globalSubrs.size());
    const int fdSelectAt = charsetAt + int(charset.size());
    const int charStringsAt = fdSelectAt + int(fdSelect.size());
    const int fdArrayAt = charStringsAt + int(charStrings.size());
    // The one font dictionary names the private one, which follows it.
    const auto fontDict = [&](int privateAt) {
        std::string d;
        putOffset(d, int(priv.size()));
        putOffset(d, privateAt);
        putOperator(d, kPrivate);
        return d;
    };
    const int privateAt = fdArrayAt + int(index({fontDict(0)}).size());

    std::string out;
    out.reserve(size_t(privateAt) + priv.size());
    out += header;
    out += names;
    out += index({topDict(charsetAt, charStringsAt, fdArrayAt, fdSelectAt)});
    out += strings;
    out += globalSubrs;
    out += charset;
    out += fdSelect;
    out += charStrings;
    out += index({fontDict(privateAt)});
    out += priv;
    return out;
}
