// The value axis of the dynamics chart: round marks, and no axis before the
// first build.
#include "chartaxis.h"
#include "frmaccountdynamic.h"
#include "statefixture.h"
#include "statewindowfixture.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QPushButton>
#include <QValueAxis>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// 1, 2 or 5 times a power of ten.
bool IsRoundStep(double step)
{
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    for (double m : {1.0, 2.0, 5.0})
        if (std::fabs(step - m * power) <= power * 1e-9)
            return true;
    return false;
}

bool IsMultiple(double value, double step)
{
    const double q = value / step;
    return std::fabs(q - std::round(q)) < 1e-6;
}

TEST(ChartAxis, MarksAreRoundAndHoldTheRange)
{
    struct Case {
        double lo, hi;
        double min, max, step; // expected, or step 0 when only the rules are checked
    };
    const Case cases[] = {
        {0, 3451339794.6, 0, 3500000000, 500000000}, // the balance seen: 2 556 547 996 with room above
        {-130, 400, -200, 400, 100},
        {0, 1, 0, 1, 0.2},
        {0, 0.35, 0, 0.35, 0.05},
        {-57.2, -3.1, -60, 0, 10},
        {5, 5, 0, 0, 0},        // an empty span still gets a scale
        {0, 99999.99, 0, 0, 0},
        {-1e6, 1e9, 0, 0, 0},
        {12.5, 13.75, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        const TAxisScale s = RoundAxisScale(c.lo, c.hi);
        EXPECT_LE(s.Min, c.lo);
        EXPECT_GE(s.Max, c.hi);
        EXPECT_GT(s.Max, s.Min);
        EXPECT_TRUE(IsRoundStep(s.Step)) << s.Step;
        EXPECT_TRUE(IsMultiple(s.Min, s.Step)) << s.Min;
        EXPECT_TRUE(IsMultiple(s.Max, s.Step)) << s.Max;
        EXPECT_LE(std::lround((s.Max - s.Min) / s.Step), 8);
        // Neighbouring marks differ in the decimals shown.
        const double shown = std::pow(10.0, -s.Decimals);
        EXPECT_LE(shown, s.Step * (1 + 1e-9));
        if (c.step != 0) {
            EXPECT_DOUBLE_EQ(s.Min, c.min);
            EXPECT_DOUBLE_EQ(s.Max, c.max);
            EXPECT_DOUBLE_EQ(s.Step, c.step);
        }
    }
}

using DynamicsAxis = StateWindowTest;

TEST_F(DynamicsAxis, ValueAxisMarksRoundNumbersAndAppearsWithTheBars)
{
    const QDate today = QDate::currentDate();
    AddIncome(1, 1, 2556547996.0, QDate(today.year(), today.month(), 1));
    TMainForm &f = Open();
    bool ran = false;
    fake->onDialog(QStringLiteral("AccountDynamicForm"), [&](QDialog *d) {
        auto *w = qobject_cast<TAccountDynamicForm *>(d);
        ran = true;
        // Before the first build neither axis (nor its title) is drawn.
        EXPECT_FALSE(w->AxisDate->isVisible());
        EXPECT_FALSE(w->AxisSum->isVisible());
        w->btnDo->click();
        EXPECT_TRUE(w->AxisDate->isVisible());
        EXPECT_TRUE(w->AxisSum->isVisible());
        EXPECT_EQ(w->AxisDate->titleText(), QStringLiteral("Дата"));
        EXPECT_EQ(w->AxisSum->tickType(), QValueAxis::TicksDynamic);
        const double step = w->AxisSum->tickInterval();
        EXPECT_TRUE(IsRoundStep(step)) << step;
        EXPECT_TRUE(IsMultiple(w->AxisSum->tickAnchor(), step));
        EXPECT_TRUE(IsMultiple(w->AxisSum->min(), step));
        EXPECT_TRUE(IsMultiple(w->AxisSum->max(), step));
        EXPECT_GE(w->AxisSum->max(), 2556547996.0);
        EXPECT_EQ(w->AxisSum->labelFormat(), QStringLiteral("%.0f"));
        // The bars keep their own value labels in full.
        EXPECT_EQ(w->BarSeries->labelsFormat(), QStringLiteral("@value"));
        EXPECT_EQ(w->BarSeries->labelsPrecision(), 9);
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowDynamic"));
    EXPECT_TRUE(ran);
}

} // namespace
