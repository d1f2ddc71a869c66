#include "xmlexchange.h"
#include "filewrite.h"

#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "journalindexes.h"
#include "language.h"
#include "languages.h"
#include "login.h"
#include "operationbookings.h"
#include "programsettings.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"
#include "transaction.h"
#include "xmlbrokenbytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <array>
#include <functional>
#include <optional>
#include <tuple>

// ---- text form ------------------------------------------------------------------

namespace {

bool IsAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString AnsiWiden(const QString &text)
{
    // Amounts, dates and Latin names stand as themselves: no copy for them.
    if (IsAscii(text))
        return text;
    return DecodeCodePage(text.toUtf8(), programSettings().codePage);
}

QString AnsiWidenBytes(const QByteArray &bytes)
{
    return DecodeCodePage(bytes, programSettings().codePage);
}

std::optional<QByteArray> AnsiNarrowExactly(const QString &chars)
{
    return EncodeCodePageExactly(chars, programSettings().codePage);
}

const QStringList &ExchangeAttributes()
{
    static const QStringList names = [] {
        QStringList n = {"PLAN", "SUMTO", "DATETO", "ISDEBT", "ISSIGN", "PAYSUM", "RATETO", "FINESUM",
                         "SUMFROM", "EDITDATE", "INPERIOD", "ISSIGNTO", "OPERDATE", "OPERTYPE", "OUSERPWD",
                         "RATEFROM", "DEBTSTATE", "OUSERDESC", "COMMISSION", "CURRTODESC", "CURRTORATE",
                         "CURRTOUNIT", "OPERNUMBER", "OUSERLOGIN", "RETURNDATE", "ACCOUNTDESC",
                         "ARTICLEDESC", "DESCRIPTION", "PERCENTDEBT", "PROJECTDESC", "COMMISSIONTO",
                         "CURRFROMDESC", "CURRFROMRATE", "CURRFROMUNIT", "EDITOUSERPWD", "ISCOMMISSION",
                         "TACCOUNTDESC", "COMMISSIONSUM", "EDITOUSERDESC", "CONTRAGENTDESC",
                         "EDITOUSERLOGIN", "COMMISSIONSUMTO"};
        // The document model keeps attributes by name length, then by name.
        std::stable_sort(n.begin(), n.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return n;
    }();
    return names;
}

namespace {

// The chain attribute's place: after RATEFROM (position 15), before
// DEBTSTATE, by the order of names.
constexpr size_t kDebtChainAfter = 15;

// The move attribute's place: after SUMFROM (position 8), before EDITDATE.
constexpr size_t kDebtMoveAfter = 8;

QByteArray LinkText(const char *attribute, const QByteArray &number)
{
    return QByteArray(" ") + attribute + "=\"" + number + '"';
}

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

// Writes one value as the document holds it from `d` on, which has room for
// six bytes a unit of the value: UTF-8, with tab, line feed, carriage
// return, quote, ampersand and angle brackets as references, and without
// the characters XML 1.0 cannot carry (NotXmlChar, textutil.h). Gives the
// end of what was written.
char *WriteValue(char *d, const QString &v)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(v.constData());
    const qsizetype n = v.size();
    const auto put = [&d](const char *text, size_t size) {
        std::memcpy(d, text, size);
        d += size;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // Amounts, dates and Latin names: plain ASCII with nothing to escape.
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '&' && c != '<' && c != '>') {
            *d++ = char(c);
            continue;
        }
        switch (c) {
        case '\t': put("&#x9;", 5); continue;
        case '\n': put("&#xA;", 5); continue;
        case '\r': put("&#xD;", 5); continue;
        case '"': put("&quot;", 6); continue;
        case '&': put("&amp;", 5); continue;
        case '<': put("&lt;", 4); continue;
        case '>': put("&gt;", 4); continue;
        default: break;
        }
        if (NotXmlChar(p, i, n))
            continue;
        if (c < 0x80) {
            *d++ = char(c);
        } else if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c)) {
            const char32_t u = QChar::surrogateToUcs4(c, p[++i]);
            *d++ = char(0xF0 | (u >> 18));
            *d++ = char(0x80 | ((u >> 12) & 0x3F));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        } else {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    return d;
}

// Room for the longest form of every unit (a reference of six bytes; a
// surrogate pair's four bytes take two units).
qsizetype ValueRoom(const QString &v)
{
    return 6 * v.size();
}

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
QByteArray ValueBytes(const QString &v)
{
    QByteArray out(ValueRoom(v), Qt::Uninitialized);
    out.resize(WriteValue(out.data(), v) - out.data());
    return out;
}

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

} // namespace

namespace {

// Follows a reader's tokens, handing on the attributes of each record of an
// OPERATION element.
class RecordWalker {
public:
    using Each = std::function<void(const QXmlStreamAttributes &)>;
    // Reads the tokens the reader has; `fail` throws.
    void walk(QXmlStreamReader &r, const Each &each, const std::function<void(const QString &)> &fail)
    {
        const bool en = InterfaceLanguage() == Language::English;
        while (!r.atEnd()) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::DTD)
                fail(en ? QStringLiteral("a document type definition (DTD) is not allowed")
                        : QStringLiteral("описание типа документа (DTD) не допускается"));
            if (t == QXmlStreamReader::EntityReference)
                fail(en ? QStringLiteral("entity references are not allowed")
                        : QStringLiteral("ссылки на сущности не допускаются"));
            if (t == QXmlStreamReader::StartElement) {
                ++m_depth;
                if (m_depth == 2)
                    m_inOperation = r.name() == QLatin1String("OPERATION");
                else if (m_depth == 3 && m_inOperation) {
                    ++m_records;
                    each(r.attributes());
                }
            } else if (t == QXmlStreamReader::EndElement) {
                if (m_depth == 2)
                    m_inOperation = false;
                --m_depth;
            }
        }
    }
    int records() const { return m_records; }
    bool inOperation() const { return m_depth == 2 && m_inOperation; }

private:
    int m_depth = 0, m_records = 0;
    bool m_inOperation = false;
};

[[noreturn]] void FailAt(qint64 line, qint64 column, const QString &why)
{
    throw DbError(UiText(QStringLiteral("Ошибка в файле обмена (строка %1, позиция %2): %3"),
                         QStringLiteral("Error in the exchange file (line %1, column %2): %3"))
                      .arg(line)
                      .arg(column)
                      .arg(why));
}

// The reader tells bytes that are no UTF-8 where its decoding had reached,
// not where they sit: the file is read again up to them, so the refusal
// names their line and column, and the record and attribute they are in.
// Nothing when the device cannot be read again or holds no such bytes.
std::optional<QString> BrokenBytesRefusal(QIODevice &device, qint64 &line, qint64 &column)
{
    QXmlStreamReader prefix;
    RecordWalker walker;
    const auto ignore = [](const QString &) {};
    const auto broken = FindBrokenUtf8(device, [&](QByteArrayView bytes) {
        prefix.addData(bytes.toByteArray());
        walker.walk(prefix, [](const QXmlStreamAttributes &) {}, ignore);
    });
    if (!broken)
        return std::nullopt;
    line = broken->line;
    column = broken->column;
    const bool en = InterfaceLanguage() == Language::English;
    QString where;
    if (broken->tag == QLatin1String("RECORD") && walker.inOperation()) {
        where = (en ? QStringLiteral("record %1") : QStringLiteral("запись %1")).arg(walker.records() + 1);
        if (!broken->attribute.isEmpty())
            where += (en ? QStringLiteral(", attribute %1") : QStringLiteral(", атрибут %1")).arg(broken->attribute);
        where += QStringLiteral(": ");
    }
    return where + (en ? QStringLiteral("the bytes %1 are no text in the file's encoding (UTF-8)")
                       : QStringLiteral("байты %1 не являются текстом в кодировке файла (UTF-8)"))
                           .arg(HexBytes(broken->bytes));
}

bool IsEncodingError(const QXmlStreamReader &r)
{
    // The reader's own words for it (in whatever language Qt speaks).
    return r.error() == QXmlStreamReader::NotWellFormedError &&
           r.errorString() == QCoreApplication::translate("QXmlStream", "Encountered incorrectly encoded content.");
}

} // namespace

namespace {

void ReadRecordAttributes(QIODevice &device, const RecordWalker::Each &each)
{
    QXmlStreamReader r(&device);
    RecordWalker walker;
    const auto fail = [&](const QString &why) { FailAt(r.lineNumber(), r.columnNumber(), why); };
    walker.walk(r, each, fail);
    if (!r.hasError())
        return;
    if (IsEncodingError(r)) {
        qint64 line = 0, column = 0;
        if (const auto why = BrokenBytesRefusal(device, line, column))
            FailAt(line, column, *why);
    }
    fail(r.errorString());
}

// The names of the slots: the file's attributes, then the links.
const std::array<QString, TExchangeSlots::kCount> &SlotNames()
{
    static const auto names = [] {
        std::array<QString, TExchangeSlots::kCount> n;
        const QStringList &file = ExchangeAttributes();
        for (qsizetype i = 0; i < file.size(); ++i)
            n[size_t(i)] = file[i];
        n[TExchangeSlots::kCount - 2] = QString::fromLatin1(kDebtChainAttribute);
        n[TExchangeSlots::kCount - 1] = QString::fromLatin1(kDebtMoveAttribute);
        return n;
    }();
    return names;
}

} // namespace

int TExchangeSlots::slotOf(QStringView name)
{
    const auto &names = SlotNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

void TExchangeSlots::clear(qsizetype room)
{
    m_chars.resize(0);
    m_chars.reserve(room);
    m_at.fill(Place{});
}

void TExchangeSlots::set(int slot, QStringView value)
{
    m_at[size_t(slot)] = {qint32(m_chars.size()), qint32(value.size())};
    m_chars.append(value);
}

void ReadExchangeSlots(QIODevice &device, const std::function<void(TExchangeSlots &)> &each)
{
    const auto &names = SlotNames();
    TExchangeSlots rec;
    ReadRecordAttributes(device, [&](const QXmlStreamAttributes &attributes) {
        qsizetype room = 0;
        for (const QXmlStreamAttribute &a : attributes)
            room += a.value().size();
        rec.clear(room);
        for (qsizetype i = 0; i < attributes.size(); ++i) {
            // A file of ours has every attribute where the writer's order
            // puts it (after a link, one further on): tried first.
            const QStringView name = attributes[i].qualifiedName();
            int slot = -1;
            for (const qsizetype guess : {i, i - 1})
                if (slot < 0 && guess >= 0 && guess < TExchangeSlots::kCount - 2 && names[size_t(guess)] == name)
                    slot = int(guess);
            if (slot < 0)
                slot = TExchangeSlots::slotOf(name);
            if (slot >= 0)
                rec.set(slot, attributes[i].value());
        }
        each(rec);
    });
}

QString ExchangeFileName(const QString &folder, const QDate &day)
{
    return QDir(folder).filePath(QStringLiteral("export") + DateText(day) + QStringLiteral(".xml"));
}

// ---- export ---------------------------------------------------------------------

namespace {

// Debt rows leave ISCOMMISSION empty: the commission test must hold for an
// empty column too, or no debt would ever be offered.
const QString kExportConditions = QStringLiteral(
    "WHERE (OPERATION.OPERTYPE<>5) AND (COALESCE(OPERATION.ISCOMMISSION, 0)<>1) "
    "AND (%2<=:DATETO) AND (%2>=:DATEFROM)%1 "
    "ORDER BY %2, OPERATION.ID");

// How the desktop reads the period: a period over much of the journal in
// one pass over the table, sorted after (the order too is kept off the date
// index), rather than through the date index with a row lookup per entry in
// the order of the days (a quarter of the time at 10^6 rows), unless the
// table's pages stay in the connection's cache: then the lookups are only
// steps in memory and the walk saves the sort (a fifth of the export's time
// at 10^4 rows; at twice that the scan already gains). The server sorts
// only the keys (ExportSql) and keeps its plan.
JournalIndexes ExportIndexes(const QDate &from, const QDate &to)
{
    if (IndexesForWholeJournal(conn()) == JournalIndexes::Offered)
        return JournalIndexes::Offered;
    return IndexesForPeriod(from, to);
}

QString Conditions(bool oneAccount, JournalIndexes indexes)
{
    return kExportConditions.arg(oneAccount ? QStringLiteral(" AND (OPERATION.ACCOUNTID=:ACCOUNTID)") : QString(),
                                 JournalColumn(QStringLiteral("OPERATION.OPERDATE"), indexes));
}

QString ExportSql(bool oneAccount, JournalIndexes indexes)
{
    // The chosen operations, read in one pass. A transfer travels as its
    // outgoing leg, which holds only the leaving side: the arriving
    // currency, sum and rate come from its incoming leg (IL), so a transfer
    // between currencies arrives whole. The names of the reference rows are
    // not joined: each of those small tables is read once (ExportNames), as
    // a join per name and row costs the server kind as much as the rest of
    // the read.
    const QString columns = QStringLiteral(
        "SELECT OPERATION.*, "
        "CASE WHEN IL.ID IS NULL THEN OPERATION.SUMTO ELSE IL.SUMTO END AS ARRIVINGSUM, "
        "CASE WHEN IL.ID IS NULL THEN OPERATION.RATETO ELSE IL.RATETO END AS ARRIVINGRATE, "
        "CASE WHEN IL.ID IS NULL THEN OPERATION.CURRTOID ELSE IL.CURRTOID END AS ARRIVINGCURRID ");
    const QString incoming = QStringLiteral(
        "LEFT OUTER JOIN OPERATION IL ON IL.ID = OPERATION.OPERID AND OPERATION.OPERTYPE = 4 "
        "AND IL.OPERTYPE = 5 ");
    if (!conn().dialect().sortsRowsAtDeclaredWidth())
        return columns + QStringLiteral("FROM OPERATION ") + incoming + Conditions(oneAccount, indexes);
    // The server sorts a row with every column it carries, each text at its
    // declared length: 10^5 wide rows make a sort of gigabytes. The keys are
    // sorted alone and the rows joined to them in that order (left joins
    // keep the keys' order: they drive the join).
    return columns + QStringLiteral("FROM (SELECT OPERATION.ID AS KEYID FROM OPERATION ") +
           Conditions(oneAccount, indexes) +
           QStringLiteral(") K LEFT OUTER JOIN OPERATION ON OPERATION.ID = K.KEYID ") + incoming;
}

// The reference tables whose names, rates, units and logins the records
// carry, each read whole once per export: a few rows to some thousands.
enum RefTable { tAccount, tCurrency, tArticle, tProject, tContragent, tUser, tTables };

class ExportNames {
public:
    ExportNames()
    {
        const QString login = RawBytesColumn(QStringLiteral("LOGIN"));
        const QString sql[tTables] = {
            QStringLiteral("SELECT ID, DESCRIPTION FROM ACCOUNT"),
            QStringLiteral("SELECT ID, DESCRIPTION, RATE, CURRUNIT FROM OCURRENCY"),
            QStringLiteral("SELECT ID, DESCRIPTION FROM ARTICLE"),
            QStringLiteral("SELECT ID, DESCRIPTION FROM PROJECT"),
            QStringLiteral("SELECT ID, DESCRIPTION FROM CONTRAGENT"),
            QStringLiteral("SELECT ID, DESCRIPTION, %1 AS LOGINRAW FROM OUSER").arg(login)};
        for (int t = 0; t < tTables; ++t) {
            Statement st(conn(), sql[t]);
            st.exec();
            const int fields = int(st.columnNames().size()) - 1;
            while (st.next()) {
                std::array<QVariant, 3> &row = m_rows[t][st.value(0).toLongLong()];
                for (int f = 0; f < fields && f < 3; ++f)
                    row[size_t(f)] = st.value(f + 1);
            }
        }
    }
    // The rows by key, each with its fields after ID in the order read; a
    // key without a row writes nothing, as a left join gives NULL.
    const QHash<qint64, std::array<QVariant, 3>> &rows(int table) const { return m_rows[table]; }

private:
    QHash<qint64, std::array<QVariant, 3>> m_rows[tTables];
};

} // namespace

namespace {

// The candidate list needs the account's name alone; the conditions and
// order are the export's own, so the list offers exactly what it writes.
QString CandidatesSelect()
{
    return QStringLiteral("SELECT OPERATION.ID, OPERATION.OPERDATE, OPERATION.DESCRIPTION, "
                          "A.DESCRIPTION AS ACCOUNTDESC FROM OPERATION "
                          "LEFT OUTER JOIN ACCOUNT A ON A.ID = OPERATION.ACCOUNTID ");
}

void RunExport(Statement &st, const QDate &from, const QDate &to, qint64 accountId)
{
    st.bindDate("DATEFROM", from).bindDate("DATETO", to);
    if (accountId > 0)
        st.bindInt("ACCOUNTID", accountId);
    st.exec();
}

// Texts of values in the forms of the file, from what the statements read.
// The general format with 15 significant digits, '.' whatever the locale,
// exactly as QString::number(v, 'g', 15) writes it, into `buf` (64 bytes);
// gives the length. A value whose shortest form has at most 15 digits
// cannot fall on a rounding tie, and then the standard library's
// conversion gives the same text many times faster; the others (and -0)
// take the toolkit's.
size_t GeneralChars15(double v, char *buf)
{
    if (v != 0 && std::isfinite(v)) {
        auto r = std::to_chars(buf, buf + 64, v, std::chars_format::scientific);
        int digits = 0;
        for (const char *p = buf; p < r.ptr && *p != 'e'; ++p)
            digits += *p >= '0' && *p <= '9';
        if (digits <= 15) {
            r = std::to_chars(buf, buf + 64, v, std::chars_format::general, 15);
            return size_t(r.ptr - buf);
        }
    }
    const QByteArray text = QString::number(v, 'g', 15).toLatin1();
    const size_t n = std::min(size_t(text.size()), size_t(64));
    std::memcpy(buf, text.constData(), n);
    return n;
}

QString GeneralText15(double v)
{
    char buf[64];
    return QString::fromLatin1(buf, qsizetype(GeneralChars15(v, buf)));
}

QString RealText(const QVariant &v)
{
    if (v.isNull())
        return {};
    return GeneralText15(v.toDouble());
}

QString DateValue(const QVariant &v)
{
    const QDate d = dateFromVariant(v);
    return d.isValid() ? DateText(d) : QString();
}

// Dates repeat from row to row: each distinct one is parsed and formatted
// once per export.
class DateTexts {
public:
    QString text(const QVariant &v)
    {
        if (v.isNull())
            return {};
        if (v.metaType().id() != QMetaType::QString)
            return DateValue(v);
        const QString raw = v.toString();
        // The desktop kind's "yyyy-MM-dd" is turned around in place.
        if (raw.size() == 10 && raw[4] == u'-' && raw[7] == u'-') {
            const QChar *c = raw.constData();
            auto digit = [c](int i) { return c[i].unicode() >= '0' && c[i].unicode() <= '9'; };
            if (digit(0) && digit(1) && digit(2) && digit(3) && digit(5) && digit(6) && digit(8) && digit(9)) {
                auto num = [c](int i, int n) {
                    int r = 0;
                    for (int k = 0; k < n; ++k)
                        r = r * 10 + (c[i + k].unicode() - '0');
                    return r;
                };
                if (QDate::isValid(num(0, 4), num(5, 2), num(8, 2))) {
                    const QChar out[10] = {c[8], c[9], u'.', c[5], c[6], u'.', c[0], c[1], c[2], c[3]};
                    return QString(out, 10);
                }
            }
        }
        auto it = m_texts.constFind(raw);
        if (it == m_texts.cend())
            it = m_texts.insert(raw, DateValue(v));
        return *it;
    }

private:
    QHash<QString, QString> m_texts;
};

QString TextValue(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// A login travels unscrambled from its stored form and scrambled for the
// exchange.
QString LoginValue(const QVariant &v)
{
    if (v.isNull())
        return {};
    QByteArray b = v.metaType().id() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
    if (b.isEmpty())
        return {};
    ShiftScramble(b, programSettings().credentialKey, false);
    return AnsiWidenBytes(ScrambleExchangeText(b, true));
}

enum class Form { Int, Real, Date, Text, Description, Login, None };

// Where each attribute comes from, in file order; looked up once per export.
// A value of a reference row names the row's key column and the field of
// the reference table (ExportNames).
struct Source {
    Form form;
    QString column;
    int table = -1;
    int field = 0;
};

std::vector<Source> AttributeSources()
{
    static const QStringList reals = {"PAYSUM", "FINESUM", "SUMFROM", "RATEFROM", "COMMISSION", "CURRTORATE",
                                      "PERCENTDEBT", "COMMISSIONTO", "CURRFROMRATE", "COMMISSIONSUM",
                                      "COMMISSIONSUMTO"};
    static const QStringList ints = {"ISDEBT", "ISSIGN", "INPERIOD", "ISSIGNTO", "OPERTYPE", "DEBTSTATE",
                                     "ISCOMMISSION"};
    static const QStringList dates = {"DATETO", "OPERDATE", "RETURNDATE"};
    // Reference values: attribute, key column of the row, table, field.
    static const std::vector<std::tuple<QString, QString, int, int>> references = {
        {"ACCOUNTDESC", "ACCOUNTID", tAccount, 0},        {"TACCOUNTDESC", "TACCOUNTID", tAccount, 0},
        {"CURRTODESC", "ARRIVINGCURRID", tCurrency, 0},   {"CURRTORATE", "ARRIVINGCURRID", tCurrency, 1},
        {"CURRTOUNIT", "ARRIVINGCURRID", tCurrency, 2},   {"CURRFROMDESC", "CURRFROMID", tCurrency, 0},
        {"CURRFROMRATE", "CURRFROMID", tCurrency, 1},     {"CURRFROMUNIT", "CURRFROMID", tCurrency, 2},
        {"ARTICLEDESC", "ARTICLEID", tArticle, 0},        {"PROJECTDESC", "PROJECTID", tProject, 0},
        {"CONTRAGENTDESC", "CONTRAGENTID", tContragent, 0}, {"OUSERDESC", "OUSERID", tUser, 0},
        {"OUSERLOGIN", "OUSERID", tUser, 1},              {"EDITOUSERDESC", "EDITOUSERID", tUser, 0},
        {"EDITOUSERLOGIN", "EDITOUSERID", tUser, 1}};
    std::vector<Source> s;
    for (const QString &a : ExchangeAttributes()) {
        const auto ref = std::find_if(references.begin(), references.end(),
                                      [&a](const auto &r) { return std::get<0>(r) == a; });
        if (ref != references.end()) {
            const Form form = a.endsWith(QLatin1String("LOGIN")) ? Form::Login
                              : a.endsWith(QLatin1String("RATE")) ? Form::Real
                                                                  : Form::Text;
            s.push_back({form, std::get<1>(*ref), std::get<2>(*ref), std::get<3>(*ref)});
        } else if (a == QLatin1String("PLAN"))
            s.push_back({Form::Int, PlanColumn()});
        else if (a == QLatin1String("SUMTO"))
            s.push_back({Form::Real, QStringLiteral("ARRIVINGSUM")});
        else if (a == QLatin1String("RATETO"))
            s.push_back({Form::Real, QStringLiteral("ARRIVINGRATE")});
        else if (a == QLatin1String("DESCRIPTION"))
            s.push_back({Form::Description, a});
        else if (a == QLatin1String("OUSERPWD") || a == QLatin1String("EDITOUSERPWD"))
            // Stored passwords are one-way hashes: no password leaves the database.
            s.push_back({Form::None, {}});
        else if (reals.contains(a))
            s.push_back({Form::Real, a});
        else if (ints.contains(a))
            s.push_back({Form::Int, a});
        else if (dates.contains(a))
            s.push_back({Form::Date, a});
        else
            s.push_back({Form::Text, a});
    }
    return s;
}

// Names of accounts, currencies, articles and users repeat from row to
// row: each is widened once. The cache is emptied when it grows large, so
// memory stays flat whatever the number of rows.
class WidenedNames {
public:
    QString widened(const QString &name)
    {
        if (IsAscii(name))
            return name;
        auto it = m_texts.constFind(name);
        if (it != m_texts.cend())
            return *it;
        if (m_texts.size() >= 4096)
            m_texts.clear();
        return *m_texts.insert(name, AnsiWiden(name));
    }

private:
    QHash<QString, QString> m_texts;
};

// Whether the bytes are UTF-8 that the toolkit reads and writes back
// unchanged: well formed, and without a byte order mark or the two
// non-characters (texts with those, or with broken bytes, take the
// toolkit's own conversion, so that they come out as they always did).
bool PlainUtf8(const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const auto tail = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF && tail(1)) {
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && tail(1) && tail(2)) {
            const unsigned u = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF || u == 0xFFFE || u == 0xFFFF)
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4 && tail(1) && tail(2) && tail(3)) {
            const unsigned u = (c & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12;
            if (u < 0x10000 || u > 0x10FFFF)
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// The bytes each byte of a text becomes in the file: widening reads every
// byte of a text's UTF-8 as a character of the code page (AnsiWiden), which
// the file then holds escaped, in UTF-8 (WriteValue). Both steps go byte
// by byte, so a text whose UTF-8 the toolkit keeps as it is (PlainUtf8)
// is written from its bytes through this table.
class WideningTable {
public:
    explicit WideningTable(int codePage) : m_byteWise(SingleByte(codePage))
    {
        for (int b = 0; b < 256; ++b) {
            const QString c = b < 0x80 ? QString(QChar(char16_t(b)))
                                       : DecodeCodePage(QByteArray(1, char(b)), codePage);
            const QByteArray bytes = ValueBytes(c);
            m_size[size_t(b)] = quint8(std::min<qsizetype>(bytes.size(), 7));
            std::memcpy(m_bytes[size_t(b)].data(), bytes.constData(), m_size[size_t(b)]);
        }
    }
    // Whether a byte of the code page is a character by itself: in a page
    // of two-byte characters (or UTF-8) a whole text does not widen byte
    // by byte, and the toolkit's conversion writes it.
    bool byteWise() const { return m_byteWise; }
    // Writes the text of PlainUtf8 bytes.
    void put(ByteSink &out, std::string_view text) const
    {
        // One byte more: every entry is copied with eight.
        char *d = out.room(7 * qsizetype(text.size()) + 1);
        for (const char ch : text) {
            const auto b = size_t(static_cast<unsigned char>(ch));
            std::memcpy(d, m_bytes[b].data(), 8);
            d += m_size[b];
        }
        out.advance(d);
    }

private:
    static bool SingleByte(int codePage)
    {
        return (codePage >= 1250 && codePage <= 1258) || codePage == 874 || codePage == 866 || codePage == 437 ||
               codePage == 850 || codePage == 20866 || codePage == 21866 || (codePage >= 28591 && codePage <= 28605);
    }
    bool m_byteWise;
    // Eight bytes a row, so that each is copied whole (the size tells what counts).
    std::array<std::array<char, 8>, 256> m_bytes{};
    std::array<quint8, 256> m_size{};
};

// Reads the export statement's rows and writes each record's values as
// the file holds them, straight from the engine's row: numbers formatted
// in place, dates as digits, texts from their UTF-8 through the widening
// table, a reference row's value made bytes once per export. Values
// the fast forms do not cover exactly (broken UTF-8, other code pages,
// dates outside four-digit years) take the toolkit's forms.
class ExportRows {
public:
    ExportRows(bool oneAccount, JournalIndexes indexes)
        : m_st(conn(), ExportSql(oneAccount, indexes)), m_sources(AttributeSources()),
          m_codePage(programSettings().codePage), m_widening(m_codePage)
    {
    }

    void run(const QDate &from, const QDate &to, qint64 accountId)
    {
        RunExport(m_st, from, to, accountId);
        const QStringList &columns = m_st.columnNames();
        auto place = [&](const QString &name) {
            for (int i = 0; i < columns.size(); ++i)
                if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        };
        m_id = place(QStringLiteral("ID"));
        m_type = place(QStringLiteral("OPERTYPE"));
        m_operId = place(QStringLiteral("OPERID"));
        m_remainder = place(QStringLiteral("REMAINDERID"));
        m_refBytes.resize(m_sources.size());
        for (const Source &src : m_sources) {
            const int i = src.form == Form::None ? -1 : place(src.column);
            if (src.form != Form::None && i < 0)
                throw DbError(QStringLiteral("Field \"%1\" not found").arg(src.column), m_st.sql());
            m_index.push_back(i);
        }
    }
    bool next()
    {
        if (!m_st.next())
            return false;
        m_row = &m_st.row();
        return true;
    }
    qint64 id() const { return m_row->toInt(m_id); }
    // The chain's first row of a debt's remainder; 0 on every other row.
    qint64 debtChainStart() const
    {
        if (!isDebt())
            return 0;
        return m_row->toInt(m_operId);
    }
    // The remainder whose move the row is (its outgoing leg); 0 on every
    // other row.
    qint64 movedRemainder() const
    {
        if (m_remainder < 0 || m_row->toInt(m_type) != OperTransferFrom)
            return 0;
        return m_row->toInt(m_remainder);
    }
    bool isDebt() const
    {
        const qint64 type = m_row->toInt(m_type);
        return type == OperDebtGiven || type == OperDebtTaken;
    }
    // Writes the value of attribute `i` of the current row.
    void put(ByteSink &out, size_t i)
    {
        const int c = m_index[i];
        if (c < 0)
            return;
        const Source &src = m_sources[i];
        const DbStatement &row = *m_row;
        if (row.isNull(c))
            return;
        if (src.table >= 0) {
            out.put(QByteArrayView(referenceBytes(i, row.toInt(c))));
            return;
        }
        char buf[64];
        switch (src.form) {
        case Form::Int: {
            const auto r = std::to_chars(buf, buf + sizeof buf, row.toInt(c));
            out.put(buf, r.ptr - buf);
            break;
        }
        case Form::Real: out.put(buf, qsizetype(GeneralChars15(row.toDouble(c), buf))); break;
        case Form::Date: putDate(out, row.julianDay(c)); break;
        case Form::Text: {
            const std::string_view text = row.textBytes(c);
            if (m_widening.byteWise() && PlainUtf8(reinterpret_cast<const unsigned char *>(text.data()), text.size()))
                m_widening.put(out, text);
            else
                out.put(m_names.widened(TextValue(m_st.value(c))));
            break;
        }
        case Form::Description: {
            const std::string_view stored = row.textBytes(c);
            // Decoded before the check of the stored bytes: only that check
            // makes what was decoded count.
            if (DecodeStoredUtf8(stored, m_codePage, m_readable) &&
                PlainUtf8(reinterpret_cast<const unsigned char *>(stored.data()), stored.size()) &&
                PlainUtf8(reinterpret_cast<const unsigned char *>(m_readable.data()), m_readable.size()))
                m_widening.put(out, m_readable);
            else
                out.put(AnsiWiden(DecodeStoredText(TextValue(m_st.value(c)))));
            break;
        }
        case Form::Login:
        case Form::None: break;
        }
    }

private:
    // The bytes attribute `i` takes from the reference row of `key`, made
    // the first time the key comes, so that an export of a few rows does
    // not pay for a large reference book; a key without a row writes
    // nothing, as a left join gives NULL.
    const QByteArray &referenceBytes(size_t i, qint64 key)
    {
        QHash<qint64, QByteArray> &bytes = m_refBytes[i];
        auto it = bytes.constFind(key);
        if (it == bytes.cend()) {
            const Source &src = m_sources[i];
            const auto row = m_refs.rows(src.table).constFind(key);
            it = bytes.insert(key, row == m_refs.rows(src.table).cend()
                                       ? QByteArray()
                                       : Written(src.form, (*row)[size_t(src.field)]));
        }
        return *it;
    }
    // A reference row's value as the file holds it.
    QByteArray Written(Form form, const QVariant &v)
    {
        switch (form) {
        case Form::Real: return ValueBytes(RealText(v));
        case Form::Login: return ValueBytes(LoginValue(v));
        default: return ValueBytes(m_names.widened(TextValue(v)));
        }
    }
    static void putDate(ByteSink &out, qint32 julianDay)
    {
        if (julianDay == 0)
            return;
        const QDate d = QDate::fromJulianDay(julianDay);
        char text[10];
        if (DateChars(d, text))
            out.put(text, 10);
        else
            out.put(DateText(d));
    }

    Statement m_st;
    // The engine's current row, taken once per row.
    const DbStatement *m_row = nullptr;
    ExportNames m_refs;
    std::vector<Source> m_sources;
    std::vector<int> m_index;
    // Per attribute of a reference row: the bytes of each key's value met so far.
    std::vector<QHash<qint64, QByteArray>> m_refBytes;
    int m_id = -1, m_type = -1, m_operId = -1, m_remainder = -1;
    int m_codePage;
    WideningTable m_widening;
    std::string m_readable;
    WidenedNames m_names;
};

// Walks the chosen rows in file order: the values of each record and, for
// a debt's remainder whose chain starts in the same file, that start's
// record number; for a remainder's move, its remainder's (the keys of this
// database do not travel). A written remainder takes its move along, chosen
// or not: without it the repaid row's account would count the remainder's
// principal twice.
template <class Chosen, class Each>
void ForEachChosenRecord(const QDate &from, const QDate &to, qint64 accountId, const Chosen &chosen, Each each)
{
    // The chosen ids are matched here rather than pasted into an IN list:
    // the server kind limits the length of such a list. The names and the
    // rows are read in one snapshot.
    ReadSnapshot snapshot(conn());
    ExportRows rows(accountId > 0, ExportIndexes(from, to));
    rows.run(from, to, accountId);
    QHash<qint64, int> chainStarts, remainders;
    int number = 0;
    while (rows.next()) {
        const qint64 id = rows.id();
        const qint64 movedRemainder = rows.movedRemainder();
        if (!chosen(id) && !(movedRemainder && remainders.contains(movedRemainder)))
            continue;
        ++number;
        RecordLink link;
        if (rows.isDebt()) {
            if (const qint64 start = rows.debtChainStart()) {
                link.chain = chainStarts.value(start, 0);
                // A move is booked after its remainder, so its record follows.
                if (link.chain > 0)
                    remainders.insert(id, number);
            } else {
                chainStarts.insert(id, number);
            }
        } else if (movedRemainder) {
            link.move = remainders.value(movedRemainder, 0);
        }
        each(rows, link);
    }
}

} // namespace

void TExportCandidates::clear()
{
    *this = TExportCandidates();
}

void TExportCandidates::read(const QDate &from, const QDate &to, qint64 accountId)
{
    clear();
    Statement st(conn(), QStringLiteral("SELECT OPERATION.ID FROM OPERATION ") +
                             Conditions(accountId > 0, ExportIndexes(from, to)));
    RunExport(st, from, to, accountId);
    while (st.next())
        m_ids.push_back(qint32(st.row().toInt(0)));
    m_ids.shrink_to_fit();
}

const TExportCandidates::Batch &TExportCandidates::batchOf(size_t row) const
{
    const size_t first = row - row % kBatch;
    for (auto &[at, batch] : m_batches)
        if (at == first) {
            batch.Used = ++m_clock;
            return batch;
        }
    static const QString keys = [] {
        QString k;
        for (size_t i = 0; i < kBatch; ++i)
            k += (i ? QStringLiteral(", :K") : QStringLiteral(":K")) + QString::number(i);
        return k;
    }();
    const size_t count = std::min(kBatch, m_ids.size() - first);
    Statement st(conn(), CandidatesSelect() + QStringLiteral("WHERE OPERATION.ID IN (") + keys + u')');
    // Where each key goes: the batch's keys sorted with their places; the
    // places a short batch leaves repeat its last key.
    std::vector<std::pair<qint32, size_t>> place;
    place.reserve(count);
    for (size_t i = 0; i < kBatch; ++i) {
        const qint32 id = m_ids[first + std::min(i, count - 1)];
        if (i < count)
            place.emplace_back(id, i);
        st.bindInt(QStringLiteral("K%1").arg(i), id);
    }
    std::sort(place.begin(), place.end());
    st.exec();
    Batch batch;
    batch.Texts.resize(count);
    DateTexts dates;
    static const QString prefix = QStringLiteral(", счет: ");
    while (st.next()) {
        const qint32 id = qint32(st.row().toInt(0));
        const auto at = std::lower_bound(place.begin(), place.end(), std::pair<qint32, size_t>(id, 0));
        if (at == place.end() || at->first != id)
            continue;
        const QString text = dates.text(st.value(1)) + u' ' + DecodeStoredText(TextValue(st.value(2))) + prefix +
                             TextValue(st.value(3));
        batch.Texts[at->second] = CutUtf8(text, 255);
    }
    // The rows shown stay bounded: the batch least recently asked for goes.
    constexpr size_t kKept = 8;
    if (m_batches.size() >= kKept)
        m_batches.erase(std::min_element(m_batches.begin(), m_batches.end(), [](const auto &a, const auto &b) {
            return a.second.Used < b.second.Used;
        }));
    batch.Used = ++m_clock;
    m_batches.emplace_back(first, std::move(batch));
    return m_batches.back().second;
}

QString TExportCandidates::text(size_t row) const
{
    return batchOf(row).Texts[row % kBatch];
}

namespace {

template <class Chosen>
QString WriteChosen(const QString &folder, const QDate &from, const QDate &to, qint64 accountId, const Chosen &chosen,
                    const QDate &day, const TProgressStep &going = {}, int chosenCount = 0)
{
    const QString path = ExchangeFileName(folder, day);
    // Each record goes to the new file as it is read; the old file is
    // replaced only when the whole document is on the disk.
    SafeFileWriter file(path);
    ExchangeWriter w(file.buffer(), [&file] { file.flushIfFull(); });
    // Stopping leaves the walk and its snapshot at once; the writer then
    // removes what it wrote.
    struct Stopped {};
    int written = 0;
    try {
        ForEachChosenRecord(from, to, accountId, chosen, [&](ExportRows &rows, const RecordLink &link) {
            if (going && !going(written++, chosenCount))
                throw Stopped{};
            w.record([&rows](ByteSink &out, size_t i) { rows.put(out, i); }, link.text(), link.after());
        });
    } catch (const Stopped &) {
        return {};
    }
    w.finish();
    file.commit();
    return path;
}

} // namespace

QString WriteExchangeFile(const QString &folder, const QDate &from, const QDate &to, qint64 accountId,
                          const std::vector<qint64> &sortedIds, const QDate &day, const TProgressStep &going)
{
    return WriteChosen(folder, from, to, accountId,
                       [&sortedIds](qint64 id) { return std::binary_search(sortedIds.begin(), sortedIds.end(), id); },
                       day, going, int(sortedIds.size()));
}

QString WriteExchangeFile(const QString &folder, const QDate &from, const QDate &to, qint64 accountId,
                          const std::vector<qint32> &sortedIds, const QDate &day, const TProgressStep &going)
{
    return WriteChosen(folder, from, to, accountId,
                       [&sortedIds](qint64 id) {
                           return id == qint32(id) && std::binary_search(sortedIds.begin(), sortedIds.end(), qint32(id));
                       },
                       day, going, int(sortedIds.size()));
}
