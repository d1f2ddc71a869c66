#include "xmlbrokenbytes.h"

#include <QIODevice>

namespace {

// How a UTF-8 sequence goes on after its lead byte: the continuation bytes
// it needs and the range of the first of them (the others are 80..BF).
struct Lead {
    int more = -1; // -1: no lead byte
    unsigned char low = 0x80, high = 0xBF;
};

Lead LeadOf(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {1};
    if (b == 0xE0)
        return {2, 0xA0, 0xBF}; // no overlong form
    if (b == 0xED)
        return {2, 0x80, 0x9F}; // no surrogate half
    if (b >= 0xE1 && b <= 0xEF)
        return {2};
    if (b == 0xF0)
        return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {3};
    if (b == 0xF4)
        return {3, 0x80, 0x8F}; // nothing past U+10FFFF
    return {};
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The start tag and attribute a text that begins at a '<' ends inside.
void PlaceInTag(const QByteArray &tail, BrokenUtf8 &b)
{
    if (tail.size() < 2 || tail[0] != '<' || tail[1] == '/' || tail[1] == '?' || tail[1] == '!')
        return;
    qsizetype i = 1;
    const auto nameEnd = [&] {
        while (i < tail.size() && !IsSpace(tail[i]) && tail[i] != '=' && tail[i] != '/' && tail[i] != '>')
            ++i;
    };
    nameEnd();
    const QString tag = QString::fromUtf8(tail.mid(1, i - 1));
    while (i < tail.size()) {
        while (i < tail.size() && IsSpace(tail[i]))
            ++i;
        if (i < tail.size() && (tail[i] == '>' || tail[i] == '/'))
            return; // the tag closed before the byte
        const qsizetype nameStart = i;
        nameEnd();
        const QString name = QString::fromUtf8(tail.mid(nameStart, i - nameStart));
        while (i < tail.size() && (IsSpace(tail[i]) || tail[i] == '='))
            ++i;
        if (i >= tail.size())
            break;
        const char quote = tail[i];
        if (quote != '"' && quote != '\'')
            break;
        const qsizetype close = tail.indexOf(quote, i + 1);
        if (close < 0) {
            b.attribute = name;
            break;
        }
        i = close + 1;
    }
    b.tag = tag;
}

} // namespace

QString HexBytes(const QByteArray &bytes)
{
    QString s;
    for (const char c : bytes)
        s += QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QChar(u'0')).toUpper().replace(u'X', u'x');
    return s;
}

std::optional<BrokenUtf8> FindBrokenUtf8(QIODevice &device, const std::function<void(QByteArrayView)> &before)
{
    if (device.isSequential() || !device.seek(0))
        return std::nullopt;
    // A start tag longer than this is not followed: the byte is then told
    // without its attribute.
    constexpr qsizetype kLongestTag = 1 << 20;
    BrokenUtf8 at;
    QByteArray tail; // since the last '<'
    bool tailKnown = false;
    QByteArray sequence; // the sequence being read, from its lead byte
    Lead lead;
    int need = 0;
    qint64 sequenceLine = 1, sequenceColumn = 1;
    const auto broken = [&](const QByteArray &bytes) {
        at.bytes = bytes;
        at.line = sequenceLine;
        at.column = sequenceColumn;
        if (tailKnown)
            PlaceInTag(tail, at);
        return at;
    };
    qint64 line = 1, column = 1;
    // The lead bytes of a sequence cut by a chunk's end: read again with the
    // next chunk, so the reader gets the sequence whole.
    QByteArray carry;
    while (true) {
        const QByteArray more = device.read(1 << 16);
        if (more.isEmpty())
            break;
        const QByteArray chunk = carry + more;
        need = 0;
        qsizetype clean = 0; // bytes of the chunk up to the last whole character
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const auto b = uchar(chunk[i]);
            if (need > 0) {
                const bool first = sequence.size() == 1;
                if (b < (first ? lead.low : 0x80) || b > (first ? lead.high : 0xBF)) {
                    before(QByteArrayView(chunk).first(clean));
                    return broken(sequence);
                }
                sequence.append(char(b));
                if (--need == 0) {
                    ++column;
                    clean = i + 1;
                    if (tailKnown)
                        tail += sequence;
                }
                continue;
            }
            sequenceLine = line;
            sequenceColumn = column;
            if (b < 0x80) {
                if (b == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
                if (b == '<') {
                    tail.clear();
                    tailKnown = true;
                }
                if (tailKnown) {
                    tail += char(b);
                    if (tail.size() > kLongestTag) {
                        tail.clear();
                        tailKnown = false;
                    }
                }
                clean = i + 1;
                continue;
            }
            lead = LeadOf(b);
            sequence = QByteArray(1, char(b));
            if (lead.more < 0) {
                before(QByteArrayView(chunk).first(clean));
                return broken(sequence);
            }
            need = lead.more;
        }
        before(QByteArrayView(chunk).first(clean));
        carry = chunk.mid(clean);
    }
    if (!carry.isEmpty())
        return broken(sequence); // cut by the file's end
    return std::nullopt;
}
