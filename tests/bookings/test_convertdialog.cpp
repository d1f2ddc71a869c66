// The conversion and transfer dialogs' own rules, driven through their
// handlers and keys: defaults, the rate and sum arithmetic, commissions,
// pickers, validation, the destination rule, texts and the read-only view.
#include "frmconvert.h"
#include "frmoperation.h"
#include "frmtransfer.h"
#include "journalfixture.h"
#include "journaltestutil.h"
#include "converttestutil.h"

#include "dberror.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Returns the id behind a combo box's current item through TOperationForm::ChosenId, so the tables
// below can compare a choice by id instead of by its shown text.
qint64 Id(const QComboBox *list)
{
    return TOperationForm::ChosenId(list);
}

} // namespace

// ---------------------------------------------------------------------------
// The arithmetic, without a window

TEST(ExchangeArithmetic, RatesFromSumsByCurrencyPair)
{
    // Currency 3 and 4 stand for any currency other than 1 and 2.
    struct Case {
        // Each row gives the paying and receiving currency ids, the paid sum S and received sum T,
        // the rates passed in, and what RatesFromSums should hand back: which of the two rates it
        // sets, and both rates after the call.
        qint64 c1, c2;
        double s, t, rate, rateTo;
        bool setRate, setRateTo;
        double wantRate, wantRateTo;
    } cases[] = {
        {3, 3, 100, 50, 31, 29, true, true, 29, 29},     // same currency: Rate := RateTo
        {1, 1, 100, 50, 31, 29, true, true, 29, 29},
        {1, 2, 3000, 100, 25, 25, true, true, 30, 30},  // S / T
        {2, 1, 100, 3000, 25, 25, true, true, 30, 30},  // T / S
        {1, 3, 1000, 10, 30, 32.5, false, true, 30, 100}, // S / T
        {2, 3, 100, 10, 30, 32.5, false, true, 30, 300},  // (S / T) x Rate
        {3, 1, 10, 325, 32.5, 30, true, false, 32.5, 30}, // T / S
        {3, 2, 10, 20, 32.5, 30, true, false, 60, 30},    // (T / S) x RateTo
        {3, 4, 10, 5, 32.5, 40, true, false, 20, 40},     // (T / S) x RateTo
    };
    // Two rows traced: for 2 -> 3, (S / T) x Rate = 100 / 10 x 30 = 300 becomes RateTo while Rate
    // keeps 30. For 3 -> 2, (T / S) x RateTo = 20 / 10 x 30 = 60 becomes Rate.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.c1 << " -> " << c.c2);
        // SCOPED_TRACE names the pair, so a failing row can be told apart from the others in the
        // same loop.
        const RatesFromSumsResult r = RatesFromSums(c.c1, c.c2, c.s, c.t, c.rate, c.rateTo);
        EXPECT_EQ(r.setRate, c.setRate);
        EXPECT_EQ(r.setRateTo, c.setRateTo);
        EXPECT_DOUBLE_EQ(r.rate, c.wantRate);
        EXPECT_DOUBLE_EQ(r.rateTo, c.wantRateTo);
    }
    // A zero divisor is an error, never an infinite rate.
    EXPECT_THROW(RatesFromSums(2, 1, 0, 3000, 30, 30), DbError);
    // The last case does not divide by zero. 1e300 / 1e-300 overflows a double to infinity, and
    // that result must be refused as well.
    EXPECT_THROW(RatesFromSums(3, 4, 0, 5, 30, 40), DbError);
    EXPECT_THROW(RatesFromSums(1, 3, 1000, 0, 30, 40), DbError);
    EXPECT_THROW(RatesFromSums(3, 1, 1e-300, 1e300, 30, 40), DbError);
    // So is a rate of 0 from a paid sum of 0.
    EXPECT_THROW(RatesFromSums(1, 2, 0, 100, 30, 30), DbError);
    EXPECT_THROW(RatesFromSums(2, 3, 0, 10, 30, 40), DbError);
    EXPECT_NO_THROW(RatesFromSums(3, 3, 0, 10, 30, 40));
}

// RateCurrencyOf maps currency 1 to 2 and leaves every other id as it is. RatesLinked holds when
// both ids map to the same rate currency: 1 and 2 both give 2, 4 and 4 are equal, while 1 and 3
// give 2 and 3.
TEST(ExchangeArithmetic, RateCurrencyLinkingAndRounding)
{
    EXPECT_EQ(RateCurrencyOf(1), 2);
    EXPECT_EQ(RateCurrencyOf(2), 2);
    EXPECT_EQ(RateCurrencyOf(5), 5);
    EXPECT_TRUE(RatesLinked(1, 2));
    EXPECT_TRUE(RatesLinked(2, 1));
    EXPECT_TRUE(RatesLinked(4, 4));
    EXPECT_FALSE(RatesLinked(1, 3));
    EXPECT_FALSE(RatesLinked(2, 3));

    // RateDecimals is shared program state, so the value is saved here and put back after the
    // loop. The rows change it, and later tests would otherwise start from that changed value.
    const int saved = state().RateDecimals;
    struct Case {
        int decimals;
        double rate;
        const char *shown;
    } cases[] = {
        {4, 30.123456, "30.1235"},
        {8, 30.123456789, "30.12345679"},
        {8, 142.857142857, "142.85714290"}, // at most 10 significant digits
        {8, 0.000123456789123, "0.00012346"},
        {4, 0, "0.0000"},
    };
    // Each row must round the same way through FormatRate (the shown text) and through RoundRate
    // printed with the row's decimals (the stored value). Example: 142.857142857 cut to 10
    // significant digits is 142.8571429, and printing it with 8 decimals adds one trailing zero.
    for (const Case &c : cases) {
        state().RateDecimals = c.decimals;
        EXPECT_EQ(FormatRate(c.rate), c.shown) << c.rate;
        EXPECT_EQ(QString::number(RoundRate(c.rate), 'f', c.decimals), c.shown) << c.rate;
    }
    state().RateDecimals = saved;
}

// ---------------------------------------------------------------------------
// The dialogs

class ExchangeDialog : public DesktopDb {
protected:
    // When the base setup skipped or failed, no currencies are added. SetSharedMessages(false)
    // selects the Russian texts the captions below are compared with. The euro and pound ids are
    // known only after AddCurrency, with rates 32.5 and 40.
    void SetUp() override
    {
        DesktopDb::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        SetSharedMessages(false);
        euro = AddCurrency("EUR", 32.5, "RUB/EUR");
        pound = AddCurrency("GBP", 40, "RUB/GBP");
    }
    // The dialog is shown before it is handed back, because showing it records the chosen
    // currencies. Later currency choices are compared against that record: picking the currency
    // already chosen recalculates nothing.
    std::unique_ptr<TConvertForm> convert()
    {
        auto d = std::make_unique<TConvertForm>();
        d->show(); // the show step remembers the chosen currencies
        return d;
    }
    std::unique_ptr<TTransferForm> transfer()
    {
        auto d = std::make_unique<TTransferForm>();
        d->show();
        return d;
    }
    // Records the messages the dialogs raise in fake.messages and is passed to PickerChooses and
    // PickerCancels to script what the list forms return.
    FakeUi fake;
    // Ids of the two currencies added in SetUp. Tables use the placeholders 3 and 4 for them.
    qint64 euro = 0, pound = 0;
};

// Each default is turned into a string, so ids, texts and the date fit in one table. A new
// conversion pays in currency 1 and receives in 2. A new transfer pays and receives in 1 and has
// no destination chosen.
TEST_F(ExchangeDialog, NewDialogDefaults)
{
    auto c = convert();
    auto t = transfer();
    struct Row {
        const char *what;
        QString got, want;
    } rows[] = {
        {"caption", c->windowTitle(), "Конвертация"},
        {"paying currency", QString::number(Id(c->cmbCurrency)), "1"},
        {"receiving currency", QString::number(Id(c->cmbCurrencyTo)), "2"},
        {"rate", c->edtRate->text(), "30.0000"},
        {"rate to", c->edtRateTo->text(), "30.0000"},
        {"unit", c->lblCurrency->text(), "RUB/USD"},
        {"unit to", c->lblCurrencyTo->text(), "RUB/USD"},
        {"article", QString::number(Id(c->cmbArticles)), "1"},
        {"project", QString::number(Id(c->cmbProjects)), "1"},
        {"contragent", QString::number(Id(c->cmbContragents)), "1"},
        {"date", c->edtDate->text(), QDate::currentDate().toString("dd.MM.yyyy")},
        {"transfer caption", t->windowTitle(), "Перевод"},
        {"transfer paying currency", QString::number(Id(t->cmbCurrency)), "1"},
        {"transfer receiving currency", QString::number(Id(t->cmbCurrencyTo)), "1"},
        {"transfer rate to", t->edtRateTo->text(), "30.0000"},
        {"transfer unit to", t->lblCurrencyTo->text(), "RUB/USD"},
        {"transfer destination", t->cmbAccounts->currentText(), ""},
    };
    // The row's label is streamed with a failure, so a mismatch names the field that differs.
    for (const Row &r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
    // TTransferForm converts to TConvertForm, so the fields the two dialogs share are checked on
    // both in one loop.
    for (TConvertForm *d : {static_cast<TConvertForm *>(c.get()), static_cast<TConvertForm *>(t.get())}) {
        for (QLineEdit *e : {d->edtSum, d->edtSumTo, d->edtCommission, d->edtCommissionSum, d->edtCommissionTo,
                             d->edtCommissionSumTo})
            EXPECT_EQ(e->text(), "0.00") << e->objectName().toStdString();
        for (QCheckBox *b : {d->CheckBoxPlan, d->IsSign, d->IsSignTo})
            EXPECT_FALSE(b->isChecked());
    }
    // Paying currencies in key order, receiving ones by name.
    EXPECT_EQ(c->cmbCurrency->itemText(0), "RUB");
    EXPECT_EQ(c->cmbCurrencyTo->itemText(0), "EUR");
    EXPECT_EQ(c->objectName(), "ConvertForm");
    // No commission sum counts as typed, on either side.
    for (TConvertForm *d : {static_cast<TConvertForm *>(c.get()), static_cast<TConvertForm *>(t.get())}) {
        // A new dialog has no commission sum marked as typed, so changing a percent on either side
        // recomputes that side's commission sum.
        EXPECT_TRUE(PercentChangeRecomputes(d->edtSum, d->edtCommission, d->edtCommissionSum));
        EXPECT_TRUE(PercentChangeRecomputes(d->edtSumTo, d->edtCommissionTo, d->edtCommissionSumTo));
    }
    EXPECT_EQ(t->objectName(), "TransferForm");
}

// Leaving the paid sum, then the received sum, for each kind of currency
// pair: the rates and the received sum that result.
TEST_F(ExchangeDialog, SumsAndRatesFollowEachOther)
{
    // One row per pair of currencies. Placeholders 3 and 4 stand for the fixture's euro and pound.
    // The rates are set before the sums are typed. An empty message means no message may be
    // raised.
    struct Case {
        const char *name;
        qint64 c1, c2;
        const char *rate, *rateTo; // typed before the sums
        const char *s, *t;         // "" leaves the field as it is
        const char *wantRate, *wantRateTo, *wantSumTo;
        const char *message; // "" for none
    } cases[] = {
        {"same currency", 3, 3, "31.0000", "29.0000", "100", "50", "31.0000", "31.0000", "100.00", ""},
        {"1 to 2", 1, 2, "25.0000", "25.0000", "3000", "100", "30.0000", "30.0000", "100.00", ""},
        {"2 to 1", 2, 1, "25.0000", "25.0000", "100", "3000", "30.0000", "30.0000", "3000.00", ""},
        {"1 to other", 1, 3, "30.0000", "32.5000", "1000", "10", "30.0000", "100.0000", "10.00", ""},
        {"2 to other", 2, 3, "30.0000", "32.5000", "100", "10", "30.0000", "300.0000", "10.00", ""},
        {"other to 1", 3, 1, "32.5000", "30.0000", "10", "325", "32.5000", "30.0000", "325.00", ""},
        {"other to 2", 3, 2, "32.5000", "30.0000", "10", "20", "60.0000", "30.0000", "20.00", ""},
        {"other to other", 3, 4, "32.5000", "40.0000", "10", "5", "20.0000", "40.0000", "5.00", ""},
        // No paid sum: no rate follows from the sums; the rates stay.
        {"1 to 2, no paid sum", 1, 2, "30.0000", "30.0000", "", "100", "30.0000", "30.0000", "100.00",
         "Суммы дают курс 0"},
        {"1 to other, no paid sum", 1, 3, "30.0000", "32.5000", "", "10", "30.0000", "32.5000", "10.00",
         "Суммы дают курс 0"},
        {"2 to 1, no paid sum", 2, 1, "30.0000", "30.0000", "", "3000", "30.0000", "30.0000", "3000.00",
         "Division by zero"},
        {"other to other, no paid sum", 3, 4, "32.5000", "40.0000", "", "5", "32.5000", "40.0000", "5.00",
         "Division by zero"},
    };
    // Every row builds a fresh dialog and clears the recorded messages, so a row's rates, sums and
    // messages cannot leak into the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.messages.clear();
        auto d = convert();
        // The placeholder ids are swapped for the real ones here, because the table is written
        // before SetUp has created the currencies.
        const qint64 c1 = c.c1 == 3 ? euro : c.c1 == 4 ? pound : c.c1;
        const qint64 c2 = c.c2 == 3 ? euro : c.c2 == 4 ? pound : c.c2;
        Choose(d->cmbCurrency, c1);
        Choose(d->cmbCurrencyTo, c2);
        d->edtRate->setText(c.rate);
        d->edtRateTo->setText(c.rateTo);
        // With no paid sum, edtSum keeps its default of zero. Then the pairs whose rate is S / T
        // yield a zero rate and the zero-rate message, while the pairs that divide by S raise
        // "Division by zero". In both cases the rates stay as they were.
        if (*c.s) {
            Type(d->edtSum, c.s);
            d->edtSumEditingDone();
        }
        Type(d->edtSumTo, c.t);
        // For the same-currency row, leaving the received sum brings T back to S: the typed 50
        // turns into 100.00, and RateTo takes Rate's 31.
        d->edtSumToEditingDone();
        EXPECT_EQ(d->edtRate->text(), c.wantRate);
        EXPECT_EQ(d->edtRateTo->text(), c.wantRateTo);
        EXPECT_EQ(d->edtSumTo->text(), c.wantSumTo);
        // The expected list holds exactly one message, or none when the row's message is empty.
        EXPECT_EQ(fake.messages, *c.message ? QStringList{c.message} : QStringList{});
    }
}

// Sums below are traced as T = S x Rate / RateTo, with currency 1 counting at 1.
TEST_F(ExchangeDialog, LeavingThePaidSumSetsTheReceivedSum)
{
    auto d = convert();
    // Same currency: RateTo becomes Rate and T becomes S.
    Choose(d->cmbCurrencyTo, 1);
    d->edtRate->setText("31");
    d->edtRateTo->setText("29");
    Type(d->edtSum, "100");
    d->edtSumEditingDone();
    EXPECT_EQ(d->edtRateTo->text(), "31.0000");
    EXPECT_EQ(d->edtSumTo->text(), "100.00");

    // Currencies 1 and 2: a rate typed into the receiving side is replaced
    // by the paying side's when the edit ends.
    Choose(d->cmbCurrencyTo, 2);
    d->edtRate->setText("30");
    Type(d->edtSum, "3000");
    d->edtSumEditingDone();
    EXPECT_EQ(d->edtSumTo->text(), "100.00");
    // Currencies 1 and 2 are linked, so leaving the receiving rate brings back the paying rate of
    // 30, and T stays 100.00.
    Type(d->edtRateTo, "28");
    d->edtRateToEditingDone();
    EXPECT_EQ(d->edtRateTo->text(), "30.0000");
    EXPECT_EQ(d->edtSumTo->text(), "100.00");

    // A different pair: T = S x Rate / RateTo, currency 1 counting at 1.
    Choose(d->cmbCurrency, euro);
    EXPECT_EQ(d->edtRate->text(), "32.5000");
    EXPECT_EQ(d->edtSumTo->text(), "3250.00"); // the currency change recalculates
}

// Each empty or zero text is tried on each rate, in both languages. After leaving the field it
// reads zero, and OK names the missing rate.
TEST_F(ExchangeDialog, RateLeftEmptyOrZeroStaysZeroAndOkRefusesIt)
{
    // Never another rate in its place, in either language: OK names the
    // missing rate and the dialog stays open.
    for (bool english : {false, true}) {
        SetSharedMessages(english);
        for (const char *text : {"", "0", ".", "0.000"}) {
            for (bool paying : {true, false}) {
                SCOPED_TRACE(testing::Message() << '"' << text << "\" paying " << paying << " english " << english);
                auto d = convert();
                // Euro to pound are not linked, so leaving one rate never copies the other rate
                // into it.
                Choose(d->cmbCurrency, euro); // a side in another currency
                Choose(d->cmbCurrencyTo, pound);
                d->edtDescription->setText("x");
                Type(d->edtSum, "100");
                d->edtSumEditingDone();
                // The received sum is taken before the rate is cleared (100 x 32.5 / 40 = 81.25).
                // It must stay unchanged afterwards.
                const QString sumTo = d->edtSumTo->text();
                QLineEdit *rate = paying ? d->edtRate : d->edtRateTo;
                rate->setText(text);
                paying ? d->edtRateEditingDone() : d->edtRateToEditingDone();
                EXPECT_EQ(rate->text(), "0.0000");
                EXPECT_EQ(d->edtSumTo->text(), sumTo); // nothing computed from a zero rate
                fake.messages.clear();
                // msgInputRate is read from state() after SetSharedMessages, so the expected text
                // follows the language of the current pass.
                EXPECT_NE(PressButton(d.get(), "btnOK"), QDialog::Accepted);
                EXPECT_EQ(fake.messages, QStringList{state().msgInputRate});
                EXPECT_EQ(rate->text(), "0.0000");
            }
        }
    }
    // Puts the Russian texts back for the tests that follow.
    SetSharedMessages(false);
}

// Both the paying and the receiving commission fields follow the same rules, so each side is run
// through them in turn.
TEST_F(ExchangeDialog, CommissionOfEachSide)
{
    for (bool paying : {true, false}) {
        SCOPED_TRACE(paying ? "paying side" : "receiving side");
        auto d = convert();
        // Paying currency 1 is also chosen as receiving, so the two sums move one to one.
        Choose(d->cmbCurrencyTo, 1); // the sums follow each other one to one
        QLineEdit *sum = paying ? d->edtSum : d->edtSumTo;
        QLineEdit *pct = paying ? d->edtCommission : d->edtCommissionTo;
        QLineEdit *cs = paying ? d->edtCommissionSum : d->edtCommissionSumTo;
        auto leaveCs = [&] { paying ? d->edtCommissionSumEditingDone() : d->edtCommissionSumToEditingDone(); };
        {
            // Typed and not yet left, the commission sum is kept from a percent change.
            auto typing = convert();
            Choose(typing->cmbCurrencyTo, 1);
            QLineEdit *typingSum = paying ? typing->edtSum : typing->edtSumTo;
            QLineEdit *typingPct = paying ? typing->edtCommission : typing->edtCommissionTo;
            QLineEdit *typingCs = paying ? typing->edtCommissionSum : typing->edtCommissionSumTo;
            Type(typingSum, "1000");
            Type(typingPct, "1.5");
            Type(typingCs, "20");
            EXPECT_FALSE(PercentChangeRecomputes(typingSum, typingPct, typingCs));
        }

        // Typing alone recomputes the commission: 1.5 % of 1000 is 15.00. Leaving a typed 20 sets
        // the percent to 20 / 1000 x 100 = 2.00. A later sum of 2000 gives 2 % = 40.00.
        Type(sum, "1000");
        Type(pct, "1.5");
        EXPECT_EQ(cs->text(), "15.00");
        Type(cs, "20");
        leaveCs();
        EXPECT_EQ(pct->text(), "2.00");
        EXPECT_EQ(cs->text(), "20.00"); // the typed amount stays
        Type(sum, "2000");
        EXPECT_EQ(cs->text(), "40.00"); // recomputed from the percent
        // The other side's commission is untouched.
        EXPECT_EQ((paying ? d->edtCommissionSumTo : d->edtCommissionSum)->text(), "0.00");
        // Leaving the typed sum ended its keeping.
        EXPECT_TRUE(PercentChangeRecomputes(sum, pct, cs));
    }
}

// When the commission sum is typed while the base sum is zero, no percent can be derived from it,
// so the typed mark stays until a percent change uses it up.
TEST_F(ExchangeDialog, TypedCommissionSumWithoutABaseSwallowsOnePercentChange)
{
    for (bool paying : {true, false}) {
        SCOPED_TRACE(paying ? "paying side" : "receiving side");
        auto d = convert();
        QLineEdit *pct = paying ? d->edtCommission : d->edtCommissionTo;
        QLineEdit *cs = paying ? d->edtCommissionSum : d->edtCommissionSumTo;
        QLineEdit *sum = paying ? d->edtSum : d->edtSumTo;
        sum->setText("0.00");
        // Only the refused x is dropped, and 7 is kept as 7.00. Since the sum is 0, the percent
        // stays 0.00.
        Type(cs, "x7"); // a refused key marks the field as typed too
        paying ? d->edtCommissionSumEditingDone() : d->edtCommissionSumToEditingDone();
        EXPECT_EQ(pct->text(), "0.00");
        EXPECT_EQ(cs->text(), "7.00");
        // Still kept (no percent came of it): the percent change below is swallowed.
        sum->setText("100.00");
        EXPECT_EQ(cs->text(), "0.00"); // the sum changes: percent 0 gives 0
        cs->setText("7.00");
        Type(pct, "3"); // swallowed: only clears the mark
        EXPECT_EQ(cs->text(), "7.00");
        // The mark is gone now, so 4 % of 100 gives 4.00.
        Type(pct, "4"); // recomputes
        EXPECT_EQ(cs->text(), "4.00");
    }
}

// With 100 paid in euro at 32.5 and received in currency 2 at 30, T = 100 x 32.5 / 30 = 108.33.
TEST_F(ExchangeDialog, CurrencyChoiceAppliesRateLabelsAndRecalculates)
{
    auto d = convert();
    Type(d->edtSum, "100");
    Choose(d->cmbCurrency, euro);
    EXPECT_EQ(d->lblCurrencyCommissionSum->text(), "EUR");
    EXPECT_EQ(d->lblCurrency->text(), "RUB/EUR");
    EXPECT_EQ(d->edtRate->text(), "32.5000");
    EXPECT_EQ(d->edtSumTo->text(), "108.33");
    // The same currency again: only the commission label is set.
    d->edtRate->setText("10");
    Choose(d->cmbCurrency, euro);
    EXPECT_EQ(d->edtRate->text(), "10");
    // The receiving side: currency 1 takes currency 2's rate and label.
    Choose(d->cmbCurrencyTo, 1);
    EXPECT_EQ(d->lblCurrencyCommissionSumTo->text(), "RUB");
    EXPECT_EQ(d->lblCurrencyTo->text(), "RUB/USD");
    EXPECT_EQ(d->edtRateTo->text(), "30.0000");
    EXPECT_EQ(d->edtSumTo->text(), "1000.00");
}

// The currency pickers act the same on both dialogs: picking the current currency changes nothing,
// another currency brings its rate, labels and recalculation, and Cancel changes nothing.
TEST_F(ExchangeDialog, CurrencyPickers)
{
    for (bool isTransfer : {false, true}) {
        SCOPED_TRACE(isTransfer ? "transfer" : "conversion");
        std::unique_ptr<TConvertForm> d;
        if (isTransfer)
            d = transfer();
        else
            d = convert();
        Type(d->edtSum, "100");
        Choose(d->cmbCurrencyTo, 2);
        // The currency already chosen: nothing is recalculated.
        d->edtRate->setText("12");
        // Currency 1 is already the paying one, so the typed rate of 12 survives.
        PickerChooses(fake, "CurrencyListForm", 1);
        d->btnRef->click();
        EXPECT_EQ(d->edtRate->text(), "12");
        // Another one: its rate, labels and the received sum.
        PickerChooses(fake, "CurrencyListForm", euro);
        d->btnRef->click();
        EXPECT_EQ(Id(d->cmbCurrency), euro);
        EXPECT_EQ(d->edtRate->text(), "32.5000");
        EXPECT_EQ(d->lblCurrency->text(), "RUB/EUR");
        EXPECT_EQ(d->lblCurrencyCommissionSum->text(), "EUR");
        EXPECT_EQ(d->edtSumTo->text(), "108.33");
        EXPECT_EQ(d->focusWidget(), d->cmbCurrency);
        // Cancel keeps the choice and recalculates nothing.
        d->edtRate->setText("11");
        PickerCancels(fake, "CurrencyListForm");
        d->btnRef->click();
        EXPECT_EQ(Id(d->cmbCurrency), euro);
        EXPECT_EQ(d->edtRate->text(), "11");
        // The receiving side's picker.
        PickerChooses(fake, "CurrencyListForm", pound);
        d->btnRef5->click();
        EXPECT_EQ(Id(d->cmbCurrencyTo), pound);
        EXPECT_EQ(d->edtRateTo->text(), "40.0000");
        EXPECT_EQ(d->lblCurrencyTo->text(), "RUB/GBP");
        EXPECT_EQ(d->lblCurrencyCommissionSumTo->text(), "GBP");
        EXPECT_EQ(d->edtSumTo->text(), "27.50");
    }
    // None of the picks, cancels or recalculations raises a message.
    EXPECT_TRUE(fake.messages.isEmpty());
}

// Each row fills the fields and presses OK, and shows which check fails first and where focus
// lands. A description of spaces passes the first check. A transfer asks for its destination
// before the received sum. An empty commission is accepted, while the unparsable "1..2" is
// refused.
TEST_F(ExchangeDialog, ValidationOrder)
{
    const QString destination = "Следует выбрать счет назначение перевода !!!";
    struct Case {
        bool isTransfer;
        const char *description, *sum, *rate, *sumTo, *rateTo, *commission;
        bool destinationChosen;
        QString message;
        const char *focus; // empty: accepted
    } cases[] = {
        {false, "", "0", "0", "0", "0", "0", false, state().msgInputDescription, "edtDescription"},
        {false, "   ", "0", "0", "0", "0", "0", false, state().msgInputSum, "edtSum"},
        {false, "x", "5", "0", "0", "0", "0", false, state().msgInputRate, "edtRate"},
        {false, "x", "5", "30", "0", "0", "0", false, state().msgInputSum, "edtSumTo"},
        {false, "x", "5", "30", ".", "0", "0", false, state().msgInputSum, "edtSumTo"},
        {false, "x", "5", "30", "5", "", "0", false, state().msgInputRate, "edtRateTo"},
        {false, "x", "5", "30", "5", "30", "1..2", false, state().msgInputSum, "edtCommission"},
        {false, "x", "5", "30", "5", "30", "", false, {}, ""},
        {true, "x", "5", "0", "0", "0", "0", false, state().msgInputRate, "edtRate"},
        {true, "x", "5", "30", "0", "0", "0", false, destination, "cmbAccounts"},
        {true, "x", "5", "30", "0", "0", "0", true, state().msgInputSum, "edtSumTo"},
        {true, "x", "5", "30", "5", "30", "0", true, {}, ""},
    };
    // A second account is needed so that a transfer has a destination that differs from its
    // source.
    const qint64 second = AddAccount("Карта");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.isTransfer << "|" << c.description << "|" << c.sum << "|" << c.rate
                                        << "|" << c.sumTo << "|" << c.rateTo << "|" << c.commission);
        std::unique_ptr<TConvertForm> d;
        // A destination is chosen only on the transfer rows that ask for one. The dialog is then
        // moved into the base-class pointer that all rows use.
        if (c.isTransfer) {
            auto t = transfer();
            if (c.destinationChosen)
                Choose(t->cmbAccounts, second);
            d = std::move(t);
        } else {
            d = convert();
        }
        d->edtDescription->setText(c.description);
        d->edtSum->setText(c.sum);
        d->edtRate->setText(c.rate);
        d->edtSumTo->setText(c.sumTo);
        d->edtRateTo->setText(c.rateTo);
        d->edtCommission->setText(c.commission);
        fake.messages.clear();
        // Returns the dialog's result code after OK, so acceptance can be told from a refusal.
        const int r = PressButton(d.get(), "btnOK");
        if (QString(c.focus).isEmpty()) {
            EXPECT_EQ(r, QDialog::Accepted);
            EXPECT_TRUE(fake.messages.isEmpty());
        } else {
            // A refusal keeps the dialog open, raises exactly the row's message and puts focus on
            // the field it names.
            EXPECT_NE(r, QDialog::Accepted);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(fake.messages, QStringList{c.message});
            ASSERT_NE(d->focusWidget(), nullptr);
            EXPECT_EQ(d->focusWidget()->objectName(), c.focus);
        }
    }
    // Cancel checks nothing.
    auto d = convert();
    d->edtDescription->clear();
    fake.messages.clear();
    EXPECT_EQ(PressButton(d.get(), "btnCancel"), QDialog::Rejected);
    EXPECT_TRUE(fake.messages.isEmpty());
}

// Account 1 is named so that edtAccountFrom can name the source. The third account carries the
// same name padded with spaces, to show that names are compared trimmed.
TEST_F(ExchangeDialog, DestinationMayNotBeTheSource)
{
    Statement st(conn(), "UPDATE ACCOUNT SET DESCRIPTION = 'Основной' WHERE ID = 1");
    st.exec();
    const qint64 second = AddAccount("Карта");
    const qint64 sameName = AddAccount("  Основной ");
    for (bool english : {false, true}) {
        SetSharedMessages(english);
        fake.messages.clear();
        auto t = transfer();
        t->edtAccountFrom->setText("Основной");
        Choose(t->cmbAccounts, second);
        EXPECT_EQ(t->cmbAccounts->currentText(), "Карта");
        // Choosing the source, or an account whose trimmed name equals it, empties the destination
        // without any message.
        Choose(t->cmbAccounts, 1);
        EXPECT_EQ(t->cmbAccounts->currentText(), ""); // cleared silently
        Choose(t->cmbAccounts, sameName);             // the names match trimmed
        EXPECT_EQ(t->cmbAccounts->currentText(), "");
        EXPECT_TRUE(fake.messages.isEmpty());
        // Through the picker as well, after OK and after Cancel.
        PickerChooses(fake, "AccountListForm", 1);
        t->btnRef4->click();
        EXPECT_EQ(t->cmbAccounts->currentText(), "");
        PickerChooses(fake, "AccountListForm", second);
        t->btnRef4->click();
        EXPECT_EQ(t->values().destinationAccountId, second);
        PickerCancels(fake, "AccountListForm");
        t->btnRef4->click();
        EXPECT_EQ(t->values().destinationAccountId, second);
        EXPECT_EQ(t->focusWidget(), t->cmbAccounts);
        // After the silent clear, values() reports destination 0.
        Choose(t->cmbAccounts, 1);
        EXPECT_EQ(t->values().destinationAccountId, 0);
        // OK then asks for the destination.
        t->edtDescription->setText("x");
        t->edtSum->setText("5");
        // With a description and a sum present, OK stops at the missing destination and raises the
        // message in the current language.
        EXPECT_NE(PressButton(t.get(), "btnOK"), QDialog::Accepted);
        EXPECT_EQ(fake.messages, QStringList{english ? "Input transfer destination !!!"
                                                     : "Следует выбрать счет назначение перевода !!!"});
    }
}

// Texts are taken from the language in force when a dialog is built. Dialogs made after
// SetSharedMessages(true) are in English, and the one built after switching back shows Russian.
TEST_F(ExchangeDialog, EnglishTexts)
{
    SetSharedMessages(true);
    auto c = convert();
    auto t = transfer();
    for (TConvertForm *d : {static_cast<TConvertForm *>(c.get()), static_cast<TConvertForm *>(t.get())}) {
        const std::pair<QWidget *, const char *> texts[] = {
            {d->lblDate, "Date:"},
            {d->CheckBoxPlan, "plan operation"},
            {d->lblDescription, "Description:"},
            {d->lbSum, "Sum:"},
            {d->lbSumTo, "Received:"},
            {d->lblCommission, "Commission:"},
            {d->lblCommission1, "Commission:"},
            {d->lblCommissionSum, "Commission sum:"},
            {d->lblCommissionSum1, "Commission sum:"},
            {d->lbRate, "Rate:"},
            {d->lbRateTo, "Rate:"},
            {d->lblArticle, "Item:"},
            {d->lblProject, "Project:"},
            {d->lblContragent, "Contractor:"},
            // Not translated: number label, percent signs, buttons and the
            // direction boxes (their callers' business).
            {d->lblOperNumber, "№:"},
            {d->lblPersent, "%"},
            {d->lblPersent1, "%"},
            {d->btnOK, "ОК"},
            {d->btnCancel, "Отмена"},
            {d->IsSign, "приходовать на счет"},
            {d->IsSignTo, "расходовать со счета"},
        };
        // Each widget in the table is either a label or a button, so its text is read through
        // whichever of the two casts succeeds.
        for (const auto &[w, text] : texts) {
            const QString shown = qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text()
                                                            : qobject_cast<QAbstractButton *>(w)->text();
            EXPECT_EQ(shown, QString::fromUtf8(text)) << w->objectName().toStdString();
        }
        EXPECT_EQ(d->btnRef->toolTip(), "Select currency");
        EXPECT_EQ(d->btnRef5->toolTip(), "Select currency");
        EXPECT_EQ(d->btnRef1->toolTip(), "Select item");
        EXPECT_EQ(d->btnRef2->toolTip(), "Select project");
        EXPECT_EQ(d->btnRef3->toolTip(), "Select contractor");
    }
    EXPECT_EQ(c->windowTitle(), "Currency exchange");
    EXPECT_EQ(t->windowTitle(), "Transfer");
    EXPECT_EQ(t->lblAccountFrom->text(), "From account:");
    EXPECT_EQ(t->lblAccountTo->text(), "To account:");
    EXPECT_EQ(t->btnRef4->toolTip(), "Select account");

    SetSharedMessages(false);
    auto r = transfer();
    EXPECT_EQ(r->lblAccountTo->text(), "На счет:");
    EXPECT_EQ(r->btnRef4->toolTip(), "Выбрать счет");
    EXPECT_EQ(r->lbSumTo->text(), "Получено:");
}

// Tab order is checked on a real active window, since keyboard focus moves only there.
TEST_F(ExchangeDialog, TabOrder)
{
    for (bool isTransfer : {false, true}) {
        SCOPED_TRACE(isTransfer ? "transfer" : "conversion");
        std::unique_ptr<TConvertForm> d;
        QList<QWidget *> expected;
        if (isTransfer) {
            auto t = transfer();
            expected = {t->edtDescription, t->edtSum,         t->cmbCurrency,     t->edtCommission,
                        t->IsSign,         t->edtCommissionSum, t->edtRate,       t->cmbAccounts,
                        t->edtSumTo,       t->cmbCurrencyTo,  t->edtCommissionTo, t->IsSignTo,
                        t->edtCommissionSumTo, t->edtRateTo,  t->cmbArticles,     t->cmbProjects,
                        t->cmbContragents, t->btnOK,          t->btnCancel,       t->edtDate,
                        t->edtOperNumber,  t->CheckBoxPlan,   t->edtAccountFrom,  t->edtDescription};
            d = std::move(t);
        } else {
            d = convert();
            expected = {d->edtDescription, d->edtSum,         d->cmbCurrency,     d->edtCommission,
                        d->IsSign,         d->edtCommissionSum, d->edtRate,       d->edtSumTo,
                        d->cmbCurrencyTo,  d->edtCommissionTo, d->IsSignTo,       d->edtCommissionSumTo,
                        d->edtRateTo,      d->cmbArticles,    d->cmbProjects,     d->cmbContragents,
                        d->btnOK,          d->btnCancel,      d->edtDate,         d->edtOperNumber,
                        d->CheckBoxPlan,   d->edtDescription};
        }
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        d->edtDescription->setFocus();
        // Focus can rest on a child of a listed widget, so the walk climbs parents to the listed
        // owner. When there is no owner it records "?".
        auto owner = [&](QWidget *w) {
            while (w && !expected.contains(w))
                w = w->parentWidget();
            return w;
        };
        QStringList seen, want;
        // Each step records who owns focus and then sends Tab to the focused widget. The expected
        // list ends with edtDescription again, which shows that the order wraps around. The
        // transfer adds cmbAccounts after edtRate and edtAccountFrom before the wrap.
        for (QWidget *w : expected) {
            want << w->objectName();
            QWidget *f = owner(QApplication::focusWidget());
            seen << (f ? f->objectName() : QStringLiteral("?"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(seen, want);
    }
}

// Keys typed into the receiving fields: a comma becomes a dot, while a second dot, a minus and
// letters are refused. A lone dot reads as zero once the field is left, and rates show four
// decimals.
TEST_F(ExchangeDialog, NumericEntryOnTheReceivingSide)
{
    auto d = convert();
    Choose(d->cmbCurrencyTo, euro);
    d->edtSum->setText("3");
    struct Case {
        QLineEdit *field;
        const char *keys, *typed, *left;
    } cases[] = {
        {d->edtSumTo, "1,5", "1.5", "1.50"},
        {d->edtSumTo, "1.5.2-a", "1.52", "1.52"},
        {d->edtCommissionTo, "e5", "5", "5.00"},
        {d->edtCommissionSumTo, ".", ".", "0.00"},
        {d->edtRateTo, "31,25", "31.25", "31.2500"},
    };
    for (const Case &c : cases) {
        Type(c.field, c.keys);
        EXPECT_EQ(c.field->text(), c.typed) << c.keys;
        if (c.field == d->edtSumTo)
            d->edtSumToEditingDone();
        else if (c.field == d->edtCommissionTo)
            d->edtCommissionToEditingDone();
        else if (c.field == d->edtCommissionSumTo)
            d->edtCommissionSumToEditingDone();
        else
            d->edtRateToEditingDone();
        EXPECT_EQ(c.field->text(), c.left) << c.keys;
    }
    // A paste that is no figure puts nothing in.
    QApplication::clipboard()->setText("abc");
    d->edtSumTo->clear();
    QTest::keySequence(d->edtSumTo, QKeySequence::Paste);
    EXPECT_EQ(d->edtSumTo->text(), "");
    // The date comes from the calendar only.
    const QDate date = d->edtDate->date();
    QTest::keyClicks(d->edtDate, "1");
    QTest::keyClick(d->edtDate, Qt::Key_Up);
    EXPECT_EQ(d->edtDate->date(), date);
}

// Sets eight rate decimals. The received euro sum gives RateTo = S / T = 1000 / 7 =
// 142.857142857..., cut to 10 significant digits as 142.8571429, shown with eight decimals, and
// handed back by values() as that rounded number.
TEST_F(ExchangeDialog, EightRateDecimals)
{
    state().RateDecimals = 8;
    auto d = convert();
    EXPECT_EQ(d->edtRate->text(), "30.00000000");
    Choose(d->cmbCurrencyTo, euro);
    Type(d->edtSum, "1000");
    Type(d->edtSumTo, "7");
    d->edtSumToEditingDone();
    EXPECT_EQ(d->edtRateTo->text(), "142.85714290"); // 10 significant digits
    EXPECT_EQ(d->edtSumTo->text(), "7.00");
    EXPECT_DOUBLE_EQ(d->values().rateTo, 142.8571429);
}

// MakeTransferView disables every input and hides all six pickers. Only OK and Cancel remain
// visible.
TEST_F(ExchangeDialog, TransferViewIsReadOnlyAndClosesWithoutChecks)
{
    auto t = transfer();
    t->MakeTransferView();
    for (QWidget *w : std::initializer_list<QWidget *>{
             t->edtDate, t->edtRateTo, t->edtSumTo, t->edtAccountFrom, t->edtRate, t->edtDescription, t->edtSum,
             t->CheckBoxPlan, t->cmbCurrencyTo, t->cmbAccounts, t->cmbArticles, t->cmbContragents, t->cmbCurrency,
             t->cmbProjects, t->edtOperNumber, t->IsSign, t->IsSignTo, t->edtCommission, t->edtCommissionTo,
             t->edtCommissionSum, t->edtCommissionSumTo})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget *w : std::initializer_list<QWidget *>{t->btnRef, t->btnRef1, t->btnRef2, t->btnRef3, t->btnRef4,
                                                         t->btnRef5})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_TRUE(t->btnOK->isVisible());
    EXPECT_TRUE(t->btnCancel->isVisible());
    // Empty description, zero sums, no destination: OK still closes.
    EXPECT_EQ(PressButton(t.get(), "btnOK"), QDialog::Accepted);
    EXPECT_TRUE(fake.messages.isEmpty());
}

// The transfer's entries are collected into ExchangeValues. The date text is read day first.
TEST_F(ExchangeDialog, ValuesHandedBack)
{
    const qint64 second = AddAccount("Карта");
    auto t = transfer();
    t->setDateText("05.02.2026");
    t->edtOperNumber->setText("П-7");
    t->edtDescription->setText("Перевод на карту ");
    Choose(t->cmbAccounts, second);
    Choose(t->cmbCurrency, 2);
    Choose(t->cmbCurrencyTo, euro);
    Choose(t->cmbArticles, 2);
    // Paying currency 2 at 30 and receiving euro at 32.5 give T = 100 x 30 / 32.5 = 92.307...,
    // kept as 92.31. The commissions work out to 1 % of 100 = 1 and 2 % of 92.31 = 1.8462, kept as
    // 1.85.
    Type(t->edtSum, "100");
    t->edtSumEditingDone();
    Type(t->edtCommission, "1");
    Type(t->edtCommissionTo, "2");
    t->CheckBoxPlan->setChecked(true);
    t->IsSignTo->setChecked(true);
    const ExchangeValues v = t->values();
    EXPECT_EQ(v.date, QDate(2026, 2, 5));
    EXPECT_EQ(v.number, "П-7");
    EXPECT_EQ(v.description, "Перевод на карту "); // not trimmed
    EXPECT_EQ(v.destinationAccountId, second);
    EXPECT_EQ(v.currencyFromId, 2);
    EXPECT_EQ(v.currencyToId, euro);
    EXPECT_EQ(v.articleId, 2);
    EXPECT_DOUBLE_EQ(v.sumFrom, 100);
    EXPECT_DOUBLE_EQ(v.rateFrom, 30);
    EXPECT_DOUBLE_EQ(v.sumTo, 92.31);
    EXPECT_DOUBLE_EQ(v.rateTo, 32.5);
    EXPECT_DOUBLE_EQ(v.commission, 1);
    EXPECT_DOUBLE_EQ(v.commissionSum, 1);
    EXPECT_DOUBLE_EQ(v.commissionTo, 2);
    EXPECT_DOUBLE_EQ(v.commissionSumTo, 1.85);
    EXPECT_TRUE(v.plan);
    // IsSign was left unchecked while IsSignTo was checked, so each flag is handed back on its
    // own.
    EXPECT_FALSE(v.isSign);
    EXPECT_TRUE(v.isSignTo);
}
