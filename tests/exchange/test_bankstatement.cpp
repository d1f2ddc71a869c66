/*
 * Tests the bank statement reader and the window that imports it. ParseBankStatement takes the
 * file's bytes and a code page and returns documents in file order; each document is compared
 * through its seven cells against a table of cases. Further tests cover lines cut at a byte limit,
 * markers that only match in the given code page, and which paths IsStatementPath accepts. The
 * last test drives TImportBankForm through FakeUi: choosing a file, filling the list twice,
 * checking and unchecking rows, and a path that has gone.
 */
#include "bankstatement.h"
#include "encoding.h"
#include "fakeui.h"
#include "frmimportbank.h"
#include "programsettings.h"
#include "programstate.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The statement as a bank writes it: Windows-1251 bytes, CR LF.
QByteArray Cp1251(const QString &text)
{
    QString t = text;
    // Every LF becomes CR LF before encoding, so the parser sees the line ends of a bank file and
    // not those of the source text.
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return EncodeCodePage(t, 1251);
}

// Copies the cells into a QStringList so EXPECT_EQ can compare them with the expected list and
// print both on a mismatch. The second case below fixes their order: kind, date, number, payer,
// payee, purpose, sum.
QStringList Cells(const TBankDocument &d)
{
    QStringList l;
    for (const auto &c : d.Cells())
        l << c;
    return l;
}

} // namespace

TEST(BankStatement, Sections)
{
    // The kind cell comes from ВидОплаты and not from the value after СекцияДокумент. In the first
    // case "СекцияДокумент=Платежное поручение" still leaves the kind empty, while ВидОплаты=01
    // gives "Платежное поручение", 02 gives "Платежное требование" and 06 gives nothing.
    const struct {
        const char *name;
        const char *text;
        std::vector<QStringList> docs;
    } cases[] = {
        {"three documents in file order",
         "1CClientBankExchange\nСекцияДокумент=Платежное поручение\nНомер=1\nКонецДокумента\n"
         "СекцияДокумент=x\nНомер=2\nКонецДокумента\nСекцияДокумент\nНомер=3\nКонецДокумента\nКонецФайла\n",
         {{"", "", "1", "", "", "", ""}, {"", "", "2", "", "", "", ""}, {"", "", "3", "", "", "", ""}}},
        {"all keys, values unchanged",
         "СекцияДокумент=Платежное поручение\nВидОплаты=01\nДата=05.03.2011\nНомер= 7 \nСумма=1500.00\n"
         "НазначениеПлатежа=Оплата по счету №5\nПлательщик1=ООО \"Ромашка\"\nПолучатель1=ИП Иванов\n"
         "КонецДокумента\n",
         {{"Платежное поручение", "05.03.2011", " 7 ", "ООО \"Ромашка\"", "ИП Иванов", "Оплата по счету №5",
           "1500.00"}}},
        {"kind 02, 06 and none; purpose does not carry over",
         "СекцияДокумент\nВидОплаты=02\nНазначениеПлатежа=первый\nКонецДокумента\n"
         "СекцияДокумент\nВидОплаты=06\nСумма=1\nКонецДокумента\nСекцияДокумент\nКонецДокумента\n",
         {{"Платежное требование", "", "", "", "", "первый", ""},
          {"", "", "", "", "", "", "1"},
          {"", "", "", "", "", "", ""}}},
        {"keys outside a document and a later key wins",
         "Номер=99\nСекцияДокумент\nНомер=1\nНомер=2\nКонецДокумента\nНомер=3\n",
         {{"", "", "2", "", "", "", ""}}},
        {"an end without a start adds an empty row; a missing end adds none",
         "КонецДокумента\nСекцияДокумент\nНомер=5\n",
         {{"", "", "", "", "", "", ""}}},
        {"keys are exact: Плательщик= and lower case are ignored",
         "СекцияДокумент\nПлательщик=нет\nномер=1\nПлательщик1=да\nКонецДокумента\n",
         {{"", "", "", "да", "", "", ""}}},
    };
    for (const auto &c : cases) {
        // The source text is UTF-8. It is encoded to 1251 and parsed as 1251, so the parser gets
        // the same bytes a bank file would hold.
        const auto docs = ParseBankStatement(Cp1251(QString::fromUtf8(c.text)), 1251);
        // ASSERT and not EXPECT: with a wrong count the loop below would index past one of the two
        // vectors.
        ASSERT_EQ(docs.size(), c.docs.size()) << c.name;
        for (size_t i = 0; i < docs.size(); ++i) {
            QStringList expected;
            for (const auto &s : c.docs[i])
                expected << s;
            EXPECT_EQ(Cells(docs[i]), expected) << c.name << " #" << i;
        }
    }
}

TEST(BankStatement, LongLinesAndByteLimits)
{
    // A line of 300 characters: only its first 255 are read, and the rest is
    // not taken for a line of its own.
    const QString longPurpose = QString(250, QChar(u'Ж'));
    const QString text = QStringLiteral("СекцияДокумент\nНазначениеПлатежа=") + longPurpose
        + QStringLiteral("Номер=9\nСумма=") + QString(300, u'1') + QStringLiteral("\nКонецДокумента\n");
    const auto docs = ParseBankStatement(Cp1251(text), 1251);
    ASSERT_EQ(docs.size(), 1u);
    // 255 bytes of UTF-8 hold 127 two-byte letters.
    EXPECT_EQ(docs[0].Purpose, QString(127, QChar(u'Ж')));
    EXPECT_EQ(docs[0].Number, QString());
    EXPECT_EQ(docs[0].Sum, QString(249, u'1')); // 255 minus "Сумма="
}

TEST(BankStatement, ReadInTheInstallationCodePage)
{
    // A UTF-8 statement does not match the markers of a 1251 reader.
    const QByteArray utf8 = QStringLiteral("СекцияДокумент\nНомер=1\nКонецДокумента\n").toUtf8();
    EXPECT_TRUE(ParseBankStatement(utf8, 1251).empty());
    // Raw bytes: 0xD1 0xE5 ... is "Се" in 1251.
    const QByteArray raw = Cp1251(QStringLiteral("СекцияДокумент\nПолучатель1=Ёж\nКонецДокумента"));
    // Proves the helper really produced 1251 bytes, so the parse below tests decoding and not a
    // UTF-8 pass-through.
    EXPECT_EQ(raw.left(2), QByteArray("\xD1\xE5"));
    // This text ends on КонецДокумента with no line end, and the document is still closed and
    // returned.
    const auto docs = ParseBankStatement(raw, 1251);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].Payee, QStringLiteral("Ёж"));
}

TEST(BankStatement, StatementPathTest)
{
    EXPECT_TRUE(IsStatementPath(QStringLiteral("/a/kl_to_1c.txt")));
    EXPECT_FALSE(IsStatementPath(QStringLiteral("/a/KL.TXT")));
    // An empty path is refused.
    EXPECT_FALSE(IsStatementPath(QString()));
    EXPECT_FALSE(IsStatementPath(QStringLiteral("/a/x.csv")));
}

// Gives the form a desktop database for the test.
class BankWindow : public DesktopDb {};

TEST_F(BankWindow, FillCheckAndRefuse)
{
    // The fake collects every message the form shows and answers file dialogs from fileAnswers in
    // order.
    FakeUi fake;
    const QString dir = TestTempDir() + QStringLiteral("/bank");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/kl_to_1c.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Cp1251(QStringLiteral("СекцияДокумент\nНомер=1\nКонецДокумента\nСекцияДокумент\nНомер=2\nКонецДокумента\n")));
    f.close();

    TImportBankForm w;
    // An empty path gives exactly one message and no list.
    w.btnFillClick(); // no file chosen
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Следует выбрать файл выписки !!!")});

    fake.fileAnswers.push_back(path);
    w.btnRefClick();
    // The chosen path is shown with native separators.
    EXPECT_EQ(w.edtPath->text(), QDir::toNativeSeparators(path));
    w.btnFillClick();
    // The second fill replaces the list rather than adding to it, so two documents give two rows
    // and not four.
    w.btnFillClick(); // twice gives the list once
    ASSERT_EQ(w.ListViewDocs->topLevelItemCount(), 2);
    // Column 3 holds the document's number. The second row is Номер=2, so file order is kept.
    EXPECT_EQ(w.ListViewDocs->topLevelItem(1)->text(3), QStringLiteral("2"));
    // Rows start unchecked.
    EXPECT_EQ(w.ListViewDocs->topLevelItem(0)->checkState(0), Qt::Unchecked);
    w.btnCheckAllClick();
    EXPECT_EQ(w.ListViewDocs->topLevelItem(1)->checkState(0), Qt::Checked);
    w.btnUnCheckAllClick();
    EXPECT_EQ(w.ListViewDocs->topLevelItem(1)->checkState(0), Qt::Unchecked);

    // A file that is gone: nothing happens, the list stays.
    w.edtPath->setText(dir + QStringLiteral("/gone.txt"));
    // A missing file shows no message, since the count stays at one, and keeps the rows already
    // filled.
    w.btnFillClick();
    EXPECT_EQ(w.ListViewDocs->topLevelItemCount(), 2);
    EXPECT_EQ(fake.messages.size(), 1);
}
