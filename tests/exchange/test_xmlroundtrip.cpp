// Export from one database, import into another, on both kinds.
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "fasthash.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "xmlexchange.h"
#include "xmltestutil.h"

#include <QFile>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Runs the query with :ID bound and returns its first row as a map keyed by upper-cased column
// names, so callers can index "OPERTYPE" however the server spells the column's case. When no row
// matches, the map is empty.
QVariantMap Row(const QString &sql, qint64 id)
{
    Statement st(conn(), sql);
    st.bindInt("ID", id).exec();
    QVariantMap m;
    if (st.next()) {
        const QStringList &columns = st.columnNames();
        for (int i = 0; i < columns.size(); ++i)
            m.insert(columns[i].toUpper(), st.value(i));
    }
    return m;
}

// The table name is spliced into the SQL text because an identifier cannot be a bound parameter.
// COUNT(*) is aliased N so that its value can be read by name.
qint64 Count(const QString &table)
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(table));
    st.exec();
    st.next();
    return st.toInt(QStringLiteral("N"));
}

// Returns DESCRIPTION as the column holds it. Callers pass it through DecodeStoredText, because
// descriptions are inserted encoded with EncodeStoredText.
QString OperDesc(qint64 id)
{
    Statement st(conn(), QStringLiteral("SELECT DESCRIPTION FROM OPERATION WHERE ID = :ID"));
    st.bindInt("ID", id).exec();
    st.next();
    return st.toText(QStringLiteral("DESCRIPTION"));
}

// The base date. The income is booked on it and the transfer a day later. One operation 40 days
// later (14.04.2026) falls outside the 1–31 March export window.
const QDate kDay(2026, 3, 5);

} // namespace

// Runs each test for every kind BothKinds supplies. GetParam() gives the kind used to open a fresh
// receiving database of the same kind.
class XmlRoundTrip : public BothKinds {};

TEST_P(XmlRoundTrip, TransferLegsRelinkedNamesFoundOrCreated)
{
    state().CurrentUserID = 1;
    // Sending database: a second account, an article whose name needs
    // escaping, a currency of its own and a second user.
    const qint64 cash = Insert("ACCOUNT", {{"DESCRIPTION", "Касса №2"}});
    // The ampersand and quotes must survive XML escaping, and the name must still match exactly
    // when looked up after import.
    const qint64 article = Insert("ARTICLE", {{"DESCRIPTION", "Зарплата & \"бонус\""}});
    // The currency's current RATE of 95.5 differs from the income's stored RATETO of 90.25, so the
    // export checks can tell which of the two each attribute carries.
    const qint64 eur = Insert("OCURRENCY", {{"DESCRIPTION", "EUR"}, {"RATE", 95.5}, {"CURRUNIT", "евро"}});
    QByteArray login = "buh";
    // The login is stored scrambled with the program's credential key. The exported OUSERLOGIN is
    // instead expected to equal ScrambleExchangeText of the plain "buh", so the export does not
    // copy the stored bytes as they are.
    ShiftScramble(login, programSettings().credentialKey, true);
    // A real password hash is stored here so the export can be seen to leave OUSERPWD empty and
    // the imported user can be seen to get no password.
    const qint64 buh = Insert("OUSER", {{"DESCRIPTION", "Бухгалтер"}, {"LOGIN", login}, {"PWD", HashPassword("secret", TestHashIterations)}});

    // The income uses every reference that must be relinked on import: the article, currency EUR
    // and author buh. It keeps EDITDATE and OPERNUMBER verbatim. Its description has blanks at
    // both ends, which the export listing keeps and the import trims.
    const qint64 income = Insert("OPERATION", {{"OPERTYPE", 1}, {"OPERDATE", kDay}, {"ACCOUNTID", 1},
                                               {"ARTICLEID", article}, {"PROJECTID", 1}, {"CONTRAGENTID", 1},
                                               {"CURRTOID", eur}, {"SUMTO", 1500.0}, {"RATETO", 90.25},
                                               {"PLAN", 0}, {"ISCOMMISSION", 0}, {"OUSERID", buh},
                                               {"EDITOUSERID", 1}, {"EDITDATE", "05.03.2026 10:00:00"},
                                               {"OPERNUMBER", "A-1"},
                                               {"DESCRIPTION", EncodeStoredText(" Премия \"Q1\" ")}});
    // Outgoing leg of the transfer, carrying only the sending side (SUMTO 0). Its OPERID is set
    // afterwards, because the incoming leg does not exist yet.
    const qint64 out = Insert("OPERATION", {{"OPERTYPE", 4}, {"OPERDATE", kDay.addDays(1)}, {"ACCOUNTID", 1},
                                            {"TACCOUNTID", cash}, {"ARTICLEID", 2}, {"PROJECTID", 1},
                                            {"CONTRAGENTID", 1}, {"CURRFROMID", 1}, {"SUMFROM", 1000.0},
                                            {"SUMTO", 0.0}, {"RATEFROM", 1.0}, {"COMMISSION", 1.5}, {"ISSIGN", 1},
                                            {"PLAN", 0}, {"ISCOMMISSION", 0}, {"OUSERID", 1}, {"EDITOUSERID", 1},
                                            {"DESCRIPTION", EncodeStoredText("Перевод в кассу")}});
    // Each leg holds its own side, as the transfer dialog books them.
    const qint64 in = Insert("OPERATION", {{"OPERTYPE", 5}, {"OPERDATE", kDay.addDays(1)}, {"ACCOUNTID", cash},
                                           {"TACCOUNTID", 1}, {"OPERID", out}, {"ISCOMMISSION", 0}, {"PLAN", 0},
                                           {"CURRTOID", 2}, {"SUMTO", 10.0}, {"RATETO", 100.0}, {"SUMFROM", 0.0}});
    // Points the outgoing leg at the incoming one, so the two legs reference each other, as the
    // imported pair must.
    Statement link(conn(), "UPDATE OPERATION SET OPERID = :O WHERE ID = :ID");
    link.bindInt("O", in).bindInt("ID", out).exec();
    // A commission row (ISCOMMISSION 1) dated inside the period. The export candidates must leave
    // it out.
    Insert("OPERATION", {{"OPERTYPE", 2}, {"OPERDATE", kDay}, {"ACCOUNTID", 1}, {"ISCOMMISSION", 1},
                         {"SUMFROM", 15.0}, {"CURRFROMID", 1}, {"PLAN", 0}});
    Insert("OPERATION", {{"OPERTYPE", 1}, {"OPERDATE", kDay.addDays(40)}, {"ACCOUNTID", 1}, {"ISCOMMISSION", 0}});

    const QDate from(2026, 3, 1), to(2026, 3, 31);
    // The third argument filters by account; -1 here lists operations of every account. With cash
    // it lists nothing, because cash only takes part as the incoming leg.
    const auto items = ExportCandidates(from, to, -1);
    ASSERT_EQ(items.size(), 2u); // no incoming leg, no commission row, not after the period
    EXPECT_EQ(items[0].ID, income);
    // The text is the date, one blank, and the description decoded but untrimmed. That untrimmed
    // description is where the second blank comes from. Then ", счет: " and the name of account 1.
    EXPECT_EQ(items[0].Text, QStringLiteral("05.03.2026  Премия \"Q1\" , счет: Основной счет"));
    EXPECT_EQ(items[1].ID, out);
    EXPECT_TRUE(ExportCandidates(from, to, cash).empty()); // the receiving side lists nothing

    // Builds exchange records only for the chosen IDs, in the order the candidates gave them.
    const auto records = ExportRecords(from, to, -1, {income, out});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(AnsiNarrow(records[0].value("CURRTORATE")), QStringLiteral("95.5")); // current, not stored
    EXPECT_EQ(AnsiNarrow(records[0].value("RATETO")), QStringLiteral("90.25"));
    // Whole amounts are written without a fractional part: 1500.0 becomes "1500". AnsiNarrow turns
    // the record's widened value back into text for comparison.
    EXPECT_EQ(AnsiNarrow(records[0].value("SUMTO")), QStringLiteral("1500"));
    // The income has no from-currency, so its description is empty rather than absent.
    EXPECT_EQ(records[0].value("CURRFROMDESC"), QString());
    EXPECT_EQ(records[0].value("OUSERPWD"), QString()); // no password travels
    // AnsiNarrowExactly yields an optional; value() requires that the narrowing succeeded.
    EXPECT_EQ(AnsiNarrowExactly(records[0].value("OUSERLOGIN")).value(), ScrambleExchangeText("buh", true));
    // The transfer's record carries the arriving side of its incoming leg.
    EXPECT_EQ(AnsiNarrow(records[1].value("SUMTO")), QStringLiteral("10"));
    EXPECT_EQ(AnsiNarrow(records[1].value("RATETO")), QStringLiteral("100"));
    // SUMFROM 1000 comes from the outgoing leg itself, whose own SUMTO is 0. The SUMTO of 10 and
    // RATETO of 100 checked above come from the incoming leg.
    EXPECT_EQ(AnsiNarrow(records[1].value("SUMFROM")), QStringLiteral("1000"));
    // The arriving currency is the incoming leg's currency 2. It is exported by name, so the
    // receiver can find it.
    EXPECT_FALSE(records[1].value("CURRTODESC").isEmpty());
    // The document is built once and imported twice below, which lets the second import be
    // compared with the first.
    const QByteArray file = WriteExchangeDocument(records);

    // Receiving database: a fresh one of the same kind.
    CloseDatabase();
    // The same kind as the sender, so both database kinds go through a full export and import.
    ASSERT_TRUE(OpenFreshDatabase(GetParam()));
    // Rows created by the import are owned by this user; the imported currency's OUSERID is
    // expected to be 1.
    state().CurrentUserID = 1;
    // A fresh database already holds some accounts. Only the difference is checked.
    const qint64 accounts = Count("ACCOUNT");
    // Two records book three operations, because the transfer record becomes both legs. The result
    // therefore counts operations, not records.
    EXPECT_EQ(ImportExchangeDocument(file), 3);
    EXPECT_EQ(Count("OPERATION"), 3);
    // Only "Касса №2" is new. "Основной счет" already exists in a fresh database and is found by
    // name.
    EXPECT_EQ(Count("ACCOUNT"), accounts + 1);

    const qint64 newCash = GetIDByDescription("ACCOUNT", "Касса №2");
    const qint64 newArticle = GetIDByDescription("ARTICLE", "Зарплата & \"бонус\"");
    const qint64 newEur = GetIDByDescription("OCURRENCY", "EUR");
    const qint64 newBuh = GetIDByDescription("OUSER", "Бухгалтер");
    ASSERT_GT(newCash, 0);
    ASSERT_GT(newArticle, 0);
    ASSERT_GT(newEur, 0);
    ASSERT_GT(newBuh, 0);
    // Found by name: the receiving account 1 is reused, not duplicated.
    EXPECT_EQ(GetIDByDescription("ACCOUNT", "Основной счет"), 1); // found, not created

    // The currency created from the file takes the exported current rate (95.5) and unit, not the
    // income's stored RATETO.
    const QVariantMap cur = Row("SELECT RATE, CURRUNIT, OUSERID FROM OCURRENCY WHERE ID = :ID", newEur);
    EXPECT_DOUBLE_EQ(cur["RATE"].toDouble(), 95.5);
    EXPECT_EQ(cur["CURRUNIT"].toString(), QStringLiteral("евро"));
    EXPECT_EQ(cur["OUSERID"].toLongLong(), 1);

    // The author, by name alone: the file's login is not stored.
    Statement u(conn(), QStringLiteral("SELECT %1 AS L, %2 AS P FROM OUSER WHERE ID = :ID")
                                     .arg(RawBytesColumn("LOGIN"), RawBytesColumn("PWD")));
    u.bindInt("ID", newBuh).exec();
    ASSERT_TRUE(u.next());
    EXPECT_TRUE(u.toBytes("L").isEmpty());
    EXPECT_TRUE(u.toBytes("P").isEmpty());
    EXPECT_FALSE(CheckLogin("buh", "secret"));
    EXPECT_FALSE(CheckLogin("buh", ""));

    // Reads rows in ID order. The income's record comes first in the file, so the first ID is
    // taken to be the income.
    Statement ops(conn(), QStringLiteral("SELECT ID, OPERTYPE FROM OPERATION ORDER BY ID"));
    ops.exec();
    std::vector<std::pair<qint64, qint64>> rows;
    while (ops.next())
        rows.push_back({ops.toInt("ID"), ops.toInt("OPERTYPE")});
    ASSERT_EQ(rows.size(), 3u);
    // The key for the plan flag is taken from PlanColumn() instead of being written as a literal.
    const QString planCol = PlanColumn();
    const QVariantMap inc = Row("SELECT * FROM OPERATION WHERE ID = :ID", rows[0].first);
    EXPECT_EQ(inc["OPERTYPE"].toInt(), 1);
    EXPECT_EQ(inc["ARTICLEID"].toLongLong(), newArticle);
    // References are relinked to the receiver's IDs (newArticle, newEur, newBuh), not the sender's
    // IDs.
    EXPECT_EQ(inc["CURRTOID"].toLongLong(), newEur);
    EXPECT_TRUE(inc["CURRFROMID"].isNull());
    EXPECT_TRUE(inc["OPERID"].isNull());
    EXPECT_EQ(inc["OUSERID"].toLongLong(), newBuh);
    EXPECT_EQ(inc["EDITOUSERID"].toLongLong(), 1);
    // EDITDATE and OPERNUMBER travel verbatim as text.
    EXPECT_EQ(inc["EDITDATE"].toString(), QStringLiteral("05.03.2026 10:00:00"));
    EXPECT_EQ(inc["OPERNUMBER"].toString(), QStringLiteral("A-1"));
    EXPECT_DOUBLE_EQ(inc["RATETO"].toDouble(), 90.25);
    EXPECT_EQ(inc[planCol].toInt(), 0);
    // Stored in the stored-text encoding, the blanks at both ends trimmed.
    EXPECT_EQ(DecodeStoredText(OperDesc(rows[0].first)), QStringLiteral("Премия \"Q1\""));

    // The legs in either order of keys: found by their kinds.
    const qint64 outId = rows[1].second == 4 ? rows[1].first : rows[2].first;
    const qint64 inId = rows[1].second == 4 ? rows[2].first : rows[1].first;
    const QVariantMap o = Row("SELECT * FROM OPERATION WHERE ID = :ID", outId);
    const QVariantMap i = Row("SELECT * FROM OPERATION WHERE ID = :ID", inId);
    EXPECT_EQ(o["OPERTYPE"].toInt(), 4);
    EXPECT_EQ(i["OPERTYPE"].toInt(), 5);
    // Each leg's OPERID names the other leg, restored from the single transfer record.
    EXPECT_EQ(o["OPERID"].toLongLong(), inId);
    EXPECT_EQ(i["OPERID"].toLongLong(), outId);
    // The accounts mirror each other. The outgoing leg goes from 1 to the new cash account, and
    // the incoming leg goes from cash back to 1.
    EXPECT_EQ(o["ACCOUNTID"].toLongLong(), 1);
    EXPECT_EQ(o["TACCOUNTID"].toLongLong(), newCash);
    EXPECT_EQ(i["ACCOUNTID"].toLongLong(), newCash);
    EXPECT_EQ(i["TACCOUNTID"].toLongLong(), 1);
    // As in the sender, the outgoing leg keeps only the sending currency and sum, and the incoming
    // leg keeps only the arriving ones.
    EXPECT_EQ(o["CURRFROMID"].toLongLong(), 1);
    EXPECT_TRUE(o["CURRTOID"].isNull());
    EXPECT_DOUBLE_EQ(o["SUMFROM"].toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(o["SUMTO"].toDouble(), 0.0);
    EXPECT_EQ(i["CURRTOID"].toLongLong(), 2);
    EXPECT_TRUE(i["CURRFROMID"].isNull());
    EXPECT_DOUBLE_EQ(i["SUMTO"].toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(i["SUMFROM"].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(i["RATETO"].toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(i["COMMISSION"].toDouble(), 1.5); // not swapped
    // ISSIGN travels with the transfer and is kept on the incoming leg too.
    EXPECT_EQ(i["ISSIGN"].toInt(), 1);
    EXPECT_EQ(DecodeStoredText(OperDesc(inId)), QStringLiteral("Перевод в кассу"));

    // A second import books the operations again and creates no reference row.
    const qint64 articles = Count("ARTICLE"), users = Count("OUSER"), currencies = Count("OCURRENCY");
    // Operations are not matched against earlier ones, so 3 + 3 = 6. Every reference row is found
    // by name, so no counts other than OPERATION change.
    EXPECT_EQ(ImportExchangeDocument(file), 3);
    EXPECT_EQ(Count("OPERATION"), 6);
    EXPECT_EQ(Count("ACCOUNT"), accounts + 1);
    EXPECT_EQ(Count("ARTICLE"), articles);
    EXPECT_EQ(Count("OUSER"), users);
    EXPECT_EQ(Count("OCURRENCY"), currencies);
}

// Each faulty record follows a valid one. The import must refuse it with a message naming the
// place and leave the database unchanged.
TEST_P(XmlRoundTrip, MalformedFileChangesNothingAndSaysWhere)
{
    state().CurrentUserID = 1;
    // The valid first record would create "Новый счет". Its absence after each refusal shows that
    // nothing of the file is kept, even the record before the fault. Every fault is therefore in
    // record 2.
    const QString good = QStringLiteral("<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" ACCOUNTDESC=\"%1\" "
                                        "ARTICLEDESC=\"%2\" OUSERDESC=\"%3\" "
                                        "EDITOUSERDESC=\"%3\" CURRTODESC=\"RUB\" SUMTO=\"10\"/>")
                             .arg(AnsiWiden(QStringLiteral("Новый счет")), AnsiWiden(QStringLiteral("Новая статья")),
                                  AnsiWiden(QStringLiteral("Администратор")));
    // name labels failures, second is the record appended after the good one, and fragment must
    // appear in the error text.
    const struct {
        const char *name;
        QString second;
        const char *fragment;
    } cases[] = {
        {"operation kind not a number", "<RECORD OPERTYPE=\"x\" OPERDATE=\"05.03.2026\"/>", "Запись 2, атрибут OPERTYPE"},
        {"no date", "<RECORD OPERTYPE=\"1\"/>", "Запись 2, атрибут OPERDATE"},
        {"date in another form", "<RECORD OPERTYPE=\"1\" OPERDATE=\"2026-03-05\"/>", "Запись 2, атрибут OPERDATE"},
        {"amount not a number", "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" SUMTO=\"1,5\"/>",
         "Запись 2, атрибут SUMTO"},
        {"new currency without a rate", "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" CURRTODESC=\"GBP\"/>",
         "Запись 2, атрибут CURRTORATE"},
        {"not well-formed", "<RECORD OPERTYPE=\"1\" OPERDATE=05.03.2026/>", "строка"},
        // What no dialog can enter.
        {"infinite amount", "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" SUMTO=\"inf\"/>",
         "Запись 2, атрибут SUMTO: значение \"inf\" не является числом"},
        {"amount not a number", "<RECORD OPERTYPE=\"2\" OPERDATE=\"05.03.2026\" SUMFROM=\"nan\"/>",
         "Запись 2, атрибут SUMFROM: значение \"nan\" не является числом"},
        {"commission beyond any double", "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" COMMISSIONSUM=\"1e999\"/>",
         "Запись 2, атрибут COMMISSIONSUM"},
        {"new currency at an infinite rate",
         "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" CURRTODESC=\"GBP\" CURRTORATE=\"-inf\"/>",
         "Запись 2, атрибут CURRTORATE: значение \"-inf\" не является числом"},
        {"operation kind no page shows", "<RECORD OPERTYPE=\"99\" OPERDATE=\"05.03.2026\"/>",
         "Запись 2, атрибут OPERTYPE: значение \"99\" не является видом операции"},
        {"incoming leg by itself", "<RECORD OPERTYPE=\"5\" OPERDATE=\"05.03.2026\"/>",
         "Запись 2, атрибут OPERTYPE: значение \"5\" не является видом операции"},
        {"commission row by itself", "<RECORD OPERTYPE=\"2\" OPERDATE=\"05.03.2026\" ISCOMMISSION=\"1\"/>",
         "Запись 2, атрибут ISCOMMISSION: значение \"1\" не является видом операции"},
        // Finite, but no money column holds them; rounded, the first would
        // become an infinite commission row.
        {"commission of 1e307",
         "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" CURRTODESC=\"RUB\" SUMTO=\"10\" COMMISSION=\"1\" "
         "COMMISSIONSUM=\"1e307\"/>",
         "Запись 2, атрибут COMMISSIONSUM: значение \"1e307\" не помещается в столбец"},
        {"amount of 1e308", "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" CURRTODESC=\"RUB\" SUMTO=\"1e308\"/>",
         "Запись 2, атрибут SUMTO: значение \"1e308\" не помещается"},
        {"amount beyond 15 digits", "<RECORD OPERTYPE=\"2\" OPERDATE=\"05.03.2026\" SUMFROM=\"1.23e29\"/>",
         "Запись 2, атрибут SUMFROM: значение \"1.23e29\" не помещается"},
        // The first amount of 16 digits with its cents.
        {"amount at the column's limit",
         "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" CURRTODESC=\"RUB\" SUMTO=\"10000000000000\"/>",
         "Запись 2, атрибут SUMTO: значение \"10000000000000\" не помещается"},
        {"conversion rate beyond 15 digits",
         "<RECORD OPERTYPE=\"3\" OPERDATE=\"05.03.2026\" SUMFROM=\"1\" RATEFROM=\"123456789\"/>",
         "Запись 2, атрибут RATEFROM: значение \"123456789\" не помещается"},
        // Written where the comma groups digits: never read as the amount.
        {"amount with a group separator", "<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" SUMTO=\"2,500\"/>",
         "Запись 2, атрибут SUMTO: значение \"2,500\" записано с разделителем групп разрядов"},
        {"amount with group separators and decimals",
         "<RECORD OPERTYPE=\"2\" OPERDATE=\"05.03.2026\" SUMFROM=\"1,234,567.89\"/>",
         "Запись 2, атрибут SUMFROM: значение \"1,234,567.89\" записано с разделителем"},
        // The arriving currency named, the arriving sum or rate missing.
        {"transfer without its arriving sum",
         QStringLiteral("<RECORD OPERTYPE=\"4\" OPERDATE=\"05.03.2026\" TACCOUNTDESC=\"%1\" CURRFROMDESC=\"RUB\" "
                        "SUMFROM=\"100\" RATEFROM=\"1\" CURRTODESC=\"RUB\" RATETO=\"1\"/>")
             .arg(AnsiWiden(QStringLiteral("Касса"))),
         "Запись 2, атрибут SUMTO: значение \"\" пусто, а перевод называет валюту поступления"},
        {"transfer without its arriving rate",
         QStringLiteral("<RECORD OPERTYPE=\"4\" OPERDATE=\"05.03.2026\" TACCOUNTDESC=\"%1\" CURRFROMDESC=\"RUB\" "
                        "SUMFROM=\"100\" RATEFROM=\"1\" CURRTODESC=\"RUB\" SUMTO=\"100\"/>")
             .arg(AnsiWiden(QStringLiteral("Касса"))),
         "Запись 2, атрибут RATETO"},
        // A debt's remainder names its chain's first record, which must be
        // a debt of its kind earlier in the file.
        {"debt chain to a record that is no debt",
         "<RECORD OPERTYPE=\"6\" OPERDATE=\"05.03.2026\" DEBTCHAIN=\"1\" SUMFROM=\"5\"/>",
         "Запись 2, атрибут DEBTCHAIN: значение \"1\" не указывает на долг"},
        {"debt chain forward", "<RECORD OPERTYPE=\"7\" OPERDATE=\"05.03.2026\" DEBTCHAIN=\"3\" SUMTO=\"5\"/>",
         "Запись 2, атрибут DEBTCHAIN"},
        // Texts whose bytes are no UTF-8 once narrowed: never stored as
        // replacement characters.
        {"a lone lead byte in the description",
         QStringLiteral("<RECORD OPERTYPE=\"2\" OPERDATE=\"05.03.2026\" SUMFROM=\"5\" DESCRIPTION=\"%1\"/>")
             .arg(AnsiWidenBytes(QByteArray("Оплата \xD0"))),
         "Запись 2, атрибут DESCRIPTION: значение \"Оплата \\xD0\" не является текстом в кодировке файла"},
        {"0xFF in a contragent's name",
         QStringLiteral("<RECORD OPERTYPE=\"2\" OPERDATE=\"05.03.2026\" SUMFROM=\"5\" CONTRAGENTDESC=\"%1\"/>")
             .arg(AnsiWidenBytes(QByteArray("ООО \xFF"))),
         "Запись 2, атрибут CONTRAGENTDESC: значение \"ООО \\xFF\" не является текстом"},
        {"an overlong NUL in the number",
         QStringLiteral("<RECORD OPERTYPE=\"2\" OPERDATE=\"05.03.2026\" SUMFROM=\"5\" OPERNUMBER=\"%1\"/>")
             .arg(AnsiWidenBytes(QByteArray("12\xC0\x80"))),
         "Запись 2, атрибут OPERNUMBER: значение \"12\\xC0\\x80\" не является текстом"},
        {"a cut letter in an account's name",
         QStringLiteral("<RECORD OPERTYPE=\"2\" OPERDATE=\"05.03.2026\" SUMFROM=\"5\" ACCOUNTDESC=\"%1\"/>")
             .arg(AnsiWidenBytes(QByteArray("Касса").left(3))),
         "Запись 2, атрибут ACCOUNTDESC: значение \"К\\xD0\" не является текстом"},
    };
    for (const auto &c : cases) {
        // The good record and the case's record are wrapped in a root and an OPERATION element. A
        // later document uses a root named R and still imports, so the root's name is not what
        // these cases vary.
        const QByteArray xml = (QStringLiteral("<RUZIZEZOZ><OPERATION>") + good + c.second
                                + QStringLiteral("</OPERATION></RUZIZEZOZ>"))
                                   .toUtf8();
        // Counts are taken before each attempt, so earlier cases cannot hide a leak in a later
        // one.
        const qint64 ops = Count("OPERATION"), accounts = Count("ACCOUNT"), articles = Count("ARTICLE"),
                     currencies = Count("OCURRENCY");
        try {
            ImportExchangeDocument(xml);
            // Reached only when no DbError was thrown.
            ADD_FAILURE() << c.name << ": imported";
        } catch (const DbError &e) {
            // Messages are in the current language, Russian here, matching the fragments.
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.fragment))) << c.name << ": " << e.text().toUtf8().constData();
        }
        EXPECT_EQ(Count("OPERATION"), ops) << c.name;
        EXPECT_EQ(Count("ACCOUNT"), accounts) << c.name;
        EXPECT_EQ(Count("ARTICLE"), articles) << c.name;
        EXPECT_EQ(Count("OCURRENCY"), currencies) << c.name;
        // GetIDByDescription returns -1 when no row has the name.
        EXPECT_EQ(GetIDByDescription("ACCOUNT", "Новый счет"), -1) << c.name;
    }
    // The refusals speak the interface language.
    const int language = state().CurrentLanguageID;
    // Language 2 gives the English messages. The previous language is restored after the two
    // checks.
    state().CurrentLanguageID = 2;
    const QByteArray grouped = (QStringLiteral("<R><OPERATION>") + good
                                + QStringLiteral("<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" SUMTO=\"2,500\"/>"
                                                 "</OPERATION></R>"))
                                   .toUtf8();
    try {
        ImportExchangeDocument(grouped);
        ADD_FAILURE() << "imported";
    } catch (const DbError &e) {
        // The whole English text is compared, not just a fragment.
        EXPECT_EQ(e.text(), QStringLiteral("Record 2, attribute SUMTO: the value \"2,500\" is written with a digit "
                                           "group separator"));
    }
    try {
        // The PLAN value is never closed, so the parse itself fails. ParseExchangeDocument reports
        // the line before anything is booked.
        ParseExchangeDocument("<R><OPERATION><RECORD PLAN=\"0/></OPERATION></R>");
        ADD_FAILURE() << "parsed";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Error in the exchange file (line 1"))) << e.text().toStdString();
    }
    state().CurrentLanguageID = language;
    // The good record alone goes in.
    const QByteArray ok = (QStringLiteral("<R><OPERATION>") + good + QStringLiteral("</OPERATION></R>")).toUtf8();
    // The same valid record on its own imports as one operation. This shows the refusals above
    // came from the second record.
    EXPECT_EQ(ImportExchangeDocument(ok), 1);
    EXPECT_GT(GetIDByDescription("ACCOUNT", "Новый счет"), 0);
}

// A file is read while it is booked: a file longer than what is read
// ahead must still book whole or not at all, and a refusal must name the
// same record and the same place as when the file is read first and booked
// after.
// Bytes that are no UTF-8, written straight into the file (not as the
// characters of the exchange's code page), are refused naming the line and
// column where they sit, the record and the attribute, in both languages;
// nothing of the file is stored. The byte sits in record 3 of 6, far past
// where the reader's decoding reports it; two files place it past the first
// 64 KiB read, one in a sequence cut by that edge.
TEST_P(XmlRoundTrip, RawBrokenBytesAreToldWhereTheySit)
{
    // Every record names the new account, so a partly stored file would be seen in the account
    // count.
    state().CurrentUserID = 1;
    // Each line starts with this prefix, which opens the DESCRIPTION attribute. Record 3 then adds
    // its padding and broken bytes, and the others add their number, before the shared ending.
    const QByteArray record = QStringLiteral("    <RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" ACCOUNTDESC=\"%1\" "
                                             "OUSERDESC=\"%2\" CURRTODESC=\"RUB\" SUMTO=\"10\" DESCRIPTION=\"")
                                  .arg(AnsiWiden(QStringLiteral("Новый счет")), AnsiWiden(QStringLiteral("Администратор")))
                                  .toUtf8();
    const QByteArray end = "\"/>\r\n";
    const struct {
        const char *what;
        QByteArray padding; // the description's text before the broken bytes
        QByteArray broken, shown;
        // A nonzero value fixes the byte offset of the broken bytes instead of using padding.
        qsizetype at = 0; // where the broken bytes start in the file; 0: after the padding
    } cases[] = {
        {"0xFF", "ab", "\xFF", "\\xFF"},
        {"a lone lead byte", QByteArray("Касса "), "\xD0 ", "\\xD0"},
        {"an overlong NUL, far into the file", QByteArray(70000, 'x'), "\xC0\x80", "\\xC0"},
        {"a surrogate half across the first read's edge", "", "\xED\xA0\x80", "\\xED", 65535},
    };
    // SCOPED_TRACE labels every failure in the iteration with the case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray file = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RUZIZEZOZ>\r\n  <OPERATION>\r\n";
        qint64 column = 0;
        for (int n = 1; n <= 6; ++n) {
            if (n == 3) {
                // Padding fills the gap so the broken bytes start at byte c.at. For 65535 the
                // three bytes take offsets 65535–65537, across the 65536-byte edge of the first
                // read.
                const QByteArray padding =
                    c.at > 0 ? QByteArray(c.at - file.size() - record.size(), 'y') : c.padding;
                const QByteArray lineStart = record + padding;
                // The column counts characters, not bytes, and starts at 1. For "Касса " the six
                // letters and blank each count as one, whatever their UTF-8 length.
                column = QString::fromUtf8(lineStart).size() + 1;
                file += lineStart + c.broken + end;
            } else {
                file += record + QByteArray::number(n) + end;
            }
        }
        file += "  </OPERATION>\r\n</RUZIZEZOZ>\r\n";
        // The document is written to disk because ImportExchangeFile reads a path. The 70000-byte
        // and edge cases exercise its reading in parts.
        const QString path = TestTempDir() + QStringLiteral("/rawbytes.xml");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
        f.close();
        const qint64 ops = Count("OPERATION"), accounts = Count("ACCOUNT");
        // The same file is refused in both languages with the same line and column.
        for (const int language : {1, 2}) {
            state().CurrentLanguageID = language;
            const QString expected =
                language == 1
                    ? QStringLiteral("Ошибка в файле обмена (строка 6, позиция %1): запись 3, атрибут DESCRIPTION: байты %2")
                    : QStringLiteral("Error in the exchange file (line 6, column %1): record 3, attribute DESCRIPTION: "
                                     "the bytes %2");
            try {
                ImportExchangeFile(path);
                ADD_FAILURE() << "imported";
            } catch (const DbError &e) {
                // startsWith allows the message to go on after the first shown byte; for
                // "\xC0\x80" only "\\xC0" is fixed.
                EXPECT_TRUE(e.text().startsWith(expected.arg(column).arg(QString::fromLatin1(c.shown))))
                    << e.text().left(200).toStdString();
            }
        }
        // Language 1 is left set for the next case, whose failures compare against no text.
        state().CurrentLanguageID = 1;
        EXPECT_EQ(Count("OPERATION"), ops);
        EXPECT_EQ(Count("ACCOUNT"), accounts);
    }
}

TEST_P(XmlRoundTrip, LongFileBooksWholeOrRefusesTheFirstFaultInFileOrder)
{
    state().CurrentUserID = 1;
    // The amount %3 is the record's index, so the expected sum is the sum of the good records'
    // indices.
    const QString good = QStringLiteral("<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" ACCOUNTDESC=\"%1\" "
                                        "OUSERDESC=\"%2\" EDITOUSERDESC=\"%2\" CURRTODESC=\"RUB\" SUMTO=\"%3\"/>\n");
    const QString account = AnsiWiden(QStringLiteral("Длинный файл")), user = AnsiWiden(QStringLiteral("Администратор"));
    // Uses the group separator that the malformed-record cases show is always refused.
    const QString bad = QStringLiteral("<RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" SUMTO=\"2,500\"/>\n");
    // 3000 records make a file far longer than one read, so booking overlaps reading.
    constexpr int kRecords = 3000;
    const struct {
        const char *name;
        int badAt;   // record refused by its value, 0 for none
        int cutAfter; // the document breaks off after this record, 0 for none
        const char *fragment;
    } cases[] = {
        {"refused first, the rest unread", 1, 0, "Запись 1, атрибут SUMTO"},
        {"refused near the end", 2900, 0, "Запись 2900, атрибут SUMTO"},
        {"broken off near the end", 0, 2950, "строка 2953"},
        {"a refused record before the break", 2000, 2950, "Запись 2000, атрибут SUMTO"},
        {"whole", 0, 0, nullptr},
    };
    for (const auto &c : cases) {
        QString xml = QStringLiteral("<RUZIZEZOZ>\n<OPERATION>\n");
        double total = 0;
        // A bad record replaces the good one at its index. When cutAfter is set, no further
        // records and no closing tags are written.
        for (int i = 1; i <= kRecords; ++i) {
            if (i == c.badAt) {
                xml += bad;
            } else {
                xml += good.arg(account, user).arg(i);
                // In the whole case the total is 1 + … + 3000 = 4501500.
                total += i;
            }
            if (i == c.cutAfter)
                break;
        }
        if (!c.cutAfter)
            xml += QStringLiteral("</OPERATION>\n</RUZIZEZOZ>\n");
        const QString path = TestTempDir() + QStringLiteral("/long.xml");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(xml.toUtf8());
        }
        const qint64 ops = Count("OPERATION");
        if (!c.fragment) {
            EXPECT_EQ(ImportExchangeFile(path), kRecords);
            EXPECT_EQ(Count("OPERATION"), ops + kRecords);
            Statement st(conn(), QStringLiteral("SELECT SUM(SUMTO) AS S FROM OPERATION O JOIN ACCOUNT A ON "
                                                         "A.ID = O.ACCOUNTID WHERE A.DESCRIPTION = :D"));
            st.bindText("D", QStringLiteral("Длинный файл")).exec();
            ASSERT_TRUE(st.next());
            // The amounts are whole numbers, so their sum is exact and plain equality holds.
            EXPECT_EQ(st.toDouble("S"), total);
            continue;
        }
        try {
            ImportExchangeFile(path);
            ADD_FAILURE() << c.name << ": imported";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.fragment))) << c.name << ": " << e.text().toStdString();
        }
        // Even after 2899 good records are read, a refusal leaves no operation and no new account.
        EXPECT_EQ(Count("OPERATION"), ops) << c.name;
        EXPECT_EQ(GetIDByDescription("ACCOUNT", QStringLiteral("Длинный файл")), -1) << c.name;
    }
}

TEST_P(XmlRoundTrip, OverlongTextsAreCutAtACharacterBoundary)
{
    state().CurrentUserID = 1;
    // Two bytes a letter: 255 bytes end inside the 128th one.
    const QString longName(300, QChar(0x0416));        // Ж
    const QString longDescription(100000, QChar(0x0414)); // Д
    // A record indexed by attribute name. Its values are widened as a parsed file would hold them,
    // so the import runs without XML.
    TExchangeRecord r;
    r["OPERTYPE"] = "1";
    r["OPERDATE"] = "05.03.2026";
    r["ACCOUNTDESC"] = AnsiWiden(longName);
    r["ARTICLEDESC"] = AnsiWiden(longName);
    r["DESCRIPTION"] = AnsiWiden(longDescription);
    // 30 signs take 90 bytes. Only eight (24 bytes) are kept, since a ninth would need 27.
    r["OPERNUMBER"] = AnsiWiden(QString(30, QChar(0x2116))); // №, three bytes
    r["OUSERDESC"] = AnsiWiden(QStringLiteral("Администратор"));
    r["EDITOUSERDESC"] = r["OUSERDESC"];
    const qint64 accounts = Count("ACCOUNT");
    // Two identical records: the first creates the cut account and article, and the second must
    // find them under the cut name.
    EXPECT_EQ(ImportExchangeRecords({r, r}), 2);
    EXPECT_EQ(Count("ACCOUNT"), accounts + 1) << "the second record finds the cut name";
    const qint64 account = GetIDByDescription("ACCOUNT", longName.left(127));
    ASSERT_GT(account, 0);
    EXPECT_GT(GetIDByDescription("ARTICLE", longName.left(127)), 0);

    Statement st(conn(), QStringLiteral("SELECT DESCRIPTION, OPERNUMBER FROM OPERATION WHERE ACCOUNTID = :A"));
    st.bindInt("A", account).exec();
    int n = 0;
    while (st.next()) {
        ++n;
        // The description is also cut to 127 whole letters, after decoding from the stored
        // encoding.
        EXPECT_EQ(DecodeStoredText(st.toText("DESCRIPTION")), longDescription.left(127));
        EXPECT_EQ(st.toText("OPERNUMBER"), QString(8, QChar(0x2116)));
    }
    EXPECT_EQ(n, 2);
}

TOBRIX_BOTH_KINDS(XmlRoundTrip);

TEST_P(XmlRoundTrip, AmountsPercentsFinesAndRatesAreStoredRoundedAsTheDialogsRoundThem)
{
    state().CurrentUserID = 1;
    // RateDecimals is saved, set to 4 for the import and restored right after. It governs the rate
    // of the currency created from the file.
    const int rateDecimals = state().RateDecimals;
    state().RateDecimals = 4;
    const QString common = QStringLiteral("OPERDATE=\"05.03.2026\" ACCOUNTDESC=\"%1\" ARTICLEDESC=\"%2\" "
                                          "OUSERDESC=\"%3\" EDITOUSERDESC=\"%3\"")
                               .arg(AnsiWiden(QStringLiteral("Счет округления")), AnsiWiden(QStringLiteral("Статья")),
                                    AnsiWiden(QStringLiteral("Администратор")));
    // The income is repeated three times, so both each stored SUMTO and their sum can be checked.
    const QString income = QStringLiteral("<RECORD OPERTYPE=\"1\" OPERNUMBER=\"R\" %1 CURRTODESC=\"RUB\" "
                                          "SUMTO=\"10.005\" RATETO=\"1.123456789\"/>")
                               .arg(common);
    const QString xml =
        QStringLiteral("<R><OPERATION>") + income + income + income +
        QStringLiteral("<RECORD OPERTYPE=\"2\" OPERNUMBER=\"O\" %1 CURRFROMDESC=\"RUB\" SUMFROM=\"1.0049999999999999\" "
                       "RATEFROM=\"2.00005\"/>"
                       "<RECORD OPERTYPE=\"3\" OPERNUMBER=\"C\" %1 CURRFROMDESC=\"RUB\" CURRTODESC=\"CHF\" "
                       "CURRTORATE=\"90.123456\" CURRTOUNIT=\"RUB/CHF\" SUMFROM=\"100.499\" SUMTO=\"1.115\" "
                       "RATEFROM=\"1.123456789\" RATETO=\"90.12345678\"/>"
                       "<RECORD OPERTYPE=\"6\" OPERNUMBER=\"D\" %1 CURRFROMDESC=\"RUB\" SUMFROM=\"500.125\" "
                       "RATEFROM=\"1.00004999\" PERCENTDEBT=\"12.345\" FINESUM=\"0.125\" PAYSUM=\"3.3349\" "
                       "INPERIOD=\"4\" DEBTSTATE=\"1\" DATETO=\"05.04.2026\"/>")
            .arg(common) +
        QStringLiteral("</OPERATION></R>");
    // All records go in one import. The expected values below depend on RateDecimals being 4 only
    // for the new currency CHF.
    ImportExchangeDocument(xml.toUtf8());
    state().RateDecimals = rateDecimals;

    // Returns the named column for every operation with that OPERNUMBER, in ID order. The column
    // name is spliced into the SQL and the number is bound.
    const auto column = [](const char *number, const char *col) {
        Statement st(conn(),
                     QStringLiteral("SELECT %1 AS V FROM OPERATION WHERE OPERNUMBER = :N ORDER BY ID").arg(col));
        st.bindText("N", QString::fromLatin1(number)).exec();
        std::vector<double> v;
        while (st.next())
            v.push_back(st.toDouble("V"));
        return v;
    };
    const struct {
        const char *number, *column;
        double stored;
    } cases[] = {
        // Rates keep the eight decimals their columns hold, as the dialogs
        // now store what their fields show.
        {"R", "SUMTO", 10.01},       {"R", "RATETO", 1.12345679},   {"O", "SUMFROM", 1.01},
        {"O", "RATEFROM", 2.00005},  {"C", "SUMFROM", 100.5},       {"C", "SUMTO", 1.12},
        {"C", "RATEFROM", 1.12345679}, {"C", "RATETO", 90.12345678}, {"D", "SUMFROM", 500.13},
        {"D", "RATEFROM", 1.00004999}, {"D", "PERCENTDEBT", 12.35}, {"D", "FINESUM", 0.13},
        {"D", "PAYSUM", 3.33},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.column);
        const std::vector<double> v = column(c.number, c.column);
        ASSERT_FALSE(v.empty());
        for (double x : v)
            EXPECT_EQ(x, c.stored) << "stored exactly as the server's DECIMAL holds it";
    }
    Statement sum(conn(), QStringLiteral("SELECT SUM(SUMTO) AS S FROM OPERATION WHERE OPERNUMBER = 'R'"));
    sum.exec();
    ASSERT_TRUE(sum.next());
    // Three rounded amounts of 10.01 give 30.03. Summing the unrounded 10.005 three times would
    // give 30.015.
    EXPECT_DOUBLE_EQ(sum.toDouble("S"), 30.03);
    Statement rate(conn(), QStringLiteral("SELECT RATE FROM OCURRENCY WHERE DESCRIPTION = 'CHF'"));
    rate.exec();
    ASSERT_TRUE(rate.next());
    // The new currency's rate of 90.123456 is rounded to the four RateDecimals in force during the
    // import, giving 90.1235, while the operation rates above keep eight decimals.
    EXPECT_EQ(rate.toDouble("RATE"), 90.1235);
}
