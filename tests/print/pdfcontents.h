#pragma once
// Reading back the content streams of a PDF the program wrote: each page's
// drawing, inflated by zlib, apart from the writer's own compressor.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <string>
#include <vector>
#include <zlib.h>

// Each page's content, inflated (the characters behind the font's glyphs
// are a stream of the same form); empty when a stream does not inflate.
inline std::vector<std::string> PageContents(const QByteArray &pdf)
{
    std::vector<std::string> pages;
    static const QRegularExpression content(QStringLiteral("<< /Length (\\d+) /Filter /FlateDecode >>\nstream\n"));
    for (auto it = content.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QByteArray packed = pdf.mid(m.capturedEnd(), m.captured(1).toLongLong());
        // A dense page at a printer's resolution inflates to far more than
        // its packed size: the room grows until it holds the page.
        for (std::string out(size_t(1) << 16, '\0');; out.resize(out.size() * 4)) {
            uLongf size = uLongf(out.size());
            const int result = uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                                          reinterpret_cast<const Bytef *>(packed.data()), uLong(packed.size()));
            if (result == Z_BUF_ERROR && out.size() < (size_t(1) << 28))
                continue;
            if (result != Z_OK)
                return {};
            out.resize(size);
            if (!out.starts_with("/CIDInit"))
                pages.push_back(std::move(out));
            break;
        }
    }
    return pages;
}
