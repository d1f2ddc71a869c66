#pragma once
// Writing the exchange document: values as the file holds them, appended in
// place, a record at a time, and the link attribute a record may carry.
#include "xmlexchange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace XmlExport {

// Whether the text is ASCII: it widens to itself.
bool IsAscii(const QString &text);

// The chain attribute's place: after RATEFROM (position 15), before
// DEBTSTATE, by the order of names.
constexpr size_t kDebtChainAfter = 15;

// The move attribute's place: after SUMFROM (position 8), before EDITDATE.
constexpr size_t kDebtMoveAfter = 8;

QByteArray LinkText(const char *attribute, const QByteArray &number);

// The one link attribute a record may carry: a remainder names its chain's
// start, a remainder's move its remainder (record numbers of the file).
struct RecordLink {
    int chain = 0, move = 0;

    QByteArray text() const
    {
        if (chain > 0)
            return LinkText(kDebtChainAttribute, QByteArray::number(chain));
        if (move > 0)
            return LinkText(kDebtMoveAttribute, QByteArray::number(move));
        return {};
    }
    size_t after() const { return chain > 0 ? kDebtChainAfter : kDebtMoveAfter; }
};

// Writes one value as the document holds it from `d` on (six bytes of room a
// unit of the value); gives the end of what was written.
char *WriteValue(char *d, const QString &v);
qsizetype ValueRoom(const QString &v);

// Appends bytes to a buffer in place: room is made in steps, and the buffer
// is cut to what was written only when the writer hands it on (close), so
// that a record's forty-odd names and values are plain copies, not a
// resize each.
class ByteSink {
public:
    explicit ByteSink(QByteArray &buffer) : m_buffer(buffer) { open(); }
    // Where the next `n` bytes go; advance(end) then says where they ended.
    char *room(qsizetype n)
    {
        if (m_end - m_at < n)
            grow(n);
        return m_at;
    }
    void advance(char *end) { m_at = end; }
    void put(const char *bytes, qsizetype n)
    {
        std::memcpy(room(n), bytes, size_t(n));
        m_at += n;
    }
    void put(QByteArrayView bytes) { put(bytes.data(), bytes.size()); }
    void put(const QString &value) { advance(WriteValue(room(ValueRoom(value)), value)); }
    // The buffer holds what was written and nothing more, until open().
    void close() { m_buffer.resize(m_at - m_buffer.data()); }
    // Takes up the buffer again after its owner emptied or kept it.
    void open()
    {
        const qsizetype used = m_buffer.size();
        m_buffer.resize(std::max(m_buffer.capacity(), used + kStep));
        m_at = m_buffer.data() + used;
        m_end = m_buffer.data() + m_buffer.size();
    }

private:
    static constexpr qsizetype kStep = 1 << 16;
    void grow(qsizetype n)
    {
        const qsizetype used = m_at - m_buffer.data();
        m_buffer.resize(std::max(2 * m_buffer.size(), used + n + kStep));
        m_at = m_buffer.data() + used;
        m_end = m_buffer.data() + m_buffer.size();
    }
    QByteArray &m_buffer;
    char *m_at = nullptr, *m_end = nullptr;
};

// The value's bytes as the document holds them.
QByteArray ValueBytes(const QString &v);

// Writes the document a record at a time into a buffer that the caller
// empties as it fills (spill), so that no export holds its whole file.
class ExchangeWriter {
public:
    ExchangeWriter(QByteArray &out, std::function<void()> spill) : m_sink(out), m_spill(std::move(spill))
    {
        m_names.reserve(ExchangeAttributes().size());
        for (const QString &n : ExchangeAttributes()) {
            m_names.push_back(' ' + n.toLatin1() + "=\"");
            m_closeAndNames.push_back('"' + m_names.back());
        }
        m_sink.put(QByteArrayView("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RUZIZEZOZ>\r\n"));
    }

    // The record's values in file order, each written by `value(sink, i)`
    // as the document holds it; `extra` is an attribute of its own written
    // after the value at position `extraAfter` (none when empty).
    template <class Value>
    void record(const Value &value, const QByteArray &extra = {}, size_t extraAfter = 0)
    {
        if (!m_any)
            m_sink.put(QByteArrayView("  <OPERATION>\r\n"));
        m_any = true;
        m_sink.put("    <RECORD", 11);
        // A value's closing quote goes out with the next name.
        bool open = false;
        for (size_t i = 0; i < m_names.size(); ++i) {
            m_sink.put(QByteArrayView(open ? m_closeAndNames[i] : m_names[i]));
            value(m_sink, i);
            open = true;
            if (!extra.isEmpty() && i == extraAfter) {
                m_sink.put("\"", 1);
                m_sink.put(QByteArrayView(extra));
                open = false;
            }
        }
        if (open)
            m_sink.put("\"/>\r\n", 5);
        else
            m_sink.put("/>\r\n", 4);
        if (m_spill) {
            m_sink.close();
            m_spill();
            m_sink.open();
        }
    }

    // Ends the document; the buffer then holds exactly its last bytes.
    void finish()
    {
        m_sink.put(QByteArrayView(m_any ? "  </OPERATION>\r\n" : "  <OPERATION/>\r\n"));
        m_sink.put(QByteArrayView("</RUZIZEZOZ>\r\n"));
        m_sink.close();
    }

private:
    ByteSink m_sink;
    std::function<void()> m_spill;
    std::vector<QByteArray> m_names, m_closeAndNames;
    bool m_any = false;
};

} // namespace XmlExport
