#include "xmlexchange.h"
#include "filewrite.h"

#include "common.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"
#include "transaction.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>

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

QString AnsiNarrow(const QString &chars)
{
    return QString::fromUtf8(EncodeCodePage(chars, programSettings().codePage));
}

QString AnsiWidenBytes(const QByteArray &bytes)
{
    return DecodeCodePage(bytes, programSettings().codePage);
}

QByteArray AnsiNarrowBytes(const QString &chars)
{
    return EncodeCodePage(chars, programSettings().codePage);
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

using RecordValues = std::array<QString, 42>;

bool NeedsEscape(const QString &v)
{
    for (QChar c : v) {
        switch (c.unicode()) {
        case '\t': case '\n': case '\r': case '"': case '&': case '<': case '>': return true;
        default: break;
        }
    }
    return false;
}

void AppendEscaped(QString &out, const QString &v)
{
    if (!NeedsEscape(v)) {
        out += v;
        return;
    }
    for (QChar c : v) {
        switch (c.unicode()) {
        case '\t': out += QLatin1String("&#x9;"); break;
        case '\n': out += QLatin1String("&#xA;"); break;
        case '\r': out += QLatin1String("&#xD;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
}

// Writes the document a record at a time, so that no export holds its
// whole file in memory.
class ExchangeWriter {
public:
    explicit ExchangeWriter(QIODevice &device) : m_device(device)
    {
        m_names.reserve(ExchangeAttributes().size());
        for (const QString &n : ExchangeAttributes())
            m_names.push_back(u' ' + n + QStringLiteral("=\""));
        m_bytes.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RUZIZEZOZ>\r\n");
    }

    void record(const RecordValues &values)
    {
        if (!m_any)
            m_bytes.append("  <OPERATION>\r\n");
        m_any = true;
        m_line = QStringLiteral("    <RECORD");
        for (size_t i = 0; i < values.size(); ++i) {
            m_line += m_names[i];
            AppendEscaped(m_line, values[i]);
            m_line += u'"';
        }
        m_line += QLatin1String("/>\r\n");
        m_bytes += m_line.toUtf8();
        if (m_bytes.size() > (1 << 20))
            flush();
    }

    // Closes the document; false when the device refused a write.
    bool finish()
    {
        m_bytes.append(m_any ? "  </OPERATION>\r\n" : "  <OPERATION/>\r\n");
        m_bytes.append("</RUZIZEZOZ>\r\n");
        flush();
        return m_ok;
    }

private:
    void flush()
    {
        if (m_device.write(m_bytes) != m_bytes.size())
            m_ok = false;
        m_bytes.clear();
    }

    QIODevice &m_device;
    std::vector<QString> m_names;
    QString m_line;
    QByteArray m_bytes;
    bool m_any = false;
    bool m_ok = true;
};

} // namespace

QByteArray WriteExchangeDocument(const std::vector<TExchangeRecord> &records)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ExchangeWriter w(buffer);
    RecordValues values;
    const QStringList &names = ExchangeAttributes();
    for (const auto &r : records) {
        for (int i = 0; i < names.size(); ++i)
            values[size_t(i)] = r.value(names[i]);
        w.record(values);
    }
    w.finish();
    return bytes;
}

namespace {

// The name of the attribute at `position`, shared by every record read:
// the writer's order is tried first, so a file of ours costs no allocation
// per name.
QString SharedName(QStringView name, qsizetype position)
{
    const QStringList &names = ExchangeAttributes();
    if (position < names.size() && names[position] == name)
        return names[position];
    for (const QString &n : names)
        if (n == name)
            return n;
    return name.toString();
}

void ReadRecords(QXmlStreamReader &r, const std::function<void(const TExchangeRecord &)> &each)
{
    auto fail = [&](const QString &why) {
        throw DbError(QStringLiteral("Ошибка в файле обмена (строка %1, позиция %2): %3")
                          .arg(r.lineNumber())
                          .arg(r.columnNumber())
                          .arg(why));
    };
    int depth = 0;
    bool inOperation = false;
    TExchangeRecord rec;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::DTD)
            fail(QStringLiteral("описание типа документа (DTD) не допускается"));
        if (t == QXmlStreamReader::EntityReference)
            fail(QStringLiteral("ссылки на сущности не допускаются"));
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2)
                inOperation = r.name() == QLatin1String("OPERATION");
            else if (depth == 3 && inOperation) {
                rec.clear();
                const QXmlStreamAttributes attributes = r.attributes();
                for (qsizetype i = 0; i < attributes.size(); ++i)
                    rec.insert(SharedName(attributes[i].qualifiedName(), i), attributes[i].value().toString());
                each(rec);
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inOperation = false;
            --depth;
        }
    }
    if (r.hasError())
        fail(r.errorString());
}

} // namespace

void ReadExchangeRecords(QIODevice &device, const std::function<void(const TExchangeRecord &)> &each)
{
    QXmlStreamReader r(&device);
    ReadRecords(r, each);
}

std::vector<TExchangeRecord> ParseExchangeDocument(const QByteArray &xml)
{
    std::vector<TExchangeRecord> records;
    QXmlStreamReader r(xml);
    ReadRecords(r, [&](const TExchangeRecord &rec) { records.push_back(rec); });
    return records;
}

QString ExchangeFileName(const QString &folder, const QDate &day)
{
    return QDir(folder).filePath(QStringLiteral("export") + DateText(day) + QStringLiteral(".xml"));
}

// ---- export ---------------------------------------------------------------------

namespace {

const QString kExportConditions = QStringLiteral(
    "WHERE (OPERATION.OPERTYPE<>5) AND (OPERATION.ISCOMMISSION<>1) "
    "AND (OPERATION.OPERDATE<=:DATETO) AND (OPERATION.OPERDATE>=:DATEFROM)%1 "
    "ORDER BY OPERATION.OPERDATE, OPERATION.ID");

QString Conditions(bool oneAccount)
{
    return kExportConditions.arg(oneAccount ? QStringLiteral(" AND (OPERATION.ACCOUNTID=:ACCOUNTID)") : QString());
}

QString ExportSql(bool oneAccount)
{
    // The chosen operations with the names of their reference rows, read in
    // one pass. A transfer travels as its outgoing leg, which holds only the
    // leaving side: the arriving currency, sum and rate come from its
    // incoming leg (IL), so a transfer between currencies arrives whole.
    return QStringLiteral(
               "SELECT OPERATION.*, A.DESCRIPTION AS ACCOUNTDESC, TA.DESCRIPTION AS TACCOUNTDESC, "
               "CASE WHEN IL.ID IS NULL THEN OPERATION.SUMTO ELSE IL.SUMTO END AS ARRIVINGSUM, "
               "CASE WHEN IL.ID IS NULL THEN OPERATION.RATETO ELSE IL.RATETO END AS ARRIVINGRATE, "
               "CT.DESCRIPTION AS CURRTODESC, CT.RATE AS CURRTORATE, CT.CURRUNIT AS CURRTOUNIT, "
               "CF.DESCRIPTION AS CURRFROMDESC, CF.RATE AS CURRFROMRATE, CF.CURRUNIT AS CURRFROMUNIT, "
               "AR.DESCRIPTION AS ARTICLEDESC, PR.DESCRIPTION AS PROJECTDESC, "
               "CO.DESCRIPTION AS CONTRAGENTDESC, U.DESCRIPTION AS OUSERDESC, %1 AS OUSERLOGINRAW, "
               "EU.DESCRIPTION AS EDITOUSERDESC, %2 AS EDITOUSERLOGINRAW "
               "FROM OPERATION "
               "LEFT OUTER JOIN ACCOUNT A ON A.ID = OPERATION.ACCOUNTID "
               "LEFT OUTER JOIN ACCOUNT TA ON TA.ID = OPERATION.TACCOUNTID "
               "LEFT OUTER JOIN OPERATION IL ON IL.ID = OPERATION.OPERID AND OPERATION.OPERTYPE = 4 "
               "AND IL.OPERTYPE = 5 "
               "LEFT OUTER JOIN OCURRENCY CT ON CT.ID = "
               "CASE WHEN IL.ID IS NULL THEN OPERATION.CURRTOID ELSE IL.CURRTOID END "
               "LEFT OUTER JOIN OCURRENCY CF ON CF.ID = OPERATION.CURRFROMID "
               "LEFT OUTER JOIN ARTICLE AR ON AR.ID = OPERATION.ARTICLEID "
               "LEFT OUTER JOIN PROJECT PR ON PR.ID = OPERATION.PROJECTID "
               "LEFT OUTER JOIN CONTRAGENT CO ON CO.ID = OPERATION.CONTRAGENTID "
               "LEFT OUTER JOIN OUSER U ON U.ID = OPERATION.OUSERID "
               "LEFT OUTER JOIN OUSER EU ON EU.ID = OPERATION.EDITOUSERID ")
               .arg(RawBytesColumn(QStringLiteral("U.LOGIN")), RawBytesColumn(QStringLiteral("EU.LOGIN")))
        + Conditions(oneAccount);
}

// The candidate list needs the account's name alone; the conditions and
// order are the export's own, so the list offers exactly what it writes.
QString CandidatesSql(bool oneAccount)
{
    return QStringLiteral("SELECT OPERATION.ID, OPERATION.OPERDATE, OPERATION.DESCRIPTION, "
                          "A.DESCRIPTION AS ACCOUNTDESC FROM OPERATION "
                          "LEFT OUTER JOIN ACCOUNT A ON A.ID = OPERATION.ACCOUNTID ")
        + Conditions(oneAccount);
}

void RunExport(Statement &st, const QDate &from, const QDate &to, qint64 accountId)
{
    st.bindDate("DATEFROM", from).bindDate("DATETO", to);
    if (accountId > 0)
        st.bindInt("ACCOUNTID", accountId);
    st.exec();
}

// Texts of values in the forms of the file, from what the driver gives.
QString IntText(const QVariant &v)
{
    if (v.isNull())
        return {};
    bool ok = false;
    const qint64 r = v.toLongLong(&ok);
    return QString::number(ok ? r : qint64(v.toDouble()));
}

QString RealText(const QVariant &v)
{
    if (v.isNull())
        return {};
    // General format, 15 significant digits, '.' whatever the locale.
    return QString::number(v.toDouble(), 'g', 15);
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
struct Source {
    Form form;
    QString column;
};

std::vector<Source> AttributeSources()
{
    static const QStringList reals = {"PAYSUM", "FINESUM", "SUMFROM", "RATEFROM", "COMMISSION", "CURRTORATE",
                                      "PERCENTDEBT", "COMMISSIONTO", "CURRFROMRATE", "COMMISSIONSUM",
                                      "COMMISSIONSUMTO"};
    static const QStringList ints = {"ISDEBT", "ISSIGN", "INPERIOD", "ISSIGNTO", "OPERTYPE", "DEBTSTATE",
                                     "ISCOMMISSION"};
    static const QStringList dates = {"DATETO", "OPERDATE", "RETURNDATE"};
    std::vector<Source> s;
    for (const QString &a : ExchangeAttributes()) {
        if (a == QLatin1String("PLAN"))
            s.push_back({Form::Int, PlanColumn()});
        else if (a == QLatin1String("SUMTO"))
            s.push_back({Form::Real, QStringLiteral("ARRIVINGSUM")});
        else if (a == QLatin1String("RATETO"))
            s.push_back({Form::Real, QStringLiteral("ARRIVINGRATE")});
        else if (a == QLatin1String("DESCRIPTION"))
            s.push_back({Form::Description, a});
        else if (a == QLatin1String("OUSERLOGIN") || a == QLatin1String("EDITOUSERLOGIN"))
            s.push_back({Form::Login, a + QStringLiteral("RAW")});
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

using RecordValues = std::array<QString, 42>;

// Reads the export statement's rows into the values of records, the
// columns' places found once.
class ExportRows {
public:
    explicit ExportRows(bool oneAccount) : m_st(dm->ZConnection, ExportSql(oneAccount)), m_sources(AttributeSources()) {}

    void run(const QDate &from, const QDate &to, qint64 accountId)
    {
        RunExport(m_st, from, to, accountId);
        m_id = m_st.columnIndex(QStringLiteral("ID"));
        for (const Source &s : m_sources)
            m_index.push_back(s.form == Form::None ? -1 : m_st.columnIndex(s.column));
        for (size_t i = 0; i < m_sources.size(); ++i)
            if (m_sources[i].form != Form::None && m_index[i] < 0)
                throw DbError(QStringLiteral("Field \"%1\" not found").arg(m_sources[i].column), m_st.sql());
    }
    bool next() { return m_st.next(); }
    qint64 id() const { return m_st.value(m_id).toLongLong(); }
    void read(RecordValues &out)
    {
        for (size_t i = 0; i < m_sources.size(); ++i) {
            const QVariant v = m_index[i] < 0 ? QVariant() : m_st.value(m_index[i]);
            switch (m_sources[i].form) {
            case Form::Int: out[i] = AnsiWiden(IntText(v)); break;
            case Form::Real: out[i] = AnsiWiden(RealText(v)); break;
            case Form::Date: out[i] = AnsiWiden(m_dates.text(v)); break;
            case Form::Text: out[i] = AnsiWiden(TextValue(v)); break;
            case Form::Description: out[i] = AnsiWiden(DecodeStoredText(TextValue(v))); break;
            case Form::Login: out[i] = LoginValue(v); break;
            case Form::None: out[i].clear(); break;
            }
        }
    }

private:
    Statement m_st;
    std::vector<Source> m_sources;
    std::vector<int> m_index;
    int m_id = -1;
    DateTexts m_dates;
};

} // namespace

std::vector<TExportItem> ExportCandidates(const QDate &from, const QDate &to, qint64 accountId)
{
    Statement st(dm->ZConnection, CandidatesSql(accountId > 0));
    RunExport(st, from, to, accountId);
    std::vector<TExportItem> items;
    const QString prefix = QStringLiteral(", счет: ");
    DateTexts dates;
    QString text;
    while (st.next()) {
        text.clear();
        text += dates.text(st.value(1));
        text += u' ';
        text += DecodeStoredText(TextValue(st.value(2)));
        text += prefix;
        text += TextValue(st.value(3));
        items.push_back({st.value(0).toLongLong(), CutUtf8(text, 255)});
    }
    return items;
}

std::vector<TExchangeRecord> ExportRecords(const QDate &from, const QDate &to, qint64 accountId,
                                           const QSet<qint64> &ids)
{
    // The chosen ids are matched here rather than pasted into an IN list:
    // the server kind limits the length of such a list.
    ExportRows rows(accountId > 0);
    rows.run(from, to, accountId);
    std::vector<TExchangeRecord> out;
    RecordValues values;
    const QStringList &names = ExchangeAttributes();
    while (rows.next()) {
        if (!ids.contains(rows.id()))
            continue;
        rows.read(values);
        TExchangeRecord rec;
        for (int i = 0; i < names.size(); ++i)
            rec.insert(names[i], values[size_t(i)]);
        out.push_back(std::move(rec));
    }
    return out;
}

QString WriteExchangeFile(const QString &folder, const QDate &from, const QDate &to, qint64 accountId,
                          const QSet<qint64> &ids, const QDate &day)
{
    const QString path = ExchangeFileName(folder, day);
    // The document is streamed from the rows into memory, then written
    // whole so that a failed write names its cause and keeps the old file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ExchangeWriter w(buffer);
    ExportRows rows(accountId > 0);
    rows.run(from, to, accountId);
    RecordValues values;
    while (rows.next()) {
        if (!ids.contains(rows.id()))
            continue;
        rows.read(values);
        w.record(values);
    }
    w.finish();
    buffer.close();
    WriteWholeFile(path, bytes);
    return path;
}
