#pragma once
// Where a file's first byte that is no UTF-8 sits. The XML reader decodes a
// file ahead of what it has parsed and tells a broken byte at the place it
// had reached (for a small file, just after the declaration); the refusal
// names the byte's own line and column, and the attribute it lies in.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

struct BrokenUtf8 {
    qint64 line = 1;   // counted from 1
    qint64 column = 1; // characters from the line's start, counted from 1
    QByteArray bytes;  // the broken sequence as far as it went
    // The start tag the byte lies in ("RECORD"), empty outside a tag, and
    // the attribute whose quoted value holds it, empty outside a value.
    QString tag, attribute;
};

// Reads the device again from its start. Every stretch of the bytes before
// the broken one is handed to `before` as it is read, so a reader can follow
// the file up to that byte. Nothing when every byte is UTF-8 (RFC 3629: no
// overlong form, surrogate or value past U+10FFFF; a sequence cut by the
// file's end is broken) or when the device cannot be read from its start.
std::optional<BrokenUtf8> FindBrokenUtf8(QIODevice &device, const std::function<void(QByteArrayView)> &before);

// The bytes as "\xNN" each.
QString HexBytes(const QByteArray &bytes);
