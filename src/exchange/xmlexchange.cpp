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

#include <QDir>
#include <QFile>
#include <QLocale>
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
    // The chosen operations with the names of their reference rows, read in one pass.
    return QStringLiteral(
               "SELECT OPERATION.*, A.DESCRIPTION AS ACCOUNTDESC, TA.DESCRIPTION AS TACCOUNTDESC, "
               "CT.DESCRIPTION AS CURRTODESC, CT.RATE AS CURRTORATE, CT.CURRUNIT AS CURRTOUNIT, "
               "CF.DESCRIPTION AS CURRFROMDESC, CF.RATE AS CURRFROMRATE, CF.CURRUNIT AS CURRFROMUNIT, "
               "AR.DESCRIPTION AS ARTICLEDESC, PR.DESCRIPTION AS PROJECTDESC, "
               "CO.DESCRIPTION AS CONTRAGENTDESC, U.DESCRIPTION AS OUSERDESC, %1 AS OUSERLOGINRAW, "
               "EU.DESCRIPTION AS EDITOUSERDESC, %2 AS EDITOUSERLOGINRAW "
               "FROM OPERATION "
               "LEFT OUTER JOIN ACCOUNT A ON A.ID = OPERATION.ACCOUNTID "
               "LEFT OUTER JOIN ACCOUNT TA ON TA.ID = OPERATION.TACCOUNTID "
               "LEFT OUTER JOIN OCURRENCY CT ON CT.ID = OPERATION.CURRTOID "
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
        for (const char *c : {"SUMTO", "PAYSUM", "RATETO", "FINESUM", "SUMFROM", "RATEFROM", "COMMISSION",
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
    WriteWholeFile(path, bytes);
    return path;
}

// ---- import ---------------------------------------------------------------------

qint64 GetIDByDescription(const QString &table, const QString &description)
{
    Statement st(dm->ZConnection, QStringLiteral("SELECT ID FROM %1 WHERE DESCRIPTION = :DESCRIPTION ORDER BY ID")
                                      .arg(CheckedTable(table)));
    st.bindText("DESCRIPTION", description).exec();
    return st.next() ? st.toInt(QStringLiteral("ID")) : -1;
}

namespace {

// Characters with codes up to 32 go at both ends.
QString TrimLow(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

class RecordReader {
public:
    RecordReader(const TExchangeRecord &rec, int number) : m_rec(rec), m_number(number) {}

    QString text(const char *name) const { return AnsiNarrow(TrimLow(m_rec.value(QLatin1String(name)))); }
    QByteArray bytes(const char *name) const { return AnsiNarrowBytes(TrimLow(m_rec.value(QLatin1String(name)))); }

    std::optional<double> real(const char *name) const
    {
        const QString t = text(name);
        if (t.isEmpty())
            return std::nullopt;
        bool ok = false;
        const double v = QLocale::c().toDouble(t, &ok);
        if (!ok)
            fail(name, t, QStringLiteral("не является числом"));
        return v;
    }
    double requiredReal(const char *name) const
    {
        const auto v = real(name);
        if (!v)
            fail(name, {}, QStringLiteral("не является числом"));
        return *v;
    }
    std::optional<qint64> integer(const char *name) const
    {
        const QString t = text(name);
        if (t.isEmpty())
            return std::nullopt;
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            fail(name, t, QStringLiteral("не является целым числом"));
        return v;
    }
    std::optional<QDate> date(const char *name) const
    {
        const QString t = text(name);
        if (t.isEmpty())
            return std::nullopt;
        const QDate d = DateFromText(t);
        if (!d.isValid())
            fail(name, t, QStringLiteral("не является датой"));
        return d;
    }
    [[noreturn]] void fail(const char *name, const QString &value, const QString &why) const
    {
        throw DbError(QStringLiteral("Запись %1, атрибут %2: значение \"%3\" %4")
                          .arg(m_number)
                          .arg(QLatin1String(name), value, why));
    }
    int number() const { return m_number; }

private:
    const TExchangeRecord &m_rec;
    int m_number;
};

qint64 FindOrCreate(const QString &table, const QString &name, const std::function<void(Statement &)> &extra,
                    const QString &insertSql)
{
    const qint64 id = GetIDByDescription(table, name);
    if (id != -1)
        return id;
    Statement st(dm->ZConnection, insertSql);
    st.bindText("DESCRIPTION", name)
        .bindInt("OUSERID", state().CurrentUserID)
        .bindInt("EDITOUSERID", state().CurrentUserID)
        .bindText("EDITDATE", EditDateNow());
    if (extra)
        extra(st);
    return st.execInsert(table);
}

qint64 SimpleRow(const QString &table, const QString &name)
{
    return FindOrCreate(table, name, {},
                        QStringLiteral("INSERT INTO %1 (DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE) "
                                       "VALUES (:DESCRIPTION, :OUSERID, :EDITOUSERID, :EDITDATE)")
                            .arg(CheckedTable(table)));
}

qint64 UserRow(const RecordReader &r, const char *nameAttr, const char *loginAttr, const char *pwdAttr)
{
    return FindOrCreate(
        QStringLiteral("OUSER"), r.text(nameAttr),
        [&](Statement &st) {
            QByteArray login = ScrambleExchangeText(r.bytes(loginAttr), false);
            ShiftScramble(login, programSettings().credentialKey, true);
            // A password known from the file is stored only as a hash; without
            // one the user cannot log in until the administrator sets it.
            const QByteArray plain = ScrambleExchangeText(r.bytes(pwdAttr), false);
            const QByteArray pwd = plain.isEmpty() ? QByteArray("") : HashPassword(QString::fromUtf8(plain));
            st.bindBytes("LOGIN", login).bindBytes("PWD", pwd);
        },
        QStringLiteral("INSERT INTO OUSER (DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE, LOGIN, PWD) "
                       "VALUES (:DESCRIPTION, :OUSERID, :EDITOUSERID, :EDITDATE, :LOGIN, :PWD)"));
}

qint64 CurrencyRow(const RecordReader &r, const char *nameAttr, const char *rateAttr, const char *unitAttr)
{
    return FindOrCreate(
        QStringLiteral("OCURRENCY"), r.text(nameAttr),
        [&](Statement &st) {
            st.bindDouble("RATE", r.requiredReal(rateAttr))
                .bindText("CURRUNIT", r.text(unitAttr))
                .bindNull("RATEINVERT", QMetaType::Int);
        },
        QStringLiteral("INSERT INTO OCURRENCY (DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE, RATE, CURRUNIT, "
                       "RATEINVERT) VALUES (:DESCRIPTION, :OUSERID, :EDITOUSERID, :EDITDATE, :RATE, :CURRUNIT, "
                       ":RATEINVERT)"));
}

using OptInt = std::optional<qint64>;
using OptReal = std::optional<double>;

void BindInt(Statement &st, const char *name, const OptInt &v)
{
    if (v)
        st.bindInt(name, *v);
    else
        st.bindNull(name, QMetaType::LongLong);
}

void BindReal(Statement &st, const char *name, const OptReal &v)
{
    if (v)
        st.bindDouble(name, *v);
    else
        st.bindNull(name, QMetaType::Double);
}

void BindDate(Statement &st, const char *name, const std::optional<QDate> &v)
{
    if (v)
        st.bindDate(name, *v);
    else
        st.bindNull(name, QMetaType::QDate);
}

struct Leg {
    OptInt accountId, taccountId, currToId, currFromId, operId;
    OptReal sumTo, sumFrom, rateTo, rateFrom;
    qint64 operType = 0;
};

QString OperationInsertSql(bool withOperId)
{
    return QStringLiteral("INSERT INTO OPERATION (%1TACCOUNTID, ACCOUNTID, ARTICLEID, PROJECTID, CONTRAGENTID, "
                          "DESCRIPTION, OPERTYPE, OPERDATE, OUSERID, EDITOUSERID, CURRTOID, CURRFROMID, SUMTO, "
                          "SUMFROM, RATETO, RATEFROM, %2, PAYSUM, DATETO, FINESUM, INPERIOD, DEBTSTATE, "
                          "RETURNDATE, PERCENTDEBT, ISDEBT, ISSIGN, ISSIGNTO, OPERNUMBER, COMMISSION, "
                          "COMMISSIONTO, COMMISSIONSUM, COMMISSIONSUMTO, ISCOMMISSION, EDITDATE) VALUES "
                          "(%3:TACCOUNTID, :ACCOUNTID, :ARTICLEID, :PROJECTID, :CONTRAGENTID, :DESCRIPTION, "
                          ":OPERTYPE, :OPERDATE, :OUSERID, :EDITOUSERID, :CURRTOID, :CURRFROMID, :SUMTO, "
                          ":SUMFROM, :RATETO, :RATEFROM, :PLAN, :PAYSUM, :DATETO, :FINESUM, :INPERIOD, "
                          ":DEBTSTATE, :RETURNDATE, :PERCENTDEBT, :ISDEBT, :ISSIGN, :ISSIGNTO, :OPERNUMBER, "
                          ":COMMISSION, :COMMISSIONTO, :COMMISSIONSUM, :COMMISSIONSUMTO, :ISCOMMISSION, "
                          ":EDITDATE)")
        .arg(withOperId ? QStringLiteral("OPERID, ") : QString(), PlanColumn(),
             withOperId ? QStringLiteral(":OPERID, ") : QString());
}

int ImportRecord(const TExchangeRecord &rec, int number)
{
    const RecordReader r(rec, number);
    // The nine keys, in the order the names are looked up and created.
    const qint64 account = SimpleRow(QStringLiteral("ACCOUNT"), r.text("ACCOUNTDESC"));
    const QString tname = r.text("TACCOUNTDESC");
    const OptInt taccount = tname.isEmpty() ? OptInt() : OptInt(SimpleRow(QStringLiteral("ACCOUNT"), tname));
    const qint64 article = SimpleRow(QStringLiteral("ARTICLE"), r.text("ARTICLEDESC"));
    const qint64 project = SimpleRow(QStringLiteral("PROJECT"), r.text("PROJECTDESC"));
    const qint64 contragent = FindOrCreate(
        QStringLiteral("CONTRAGENT"), r.text("CONTRAGENTDESC"),
        [](Statement &st) { st.bindInt("ISGROUP", 0).bindInt("PARENTID", 0); },
        QStringLiteral("INSERT INTO CONTRAGENT (ISGROUP, PARENTID, DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE) "
                       "VALUES (:ISGROUP, :PARENTID, :DESCRIPTION, :OUSERID, :EDITOUSERID, :EDITDATE)"));
    const qint64 user = UserRow(r, "OUSERDESC", "OUSERLOGIN", "OUSERPWD");
    const qint64 editUser = UserRow(r, "EDITOUSERDESC", "EDITOUSERLOGIN", "EDITOUSERPWD");
    const OptInt currTo = r.text("CURRTODESC").isEmpty()
        ? OptInt()
        : OptInt(CurrencyRow(r, "CURRTODESC", "CURRTORATE", "CURRTOUNIT"));
    const OptInt currFrom = r.text("CURRFROMDESC").isEmpty()
        ? OptInt()
        : OptInt(CurrencyRow(r, "CURRFROMDESC", "CURRFROMRATE", "CURRFROMUNIT"));

    const OptInt operType = r.integer("OPERTYPE");
    if (!operType)
        r.fail("OPERTYPE", {}, QStringLiteral("не является целым числом"));
    const auto operDate = r.date("OPERDATE");
    if (!operDate)
        r.fail("OPERDATE", {}, QStringLiteral("не является датой"));

    // Values shared by both legs, converted before anything of the operation
    // is written.
    const QString description = EncodeStoredText(r.text("DESCRIPTION"));
    const OptInt plan = r.integer("PLAN"), inPeriod = r.integer("INPERIOD"), debtState = r.integer("DEBTSTATE"),
                 isSign = r.integer("ISSIGN"), isSignTo = r.integer("ISSIGNTO"),
                 isCommission = r.integer("ISCOMMISSION");
    const OptReal paySum = r.real("PAYSUM"), fineSum = r.real("FINESUM"), percentDebt = r.real("PERCENTDEBT"),
                  isDebt = r.real("ISDEBT"), commission = r.real("COMMISSION"),
                  commissionTo = r.real("COMMISSIONTO"), commissionSum = r.real("COMMISSIONSUM"),
                  commissionSumTo = r.real("COMMISSIONSUMTO");
    const auto dateTo = r.date("DATETO"), returnDate = r.date("RETURNDATE");
    const QString operNumber = r.text("OPERNUMBER"), editDate = r.text("EDITDATE");

    auto insert = [&](const Leg &leg) {
        Statement st(dm->ZConnection, OperationInsertSql(leg.operId.has_value()));
        if (leg.operId)
            st.bindInt("OPERID", *leg.operId);
        BindInt(st, "TACCOUNTID", leg.taccountId);
        BindInt(st, "ACCOUNTID", leg.accountId);
        st.bindInt("ARTICLEID", article).bindInt("PROJECTID", project).bindInt("CONTRAGENTID", contragent);
        st.bindText("DESCRIPTION", description).bindInt("OPERTYPE", leg.operType).bindDate("OPERDATE", *operDate);
        st.bindInt("OUSERID", user).bindInt("EDITOUSERID", editUser);
        BindInt(st, "CURRTOID", leg.currToId);
        BindInt(st, "CURRFROMID", leg.currFromId);
        BindReal(st, "SUMTO", leg.sumTo);
        BindReal(st, "SUMFROM", leg.sumFrom);
        BindReal(st, "RATETO", leg.rateTo);
        BindReal(st, "RATEFROM", leg.rateFrom);
        BindInt(st, "PLAN", plan);
        BindReal(st, "PAYSUM", paySum);
        BindDate(st, "DATETO", dateTo);
        BindReal(st, "FINESUM", fineSum);
        BindInt(st, "INPERIOD", inPeriod);
        BindInt(st, "DEBTSTATE", debtState);
        BindDate(st, "RETURNDATE", returnDate);
        BindReal(st, "PERCENTDEBT", percentDebt);
        BindInt(st, "ISDEBT", isDebt ? OptInt(qint64(std::llround(*isDebt))) : OptInt());
        BindInt(st, "ISSIGN", isSign);
        BindInt(st, "ISSIGNTO", isSignTo);
        st.bindText("OPERNUMBER", operNumber);
        BindReal(st, "COMMISSION", commission);
        BindReal(st, "COMMISSIONTO", commissionTo);
        BindReal(st, "COMMISSIONSUM", commissionSum);
        BindReal(st, "COMMISSIONSUMTO", commissionSumTo);
        BindInt(st, "ISCOMMISSION", isCommission);
        st.bindText("EDITDATE", editDate);
        return st.execInsert(QStringLiteral("OPERATION"));
    };

    Leg out;
    out.operType = *operType;
    out.accountId = account;
    out.taccountId = taccount;
    out.currToId = currTo;
    out.currFromId = currFrom;
    out.sumTo = r.real("SUMTO");
    out.sumFrom = r.real("SUMFROM");
    out.rateTo = r.real("RATETO");
    out.rateFrom = r.real("RATEFROM");
    const qint64 outId = insert(out);
    if (*operType != 4)
        return 1;

    // The incoming leg: the sides swapped, pointing at the outgoing leg.
    Leg in;
    in.operType = 5;
    in.operId = outId;
    in.accountId = taccount;
    in.taccountId = account;
    in.currToId = currFrom;
    in.currFromId = currTo;
    in.sumTo = out.sumFrom;
    in.sumFrom = out.sumTo;
    in.rateTo = out.rateFrom;
    in.rateFrom = out.rateTo;
    const qint64 inId = insert(in);
    Statement up(dm->ZConnection, QStringLiteral("UPDATE OPERATION SET OPERID = :OPERID WHERE OPERATION.ID = :ID"));
    up.bindInt("OPERID", inId).bindInt("ID", outId).exec();
    return 2;
}

} // namespace

int ImportExchangeRecords(const std::vector<TExchangeRecord> &records)
{
    Transaction tx(dm->ZConnection);
    int written = 0;
    int number = 0;
    for (const auto &rec : records) {
        ++number;
        try {
            written += ImportRecord(rec, number);
        } catch (const DbError &e) {
            if (e.text().startsWith(QStringLiteral("Запись ")))
                throw;
            throw DbError(QStringLiteral("Запись %1: %2").arg(number).arg(e.text()), e.sql());
        }
    }
    tx.commit();
    return written;
}

int ImportExchangeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(path, f.errorString()));
    const QByteArray xml = f.readAll();
    return ImportExchangeRecords(ParseExchangeDocument(xml));
}
