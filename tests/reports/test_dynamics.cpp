// Day-by-day balances and the dynamics chart window.
#include "accountdynamics.h"
#include "frmaccountdynamic.h"
#include "statefixture.h"
#include "statewindowfixture.h"
#include "textutil.h"

#include <QCategoryAxis>
#include <QChart>
#include <QBarSeries>
#include <QBarSet>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>
#include <QBarCategoryAxis>
#include <QProgressBar>
#include <cmath>

namespace {

// Every booking and period in this file is placed relative to this day.
const QDate D0(2024, 3, 1);

using DynamicsData = StateWindowTest;

TEST_F(DynamicsData, OneRunningBalancePerDay)
{
    // The second account's income must not move account 1's bars, yet it counts when all accounts
    // are shown.
    const qint64 card = AddStateAccount(QStringLiteral("Карта"));
    // An income three days before from is already in the first bar, which is 100.
    AddIncome(1, 1, 100, D0.addDays(-3));
    // On D0+1 the balance becomes 100 - 130 = -30, and the quiet days after it keep -30.
    AddOutcome(1, 1, 130, D0.addDays(1));
    AddIncome(card, 1, 1000, D0.addDays(2));
    // The arguments are account, target currency, rate mode, from and to. There is one bar per day
    // from D0 to D0+3 inclusive.
    const auto pts = ComputeDynamics(1, 1, 1, D0, D0.addDays(3));
    ASSERT_EQ(pts.size(), 4u);
    const double expected[] = {100, -30, -30, -30}; // a quiet day repeats the day before
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pts[i].Day, D0.addDays(i));
        EXPECT_DOUBLE_EQ(pts[i].Balance, expected[i]) << i;
        EXPECT_EQ(pts[i].Color, expected[i] < 0 ? DynamicsRed : DynamicsGreen) << i;
    }
    // All accounts together.
    const auto all = ComputeDynamics(-1, 1, 1, D0.addDays(2), D0.addDays(2));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_DOUBLE_EQ(all[0].Balance, 970);
    // A to date before the from date still gives one bar, for the from date.
    const auto back = ComputeDynamics(1, 1, 1, D0, D0.addDays(-5));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Day, D0);
}

TEST_F(DynamicsData, EveryCurrencyIsConvertedIntoTheChosenOne)
{
    // The current rate of currency 2 is set to 40. Mode 1 converts with it.
    SetRate(2, 40);
    AddIncome(1, 1, 400, D0, 30);  // stored rate of currency 2 at the time: 30
    // 10 units are booked straight in currency 2.
    AddIncome(1, 2, 10, D0, 30);
    // Current rates: 400 / 40 + 10 = 20; stored rates: 400 / 30 + 10.
    EXPECT_DOUBLE_EQ(ComputeDynamics(1, 2, 1, D0, D0)[0].Balance, 20);
    // Mode 0 uses the stored rate: 400 / 30 = 13.333…, plus 10, gives 23.33 after rounding to
    // cents.
    EXPECT_DOUBLE_EQ(ComputeDynamics(1, 2, 0, D0, D0)[0].Balance, 23.33);
    // Into currency 1 at the current rate, 400 + 10 × 40 = 800.
    EXPECT_DOUBLE_EQ(ComputeDynamics(1, 1, 1, D0, D0)[0].Balance, 800);
    // At the stored rate, 400 + 10 × 30 = 700.
    EXPECT_DOUBLE_EQ(ComputeDynamics(1, 1, 0, D0, D0)[0].Balance, 700);
}

TEST_F(DynamicsData, BalancesThatRoundToZeroAreGreen)
{
    AddIncome(1, 1, 0.006, D0);
    AddOutcome(1, 1, 0.01, D0);         // -0.004: rounds to 0.00
    AddOutcome(1, 1, 0.006, D0.addDays(1)); // -0.01
    const auto pts = ComputeDynamics(1, 1, 1, D0, D0.addDays(1));
    // The day's -0.004 must come out as an exact +0, without a negative sign bit, and therefore
    // green.
    EXPECT_EQ(pts[0].Balance, 0.0);
    EXPECT_FALSE(std::signbit(pts[0].Balance));
    EXPECT_EQ(pts[0].Color, DynamicsGreen);
    // The next day's -0.006 brings the running total to -0.01, which survives rounding and is red.
    EXPECT_DOUBLE_EQ(pts[1].Balance, -0.01);
    EXPECT_EQ(pts[1].Color, DynamicsRed);
}

TEST(DynamicsText, TitleAndBarCount)
{
    // The account name shows "Visa" as "VISA" while "карта" keeps its case, and both dates appear
    // as given.
    EXPECT_EQ(DynamicsTitle(QStringLiteral("Visa карта"), QStringLiteral("01.03.2024"), QStringLiteral("05.03.2024"),
                            false),
              QStringLiteral("Динамика счета: VISA карта за период с: 01.03.2024 по: 05.03.2024"));
    // An empty name still leaves its two spaces in the English title.
    EXPECT_EQ(DynamicsTitle(QString(), QStringLiteral("01.03.2024"), QStringLiteral("05.03.2024"), true),
              QStringLiteral("Account dynamic:  for period from: 01.03.2024 to: 05.03.2024"));
    // Bars are counted inclusively: one day gives 1 and 31 days apart give 31. A backwards span
    // gives 1.
    EXPECT_EQ(DynamicsBarCount(D0, D0), 1);
    EXPECT_EQ(DynamicsBarCount(D0, D0.addDays(30)), 31);
    EXPECT_EQ(DynamicsBarCount(D0, D0.addDays(-3)), 1);
}

using DynamicsWindow = StateWindowTest;

TEST_F(DynamicsWindow, OpensOnThisMonthAndBuildsColouredBars)
{
    // The test depends on today. The number of bars is the day of the month.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    AddIncome(1, 1, 50, first);
    // If today is the first of the month, both bookings fall on one day and the only bar is 50 -
    // 80 = -30.
    AddOutcome(1, 1, 80, today);
    TMainForm &f = Open();
    bool ran = false;
    // The handler runs while the dynamics form is open. Its return value is the dialog's result.
    fake->onDialog(QStringLiteral("AccountDynamicForm"), [&](QDialog *d) {
        auto *w = qobject_cast<TAccountDynamicForm *>(d);
        ran = true;
        // The window opens on this month up to today, with account 1, currency 1 and the first
        // rate option.
        EXPECT_EQ(w->edtDateFrom->date(), first);
        EXPECT_EQ(w->edtDateTo->date(), today);
        EXPECT_EQ(w->SelectedAccountID(), 1);
        EXPECT_EQ(w->SelectedCurrencyID(), 1);
        EXPECT_TRUE(w->btnRateFlag1->isChecked());
        EXPECT_EQ(w->Chart->title(), QStringLiteral("Динамика счета: Основной счет за период с: ") + DateText(first) +
                                       QStringLiteral(" по: ") + DateText(today));
        w->btnDo->click();
        const int days = first.daysTo(today) + 1;
        EXPECT_EQ(int(w->Points.size()), days);
        // Once the build is done, the progress bar is hidden again.
        EXPECT_TRUE(w->ReportProgressBar->isHidden());
        const auto sets = w->BarSeries->barSets();
        EXPECT_EQ(sets.size(), 1);
        if (sets.size() == 1) {
            QBarSet *s = sets[0];
            EXPECT_EQ(s->label(), QStringLiteral("Сумма"));
            EXPECT_EQ(s->count(), days);
            // The first bar holds only the 50 income unless it is also today's bar.
            EXPECT_DOUBLE_EQ(s->at(0), days == 1 ? -30 : 50);
            // Red bars are the selected ones in the set. Today's bar is -30, so it is selected.
            EXPECT_TRUE(s->isBarSelected(days - 1)); // the last day is below zero: red
            if (days > 1) {
                EXPECT_FALSE(s->isBarSelected(0));
            }
        }
        // A second build replaces the bars.
        w->btnDo->click();
        EXPECT_EQ(w->BarSeries->barSets().size(), 1);

        // No account: all accounts, and the title names none.
        w->btnNull->click();
        EXPECT_EQ(w->SelectedAccountID(), -1);
        EXPECT_TRUE(w->Chart->title().startsWith(QStringLiteral("Динамика счета:  за период")));
        // A cancelled pick keeps no account chosen and the title as it was.
        const QString title = w->Chart->title();
        // The account list dialog is answered with Rejected, which must change neither the
        // selection nor the title.
        fake->onDialog(QStringLiteral("AccountListForm"), [](QDialog *) { return int(QDialog::Rejected); });
        w->btnRef->click();
        EXPECT_EQ(w->SelectedAccountID(), -1);
        EXPECT_EQ(w->Chart->title(), title);
        // A change of the currency rebuilds the title with the account.
        w->cmbAccounts->setCurrentIndex(0);
        EXPECT_EQ(w->SelectedAccountID(), 1);
        EXPECT_TRUE(w->Chart->title().contains(QStringLiteral("Основной счет")));
        return int(QDialog::Accepted);
    });
    // The action opens the form modally, so the handler above runs inside this call.
    f.Execute(QStringLiteral("ActionShowDynamic"));
    EXPECT_TRUE(ran);
    // No message box may have been shown during any of the steps.
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join(u'|').toStdString();
}

// With Open(2) the form is expected to show the English texts below.
TEST_F(DynamicsWindow, EnglishTexts)
{
    TMainForm &f = Open(2);
    fake->onDialog(QStringLiteral("AccountDynamicForm"), [&](QDialog *d) {
        auto *w = qobject_cast<TAccountDynamicForm *>(d);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Accounts dynamic for period"));
        EXPECT_EQ(w->AxisSum->titleText(), QStringLiteral("Sum"));
        EXPECT_EQ(w->AxisDate->titleText(), QStringLiteral("Date"));
        EXPECT_EQ(w->btnDo->text(), QStringLiteral("Show"));
        EXPECT_EQ(w->lblAccount->text(), QStringLiteral("Account:"));
        EXPECT_EQ(w->btnRateFlag2->text(), QStringLiteral("for operation rate"));
        // This tooltip is expected in Russian even here.
        EXPECT_EQ(w->btnRef->toolTip(), QStringLiteral("Выбрать счет"));
        EXPECT_TRUE(w->Chart->title().startsWith(QStringLiteral("Account dynamic: ")));
        w->btnDo->click();
        EXPECT_EQ(w->BarSeries->barSets().value(0)->label(), QStringLiteral("Sum"));
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowDynamic"));
    // Only the dynamics form was opened, with no other dialog or message.
    EXPECT_EQ(fake->dialogsShown, QStringList{QStringLiteral("AccountDynamicForm")});
}

} // namespace
