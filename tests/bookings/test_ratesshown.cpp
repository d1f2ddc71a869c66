// The rates a conversion window shows when OK is pressed are the rates the
// row keeps, whatever way the focus took to OK, for linked and unlinked
// pairs of currencies, the largest rate a row holds included; a stored row
// opened and saved unchanged is taken back as it was; a rate no row can
// hold is refused naming the field by its side.
#include "exchangecommands.h"
#include "frmconvert.h"
#include "journaltestutil.h"
#include "converttestutil.h"

#include "fakeui.h"
#include "numbers.h"
#include "programstate.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TConvertForm *Form(QDialog *d)
{
    return static_cast<TConvertForm *>(d);
}

// The figure a text shows, in the decimals it shows it with.
QString AsShown(double stored, const QString &text)
{
    const qsizetype dot = text.indexOf(u'.');
    return QString::number(stored, 'f', dot < 0 ? 0 : int(text.size() - dot - 1));
}

// How the person leaves the rate field for OK.
enum class Path {
    TabThenClickOk, // Tab (into the next field), then a click on OK
    ReturnInField,  // Return in the rate field: OK is the default button
    ClickOk,        // straight from the rate field to a click on OK
};

const char *PathName(Path p)
{
    switch (p) {
    case Path::TabThenClickOk:
        return "Tab, then OK";
    case Path::ReturnInField:
        return "Return";
    case Path::ClickOk:
        return "OK";
    }
    return "";
}

void Leave(QDialog *d, QLineEdit *field, Path path)
{
    auto *ok = d->findChild<QPushButton *>(QStringLiteral("btnOK"));
    switch (path) {
    case Path::TabThenClickOk:
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
    case Path::ReturnInField:
        QTest::keyClick(field, Qt::Key_Return);
        break;
    case Path::ClickOk:
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
    }
}

} // namespace

class RatesShown : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        SetSharedMessages(false);
        euro = AddCurrency("EUR", 90, "RUB/EUR");
        big = AddCurrency("BIG", 1234567.1234, "RUB/BIG");
        huge = AddCurrency("HUGE", 12345678901.1234, "RUB/HUGE");
    }
    void TearDown() override
    {
        state().RateDecimals = 4;
        SetSharedMessages(false);
        DesktopDb::TearDown();
    }
    FakeUi fake;
    qint64 euro = 0, big = 0, huge = 0;
};

TEST_F(RatesShown, TheRatesShownAtOkAreTheRatesStored)
{
    const qint64 rub = 1, usd = 2; // usd's stored rate is 30
    struct Case {
        qint64 from, to;
        const char *sum;
        bool typeIntoPaying; // the rate typed on the paying side, else on the receiving one
        const char *typed;
        Path path;
        const char *rate, *rateTo; // shown, and so stored
    } cases[] = {
        // Leaving the received sum untouched gives back the rate typed.
        {euro, usd, "1", true, "35.1234", Path::TabThenClickOk, "35.1234", "30.0000"},
        {euro, usd, "1", true, "35.1234", Path::ReturnInField, "35.1234", "30.0000"},
        {euro, usd, "1", true, "35.1234", Path::ClickOk, "35.1234", "30.0000"},
        {usd, euro, "3", false, "0.3333", Path::TabThenClickOk, "30.0000", "0.3333"},
        // A stored rate is proposed whole.
        {euro, big, "1000", true, "90.5", Path::TabThenClickOk, "90.5000", "1234567.1234"},
        {big, usd, "1", false, "31", Path::ClickOk, "1234567.1234", "31.0000"},
        // Linked rates: one figure, shown alike on both sides, the largest
        // a row holds included.
        {rub, usd, "1000000000", true, "9999999.99999999", Path::TabThenClickOk, "9999999.99999999",
         "9999999.99999999"},
        {usd, rub, "1", true, "9999999.99999999", Path::ReturnInField, "9999999.99999999", "9999999.99999999"},
        {rub, usd, "100", true, "33.3", Path::ClickOk, "33.3000", "33.3000"},
        // A rate typed on the receiving side of a linked pair gives way to
        // the paying side's, and what shows is what is kept.
        {rub, usd, "3000", false, "31.5", Path::TabThenClickOk, "30.0000", "30.0000"},
        {euro, euro, "10", true, "9999999.99999999", Path::TabThenClickOk, "9999999.99999999", "9999999.99999999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", " << c.typed << " typed on the "
                                        << (c.typeIntoPaying ? "paying" : "receiving") << " side, "
                                        << PathName(c.path));
        QString shownRate, shownRateTo;
        fake.onDialog("ConvertForm", [&](QDialog *d) {
            TConvertForm *f = Form(d);
            QApplication::setActiveWindow(f);
            f->edtDescription->setText("Обмен");
            Choose(f->cmbCurrency, c.from);
            Choose(f->cmbCurrencyTo, c.to);
            f->edtSum->setFocus();
            Type(f->edtSum, c.sum);
            QLineEdit *rate = c.typeIntoPaying ? f->edtRate : f->edtRateTo;
            rate->setFocus(); // the paid sum is left: the received one follows
            Type(rate, c.typed);
            Leave(f, rate, c.path);
            shownRate = f->edtRate->text();
            shownRateTo = f->edtRateTo->text();
            return f->result();
        });
        const JournalNext next = ActionConvertExecute(Context(1));
        EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(u'|').toStdString();
        fake.messages.clear();
        ASSERT_TRUE(next.reload);
        EXPECT_EQ(shownRate, c.rate);
        EXPECT_EQ(shownRateTo, c.rateTo);
        const QVariantMap op = OperationRow(next.positionId);
        EXPECT_EQ(AsShown(op["RATEFROM"].toDouble(), shownRate), shownRate);
        EXPECT_EQ(AsShown(op["RATETO"].toDouble(), shownRateTo), shownRateTo);
    }
}

TEST_F(RatesShown, AStoredRowSavedUnchangedIsKeptAsItWas)
{
    struct Case {
        qint64 from, to;
        double sumFrom, rateFrom, sumTo, rateTo;
    } cases[] = {
        {1, 2, 1000000000, 9999999.99999999, 100, 9999999.99999999},
        {2, 1, 1, 9999999.99999999, 9999999.99, 9999999.99999999},
        {1, 2, 1000, 30.30303030, 33, 30.30303030},
        {1, big, 5000, 30, 0.01, 1234567.1234},
    };
    for (int decimals : {4, 8}) {
        state().RateDecimals = decimals;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at " << c.rateFrom << ", "
                                            << decimals << " decimals");
            ExchangeValues v = SampleExchange();
            v.currencyFromId = c.from;
            v.currencyToId = c.to;
            v.sumFrom = c.sumFrom;
            v.rateFrom = c.rateFrom;
            v.sumTo = c.sumTo;
            v.rateTo = c.rateTo;
            const qint64 id = InsertConversion(1, v);
            const QVariantMap before = OperationRow(id);
            fake.onDialog("ConvertForm", [&](QDialog *d) {
                TConvertForm *f = Form(d);
                QApplication::setActiveWindow(f);
                // Through every field to OK, typing nothing.
                f->edtSum->setFocus();
                for (QLineEdit *e : {f->edtRate, f->edtSumTo, f->edtRateTo})
                    e->setFocus();
                QTest::mouseClick(f->btnOK, Qt::LeftButton);
                return f->result();
            });
            JournalRow row;
            row.id = id;
            row.operType = OperConvert;
            const JournalNext next = EditConvert(Context(1), row);
            EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(u'|').toStdString();
            fake.messages.clear();
            EXPECT_TRUE(next.reload);
            const QVariantMap after = OperationRow(id);
            for (const char *column : {"SUMFROM", "RATEFROM", "SUMTO", "RATETO"})
                EXPECT_DOUBLE_EQ(after[column].toDouble(), before[column].toDouble()) << column;
        }
    }
}

TEST_F(RatesShown, ARateNoRowHoldsIsRefusedNamingItsSide)
{
    // HUGE's stored rate is beyond what a conversion row holds.
    struct Case {
        bool english;
        bool paying;
        const char *name;
    } cases[] = {
        {false, true, "«Курс (оплачено)»"},
        {false, false, "«Курс (получено)»"},
        {true, true, "\"Rate (paid)\""},
        {true, false, "\"Rate (received)\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetSharedMessages(c.english);
        fake.onDialog("ConvertForm", [&](QDialog *d) {
            TConvertForm *f = Form(d);
            f->edtDescription->setText("x");
            Choose(f->cmbCurrency, c.paying ? huge : euro);
            Choose(f->cmbCurrencyTo, c.paying ? euro : huge);
            Type(f->edtSum, "1");
            f->edtSumEditingDone();
            if (!c.paying)
                f->edtSumTo->setText("1.00");
            EXPECT_NE(PressButton(d, "btnOK"), QDialog::Accepted);
            EXPECT_EQ(f->focusWidget(), c.paying ? f->edtRate : f->edtRateTo);
            return PressButton(d, "btnCancel");
        });
        ActionConvertExecute(Context(1));
        ASSERT_EQ(fake.messages.size(), 1);
        EXPECT_TRUE(fake.messages.first().contains(QString::fromUtf8(c.name))) << fake.messages.first().toStdString();
        fake.messages.clear();
    }
}

TEST_F(RatesShown, RateFieldsShowTheLargestRateWhole)
{
    for (int decimals : {4, 8}) {
        state().RateDecimals = decimals;
        TConvertForm f;
        f.show();
        for (QLineEdit *e : {f.edtRate, f.edtRateTo}) {
            SCOPED_TRACE(e->objectName().toStdString());
            e->setText(QStringLiteral("9999999.99999999"));
            const int room = e->contentsRect().width() - e->textMargins().left() - e->textMargins().right() - 4;
            EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(e->text()), room);
        }
    }
}
