#include "xmlexchange.h"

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

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

// ---- text form ------------------------------------------------------------------

QString AnsiWiden(const QString &text)
{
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

QString EscapeAttribute(const QString &v)
{
    QString out;
    out.reserve(v.size());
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
    return out;
}

} // namespace

QByteArray WriteExchangeDocument(const std::vector<TExchangeRecord> &records)
{
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RUZIZEZOZ>\r\n");
    if (records.empty()) {
        s += QStringLiteral("  <OPERATION/>\r\n");
    } else {
        s += QStringLiteral("  <OPERATION>\r\n");
        for (const auto &r : records) {
            s += QStringLiteral("    <RECORD");
            for (const QString &name : ExchangeAttributes())
                s += u' ' + name + QStringLiteral("=\"") + EscapeAttribute(r.value(name)) + u'"';
            s += QStringLiteral("/>\r\n");
        }
        s += QStringLiteral("  </OPERATION>\r\n");
    }
    s += QStringLiteral("</RUZIZEZOZ>\r\n");
    return s.toUtf8();
}

std::vector<TExchangeRecord> ParseExchangeDocument(const QByteArray &xml)
{
    std::vector<TExchangeRecord> records;
    QXmlStreamReader r(xml);
    auto fail = [&](const QString &why) {
        throw DbError(QStringLiteral("Ошибка в файле обмена (строка %1, позиция %2): %3")
                          .arg(r.lineNumber())
                          .arg(r.columnNumber())
                          .arg(why));
    };
    int depth = 0;
    bool inOperation = false;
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
                TExchangeRecord rec;
                for (const auto &a : r.attributes())
                    rec.insert(a.qualifiedName().toString(), a.value().toString());
                records.push_back(std::move(rec));
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inOperation = false;
            --depth;
        }
    }
    if (r.hasError())
        fail(r.errorString());
    return records;
}

QString ExchangeFileName(const QString &folder, const QDate &day)
{
    return QDir(folder).filePath(QStringLiteral("export") + DateText(day) + QStringLiteral(".xml"));
}

// ---- export ---------------------------------------------------------------------

namespace {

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
               "LEFT OUTER JOIN OUSER EU ON EU.ID = OPERATION.EDITOUSERID "
               "WHERE (OPERATION.OPERTYPE<>5) AND (OPERATION.ISCOMMISSION<>1) "
               "AND (OPERATION.OPERDATE<=:DATETO) AND (OPERATION.OPERDATE>=:DATEFROM)%3 "
               "ORDER BY OPERATION.OPERDATE, OPERATION.ID")
        .arg(RawBytesColumn(QStringLiteral("U.LOGIN")), RawBytesColumn(QStringLiteral("EU.LOGIN")),
             oneAccount ? QStringLiteral(" AND (OPERATION.ACCOUNTID=:ACCOUNTID)") : QString());
}

void RunExport(Statement &st, const QDate &from, const QDate &to, qint64 accountId)
{
    st.bindDate("DATEFROM", from).bindDate("DATETO", to);
    if (accountId > 0)
        st.bindInt("ACCOUNTID", accountId);
    st.exec();
}

QString IntText(const Statement &st, const QString &c)
{
    return st.isNull(c) ? QString() : QString::number(st.toInt(c));
}

QString RealText(const Statement &st, const QString &c)
{
    if (st.isNull(c))
        return {};
    // General format, 15 significant digits, '.' whatever the locale.
    return QString::number(st.toDouble(c), 'g', 15);
}

QString DateValue(const Statement &st, const QString &c)
{
    if (st.isNull(c))
        return {};
    const QDate d = st.toDate(c);
    return d.isValid() ? DateText(d) : QString();
}

QString TextValue(const Statement &st, const QString &c)
{
    return st.isNull(c) ? QString() : st.toText(c);
}

// A login travels unscrambled from its stored form and scrambled for the
// exchange.
QString LoginValue(const Statement &st, const QString &c)
{
    if (st.isNull(c))
        return {};
    QByteArray b = st.toBytes(c);
    if (b.isEmpty())
        return {};
    ShiftScramble(b, programSettings().credentialKey, false);
    return AnsiWidenBytes(ScrambleExchangeText(b, true));
}

} // namespace

std::vector<TExportItem> ExportCandidates(const QDate &from, const QDate &to, qint64 accountId)
{
    Statement st(dm->ZConnection, ExportSql(accountId > 0));
    RunExport(st, from, to, accountId);
    std::vector<TExportItem> items;
    while (st.next()) {
        const QString text = DateValue(st, QStringLiteral("OPERDATE")) + u' '
            + DecodeStoredText(TextValue(st, QStringLiteral("DESCRIPTION"))) + QStringLiteral(", счет: ")
            + TextValue(st, QStringLiteral("ACCOUNTDESC"));
        items.push_back({st.toInt(QStringLiteral("ID")), CutUtf8(text, 255)});
    }
    return items;
}

std::vector<TExchangeRecord> ExportRecords(const QDate &from, const QDate &to, qint64 accountId,
                                           const QSet<qint64> &ids)
{
    // The chosen ids are matched here rather than pasted into an IN list:
    // the server kind limits the length of such a list.
    Statement st(dm->ZConnection, ExportSql(accountId > 0));
    RunExport(st, from, to, accountId);
    std::vector<TExchangeRecord> out;
    const QString plan = PlanColumn();
    while (st.next()) {
        if (!ids.contains(st.toInt(QStringLiteral("ID"))))
            continue;
        QHash<QString, QString> v;
        v["PLAN"] = IntText(st, plan);
        v["SUMTO"] = RealText(st, QStringLiteral("ARRIVINGSUM"));
        v["RATETO"] = RealText(st, QStringLiteral("ARRIVINGRATE"));
        for (const char *c : {"PAYSUM", "FINESUM", "SUMFROM", "RATEFROM", "COMMISSION",
                              "CURRTORATE", "PERCENTDEBT", "COMMISSIONTO", "CURRFROMRATE", "COMMISSIONSUM",
                              "COMMISSIONSUMTO"})
            v[c] = RealText(st, c);
        for (const char *c : {"ISDEBT", "ISSIGN", "INPERIOD", "ISSIGNTO", "OPERTYPE", "DEBTSTATE", "ISCOMMISSION"})
            v[c] = IntText(st, c);
        for (const char *c : {"DATETO", "OPERDATE", "RETURNDATE"})
            v[c] = DateValue(st, c);
        for (const char *c : {"EDITDATE", "OUSERDESC", "CURRTODESC", "CURRTOUNIT", "OPERNUMBER", "ACCOUNTDESC",
                              "ARTICLEDESC", "PROJECTDESC", "CURRFROMDESC", "CURRFROMUNIT", "TACCOUNTDESC",
                              "EDITOUSERDESC", "CONTRAGENTDESC"})
            v[c] = TextValue(st, c);
        v["DESCRIPTION"] = DecodeStoredText(TextValue(st, QStringLiteral("DESCRIPTION")));
        TExchangeRecord rec;
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            rec.insert(it.key(), AnsiWiden(it.value()));
        rec["OUSERLOGIN"] = LoginValue(st, QStringLiteral("OUSERLOGINRAW"));
        rec["EDITOUSERLOGIN"] = LoginValue(st, QStringLiteral("EDITOUSERLOGINRAW"));
        // Stored passwords are one-way hashes: no password leaves the database.
        rec["OUSERPWD"] = QString();
        rec["EDITOUSERPWD"] = QString();
        out.push_back(std::move(rec));
    }
    return out;
}

QString WriteExchangeFile(const QString &folder, const std::vector<TExchangeRecord> &records, const QDate &day)
{
    const QString path = ExchangeFileName(folder, day);
    const QByteArray bytes = WriteExchangeDocument(records);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw DbError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(path, f.errorString()));
    return path;
}
