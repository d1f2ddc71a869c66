// Every text a person can type into the journal's and the debt pages'
// description filters and into the contragent search finds, on both kinds,
// exactly the rows whose text holds it (none when it is longer than the
// column can be), and a saved filter keeps what its column holds on both
// kinds alike.
#include "bookingrows.h"
#include "contragentdata.h"
#include "debttestutil.h"
#include "dberror.h"
#include "debtquery.h"
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "journalmodel.h"
#include "refbookdata.h"
#include "rowreader.h"
#include "testdb.h"
#include "textutil.h"
#include "userparam.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace {

QString Repeat(const QString &piece, int length)
{
    QString s;
    while (s.size() < length)
        s += piece;
    return s.left(length);
}

// Texts that fill their column, and texts that SQL and LIKE treat specially.
const QString kLatin255 = Repeat(QStringLiteral("Invoice 42 paid in full. "), 255);
const QString kLatin254 = Repeat(QStringLiteral("Payment of rent, March; "), 254);
const QString kCyrillic127 = Repeat(QStringLiteral("ОплатаАрендыОфиса"), 127); // 254 bytes
const QStringList kTexts = {
    kLatin255,
    kLatin254,
    kCyrillic127,
    QStringLiteral("Счёт \"Альфа\" и 'Бета'"),
    QStringLiteral("Скидка 50% на всё"),
    QStringLiteral("Скидка 50 процентов"),
    QStringLiteral("код_1 склада"),
    QStringLiteral("кодX1 склада"),
    QStringLiteral("путь C:\\temp\\файл"),
    QStringLiteral("путь C:temp"),
    QStringLiteral("data"),
    QStringLiteral("до") + QChar(u'\0') + QStringLiteral("после"),
};

const QString kLong10000 = Repeat(QStringLiteral("Оплата аренды "), 10000);

// What the person may type: whole texts, texts one longer than the column,
// 10 000 characters, quotes, wildcards and the escape character.
const QStringList kNeedles = {
    kLatin255,
    kLatin254,
    kCyrillic127,
    kLatin255 + u'x',
    kCyrillic127 + QStringLiteral("Оп"),
    kLatin254.mid(3, 200),
    kLong10000,
    Repeat(QStringLiteral("x"), 10000),
    QStringLiteral("\"Альфа\""),
    QStringLiteral("'Бета'"),
    QStringLiteral("'"),
    QStringLiteral("%"),
    QStringLiteral("50%"),
    QStringLiteral("_"),
    QStringLiteral("код_1"),
    QStringLiteral("\\"),
    QStringLiteral("C:\\temp"),
    QStringLiteral("\\\\"),
    QStringLiteral("%_\\'\""),
    QStringLiteral("Счёт"),
    // A NUL never ends the text looked for: "a\0b" is not "a".
    QString(QChar(u'\0')),
    QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
    QStringLiteral("до") + QChar(u'\0') + QStringLiteral("после"),
    QChar(u'\0') + QStringLiteral("после"),
};

// The plain reference: the texts that hold the needle.
QStringList Holding(const QStringList &texts, const QString &needle)
{
    QStringList found;
    for (const QString &t : texts)
        if (t.contains(needle))
            found << t;
    found.sort();
    return found;
}

std::string Shown(const QString &needle)
{
    return QStringLiteral("needle of %1 characters \"%2\"").arg(needle.size()).arg(needle.left(40)).toStdString();
}

class FilterTexts : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped())
            return;
        for (const QString &t : kTexts) {
            TestDebt d;
            d.Description = t;
            m_debt[InsertDebt(d)] = t;
            InsertContragent(t, QString(), 0);
        }
    }

    // The texts of the operations the journal lists under a description filter.
    QStringList journal(const QString &storedNeedle)
    {
        TJournalFilter f;
        f.ISDESCRIPTION = 1;
        f.OPERDESC = storedNeedle;
        return journal(f);
    }
    QStringList journal(const TJournalFilter &f)
    {
        TJournalModel m;
        m.Load(conn(), f, -1, QStringLiteral("ID"), QStringLiteral("ASC"));
        QStringList found;
        for (int r = 0; r < m.rowCount(); ++r)
            found << textOf(m.IdAt(r));
        found.sort();
        return found;
    }
    QString textOf(qint64 id) const
    {
        const auto it = m_debt.find(id);
        return it == m_debt.end() ? QStringLiteral("#%1").arg(id) : it->second;
    }
    // The texts of the debts the page of debts owed to us lists.
    QStringList debts(const TDebtFilter &f)
    {
        TRowReader r(conn(), DebtListQuery(false, f, QStringLiteral("OPERDATE"), QStringLiteral("ASC")));
        const int id = r.Column(QStringLiteral("ID"));
        QStringList found;
        while (r.Next())
            found << textOf(r.Int(id));
        found.sort();
        return found;
    }
    QStringList contragents(const QString &search)
    {
        const RowSet rs = LoadRows(ContragentListQuery(QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"), search, 0));
        QStringList found;
        for (int r = 0; r < rs.size(); ++r)
            found << rs.text(r, QStringLiteral("DESCRIPTION"));
        found.sort();
        return found;
    }

    FakeUi fake;
    std::map<qint64, QString> m_debt;
};

TEST_P(FilterTexts, EveryTypedTextFindsTheRowsThatHoldIt)
{
    for (const QString &needle : kNeedles) {
        SCOPED_TRACE(Shown(needle));
        const QStringList expected = Holding(kTexts, needle);
        try {
            EXPECT_EQ(journal(EncodeStoredText(needle)), expected) << "journal";
            TDebtFilter d;
            d.ISDESCRIPTION = 1;
            d.OPERDESC = EncodeStoredText(needle);
            EXPECT_EQ(debts(d), expected) << "debts";
            // Every contragent counts, the shipped ones too.
            EXPECT_EQ(contragents(needle), Holding(contragents(QString()), needle)) << "contragent search";
        } catch (const DbError &e) {
            ADD_FAILURE() << "refused: " << e.text().toStdString();
        }
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QStringLiteral("\n---\n")).toStdString();
}

TEST_P(FilterTexts, ASavedFilterKeepsWhatItsColumnHoldsOnBothKinds)
{
    // Saved as the dialogs save them: the typed text in the stored form.
    for (const QString &typed : {kLatin255, kCyrillic127, kLatin255 + u'x', kCyrillic127 + QStringLiteral("Оп"),
                                 kLong10000, QStringLiteral("%_\\'\""), QStringLiteral("a") + QChar(u'\0') + u'b',
                                 QChar(u'\0') + QStringLiteral("после")}) {
        SCOPED_TRACE(Shown(typed));
        // What the column keeps: 255 bytes of the text, never a letter cut.
        const QString kept = CutUtf8(typed, OperationDescriptionBytes());
        TJournalFilter j;
        j.ISDESCRIPTION = 1;
        j.OPERDESC = EncodeStoredText(typed);
        TDebtFilter d;
        d.ISDESCRIPTION = 1;
        d.OPERDESC = j.OPERDESC;
        try {
            bool exists = false;
            ReadJournalFilter(1, -1, &exists);
            StoreJournalFilter(1, -1, j, exists);
            StoreDebtFilter(1, d);
        } catch (const DbError &e) {
            ADD_FAILURE() << "refused: " << e.text().toStdString();
            continue;
        }
        const TJournalFilter j2 = ReadJournalFilter(1, -1);
        const TDebtFilter d2 = ReadDebtFilter(1);
        EXPECT_EQ(DecodeStoredTextOrEmpty(j2.OPERDESC), kept);
        EXPECT_EQ(DecodeStoredTextOrEmpty(d2.OPERDESC), kept);
        // Read back, the filters find what the kept text finds.
        EXPECT_EQ(journal(j2), Holding(kTexts, kept));
        EXPECT_EQ(debts(d2), Holding(kTexts, kept));
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QStringLiteral("\n---\n")).toStdString();
}

TOBRIX_BOTH_KINDS(FilterTexts);

TEST(LikeContainsFilter, ANeedleLongerThanTheColumnFindsNothingWithoutAValue)
{
    const Dialect &desktopKind = Dialect::of(DbKind::SQLite), &serverKind = Dialect::of(DbKind::FireBird);
    const TSqlText fits = LikeContainsFilter(QStringLiteral("T.C"), 3, QStringLiteral("P"), QStringLiteral("a%c"), serverKind);
    EXPECT_EQ(fits.Sql, QStringLiteral("(T.C LIKE CAST(:P AS VARCHAR(8) CHARACTER SET UTF8) ESCAPE '\\')"));
    ASSERT_EQ(fits.Binds.size(), 1u);
    EXPECT_EQ(fits.Binds[0].second.toString(), QStringLiteral("%a\\%c%"));
    // A character outside the basic plane counts once, as the column counts it.
    EXPECT_EQ(LikeContainsFilter(QStringLiteral("T.C"), 3, QStringLiteral("P"), QStringLiteral("ab\U0001F600"), desktopKind)
                  .Binds.size(),
              1u);
    const TSqlText longer = LikeContainsFilter(QStringLiteral("T.C"), 3, QStringLiteral("P"), QStringLiteral("abcd"), desktopKind);
    EXPECT_EQ(longer.Sql, QStringLiteral("(1=0)"));
    EXPECT_TRUE(longer.Binds.empty());
    // SQLite's LIKE would end the pattern at the NUL: the desktop looks for
    // the whole needle, the server's pattern keeps it.
    const QString nul = QStringLiteral("a") + QChar(u'\0') + u'b';
    const TSqlText desktop = LikeContainsFilter(QStringLiteral("T.C"), 3, QStringLiteral("P"), nul, desktopKind);
    EXPECT_EQ(desktop.Sql, QStringLiteral("(instr(T.C, :P) > 0)"));
    ASSERT_EQ(desktop.Binds.size(), 1u);
    EXPECT_EQ(desktop.Binds[0].second.toString(), nul);
    EXPECT_TRUE(LikeContainsFilter(QStringLiteral("T.C"), 3, QStringLiteral("P"), nul, serverKind).Sql.contains("LIKE"));
}

} // namespace
