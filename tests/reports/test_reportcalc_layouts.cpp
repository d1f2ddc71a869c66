// The body layouts of the report calculation on one small journal:
// combined sides, divided sides, income only and outlay only, with and
// without projects, articles and operations.
#include "reportcalctest.h"

#include "programstate.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Articles 1 "Доходы" and 2 "Расходы"; projects in name order
// 1 "Основной проект", 3 "Работа" (no rows), 2 "Семья".
void SmallJournal()
{
    // An income of 100 in currency 1 at rate 30 on the default article and project; the expected
    // rows show its description without the two leading spaces.
    Op({{"OPERDATE", QDate(2024, 3, 1)}, {"DESCRIPTION", "  Зарплата"}, {"CURRTOID", 1}, {"SUMTO", 100.0},
        {"RATETO", 30.0}});
    // An outlay, type 2, of 30 in currency 1 on article 2, Расходы, at the same rate 30.
    Op({{"OPERTYPE", 2}, {"OPERDATE", QDate(2024, 3, 2)}, {"DESCRIPTION", "Аренда"}, {"ARTICLEID", 2},
        {"CURRFROMID", 1}, {"SUMFROM", 30.0}, {"RATEFROM", 30.0}});
    // An income of 10 in currency 2 on project 2, Семья, so that project's block has figures only
    // in the second currency column.
    Op({{"OPERDATE", QDate(2024, 3, 3)}, {"DESCRIPTION", "Премия"}, {"PROJECTID", 2}, {"CURRTOID", 2},
        {"SUMTO", 10.0}, {"RATETO", 40.0}});
    // A conversion, type 3: 100 leave in currency 1 and 3 arrive in currency 2, both on article 2.
    // The expected rows put its leaving 100 on the outlay side, its arriving 3 on the income side,
    // and both on one row when the sides are combined.
    Op({{"OPERTYPE", 3}, {"OPERDATE", QDate(2024, 3, 4)}, {"DESCRIPTION", "Обмен"}, {"ARTICLEID", 2},
        {"CURRFROMID", 1}, {"SUMFROM", 100.0}, {"RATEFROM", 30.0}, {"CURRTOID", 2}, {"SUMTO", 3.0},
        {"RATETO", 30.0}});
}

// Collects the body rows as text from row 2 on; row 1 is the totals row, which the tests read cell
// by cell with t.text(1, c).
QStringList Rows(const ReportTable &t)
{
    QStringList rows;
    for (int r = 2; r < t.rowCount(); ++r)
        rows << RowText(t, r);
    return rows;
}

// Turns the UTF-8 literals into QStrings so the Cyrillic expected rows compare directly with what
// RowText gives.
QStringList U(std::initializer_list<const char *> lines)
{
    QStringList l;
    for (const char *s : lines)
        l << QString::fromUtf8(s);
    return l;
}

// Returns one tag per body row and checks on the way that every cell of the row carries its first
// cell's tag. In the expected lists an article row carries 3 when the sides are combined, 1 on the
// income side and 2 on the outlay side when divided; every other row carries 0.
std::vector<int> RowTags(const ReportTable &t)
{
    std::vector<int> tags;
    for (int r = 2; r < t.rowCount(); ++r) {
        const int first = t.tag(r, 0);
        for (int c = 1; c < t.columnCount(); ++c)
            EXPECT_EQ(t.tag(r, c), first) << "row " << r << " column " << c;
        tags.push_back(first);
    }
    return tags;
}

// Runs each test on both database kinds; these tests add the small journal themselves.
class ReportLayoutsBoth : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // Language 1 gives the Russian labels the expected rows hold; EnglishLabels switches to 2.
        state().CurrentLanguageID = 1;
    }
};
TOBRIX_BOTH_KINDS(ReportLayoutsBoth);

// Desktop kind only, with the small journal already in place before each test body runs.
class ReportLayouts : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        state().CurrentLanguageID = 1;
        SmallJournal();
    }
};

} // namespace

TEST_P(ReportLayoutsBoth, CombinedByProjectArticleAndOperation)
{
    SmallJournal();
    Op({{"OPERDATE", QDate(2024, 3, 5)}, {"CURRTOID", 1}, {"SUMTO", 999.0}, {"PLAN", 1}}); // planned: left out
    // PLANFLAG 0 keeps the planned 999 out, so currency 1 totals 100 - 30 - 100 = -30.
    const ReportTable t = Calc(AddReport({{"PLANFLAG", 0}}));
    // Column 3 is currency 1, column 4 currency 2. The conversion counts both its sides under
    // Расходы: -30 - 100 = -130 and 3. Project 3 has no rows and gets no block at all.
    EXPECT_EQ(Rows(t), U({"||||",
                          "всего по проекту|Основной проект||-30,00|3,00",
                          "в т.ч. по статье|Доходы||100,00|",
                          "01.03.2024|Зарплата|Частное лицо|100,00|",
                          "в т.ч. по статье|Расходы||-130,00|3,00",
                          "02.03.2024|Аренда|Частное лицо|-30,00|",
                          "04.03.2024|Обмен|Частное лицо|-100,00|3,00",
                          "||||",
                          "всего по проекту|Семья|||10,00",
                          "в т.ч. по статье|Доходы|||10,00",
                          "03.03.2024|Премия|Частное лицо||10,00"}));
    EXPECT_EQ(RowTags(t), (std::vector<int>{0, 0, 3, 0, 3, 0, 0, 0, 0, 3, 0}));
    // Row 1 sums the projects: -30 in currency 1 and 3 + 10 = 13 in currency 2.
    EXPECT_EQ(t.text(1, 3), "-30,00");
    EXPECT_EQ(t.text(1, 4), "13,00");
}

TEST_P(ReportLayoutsBoth, DividedWithoutProjects)
{
    SmallJournal();
    const ReportTable t = Calc(AddReport({{"SHOWPROJECTS", 0}, {"DEVIDEINCOME", 1}}));
    // Divided, the conversion shows twice: its arriving 3 under Расходы on the income side, its
    // leaving 100 on the outlay side.
    EXPECT_EQ(Rows(t), U({"||||",
                          "всего доходов|||100,00|13,00",
                          "в т.ч. по статье|Доходы||100,00|10,00",
                          "01.03.2024|Зарплата|Частное лицо|100,00|",
                          "03.03.2024|Премия|Частное лицо||10,00",
                          "в т.ч. по статье|Расходы|||3,00",
                          "04.03.2024|Обмен|Частное лицо||3,00",
                          "||||",
                          "всего расходов|||-130,00|",
                          "в т.ч. по статье|Расходы||-130,00|",
                          "02.03.2024|Аренда|Частное лицо|-30,00|",
                          "04.03.2024|Обмен|Частное лицо|-100,00|"}));
    EXPECT_EQ(RowTags(t), (std::vector<int>{0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0}));
}

TEST_F(ReportLayouts, OutlayOnlyWithProjectsAndStoredRates)
{
    const ReportTable t = Calc(AddReport(
        {{"INCOMEFLAG", 0}, {"OUTCOMEFLAG", 1}, {"TOCURR", 1}, {"REPORTCURRID", 2}, {"RATEFLAG", 0}}));
    // Converted at the stored rates row by row: 30 / 30 + 100 / 30.
    EXPECT_EQ(Rows(t), U({"||||||",
                          "всего по проекту|Основной проект||-130,00|||-4,33",
                          "расходы проекта|Основной проект||-130,00|||-4,33",
                          "в т.ч. по статье|Расходы||-130,00|||-4,33",
                          "02.03.2024|Аренда|Частное лицо|-30,00||30,0000|-1,00",
                          "04.03.2024|Обмен|Частное лицо|-100,00||30,0000|-3,33"}));
    // Only the article row is tagged, with 2, the outlay side's tag.
    EXPECT_EQ(RowTags(t), (std::vector<int>{0, 0, 0, 2, 0, 0}));
    // The totals row: -130 in currency 1 and -130 / 30 = -4,33 converted.
    EXPECT_EQ(t.text(1, 3), "-130,00");
    EXPECT_EQ(t.text(1, 6), "-4,33");
}

TEST_F(ReportLayouts, IncomeOnlyOperationsUnderTheSideRowWhateverTheDivision)
{
    // Income only: with or without division the same rows come out, the operations straight under
    // the side row because articles are off; the conversion shows its arriving 3.
    for (int divide : {0, 1}) {
        const ReportTable t = Calc(AddReport({{"INCOMEFLAG", 1}, {"OUTCOMEFLAG", 0}, {"SHOWPROJECTS", 0},
                                              {"SHOWARTICLES", 0}, {"DEVIDEINCOME", divide}}));
        EXPECT_EQ(Rows(t), U({"||||",
                              "всего доходов|||100,00|13,00",
                              "01.03.2024|Зарплата|Частное лицо|100,00|",
                              "03.03.2024|Премия|Частное лицо||10,00",
                              "04.03.2024|Обмен|Частное лицо||3,00"}))
            << divide;
    }
}

TEST_F(ReportLayouts, SummaryRowsOnly)
{
    // Divided with projects, neither articles nor operations.
    const ReportTable d = Calc(AddReport({{"DEVIDEINCOME", 1}, {"SHOWARTICLES", 0}, {"SHOWOPERATIONS", 0}}));
    // Семья has income only, so its block has no outlay row.
    EXPECT_EQ(BodyLabels(d), U({"-", "всего по проекту", "доходы проекта", "расходы проекта", "-",
                                "всего по проекту", "доходы проекта"}));
    // Without projects: an empty row before each side row.
    const ReportTable w = Calc(AddReport(
        {{"DEVIDEINCOME", 1}, {"SHOWARTICLES", 0}, {"SHOWOPERATIONS", 0}, {"SHOWPROJECTS", 0}}));
    EXPECT_EQ(BodyLabels(w), U({"-", "всего доходов", "-", "всего расходов"}));
    // Combined with articles only: the first body row is an article row.
    const ReportTable c = Calc(AddReport({{"SHOWPROJECTS", 0}, {"SHOWOPERATIONS", 0}}));
    EXPECT_EQ(Rows(c), U({"в т.ч. по статье|Доходы||100,00|10,00", "в т.ч. по статье|Расходы||-130,00|3,00"}));
}

TEST_F(ReportLayouts, EnglishLabels)
{
    state().CurrentLanguageID = 2;
    const ReportTable t = Calc(AddReport({{"DEVIDEINCOME", 1}, {"SHOWOPERATIONS", 0}}));
    // Основной проект lists Доходы and Расходы under income, the latter for the conversion's
    // arriving side, then Расходы again under outlay; Семья has a single income article.
    EXPECT_EQ(BodyLabels(t), U({"-", "project total", "project income", "total item", "total item",
                                "project outlay", "total item", "-", "project total", "project income",
                                "total item"}));
    const ReportTable w = Calc(AddReport({{"SHOWPROJECTS", 0}, {"INCOMEFLAG", 0}, {"SHOWOPERATIONS", 0}}));
    // Outlay only without projects: one side row and the one outlay article.
    EXPECT_EQ(BodyLabels(w), U({"-", "total outlay", "total item"}));
}

TEST_F(ReportLayouts, CombinedConversionRowsAndRepaidDebt)
{
    // A repaid debt: both sides in RUB on one row.
    Op({{"OPERTYPE", 6}, {"OPERDATE", QDate(2024, 3, 6)}, {"DESCRIPTION", "Долг"}, {"ARTICLEID", 2},
        {"CURRTOID", 1}, {"SUMTO", 60.0}, {"RATETO", 30.0}, {"CURRFROMID", 1}, {"SUMFROM", 50.0},
        {"RATEFROM", 30.0}, {"PLAN", QVariant()}});
    // RATEFLAG 1 into currency 2; every row shows rate 30, so each sum in currency 1 is divided by
    // 30 and a sum already in currency 2 is added as it stands.
    const ReportTable t = Calc(AddReport({{"SHOWPROJECTS", 0}, {"TOCURR", 1}, {"REPORTCURRID", 2},
                                          {"RATEFLAG", 1}, {"PLANFLAG", 0}}));
    const QStringList rows = Rows(t);
    // Seven body rows: Доходы with Зарплата and Премия, then Расходы with Аренда, Обмен and Долг;
    // for Расходы -120 / 30 + 3 gives -1,00.
    ASSERT_EQ(rows.size(), 7);
    // 100 / 30 = 3,33 plus the 10 already in currency 2 gives 13,33.
    EXPECT_EQ(rows[0], QString::fromUtf8("в т.ч. по статье|Доходы||100,00|10,00||13,33"));
    EXPECT_EQ(rows[1], QString::fromUtf8("01.03.2024|Зарплата|Частное лицо|100,00||30,0000|3,33"));
    // The article counts both sides of the debt: -30 - 100 + 60 - 50.
    EXPECT_EQ(rows[3], QString::fromUtf8("в т.ч. по статье|Расходы||-120,00|3,00||-1,00"));
    // A conversion's own figure: 3 USD arriving less 100 RUB leaving.
    EXPECT_EQ(rows[5], QString::fromUtf8("04.03.2024|Обмен|Частное лицо|-100,00|3,00||-0,33"));
    // The debt row shows its leaving side, which also gives its rate and total.
    EXPECT_EQ(rows[6], QString::fromUtf8("06.03.2024|Долг|Частное лицо|-50,00||30,0000|-1,67"));
}

TEST_F(ReportLayouts, ZeroRateShowsAMarkInsteadOfAFigure)
{
    // Currency 2, the report currency, now has rate 0, so nothing converts into it: the total cell
    // holds the no-rate mark, and the conversion row shows ? for both its rate and its converted
    // figure.
    SetCurrencyRate(2, 0);
    const ReportTable t = Calc(AddReport({{"SHOWPROJECTS", 0}, {"INCOMEFLAG", 0}, {"TOCURR", 1},
                                          {"REPORTCURRID", 2}, {"RATEFLAG", 1}}));
    EXPECT_EQ(t.text(1, 6), ReportNoRateText());
    EXPECT_EQ(Rows(t).last(), QString::fromUtf8("04.03.2024|Обмен|Частное лицо|-100,00||?|?"));
}
