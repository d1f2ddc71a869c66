// The export's records: each chosen row's values written as the file holds
// them, the rows walked in file order with their links, and the file
// written.
#include "xmlexportrecords.h"
#include "xmlexchange.h"
#include "xmlexchangewriter.h"
#include "xmlexportquery.h"

#include "dberror.h"
#include "encoding.h"
#include "filewrite.h"
#include "login.h"
#include "operationbookings.h"
#include "programsettings.h"
#include "statement.h"
#include "textutil.h"
#include "transaction.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <array>
#include <tuple>

namespace XmlExport {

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

QString TextValue(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace XmlExport

using namespace XmlExport;

namespace {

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
                          const TExportChoice &choice, const QDate &day, const TProgressStep &going)
{
    return WriteChosen(folder, from, to, accountId, [&choice](qint64 id) { return choice.chosen(id); }, day, going,
                       choice.Count);
}
