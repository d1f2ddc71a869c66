// The axes of the dynamics chart as the user sees them: round marks grouped
// like amounts, dates that can be read, titles in their places, and no axis
// before the first build.
#include "chartaxis.h"
#include "frmaccountdynamic.h"
#include "statefixture.h"
#include "statewindowfixture.h"

#include <QBarSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QDateEdit>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// 1, 2 or 5 times a power of ten.
bool IsRoundStep(double step)
{
    // The 1e-9 keeps an exact power of ten from dropping a decade when log10(1000) comes out as
    // 2.999…. For step 500, the power is 100 and m = 5 matches.
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    // The tolerance is relative to the power, so tiny and huge steps are judged alike.
    for (double m : {1.0, 2.0, 5.0})
        if (std::fabs(step - m * power) <= power * 1e-9)
            return true;
    return false;
}

bool IsMultiple(double value, double step)
{
    const double q = value / step;
    // The step must divide the value evenly. For example, 3 500 000 000 / 500 000 000 = 7.
    return std::fabs(q - std::round(q)) < 1e-6;
}

TEST(ChartAxis, MarksAreRoundAndHoldTheRange)
{
    struct Case {
        double lo, hi;
        double min, max, step; // expected, or step 0 when only the rules are checked
    };
    // Cases with a step give exact expectations. For -130..400, the range -200..400 in steps of
    // 100 has six intervals. For -57.2..-3.1 the top is 0, the nearest multiple of 10 at or above
    // -3.1.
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
        // The scale must hold the whole range and keep a positive span even when lo equals hi.
        EXPECT_LE(s.Min, c.lo);
        EXPECT_GE(s.Max, c.hi);
        EXPECT_GT(s.Max, s.Min);
        EXPECT_TRUE(IsRoundStep(s.Step)) << s.Step;
        EXPECT_TRUE(IsMultiple(s.Min, s.Step)) << s.Min;
        EXPECT_TRUE(IsMultiple(s.Max, s.Step)) << s.Max;
        // There are at most eight intervals between the lowest and highest mark.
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
    // The income falls on the first of this month, so the window's default period includes it.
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
        // Marks at round amounts from the bottom of the axis to its top,
        // grouped as the program writes amounts.
        const QStringList marks = w->AxisSum->categoriesLabels();
        EXPECT_GE(marks.size(), 2);
        if (marks.size() < 2)
            return int(QDialog::Accepted);
        // The step is read off the first two marks' values, not off the labels.
        const double step = w->AxisSum->endValue(marks[1]) - w->AxisSum->endValue(marks[0]);
        EXPECT_TRUE(IsRoundStep(step)) << step;
        // The first mark sits on the axis minimum and the last on its maximum.
        EXPECT_DOUBLE_EQ(w->AxisSum->endValue(marks.first()), w->AxisSum->min());
        EXPECT_DOUBLE_EQ(w->AxisSum->endValue(marks.last()), w->AxisSum->max());
        EXPECT_TRUE(IsMultiple(w->AxisSum->min(), step));
        EXPECT_GE(w->AxisSum->max(), 2556547996.0);
        // For this balance the marks start at 0 and go up in steps of 500 000 000, printed with
        // space-grouped thousands.
        EXPECT_EQ(marks.first(), QStringLiteral("0"));
        EXPECT_EQ(marks[1], QStringLiteral("500 000 000"));
        // The pattern is an optional minus, then digits in groups of three separated by spaces,
        // with no decimals.
        for (const QString &m : marks)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d{1,3}( \\d{3})*$")).match(m).hasMatch())
                << m.toStdString();
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowDynamic"));
    EXPECT_TRUE(ran);
}

// A text the chart draws, where the scene shows it (its margins left out).
struct DrawnText {
    QString text;
    QRectF rect;
    // The drawing item is kept so that HiddenUnderAShape can query the scene around it.
    const QGraphicsItem *item = nullptr;
};

// Collects both kinds of Qt text items. Invisible and empty ones are skipped, so hidden labels
// never count.
std::vector<DrawnText> DrawnTexts(QChart *chart)
{
    std::vector<DrawnText> out;
    for (QGraphicsItem *i : chart->scene()->items()) {
        if (!i->isVisible())
            continue;
        if (auto *t = dynamic_cast<QGraphicsTextItem *>(i); t && !t->toPlainText().isEmpty()) {
            // The document margin is cut off, so the rectangle is the glyphs' area. With its
            // padding, neighbouring labels would count as overlapping.
            const qreal m = t->document()->documentMargin();
            out.push_back({t->toPlainText(), t->sceneBoundingRect().adjusted(m, m, -m, -m), t});
        } else if (auto *st = dynamic_cast<QGraphicsSimpleTextItem *>(i); st && !st->text().isEmpty()) {
            out.push_back({st->text(), st->sceneBoundingRect(), st});
        }
    }
    return out;
}

std::vector<DrawnText> Matching(const std::vector<DrawnText> &texts, const QString &pattern)
{
    // A plain search: the pattern must carry ^ and $ itself to match whole texts only.
    const QRegularExpression re(pattern);
    std::vector<DrawnText> out;
    for (const DrawnText &t : texts)
        if (re.match(t.text).hasMatch())
            out.push_back(t);
    return out;
}

// A text that a filled shape (a bar) is painted over cannot be read, though
// it is there.
bool HiddenUnderAShape(const DrawnText &t)
{
    // Items are scanned top-most first. Reaching the text itself before any filled rectangle means
    // nothing is painted over it.
    for (QGraphicsItem *i : t.item->scene()->items(t.rect, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
        if (i == t.item)
            return false;
        auto *shape = dynamic_cast<QGraphicsRectItem *>(i);
        // The shape must be visible and filled, and must cover more than one pixel of the text's
        // width. A bar edge that only touches the text does not count.
        if (shape && shape->isVisible() && shape->brush().style() != Qt::NoBrush &&
            shape->sceneBoundingRect().intersected(t.rect).width() > 1)
            return true;
    }
    return false;
}

// Compares every pair once and reports each overlapping pair as "a / b".
QStringList Overlaps(const std::vector<DrawnText> &texts)
{
    QStringList out;
    for (size_t a = 0; a < texts.size(); ++a)
        for (size_t b = a + 1; b < texts.size(); ++b)
            if (texts[a].rect.intersects(texts[b].rect))
                out << texts[a].text + QStringLiteral(" / ") + texts[b].text;
    return out;
}

TEST_F(DynamicsAxis, DatesValuesAndTitlesStayReadableAtAnyBarCount)
{
    // The income lies before the December month, so every bar there is the same balance. The
    // 750-day period starts before it and ends in January 2027, so it includes the step.
    AddIncome(1, 1, 2556547996.0, QDate(2026, 11, 20));
    TMainForm &f = Open();
    int ran = 0;
    fake->onDialog(QStringLiteral("AccountDynamicForm"), [&](QDialog *d) {
        auto *w = qobject_cast<TAccountDynamicForm *>(d);
        // The form is shown so the scene lays out its items.
        w->show();
        // A month's dates are expected as dd.MM. The 750-day period crosses years, so its dates
        // are expected as dd.MM.yy.
        const struct {
            QDate from, to;
            const char *datePattern;
        } periods[] = {
            {QDate(2026, 12, 1), QDate(2026, 12, 31), "^\\d\\d\\.\\d\\d$"},
            {QDate(2025, 1, 1), QDate(2025, 1, 1).addDays(749), "^\\d\\d\\.\\d\\d\\.\\d\\d$"},
        };
        for (const auto &p : periods) {
            w->edtDateFrom->setDate(p.from);
            w->edtDateTo->setDate(p.to);
            w->btnDo->click();
            // After each build the title names the period shown.
            EXPECT_TRUE(w->Chart->title().contains(p.from.toString(QStringLiteral("dd.MM.yyyy"))) &&
                        w->Chart->title().contains(p.to.toString(QStringLiteral("dd.MM.yyyy"))))
                << "the title names the period shown: " << w->Chart->title().toStdString();
            for (const QSize size : {QSize(720, 476), QSize(1280, 900)}) {
                SCOPED_TRACE(testing::Message() << w->Points.size() << " bars at " << size.width() << "x"
                                                << size.height());
                ++ran;
                w->resize(size);
                // Several rounds of events let the resize and relayout finish before anything is
                // measured.
                for (int i = 0; i < 5; ++i)
                    ProcessStateEvents();
                // The plot area is mapped into scene coordinates so it compares with the texts'
                // scene rectangles.
                const QRectF plot = w->Chart->mapRectToScene(w->Chart->plotArea());
                const QRectF chart = w->Chart->sceneBoundingRect();
                const std::vector<DrawnText> texts = DrawnTexts(w->Chart);
                // No drawn text may be shortened with an ellipsis.
                for (const DrawnText &t : texts)
                    EXPECT_FALSE(t.text.contains(u'…') || t.text.contains(u'⋮') || t.text.contains(QLatin1String("...")))
                        << "cut: " << t.text.toStdString();

                const std::vector<DrawnText> dates = Matching(texts, QString::fromLatin1(p.datePattern));
                // At least four dates are drawn, and never more than one per bar.
                EXPECT_GE(dates.size(), 4u);
                EXPECT_LE(dates.size(), w->Points.size());
                for (const DrawnText &t : dates) {
                    // Each date must lie within the plot's width, at or below its bottom edge, and
                    // inside the chart. The half-pixel margin absorbs rounding.
                    EXPECT_GE(t.rect.left(), plot.left() - 0.5) << t.text.toStdString();
                    EXPECT_LE(t.rect.right(), plot.right() + 0.5) << t.text.toStdString();
                    EXPECT_GE(t.rect.top(), plot.bottom() - 0.5) << t.text.toStdString();
                    EXPECT_LE(t.rect.bottom(), chart.bottom()) << t.text.toStdString();
                }
                EXPECT_TRUE(Overlaps(dates).isEmpty()) << Overlaps(dates).join(u'\n').toStdString();

                // The bars' values: numbers that are no mark of an axis.
                std::vector<DrawnText> values;
                // Bar values print with two decimals. Axis labels of the same shape are excluded.
                for (const DrawnText &t : Matching(texts, QStringLiteral("^-?\\d{1,3}( \\d{3})*\\.\\d\\d$")))
                    if (!w->AxisSum->categoriesLabels().contains(t.text) && !w->AxisDate->categoriesLabels().contains(t.text))
                        values.push_back(t);
                EXPECT_TRUE(Overlaps(values).isEmpty()) << Overlaps(values).join(u'\n').toStdString();
                for (const DrawnText &t : values)
                    EXPECT_TRUE(plot.contains(t.rect)) << t.text.toStdString();
                // A month at the larger size must show all 31 values.
                if (w->Points.size() == 31 && size.width() >= 1280) {
                    EXPECT_EQ(values.size(), 31u) << "an enlarged month has room for every value";
                }
                // With 750 bars, no value label may be drawn at all.
                if (w->Points.size() == 750) {
                    EXPECT_TRUE(values.empty()) << "750 values never fit side by side";
                }

                const std::vector<DrawnText> dateTitle = Matching(texts, QStringLiteral("^Дата$"));
                const std::vector<DrawnText> sumTitle = Matching(texts, QStringLiteral("^Сумма$"));
                EXPECT_EQ(dateTitle.size(), 1u);
                EXPECT_EQ(sumTitle.size(), 1u);
                // If a title is missing or repeated, its position checks are skipped instead of
                // reading a missing element.
                if (dateTitle.size() != 1 || sumTitle.size() != 1)
                    continue;
                // The date title must be below the plot, centred within its width, and inside the
                // chart.
                EXPECT_GE(dateTitle[0].rect.top(), plot.bottom());
                EXPECT_GT(dateTitle[0].rect.center().x(), plot.left());
                EXPECT_LT(dateTitle[0].rect.center().x(), plot.right());
                EXPECT_TRUE(chart.contains(dateTitle[0].rect));
                // The sum title must be left of the plot, centred within its height, and inside
                // the chart.
                EXPECT_LE(sumTitle[0].rect.right(), plot.left());
                EXPECT_GT(sumTitle[0].rect.center().y(), plot.top());
                EXPECT_LT(sumTitle[0].rect.center().y(), plot.bottom());
                EXPECT_TRUE(chart.contains(sumTitle[0].rect));
            }
        }
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowDynamic"));
    // Two periods at two sizes make four measured layouts.
    EXPECT_EQ(ran, 4);
}

TEST_F(DynamicsAxis, EveryBarOfAMonthCarriesItsValueAtTheStartingSize)
{
    // Balances of every kind: six digits above and below zero, twelve digits
    // above and below zero.
    AddIncome(1, 1, 117500, QDate(2026, 12, 1));
    AddOutcome(1, 1, 265250, QDate(2026, 12, 4));                 // -147 750.00
    AddIncome(1, 1, 1000000147749.99, QDate(2026, 12, 10));      // 999 999 999 999.99
    AddOutcome(1, 1, 1999999999999.98, QDate(2026, 12, 20));     // -999 999 999 999.99
    TMainForm &f = Open();
    int ran = 0;
    fake->onDialog(QStringLiteral("AccountDynamicForm"), [&](QDialog *d) -> int {
        auto *w = qobject_cast<TAccountDynamicForm *>(d);
        w->show();
        // The starting size of the window is used.
        w->resize(720, 476);
        for (const int days : {14, 31}) {
            SCOPED_TRACE(testing::Message() << days << " days");
            ++ran;
            w->edtDateFrom->setDate(QDate(2026, 12, 1));
            w->edtDateTo->setDate(QDate(2026, 12, days));
            w->btnDo->click();
            for (int i = 0; i < 5; ++i)
                ProcessStateEvents();
            // If the bar count is wrong, the per-bar checks would index missing points, so they
            // are skipped.
            EXPECT_EQ(w->Points.size(), size_t(days));
            if (w->Points.size() != size_t(days))
                continue;
            const QRectF plot = w->Chart->mapRectToScene(w->Chart->plotArea());
            // Each bar owns one slot of the plot's width. Bar i is centred at plot.left() + (i +
            // 0.5) × slot.
            const double slot = plot.width() / days;
            // The room made for the values leaves the marks of the value
            // axis a line each, or Qt shortens them to dots.
            for (const DrawnText &t : DrawnTexts(w->Chart))
                EXPECT_FALSE(t.text.contains(u'…') || t.text.contains(QLatin1String("...")))
                    << "cut: " << t.text.toStdString();
            // The bars' values: numbers that are no mark of an axis (a date
            // "10.12" reads like an amount too).
            std::vector<DrawnText> values;
            for (const DrawnText &t : Matching(DrawnTexts(w->Chart), QStringLiteral("^-?\\d{1,3}( \\d{3})*\\.\\d\\d$")))
                if (!w->AxisSum->categoriesLabels().contains(t.text) && !w->AxisDate->categoriesLabels().contains(t.text))
                    values.push_back(t);
            // Each bar's value once, over its own bar, inside the plot.
            for (size_t i = 0; i < w->Points.size(); ++i) {
                // This is the text expected for the bar: the balance grouped like the axis marks,
                // with two decimals.
                const QString want = AxisMarkText(w->Points[i].Balance, 2);
                const double x = plot.left() + (double(i) + 0.5) * slot;
                int found = 0;
                for (const DrawnText &t : values)
                    if (t.text == want && std::abs(t.rect.center().x() - x) < slot / 2)
                        ++found;
                EXPECT_EQ(found, 1) << "bar " << i << ": " << want.toStdString();
            }
            // There are no extra values beyond one per bar.
            EXPECT_EQ(values.size(), w->Points.size());
            for (const DrawnText &t : values) {
                EXPECT_TRUE(plot.contains(t.rect)) << t.text.toStdString();
                // Each value must be readable and not covered by a bar.
                EXPECT_FALSE(HiddenUnderAShape(t)) << "painted over: " << t.text.toStdString();
            }
            EXPECT_TRUE(Overlaps(values).isEmpty()) << Overlaps(values).join(u'\n').toStdString();
        }
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowDynamic"));
    EXPECT_EQ(ran, 2);
}

TEST(ChartAxis, RoomForValuesBeyondTheHighestAndTheLowestBar)
{
    struct Case {
        // above and below are the pixels needed beyond the highest and the lowest bar, and height
        // is the plot's height in pixels.
        double lo, hi, height, above, below;
        bool room;
    };
    const Case cases[] = {
        {0, 117500, 260, 60, 0, true},
        {-147750, 117450, 260, 60, 60, true},
        {0, 999999999999.99, 260, 115, 0, true},
        {-167500, 999999999999.99, 248, 123, 68, true}, // one twelve-digit bar as the window opens
        {-999999999999.99, 999999999999.99, 260, 115, 115, false}, // no room: the bars alone
        {-57.2, -3.1, 200, 0, 40, true},
        {0, 0, 200, 20, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " on " << c.height);
        TAxisScale s;
        // The call reports whether the room fits. It fills the scale either way, so the checks
        // after it apply in every case.
        EXPECT_EQ(RoomyAxisScale(c.lo, c.hi, c.height, c.above, c.below, s), c.room);
        // The range always includes zero, even when every value is on one side of it.
        EXPECT_LE(s.Min, std::min(c.lo, 0.0));
        EXPECT_GE(s.Max, std::max(c.hi, 0.0));
        EXPECT_TRUE(IsRoundStep(s.Step)) << s.Step;
        // When there is no room, only the rounding rules and the range are checked.
        if (!c.room)
            continue;
        const double range = s.Max - s.Min;
        // The pixels left above the top bar must reach above. For 0..117500 on 260 px with 60
        // above, Max must be at least 117500 / (1 - 60/260) ≈ 152 750.
        EXPECT_GE((s.Max - std::max(c.hi, 0.0)) / range * c.height, c.above - 1e-6);
        if (c.lo < 0) {
            EXPECT_GE((std::min(c.lo, 0.0) - s.Min) / range * c.height, c.below - 1e-6);
        } else {
            // When no value is negative, the axis must start exactly at zero.
            EXPECT_EQ(s.Min, 0) << "zero stays the bottom";
        }
        if (c.hi > c.lo) {
            // The bars' span, zero included, must exceed a fifth of the axis range.
            EXPECT_GT(std::max(c.hi, 0.0) - std::min(c.lo, 0.0), range * 0.2) << "the bars keep most of the plot";
        }
    }
}

} // namespace
