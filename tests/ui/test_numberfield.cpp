// Number fields hold what their column holds: the largest value of each
// kind of column is typed and pasted whole, one digit beyond is refused
// typed or pasted, a pasted figure that fits goes in as typing would put
// it, and leaving the field never rounds a figure it took.
#include "qtnumberfield.h"
#include "storedtable.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ColumnCase {
    const char *what;
    const StoredColumn *column;
    bool minus;
    const char *largest;     // typed and pasted whole
    const char *wholeBeyond; // one more digit before the separator
    const char *decimalBeyond; // one more digit after it
};

void Paste(QLineEdit *field, const QString &text)
{
    QApplication::clipboard()->setText(text);
    QTest::keySequence(field, QKeySequence::Paste);
}

} // namespace

TEST(NumberFields, EachColumnTakesItsLargestValueAndRefusesOneDigitBeyond)
{
    const ColumnCase cases[] = {
        {"operation rate", &OperationTable().column("RATETO"), false, "9999999.99999999", "99999999",
         "9999999.999999999"},
        {"commission percent", &OperationTable().column("COMMISSION"), false, "9999999.99999999", "99999999",
         "1.999999999"},
        {"amount", &OperationTable().column("SUMTO"), false, "9999999999999.99", "99999999999999", "1.999"},
        {"debt percent", &OperationTable().column("PERCENTDEBT"), false, "9999999999999.99", "99999999999999",
         "1.999"},
        {"currency rate", &CurrencyTable().column("RATE"), false, "99999999999.9999", "999999999999", "1.99999"},
        {"project commission", &ProjectTable().column("COMMISSION"), true, "-9999999999999.99",
         "-99999999999999", "-1.999"},
    };
    for (const ColumnCase &c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit field;
        LimitNumberField(&field, LimitsOf(*c.column, c.minus));
        // The largest value, typed: every key gets in, and it fits its column.
        QTest::keyClicks(&field, QLatin1String(c.largest));
        EXPECT_EQ(field.text(), QLatin1String(c.largest));
        EXPECT_FALSE(ColumnRefusal(*c.column, field.text().toDouble()).has_value());
        // Typing stops at the column's digits.
        field.clear();
        QTest::keyClicks(&field, QLatin1String(c.wholeBeyond));
        EXPECT_EQ(field.text(), QString::fromLatin1(c.wholeBeyond).chopped(1));
        field.clear();
        QTest::keyClicks(&field, QLatin1String(c.decimalBeyond));
        EXPECT_EQ(field.text(), QString::fromLatin1(c.decimalBeyond).chopped(1));
        // Pasted alike: the largest goes in whole, one digit beyond not at all.
        field.clear();
        Paste(&field, QLatin1String(c.largest));
        EXPECT_EQ(field.text(), QLatin1String(c.largest));
        for (const char *beyond : {c.wholeBeyond, c.decimalBeyond}) {
            field.setText(QStringLiteral("7"));
            field.selectAll();
            Paste(&field, QLatin1String(beyond));
            EXPECT_EQ(field.text(), QStringLiteral("7")) << beyond;
        }
        // Leaving shows the figure taken, not one rounded to the usual decimals.
        EXPECT_EQ(LeftNumberText(QLatin1String(c.largest), QString::fromLatin1(c.largest).toDouble(), 2),
                  QLatin1String(c.largest));
    }
}

TEST(NumberFields, APastedFigureGoesInAsTypingWouldPutIt)
{
    QLineEdit field;
    LimitNumberField(&field, LimitsOf(OperationTable().column("SUMTO")));
    EXPECT_EQ(field.contextMenuPolicy(), Qt::DefaultContextMenu); // the usual menu, Paste in it
    struct Case {
        const char *before;
        int cursor;
        QString pasted;
        const char *after;
    } cases[] = {
        {"", 0, QStringLiteral("123"), "123"},
        {"", 0, QStringLiteral("1,5"), "1.5"},                   // the comma typed is a separator too
        {"", 0, QStringLiteral("1 234 567.89"), "1234567.89"},  // a grouped figure from a grid
        {"", 0, QStringLiteral("9\u00A0999.5"), "9999.5"},       // a no-break group blank
        {"12", 1, QStringLiteral("3"), "132"},                  // at the cursor
        {"1.5", 3, QStringLiteral("5"), "1.55"},
        {"1.55", 4, QStringLiteral("5"), "1.55"},               // a third decimal: refused
        {"", 0, QStringLiteral("abc"), ""},
        {"", 0, QStringLiteral("-5"), ""},                      // no sign in an amount
        {"", 0, QStringLiteral("1.2.3"), ""},
        {"1.5", 3, QStringLiteral(".2"), "1.5"},                // a second separator
        {"", 0, QStringLiteral("1e5"), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        field.setText(QLatin1String(c.before));
        field.setCursorPosition(c.cursor);
        Paste(&field, c.pasted);
        EXPECT_EQ(field.text(), QLatin1String(c.after));
    }
}

TEST(NumberFields, LeavingKeepsTheTypedDecimalsAndPadsToTheUsualOnes)
{
    struct Case {
        const char *typed;
        int decimals;
        const char *shown;
    } cases[] = {
        {"31.25", 4, "31.2500"},
        {"31.123456", 4, "31.123456"},
        {"31.12345600", 4, "31.123456"},
        {"9999999.99999999", 4, "9999999.99999999"},
        {"5", 2, "5.00"},
        {"1.123", 2, "1.123"},
        {"", 2, "0.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LeftNumberText(QLatin1String(c.typed), QString::fromLatin1(c.typed).toDouble(), c.decimals),
                  QLatin1String(c.shown))
            << c.typed;
}
