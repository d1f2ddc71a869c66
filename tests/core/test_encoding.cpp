#include "encoding.h"
#include "programsettings.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

static QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

TEST(Encoding, NegateAndStoredFormOfAbc)
{
    EXPECT_EQ(NegateText("abc"), hex("9F9E9D"));
    EXPECT_EQ(NegateText(QByteArray()), QByteArray());
    EXPECT_EQ(NegateText(hex("0080")), hex("0080")) << "0 and 128 are their own negation";
    // 9F 9E 9D read as Windows-1251 are "џћќ", whose UTF-8 is D1 9F D1 9B D1 9C.
    EXPECT_EQ(EncodeStoredText(QStringLiteral("abc")).toUtf8(), hex("D19FD19BD19C"));
    EXPECT_EQ(DecodeStoredText(QString::fromUtf8(hex("D19FD19BD19C"))), QStringLiteral("abc"));
    EXPECT_EQ(EncodeStoredText(QString()), QString());
    EXPECT_EQ(DecodeStoredText(QString()), QString());
}

TEST(Encoding, EveryByteValueRoundTripsThroughTheCodePage)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString chars = DecodeCodePage(all, 1251);
    ASSERT_EQ(chars.size(), 256);
    EXPECT_EQ(chars.at(0x98).unicode(), 0x98) << "0x98 has no cp1251 character; it keeps its own";
    EXPECT_EQ(EncodeCodePage(chars, 1251), all);
    // and through the whole stored form: negate, code page, UTF-8 and back
    const QString stored = DecodeCodePage(NegateText(all), 1251);
    EXPECT_EQ(NegateText(EncodeCodePage(QString::fromUtf8(stored.toUtf8()), 1251)), all);
}

TEST(Encoding, DescriptionsRoundTrip)
{
    // 'h' (0x68) negates to 0x98, the one byte a stock cp1251 codec loses.
    const QStringList texts = {QStringLiteral("Оплата за hosting, счёт №15"), QStringLiteral("hhh"),
                               QStringLiteral("  leading blanks"), QStringLiteral("50% \"quoted\" 'x'"),
                               QStringLiteral("日本 ✓ emoji 😀")};
    for (const QString &t : texts) {
        const QString stored = EncodeStoredText(t);
        EXPECT_EQ(DecodeStoredText(stored), t) << t.toStdString();
        EXPECT_EQ(QString::fromUtf8(stored.toUtf8()), stored) << "stored form is valid text";
    }
}

TEST(Encoding, ShiftScrambleCases)
{
    struct Case {
        QByteArray text, key, stored;
    };
    const Case cases[] = {
        {"abc", "", "abc"},                             // empty key: unchanged
        {"abc", "A", QByteArray("\x20\x21\x22", 3)},    // one letter shifts every byte by it
        {"B", "AB", QByteArray(1, '\0')},               // first byte uses the key's 2nd letter
        {"ABCDE", "ABCD", hex("FFFFFF0303")},           // 2nd,3rd,4th,1st,2nd letter
    };
    for (const Case &c : cases) {
        QByteArray t = c.text;
        ShiftScramble(t, c.key, true);
        EXPECT_EQ(t.toHex(), c.stored.toHex()) << c.text.constData() << " / " << c.key.constData();
        ShiftScramble(t, c.key, false);
        EXPECT_EQ(t, c.text);
    }
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QByteArray t = all;
    ShiftScramble(t, "QWER", true);
    ShiftScramble(t, "QWER", false);
    EXPECT_EQ(t, all);
}

TEST(Encoding, ExchangeScramble)
{
    // Round trip for ordinary credentials, blanks and control bytes in place.
    const QList<QByteArray> texts = {"admin", "pass word\t1", QByteArray("Пароль").append("!x"), ""};
    for (const QByteArray &t : texts) {
        const QByteArray ex = ScrambleExchangeText(t, true);
        EXPECT_EQ(ex.size(), t.size());
        EXPECT_EQ(ScrambleExchangeText(ex, false), t) << t.constData();
        for (int i = 0; i < t.size(); ++i)
            if (static_cast<unsigned char>(t[i]) <= 32) {
                EXPECT_EQ(ex[i], t[i]);
            }
    }
    // A 15-byte text starts with key 225: its first byte "!" cannot come back.
    const QByteArray fifteen = "!bcdefghijklmno";
    const QByteArray back = ScrambleExchangeText(ScrambleExchangeText(fifteen, true), false);
    EXPECT_NE(back[0], '!');
    EXPECT_EQ(back.mid(1), fifteen.mid(1));
    // Only length mod 256 bytes travel.
    const QByteArray longText(300, 'x');
    EXPECT_EQ(ScrambleExchangeText(longText, true).size(), 44);
    EXPECT_EQ(ScrambleExchangeText(ScrambleExchangeText(longText, true), false), QByteArray(44, 'x'));
}
