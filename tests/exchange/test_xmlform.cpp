// The exchange file's text form: attribute order, widening, escaping and
// the parser's refusals; the export's lines from a database of one
// operation.
#include "convertbookings.h"
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "programsettings.h"
#include "statement.h"
#include "testdb.h"
#include "textutil.h"
#include "xmlexchange.h"
#include "xmltestutil.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>
#include <vector>
#include <gtest/gtest.h>

TEST(XmlForm, AttributeOrderIsByLengthThenName)
{
    // ExchangeAttributes gives the names in the order the writer emits them: the first, PLAN,
    // opens each record line and the last, COMMISSIONSUMTO, closes it. The order is by length,
    // then by name, so a new or renamed attribute shifts these pinned indexes first.
    const QStringList &a = ExchangeAttributes();
    // This count matches the 42 occurrences of =" that each record line holds.
    ASSERT_EQ(a.size(), 42);
    EXPECT_EQ(a.first(), QStringLiteral("PLAN"));
    // Indexes 13 and 14 both hold eight-letter names, so they show the tie broken by name:
    // OPERTYPE comes before OUSERPWD because P sorts before U.
    EXPECT_EQ(a[13], QStringLiteral("OPERTYPE"));
    EXPECT_EQ(a[14], QStringLiteral("OUSERPWD"));
    EXPECT_EQ(a[27], QStringLiteral("DESCRIPTION"));
    EXPECT_EQ(a.last(), QStringLiteral("COMMISSIONSUMTO"));
}

TEST(XmlForm, WideningInCodePage1251)
{
    // The expected bytes below hold only under code page 1251, so the test sets it before
    // widening.
    programSettings().codePage = 1251;
    const struct {
        const char *text;
        QByteArray stored; // UTF-8 bytes the document holds
    } cases[] = {
        {"1500", "1500"},
        {"Д", "\xD0\xA0\xE2\x80\x9D"},
        {"Счет", "\xD0\xA0\xD0\x8E\xD0\xA1\xE2\x80\xA1\xD0\xA0\xC2\xB5\xD0\xA1\xE2\x80\x9A"},
    };
    // Each case checks two things. Widening gives exactly the UTF-8 bytes shown, and narrowing the
    // widened text gives the original back. Plain digits such as 1500 pass through unchanged.
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(AnsiWiden(text).toUtf8(), c.stored) << c.text;
        EXPECT_EQ(AnsiNarrow(AnsiWiden(text)), text) << c.text;
    }
}

namespace {

// Used as both the first and the last day of each export's period in these tests.
const QDate kDay(2026, 3, 5);

// Inserts a plain income with OPERTYPE 1 and a sum of 5 in currency 1 at rate 1, neither planned
// nor a commission. The description goes through EncodeStoredText, so the column holds the stored
// form. Returns the new row's key for the export's key set.
qint64 IncomeDescribed(const QString &description)
{
    return Insert("OPERATION", {{"OPERTYPE", 1}, {"OPERDATE", kDay}, {"ACCOUNTID", 1}, {"CURRTOID", 1},
                                {"SUMTO", 5.0}, {"RATETO", 1.0}, {"PLAN", 0}, {"ISCOMMISSION", 0},
                                {"DESCRIPTION", EncodeStoredText(description)}});
}

} // namespace

class XmlFormFile : public DesktopDb {};

TEST_F(XmlFormFile, DocumentLinesAndEscaping)
{
    // A leading space, a quote, &, <, >, a tab and a line feed: each must come out escaped or kept
    // as the DESCRIPTION check below expects.
    const QString description = QStringLiteral(" a\"b&c<d>\te\n");
    // -1 takes every account, and the key set holds only the one new row.
    const QByteArray doc = ExportFile(kDay, kDay, -1, {IncomeDescribed(description)});
    const QList<QByteArray> lines = doc.split('\n');
    ASSERT_EQ(lines.size(), 7); // six lines and the empty text after the last CR LF
    // Splitting on LF leaves the CR at the end of each of the six lines, so every line ended in CR
    // LF.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r");
    EXPECT_EQ(lines[1], "<RUZIZEZOZ>\r");
    EXPECT_EQ(lines[2], "  <OPERATION>\r");
    // SUMTO 5.0 is written as 5. DATETO was never set, and its empty value shows that a NULL
    // column is written empty rather than left out.
    EXPECT_TRUE(lines[3].startsWith("    <RECORD PLAN=\"0\" SUMTO=\"5\" DATETO=\"\""));
    // Quote, &, < and > become named references. Tab and line feed become &#x9; and &#xA;, so an
    // XML reader does not normalize them to spaces inside the attribute. The leading space is
    // kept.
    EXPECT_TRUE(lines[3].contains(" DESCRIPTION=\" a&quot;b&amp;c&lt;d&gt;&#x9;e&#xA;\""));
    EXPECT_TRUE(lines[3].endsWith("\"/>\r"));
    // From the last COMMISSIONSUMTO onward only one =" appears, so it is the final attribute
    // before />.
    EXPECT_EQ(lines[3].mid(lines[3].lastIndexOf(" COMMISSIONSUMTO=\"")).count("=\""), 1) << "the last attribute";
    // All 42 attributes are written even when empty. The count is exact only because the escaped
    // description holds no =" of its own.
    EXPECT_EQ(lines[3].count("=\""), 42);
    EXPECT_EQ(lines[4], "  </OPERATION>\r");
    EXPECT_EQ(lines[5], "</RUZIZEZOZ>\r");

    // Parsing the written bytes and narrowing the value must return the original description, its
    // spaces, tab and line feed included.
    const auto back = ParseExchangeDocument(doc);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(AnsiNarrow(back[0].value("DESCRIPTION")), description);

    // With no keys the OPERATION element is written self-closed and the whole document is four CR
    // LF lines.
    EXPECT_EQ(ExportFile(kDay, kDay, -1, {}),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RUZIZEZOZ>\r\n  <OPERATION/>\r\n</RUZIZEZOZ>\r\n"));
}

// Each value form as the file holds it, on either kind, against its text
// worked out here from the stored value (the general format with 15
// digits, the date's digits, the text widened byte by byte): numbers
// rounded, tiny, large and negative, dates outside four-digit years, texts
// with references, Cyrillic, characters of four UTF-8 bytes and stored
// forms that are no UTF-8 when decoded, and empty and NULL values.
class XmlFormValues : public BothKinds {};

TEST_P(XmlFormValues, EveryValueFormIsWrittenAsItsText)
{
    // The Text and Stored expectations widen under this code page, so it must match the one the
    // export uses.
    programSettings().codePage = 1251;
    enum Kind { Real, Int, Date, Text, Stored };
    const struct {
        Kind kind;
        const char *column;
        QVariant value;
        bool desktopOnly = false; // beyond the server's declared digits
    } cases[] = {
        {Real, "SUMTO", 0.1},
        {Real, "RATETO", 1e-7},
        {Real, "RATETO", 123456789012345.0, true},
        {Real, "SUMTO", 1234567890123.45},
        {Real, "SUMTO", -27.35},
        {Real, "RATETO", 0.1 + 0.2},
        {Real, "RATETO", 1.0 / 3},
        {Real, "RATETO", -2.5e-5},
        {Real, "RATETO", 1e16, true},
        {Real, "COMMISSION", 0.0},
        {Real, "RATETO", QVariant(QMetaType(QMetaType::Double))},
        {Int, "INPERIOD", -5},
        {Int, "INPERIOD", 2147483647},
        {Int, "INPERIOD", QVariant(QMetaType(QMetaType::Int))},
        {Date, "DATETO", QDate(2026, 12, 31)},
        {Date, "RETURNDATE", QDate(999, 1, 2)},
        {Date, "DATETO", QVariant(QMetaType(QMetaType::QDate))},
        {Text, "OPERNUMBER", QStringLiteral("A&B<C>\"D\"")},
        {Text, "OPERNUMBER", QString::fromUtf8("№ 7/2 Ёж")},
        {Text, "OPERNUMBER", QString::fromUtf8("\t\x01 x\xF0\x9F\x98\x80")},
        {Text, "OPERNUMBER", QString()},
        {Text, "OPERNUMBER", QVariant(QMetaType(QMetaType::QString))},
        {Stored, "DESCRIPTION", EncodeStoredText(QString::fromUtf8("Привет & <мир>\n"))},
        {Stored, "DESCRIPTION", EncodeStoredText(QString::fromUtf8("smile \xF0\x9F\x98\x80 ok"))},
        {Stored, "DESCRIPTION", EncodeStoredText(QStringLiteral("a\"b'c"))},
        // Stored forms no dialog writes: negated, "abc" is no UTF-8; a
        // character without a byte of the code page.
        {Stored, "DESCRIPTION", QStringLiteral("abc")},
        {Stored, "DESCRIPTION", QString::fromUtf8("x\xE4\xB8\x80y")},
        {Stored, "DESCRIPTION", QString()},
    };
    // ids is the set the export takes. order keeps the inserted keys in case order, so the i-th
    // record is checked against case written[i].
    QSet<qint64> ids;
    std::vector<qint64> order;
    std::vector<size_t> written;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        // Cases marked desktopOnly are not inserted on the server kind. written lists the indexes
        // of the cases that were inserted.
        if (c.desktopOnly && server())
            continue;
        written.push_back(i);
        // A complete plain income. The case's column then replaces its default or adds a column;
        // for example, RATETO 1.0 becomes 1e-7.
        QVariantMap row = {{"OPERTYPE", 1},  {"OPERDATE", kDay}, {"ACCOUNTID", 1}, {"CURRTOID", 1},
                           {"SUMTO", 5.0},   {"RATETO", 1.0},   {"PLAN", 0},      {"ISCOMMISSION", 0}};
        row.insert(QLatin1String(c.column), c.value);
        order.push_back(Insert("OPERATION", row));
        ids.insert(order.back());
    }
    // The loop below pairs records[i] with the i-th insert, relying on the export listing these
    // same-day rows in the order they were inserted.
    const auto records = ExportRecords(kDay, kDay, -1, ids);
    ASSERT_EQ(records.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const auto &c = cases[written[i]];
        // The value is read back from the database rather than taken from c.value, so the expected
        // text follows what each kind actually stored.
        Statement st(conn(), QStringLiteral("SELECT %1 FROM OPERATION WHERE ID = :ID").arg(QLatin1String(c.column)));
        st.bindInt("ID", order[i]).exec();
        ASSERT_TRUE(st.next());
        const QVariant stored = st.value(0);
        QString expected;
        // A NULL of any type expects an empty attribute value.
        if (!stored.isNull()) {
            switch (c.kind) {
            // Fifteen significant digits in the general format: a stored 0.1 + 0.2 is expected as
            // 0.3, and 1e-7 as 1e-07.
            case Real: expected = QString::number(stored.toDouble(), 'g', 15); break;
            case Int: expected = QString::number(stored.toLongLong()); break;
            // The yyyy format pads to four digits, so the year 999 is expected as 0999.
            case Date: expected = dateFromVariant(stored).toString(QStringLiteral("dd.MM.yyyy")); break;
            case Text: expected = XmlCharsOnly(AnsiWiden(stored.toString())); break;
            // A stored description is decoded before it is widened, including the forms no dialog
            // writes. Characters XML cannot carry are then dropped, as the writer drops them.
            case Stored: expected = XmlCharsOnly(AnsiWiden(DecodeStoredText(stored.toString()))); break;
            }
        }
        EXPECT_EQ(records[i].value(QLatin1String(c.column)), expected)
            << written[i] << ' ' << c.column << ' ' << stored.toString().toStdString();
    }
}

TOBRIX_BOTH_KINDS(XmlFormValues);

TEST(XmlForm, ReaderTakesRecordsOfOperationElementsOnly)
{
    // Only RECORD elements directly inside an OPERATION are taken. The RECORD under OTHER, the R
    // element, the text and the nested X add nothing, and neither does the empty OPERATION. The
    // root's name is not checked.
    const QByteArray xml = "<?xml version=\"1.0\"?><ANY><OTHER><RECORD OPERTYPE=\"9\"/></OTHER>"
                           "<OPERATION>text<R OPERTYPE=\"1\"/><RECORD OPERTYPE=\"2\"><X/></RECORD></OPERATION>"
                           "<OPERATION/></ANY>";
    const auto recs = ParseExchangeDocument(xml);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].value("OPERTYPE"), QStringLiteral("1"));
    EXPECT_EQ(recs[1].value("OPERTYPE"), QStringLiteral("2"));
}

TEST(XmlForm, MalformedAndUnsafeDocumentsAreRefused)
{
    const struct {
        const char *name;
        QByteArray xml;
        const char *fragment;
    } cases[] = {
        {"unclosed quote", "<R>\n<OPERATION>\n<RECORD PLAN=\"0/>\n</OPERATION></R>", "строка 4"},
        {"truncated", "<R><OPERATION><RECORD PLAN=\"0\"/>", "строка 1"},
        {"not XML", "PK\x03\x04", "строка"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<R><OPERATION><RECORD DESCRIPTION=\"&x;\"/></OPERATION></R>",
         "DTD"},
        {"internal entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY a \"aaaa\">]><R><OPERATION><RECORD D=\"&a;\"/></OPERATION></R>",
         "DTD"},
        {"undeclared entity", "<R><OPERATION><RECORD D=\"&x;\"/></OPERATION></R>", "строка 1"},
    };
    for (const auto &c : cases) {
        try {
            ParseExchangeDocument(c.xml);
            // Reached only when the parser accepted a document it must refuse.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.fragment))) << c.name << ": " << e.text().toUtf8().constData();
        }
    }
}

TEST(XmlForm, FileNameOfTheDay)
{
    // The folder, a slash, export, the day as dd.MM.yyyy, then .xml.
    EXPECT_EQ(ExchangeFileName(QStringLiteral("/tmp/x"), QDate(2026, 12, 13)),
              QStringLiteral("/tmp/x/export13.12.2026.xml"));
}

TEST_F(XmlFormFile, CharactersXmlCannotCarryAreLeftOut)
{
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00)); // a pair: U+1F600
    // Texts reach the file widened byte by byte (AnsiWiden): of what a
    // database can hold, only the controls of ASCII come to the writer as
    // they are.
    const struct {
        const char *name;
        // kept is the text once the characters XML cannot carry are dropped. In the lone-halves
        // case no half stands next to its partner, so all three go and 12 remains.
        QString text, kept;
        // Whether the text is also booked as a description and exported, besides being checked on
        // XmlCharsOnly.
        bool stored;
    } cases[] = {
        {"controls", QStringLiteral("a\x01" "b\x0B" "c\x0C" "d\x1F" "e"), QStringLiteral("abcde"), true},
        {"tab, line feed, carriage return stay", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd"), true},
        {"non-characters", QStringLiteral("x") + QChar(char16_t(0xFFFE)) + QChar(char16_t(0xFFFF)) + u'y',
         QStringLiteral("xy"), false},
        {"lone halves", QString(high) + u'1' + low + u'2' + high, QStringLiteral("12"), false},
        {"a whole pair stays", QString(high) + low, QString(high) + low, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(XmlCharsOnly(c.text), c.kept) << c.name;
        if (!c.stored)
            continue;
        // After the export, the narrowed description must equal kept exactly: the writer drops the
        // same characters that XmlCharsOnly drops.
        const auto back = ExportRecords(kDay, kDay, -1, {IncomeDescribed(c.text)});
        ASSERT_EQ(back.size(), 1u) << c.name;
        EXPECT_EQ(AnsiNarrow(back[0].value("DESCRIPTION")), c.kept) << c.name;
    }
}

// The import's shortcut must store exactly what the dialogs' rounding
// stores, for the amounts of files (two decimals or fewer) and for every
// other value, which it hands to that rounding.
TEST(XmlForm, ImportedAmountIsTheStoredAmountBitForBit)
{
    // Hard values for rounding to two decimals. They include halves that binary cannot hold
    // exactly, such as 2.675 and 1.005, and negative zero. They include the smallest subnormal and
    // the largest double. They include 9007199254740993.0, which the literal already rounds to 2
    // to the 53rd.
    std::vector<double> values = {0.0,    -0.0,       0.005,      0.015,       1.005,        2.675,
                                  10.005, 1.115,      0.125,      1e-5,        -1e-5,        0.1 + 0.2,
                                  100.5,  1500,       27.35,      -27.35,      1e15,         1e16,
                                  9007199254740993.0, 123456789012.345, 9999999999999.99, 99999999999999.9,
                                  1.0049999999999999, 3.3349, 500.125, 1e-300, 5e-324, 1.7976931348623157e308};
    // Every amount on a grid of hundredths up to 2000 and of thousandths up to 200. The negatives
    // are computed by multiplying by 0.01, which can differ in the last bit from dividing by 100.
    // The values i * 1.1 + 0.005 fall off the grid.
    for (int i = 0; i <= 200000; ++i) {
        values.push_back(i / 100.0);
        values.push_back(i / 1000.0);
        values.push_back(-i * 0.01);
        values.push_back(i * 1.1 + 0.005);
    }
    // A fixed seed gives the same values on every run, so a failure repeats.
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        // random() % 30 - 10 gives powers of ten from -10 to 19. The factor unit - 0.3 lies in
        // [-0.3, 0.7) and gives both signs.
        const double magnitude = std::pow(10.0, int(random() % 30) - 10);
        values.push_back((unit(random) - 0.3) * magnitude);
    }
    for (const double v : values) {
        const double fast = ImportedAmount(v), plain = StoredAmount(v);
        // The bytes are compared rather than the values with ==, so -0.0 against 0.0 counts as a
        // difference. ASSERT stops at the first mismatch among the roughly one million values.
        ASSERT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << std::setprecision(17) << v << ": " << fast << " against "
                                                               << plain;
    }
}
