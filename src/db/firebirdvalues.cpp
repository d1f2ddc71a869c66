// Values between Qt and the server's messages: the parameters a statement
// is run with, written into its input message, and the columns of the
// current row read from its output message.
#include "firebirdsession.h"
#include "firebirdstatement.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

namespace FbBackend {

namespace {

// ISC_DATE counts days from 17 November 1858.
constexpr qint64 kIscDateJulian = 2400001;
// Firebird's character set numbers for OCTETS (raw bytes) and UTF8.
constexpr unsigned kCharsetOctets = 1, kCharsetUtf8 = 4;

// Powers from 0 to 18 come exactly from the table, others from std::pow. Callers pass the negated
// scale: scale -2 gives 100.
double pow10(int n)
{
    static const double p[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
                               1e15, 1e16, 1e17, 1e18};
    return n >= 0 && n <= 18 ? p[n] : std::pow(10.0, n);
}

} // namespace

qint64 FbStatement::toInt(int c) const
{
    // NULL reads as 0; the caller tells it apart through isNull().
    if (isNull(c))
        return 0;
    const Column &k = col(c);
    switch (k.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (k.scale == 0)
            return rawInt(k);
        // Scaled integers pass through the double and are rounded: NUMERIC 12345 at scale -2 gives
        // 123.45, then 123.
        return qRound64(toDouble(c));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return qRound64(toDouble(c));
    default: {
        // Other types go through value(): text "42" gives 42, while "4.7" fails as an integer and
        // is truncated from the double to 4.
        const QVariant v = value(c);
        bool ok = false;
        const qint64 r = v.toLongLong(&ok);
        return ok ? r : qint64(v.toDouble());
    }
    }
}

double FbStatement::toDouble(int c) const
{
    if (isNull(c))
        return 0;
    const Column &k = col(c);
    const unsigned char *p = m_row.data() + k.offset;
    switch (k.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // A stored 12345 at scale -2 gives 12345 / pow10(2) = 123.45.
        return k.scale == 0 ? double(rawInt(k)) : double(rawInt(k)) / pow10(-k.scale);
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, p, sizeof d);
        return d;
    }
    default:
        // Remaining types convert through value(), so text holding a number is parsed by QVariant.
        return value(c).toDouble();
    }
}

// The view points into m_row or m_scratch and holds only until the next fetch, execute or close,
// which change those buffers.
std::string_view FbStatement::textBytes(int c) const
{
    if (isNull(c))
        return {};
    const Column &k = col(c);
    const char *p = reinterpret_cast<const char *>(m_row.data() + k.offset);
    // A VARYING field is a two-byte length followed by the bytes: 'abc' is stored as 3, then a, b,
    // c.
    if (k.type == SQL_VARYING) {
        unsigned short n;
        std::memcpy(&n, p, sizeof n);
        return std::string_view(p + 2, n);
    }
    if (k.type == SQL_TEXT)
        return charText(p, k);
    // Converted once per row and column, kept until the next fetch.
    if (m_scratch.size() != m_out.size())
        m_scratch.assign(m_out.size(), QByteArray());
    // A null QByteArray marks a form not made yet; the lazy sizing keeps statements that never ask
    // from allocating.
    QByteArray &b = m_scratch[size_t(c)];
    if (b.isNull()) {
        b = value(c).toString().toUtf8();
        // Lets newRow() skip clearing when nothing was cached.
        m_scratchUsed = true;
    }
    return std::string_view(b.constData(), size_t(b.size()));
}

qint32 FbStatement::julianDay(int c) const
{
    if (isNull(c))
        return 0;
    const Column &k = col(c);
    const unsigned char *p = m_row.data() + k.offset;
    // A TIMESTAMP begins with its date, so the same four bytes are read for both types.
    if (k.type == SQL_TYPE_DATE || k.type == SQL_TIMESTAMP) {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        // ISC_DATE 0 becomes Julian day 2400001; day 1 becomes 2400002.
        return qint32(d + kIscDateJulian);
    }
    const std::string_view t = textBytes(c);
    // Any other type is read as text and parsed from there.
    return JulianDayOfText(t.data(), int(t.size()));
}

// Reads the field by its width through memcpy, which needs no alignment; every type but SHORT and
// LONG is read as 64 bits.
qint64 FbStatement::rawInt(const Column &k) const
{
    const unsigned char *p = m_row.data() + k.offset;
    switch (k.type) {
    case SQL_SHORT: {
        qint16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SQL_LONG: {
        qint32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

// CHAR(n) in UTF-8 comes padded to four bytes a character: keep n.
std::string_view FbStatement::charText(const char *p, const Column &k) const
{
    // For CHAR(3) in UTF8 the length is 12: 'aé' padded with spaces walks a (1 byte), é (2) and
    // one space (1), keeping 4 bytes, 'aé '. Other character sets keep the whole length.
    size_t n = k.length;
    if (k.charSet == kCharsetUtf8) {
        const size_t chars = k.length / 4;
        size_t count = 0, i = 0;
        while (i < n && count < chars) {
            const unsigned char b = static_cast<unsigned char>(p[i]);
            // The lead byte gives the sequence length; continuation bytes are never stepped on,
            // since each step jumps over a whole sequence.
            i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            ++count;
        }
        // A final lead byte whose sequence runs past the field would carry i beyond n.
        n = qMin(i, n);
    }
    return std::string_view(p, n);
}

namespace {

// The message type a value travels as: the server converts it to the
// parameter's own type, as it would a literal.
struct Shape {
    unsigned type;
    unsigned length;
    unsigned charSet;
    int scale;
    int subType;
};

// A NULL keeps the parameter's declared shape, so no type conversion is asked of the server.
Shape shapeOf(const QVariant *v, const Column &declared)
{
    const BoundKind kind = KindOfBound(v);
    if (kind == BoundKind::Null)
        return {declared.type, declared.length, declared.charSet, declared.scale, declared.subType};
    if (declared.type == SQL_BLOB)
        return {SQL_BLOB, 8, declared.charSet, 0, declared.subType};
    switch (kind) {
    case BoundKind::Null:
    case BoundKind::Integer:
        return {SQL_INT64, 8, 0, 0, 0};
    case BoundKind::Real:
        return {SQL_DOUBLE, 8, 0, 0, 0};
    case BoundKind::Date:
        return {SQL_TYPE_DATE, 4, 0, 0, 0};
    case BoundKind::DateTime:
        return {SQL_TIMESTAMP, 8, 0, 0, 0};
    case BoundKind::Bytes: {
        // Bytes bound to a character parameter keep its character set; anywhere else they travel
        // as OCTETS. The length is exact, at least 1.
        const unsigned cs = declared.type == SQL_TEXT || declared.type == SQL_VARYING ? declared.charSet
                                                                                       : kCharsetOctets;
        return {SQL_VARYING, unsigned(qMax<qsizetype>(1, v->toByteArray().size())), cs, 0, 0};
    }
    case BoundKind::Text: {
        // Text lengths are rounded up so that one message shape serves many
        // values.
        const qsizetype n = v->toString().toUtf8().size();
        // A 20-byte and a 30-byte text both get 32, so they share one message. 100 bytes goes 32,
        // 64, 128. Anything above 32765 is capped and later refused as too long.
        unsigned len = 32;
        while (len < n)
            len *= 2;
        return {SQL_VARYING, qMin(len, 32765u), kCharsetUtf8, 0, 0};
    }
    }
    Q_UNREACHABLE(); // every kind is answered above
}

} // namespace

void FbStatement::buildInput(const std::vector<const QVariant *> &params)
{
    const size_t n = m_inColumns.size();
    // Counted against the declared inputs, before any work is done.
    if (params.size() != n)
        throw DbError(QStringLiteral("The statement has %1 parameters, %2 values were given")
                          .arg(n)
                          .arg(params.size()),
                      m_sql);
    Status st;
    std::vector<Shape> shapes;
    std::vector<unsigned> key;
    shapes.reserve(n);
    key.reserve(n * 5);
    for (size_t i = 0; i < n; ++i) {
        const Shape s = shapeOf(params[i], m_inColumns[i]);
        shapes.push_back(s);
        // Five numbers per parameter; equal keys mean the previous metadata and buffer fit
        // unchanged.
        key.insert(key.end(), {s.type, s.length, s.charSet, unsigned(s.scale), unsigned(s.subType)});
    }
    // Rebuilt on the first execution and whenever a shape differs: binding 20 bytes of text, then
    // 50, moves 32 to 64 and rebuilds.
    if (!m_inMeta || key != m_inShape) {
        IMetadataBuilder *b = m_inDeclared->getBuilder(&st);
        try {
            for (unsigned i = 0; i < n; ++i) {
                const Shape &s = shapes[i];
                // The low bit makes every field nullable, so each has a null indicator to set.
                b->setType(&st, i, s.type | 1u);
                b->setLength(&st, i, s.length);
                b->setScale(&st, i, s.scale);
                b->setSubType(&st, i, s.subType);
                // Only character and blob fields take a character set.
                if (s.type == SQL_VARYING || s.type == SQL_TEXT || s.type == SQL_BLOB)
                    b->setCharSet(&st, i, s.charSet);
            }
            IMessageMetadata *meta = b->getMetadata(&st);
            b->release();
            b = nullptr;
            // The old metadata is released only once the new one exists; a failure keeps the old
            // one and the old key.
            if (m_inMeta)
                m_inMeta->release();
            m_inMeta = meta;
        } catch (...) {
            if (b)
                b->release();
            throw;
        }
        m_inShape = key;
        m_inLayout = columnsOf(m_inMeta);
        // The buffer is zeroed only on reshape. Otherwise every field's indicator and value are
        // written again below, and bytes past a VARYING's length are not read.
        m_inBuffer.assign(m_inMeta->getMessageLength(&st), 0);
    }
    for (size_t i = 0; i < n; ++i) {
        const Column &c = m_inLayout[i];
        unsigned char *p = m_inBuffer.data() + c.offset;
        short *null = reinterpret_cast<short *>(m_inBuffer.data() + c.nullOffset);
        const QVariant *v = params[i];
        if (KindOfBound(v) == BoundKind::Null) {
            *null = -1;
            continue;
        }
        *null = 0;
        switch (c.type) {
        case SQL_INT64: {
            const qint64 x = v->toLongLong();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_DOUBLE: {
            const double x = v->toDouble();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TYPE_DATE: {
            const ISC_DATE x = ISC_DATE(v->toDate().toJulianDay() - kIscDateJulian);
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime t = v->toDateTime();
            ISC_TIMESTAMP x;
            x.timestamp_date = ISC_DATE(t.date().toJulianDay() - kIscDateJulian);
            // ISC_TIME counts ten-thousandths of a second: noon is 43,200,000 ms, so 432,000,000.
            x.timestamp_time = ISC_TIME(qint64(t.time().msecsSinceStartOfDay()) * 10);
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_VARYING: {
            const QByteArray b =
                v->metaType().id() == QMetaType::QByteArray ? v->toByteArray() : v->toString().toUtf8();
            // Exact-length bytes always fit; text longer than the 32765 cap does not.
            if (unsigned(b.size()) > c.length)
                throw DbError(QStringLiteral("A value is longer than its parameter allows"), m_sql);
            const unsigned short len = static_cast<unsigned short>(b.size());
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + 2, b.constData(), size_t(b.size()));
            break;
        }
        case SQL_BLOB: {
            const QByteArray b =
                v->metaType().id() == QMetaType::QByteArray ? v->toByteArray() : v->toString().toUtf8();
            ISC_QUAD id;
            // The blob is created in the transaction this execution runs in, which execute() sets
            // just before calling here.
            IBlob *blob = m_session->attachment()->createBlob(&st, m_tra, &id, 0, nullptr);
            try {
                for (qsizetype off = 0; off < b.size(); off += 32768) {
                    // Written in segments of at most 32768 bytes: 70000 bytes go as 32768, 32768
                    // and 4464. An empty value writes no segment but still gets an id.
                    const unsigned chunk = unsigned(qMin<qsizetype>(32768, b.size() - off));
                    blob->putSegment(&st, chunk, b.constData() + off);
                }
                blob->close(&st);
            } catch (...) {
                blob->release();
                throw;
            }
            // The message carries only the blob's id; its content is already on the server.
            std::memcpy(p, &id, sizeof id);
            break;
        }
        default:
            // The declared type of a NULL-only parameter: nothing to write.
            *null = -1;
            break;
        }
    }
}

QByteArray FbStatement::readBlob(const Column &k) const
{
    live();
    ISC_QUAD id;
    // The field holds the blob id; the blob is opened in the transaction the row was read in.
    std::memcpy(&id, m_row.data() + k.offset, sizeof id);
    QByteArray out;
    try {
        Status st;
        const FbSession::Waiting w(*m_session);
        IBlob *blob = m_session->attachment()->openBlob(&st, m_tra, &id, 0, nullptr);
        try {
            char buf[32768];
            for (;;) {
                unsigned got = 0;
                // Every segment is appended until the blob reports no more data; the watchdog
                // covers the whole read.
                const int r = blob->getSegment(&st, sizeof buf, buf, &got);
                if (r == IStatus::RESULT_NO_DATA)
                    break;
                out.append(buf, got);
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
    } catch (const FbException &e) {
        const_cast<FbStatement *>(this)->fail(e);
    }
    return out;
}

QVariant FbStatement::value(int c) const
{
    if (isNull(c))
        return QVariant();
    const Column &k = col(c);
    const unsigned char *p = m_row.data() + k.offset;
    switch (k.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (k.scale == 0)
            return QVariant(rawInt(k));
        return QVariant(toDouble(c));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QVariant(toDouble(c));
    case SQL_TEXT:
    case SQL_VARYING: {
        const std::string_view t = textBytes(c);
        // OCTETS text is handed back as raw bytes; any other character set is decoded as UTF-8.
        if (k.charSet == kCharsetOctets)
            return QVariant(QByteArray(t.data(), qsizetype(t.size())));
        return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    case SQL_TYPE_DATE:
        return QVariant(QDate::fromJulianDay(julianDay(c)));
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP t;
        std::memcpy(&t, p, sizeof t);
        return QVariant(QDateTime(QDate::fromJulianDay(t.timestamp_date + kIscDateJulian),
                                  QTime::fromMSecsSinceStartOfDay(int(t.timestamp_time / 10))));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(t / 10)));
    }
    case SQL_BOOLEAN:
        // Any nonzero byte reads as true.
        return QVariant(bool(*p));
    case SQL_BLOB: {
        const QByteArray b = readBlob(k);
        // Sub-type 1 is text and is decoded as UTF-8; any other sub-type comes back as bytes.
        if (k.subType == 1)
            return QVariant(QString::fromUtf8(b));
        return QVariant(b);
    }
    default:
        throw DbError(QStringLiteral("Column %1 is of a type this program cannot read (%2)").arg(c).arg(k.type), m_sql);
    }
}

} // namespace FbBackend
