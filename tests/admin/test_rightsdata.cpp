// The writes behind the rights editor's clicks and the names it shows, on
// both database kinds (the value columns are RIGHT, or FRIGHT and ARIGHT).
#include "admintest.h"
#include "rightsdata.h"

#include "fakeui.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Runs each test below once for each database kind; the instantiation is at the TOBRIX_BOTH_KINDS
// line.
class RightsData : public BothKinds {};

// Reads the stored values straight from the table, bypassing the rights helpers, so the tests see
// the actual rows. Ordering by ID keeps list positions in insertion order. Table and column are
// pasted into the SQL because they cannot be bound.
QList<int> rawRights(const QString &table, const QString &column, int userId)
{
    Statement st(conn(),
                 QStringLiteral("SELECT %1 AS R FROM %2 WHERE OUSERID = :U ORDER BY ID").arg(column, table));
    st.bindInt("U", userId).exec();
    QList<int> r;
    while (st.next())
        r << int(st.toInt("R"));
    return r;
}

} // namespace

TEST(RightsNames, DetailStateAddsUpTheCommands)
{
    struct Case {
        std::vector<int> rights;
        int state;
    };
    // A uniform list gives its value: all 0 gives 0, all allowed gives 1, and a mix gives 2. So
    // {0, 2} is mixed and gives 2, while {-1, 0} gives 0 because -1 counts as not allowed. An
    // empty list gives 0.
    const Case cases[] = {
        {{0, 0, 0}, 0}, {{1, 1, 1}, 1}, {{1, 0, 0}, 2}, {{0, 2}, 2},
        {{2, 2}, 1},    // grayed commands count as allowed
        {{-1, 0}, 0},   {{1}, 1},       {{}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DetailState(c.rights), c.state) << ::testing::PrintToString(c.rights);
}

TEST(RightsNames, EnglishNamesComeFromTheRegistryNames)
{
    struct Case {
        bool form;
        const char *name;
        const char *description;
        const char *english;
    };
    // Names with an English entry map to it, while unregistered names ("SomeNewForm", "Unknown")
    // show their Russian description in English too.
    const Case cases[] = {
        {true, "ProjectListForm", "Проекты", "Projects"},
        {true, "ArticleListForm", "Статьи", "Items"},
        {true, "ContragentListForm", "Контрагенты", "Contractors"},
        {true, "AccountListForm", "Счета", "Accounts"},
        {true, "CurrencyListForm", "Валюты", "Currencies"},
        {true, "MainForm", "Операции по счетам", "Operations"},
        {true, "MainForm1", "Отчеты", "Reports"},
        {true, "MainForm2", "Нам должны", "Give credit"},
        {true, "MainForm3", "Мы должны", "Drawing up"},
        {true, "UserListForm", "Пользователи", "Users"},
        {true, "UserRightForm", "Права пользователей", "Access permissions"},
        {true, "SomeNewForm", "Новая форма", "Новая форма"},
        {false, "Add", "Добавить", "Add"},
        {false, "State", "Состояние", "Balance"},
        {false, "Outcome", "Расход", "Outlay"},
        {false, "Convert", "Конвертация", "Exchange"},
        {false, "Select", "Выборка", "Filter"},
        {false, "PartialLiquidate", "Частично", "Partial"},
        {false, "Liquidate", "Погасить", "Liquidate"},
        {false, "Calculate", "Расчитать", "Calculate"},
        {false, "Unknown", "Неизвестно", "Неизвестно"},
    };
    for (const Case &c : cases) {
        const RegistryRow row{1, QString::fromUtf8(c.name), QString::fromUtf8(c.description)};
        // Both name functions take the same arguments, so one pointer picks the form or command
        // variant per case.
        const auto shown = c.form ? &ShownFormName : &ShownActionName;
        EXPECT_EQ(shown(row, Language::English), QString::fromUtf8(c.english)) << c.name;
        EXPECT_EQ(shown(row, Language::Russian), QString::fromUtf8(c.description)) << c.name;
    }
}

TEST_P(RightsData, AFormRightGoesToEveryCommandOfTheForm)
{
    FakeUi fake;
    const int user = int(InsertUserRow("Оператор"));
    std::vector<qint64> actions;
    const int form = int(InsertFormWithActions("Тест", "TestForm", {"Add", "Edit", "Delete"}, &actions));
    std::vector<qint64> other;
    const int otherForm = int(InsertFormWithActions("Другая", "OtherForm", {"Add"}, &other));

    // Storing the form right also writes that right to every command of the form, while the other
    // form and its command stay at 0.
    ASSERT_TRUE(StoreFormRight(user, form, 1));
    EXPECT_EQ(GetFormRight(user, form), 1);
    EXPECT_EQ(ActionRights(user, actions), (QList<int>{1, 1, 1}));
    EXPECT_EQ(GetFormRight(user, otherForm), 0);
    EXPECT_EQ(ActionRights(user, other), (QList<int>{0}));

    ASSERT_TRUE(StoreFormRight(user, form, 0));
    EXPECT_EQ(GetFormRight(user, form), 0);
    EXPECT_EQ(ActionRights(user, actions), (QList<int>{0, 0, 0}));
    // Rows are updated in place, in the kind's own value columns.
    EXPECT_EQ(rawRights("FORMRIGHT", FormRightColumn(), user), (QList<int>{0}));
    EXPECT_EQ(rawRights("ACTIONRIGHT", ActionRightColumn(), user), (QList<int>{0, 0, 0}));
    // The desktop kind uses a column named RIGHT for both tables, while the server kind uses
    // FRIGHT and ARIGHT.
    EXPECT_EQ(FormRightColumn(), server() ? "FRIGHT" : "RIGHT");
    EXPECT_EQ(ActionRightColumn(), server() ? "ARIGHT" : "RIGHT");

    // A form without commands: its own right only.
    const int empty = int(InsertFormWithActions("Пустая", "EmptyForm", {}));
    ASSERT_TRUE(StoreFormRight(user, empty, 1));
    EXPECT_EQ(GetFormRight(user, empty), 1);
    // A form with no commands adds no command rows, so the count stays at the three from the first
    // form.
    EXPECT_EQ(RightRowCount("ACTIONRIGHT", user), 3);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(RightsData, ACommandRightStoresItsFormRightWithIt)
{
    FakeUi fake;
    const int user = int(InsertUserRow("Оператор"));
    std::vector<qint64> actions;
    const int form = int(InsertFormWithActions("Тест", "TestForm", {"Add", "Edit", "Delete"}, &actions));
    // One call stores the second command's right (1) together with the form's mixed state (2); the
    // other commands keep 0.
    ASSERT_TRUE(StoreCommandRight(user, int(actions[1]), 1, form, 2));
    EXPECT_EQ(GetFormRight(user, form), 2);
    EXPECT_EQ(ActionRights(user, actions), (QList<int>{0, 1, 0}));
    EXPECT_EQ(rawRights("FORMRIGHT", FormRightColumn(), user), (QList<int>{2}));
    ASSERT_TRUE(StoreCommandRight(user, int(actions[1]), 0, form, 0));
    // Only the one command ever stored has a row for this user.
    EXPECT_EQ(rawRights("ACTIONRIGHT", ActionRightColumn(), user), (QList<int>{0}));
    EXPECT_EQ(GetFormRight(user, form), 0);
}

TOBRIX_BOTH_KINDS(RightsData);

// A click stores all of its rights or none: a failure on the last command
// leaves the form and the other commands as they were.
TEST_F(DesktopDb, AFailedClickStoresNothing)
{
    FakeUi fake;
    const int user = int(InsertUserRow("Оператор"));
    std::vector<qint64> actions;
    const int form = int(InsertFormWithActions("Тест", "TestForm", {"Add", "Edit", "Delete"}, &actions));
    // The trigger refuses only the third command's insert, so the form row and the first two
    // commands are written before the failure.
    Exec(QStringLiteral("CREATE TRIGGER NO_DELETE_RIGHT BEFORE INSERT ON ACTIONRIGHT WHEN NEW.ACTIONID = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(actions[2]));
    // The failure is returned as false plus one message carrying the database's error text, and
    // the zero row counts show the earlier writes were rolled back.
    EXPECT_FALSE(StoreFormRight(user, form, 1));
    EXPECT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages.value(0).contains("refused"));
    EXPECT_EQ(RightRowCount("FORMRIGHT", user), 0);
    EXPECT_EQ(RightRowCount("ACTIONRIGHT", user), 0);

    // With the form-right insert refused, the command row is not kept either.
    Exec(QStringLiteral("CREATE TRIGGER NO_FORM_RIGHT BEFORE INSERT ON FORMRIGHT BEGIN SELECT RAISE(ABORT, 'no form'); END"));
    EXPECT_FALSE(StoreCommandRight(user, int(actions[0]), 1, form, 2));
    EXPECT_EQ(RightRowCount("ACTIONRIGHT", user), 0);
    // The connection is usable afterwards.
    Exec("DROP TRIGGER NO_FORM_RIGHT");
    // Once the trigger is dropped, the same call succeeds, so the failed click left no open
    // transaction behind.
    EXPECT_TRUE(StoreCommandRight(user, int(actions[0]), 1, form, 2));
    EXPECT_EQ(GetFormRight(user, form), 2);
}
