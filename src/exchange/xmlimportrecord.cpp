#include "xmlimportrecord.h"

#include "operationbookings.h"

#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <charconv>
#include <cmath>

namespace XmlImport {

const TextWidths &Widths()
{
    static const TextWidths widths;
    return widths;
}

const Attribute &AttributeNamed(const char *name)
{
    static QHash<const char *, Attribute> known;
    auto it = known.find(name);
    if (it == known.end()) {
        const QString text = QString::fromLatin1(name);
        Attribute a;
        a.slot = TExchangeSlots::slotOf(text);
        if (a.slot < 0)
            throw DbError(QStringLiteral("The exchange file has no attribute %1").arg(text));
        if (OperationTable().has(text))
            a.column = &OperationTable().column(text);
        it = known.insert(name, a);
    }
    return *it;
}

const StoredColumn &OperationColumn(const char *name)
{
    static QHash<const char *, const StoredColumn *> known;
    auto it = known.find(name);
    if (it == known.end())
        it = known.insert(name, &OperationTable().column(QString::fromLatin1(name)));
    return **it;
}

namespace {

// Characters below 128 alone: each stands for its own byte in every code
// page the exchange uses.
bool IsPlainAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

// Characters with codes up to 32 go at both ends.
QStringView TrimLow(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

namespace {

// The bytes as far as they are UTF-8, each byte of a broken sequence as
// "\xNN": the refusal shows where the text breaks.
QString ShownBytes(const QByteArray &bytes)
{
    QString shown;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        // The length of a sequence led by c (0: c leads none).
        const int len = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        bool ok = len > 0 && i + len <= n;
        char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; ok && k < len; ++k) {
            ok = (b[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogate halves and values past U+10FFFF.
        ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
             !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            shown += QString::fromUtf8(bytes.constData() + i, len);
            i += len;
        } else {
            shown += QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, u'0');
            ++i;
        }
    }
    return shown;
}

// A number of the writer's form: ASCII digits, one optional leading minus,
// a '.' and an exponent, nothing else (no blank, no group separator, no
// words); nothing for any other text, including an empty one.
std::optional<double> PlainNumber(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 40)
        return std::nullopt;
    char buf[40];
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
            return std::nullopt;
        buf[i] = char(c);
    }
    // from_chars takes no leading '+' and reads "1." and ".5" as the
    // toolkit does not always; those are left to the toolkit.
    if (buf[0] == '+' || buf[0] == '.' || buf[n - 1] == '.' || buf[n - 1] == 'e' || buf[n - 1] == 'E')
        return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Never a null text: a missing attribute is stored as an empty text,
// and a null one would be stored as NULL.
// A text whose narrowed bytes are no UTF-8 is refused: taken as it
// is, every broken byte would be stored as U+FFFD and the original lost.
QString RecordReader::text(const char *name) const
{
    const QStringView plain = raw(name);
    // Numbers, dates and Latin names narrow to themselves, and are UTF-8.
    if (IsPlainAscii(plain)) {
        const QStringView t = TrimLow(plain);
        return t.isEmpty() ? QStringLiteral("") : t.toString();
    }
    const QByteArray bytes = this->bytes(name);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString t = utf8(bytes);
    if (utf8.hasError())
        fail(name, ShownBytes(bytes), kNotText);
    return t.isNull() ? QStringLiteral("") : t;
}

// A character the code page has no byte for would come back as "?".
QByteArray RecordReader::bytes(const char *name) const
{
    const QString chars = TrimLow(raw(name)).toString();
    auto narrowed = AnsiNarrowExactly(chars);
    if (!narrowed)
        fail(name, chars, kNotCodePage);
    return std::move(*narrowed);
}

// A number stored in the column, which it must fit.
std::optional<double> RecordReader::real(const char *name, const StoredColumn &column) const
{
    // The file's own numbers ("1500", "27.35", "1e-05") are read in
    // place; anything else takes the full conversion below, which also
    // says why a text is refused.
    const QStringView plain = raw(name);
    if (const auto fast = PlainNumber(plain)) {
        if (!FitsColumn(column, *fast))
            fail(name, TrimLow(plain).toString(), kNotMoney, column.largestText());
        return fast;
    }
    const QString t = text(name);
    if (t.isEmpty())
        return std::nullopt;
    // '.' is the one decimal mark of the file; a comma can only be a
    // group separator of a writer with other settings ("2,500"), and
    // taking it as one would book a thousand times the amount.
    static const QLocale strict = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    bool ok = false;
    const double v = strict.toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        fail(name, t, t.contains(u',') ? kGrouped : kNotANumber);
    // No dialog enters an infinity, a NaN or more digits than the
    // column keeps, and no balance survives one.
    if (!FitsColumn(column, v))
        fail(name, t, kNotMoney, column.largestText());
    return v;
}

double RecordReader::requiredReal(const char *name, const StoredColumn &column) const
{
    const auto v = real(name, column);
    if (!v)
        fail(name, {}, kNotANumber);
    return *v;
}

std::optional<qint64> RecordReader::integer(const char *name) const
{
    const QStringView plain = TrimLow(raw(name));
    if (plain.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Digits alone are read in place; a text of other letters is
    // refused as what it is.
    const qint64 v = IsPlainAscii(plain) ? plain.toLongLong(&ok) : text(name).toLongLong(&ok);
    if (!ok)
        fail(name, text(name), kNotAnInteger);
    // A column's value must fit it; a record number (DEBTCHAIN) is no column.
    if (const StoredColumn *column = AttributeNamed(name).column)
        if (!FitsColumn(*column, double(v)))
            fail(name, text(name), kNotMoney, column->largestText());
    return v;
}

std::optional<QDate> RecordReader::date(const char *name) const
{
    // "dd.MM.yyyy" as the file writes it is read in place.
    const QStringView plain = raw(name);
    if (plain.size() == 10 && plain[2] == u'.' && plain[5] == u'.') {
        const QChar *c = plain.data();
        int v[8];
        bool digits = true;
        const int at[8] = {0, 1, 3, 4, 6, 7, 8, 9};
        for (int k = 0; k < 8 && digits; ++k) {
            v[k] = c[at[k]].unicode() - '0';
            digits = v[k] >= 0 && v[k] <= 9;
        }
        if (digits) {
            const QDate d(v[4] * 1000 + v[5] * 100 + v[6] * 10 + v[7], v[2] * 10 + v[3], v[0] * 10 + v[1]);
            if (d.isValid())
                return d;
        }
    }
    const QString t = text(name);
    if (t.isEmpty())
        return std::nullopt;
    const QDate d = DateFromText(t);
    if (!d.isValid())
        fail(name, t, kNotADate);
    return d;
}

[[noreturn]] void RecordReader::fail(const char *name, const QString &value, const Why &why,
                                     const QString &largest) const
{
    const QString reason = largest.isEmpty() ? why.text() : why.text() + u' ' + largest;
    throw RecordError(UiText(QStringLiteral("Запись %1, атрибут %2: значение \"%3\" %4")
                                 .arg(m_number)
                                 .arg(QLatin1String(name), value, reason),
                             QStringLiteral("Record %1, attribute %2: the value \"%3\" %4")
                                 .arg(m_number)
                                 .arg(QLatin1String(name), value, reason)));
}

bool ExchangedType(qint64 type)
{
    switch (type) {
    case OperIncome:
    case OperOutcome:
    case OperConvert:
    case OperTransferFrom:
    case OperDebtGiven:
    case OperDebtTaken:
        return true;
    default:
        return false;
    }
}

} // namespace XmlImport
