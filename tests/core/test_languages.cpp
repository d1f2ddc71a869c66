/*
 * Tests reading and switching the main language in OLANGUAGE, where ISMAIN marks the main row.
 * marks() lists each row as ID:ISMAIN in ID order, so one comparison covers the whole table.
 * SetMainLanguage moves the mark and the current language together. On a database error it returns
 * false, shows a message and changes neither. LanguageSwitch uses a trigger so that only the
 * clearing update fails.
 */
#include "dmunit.h"
#include "fakeui.h"
#include "languages.h"
#include "programstate.h"
#include "schemainfo.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

class Languages : public BothKinds {
protected:
    QString marks()
    {
        Statement st(conn(), "SELECT ID, ISMAIN FROM OLANGUAGE ORDER BY ID");
        st.exec();
        QString s;
        while (st.next())
            s += QStringLiteral("%1:%2 ").arg(st.toInt("ID")).arg(st.toInt("ISMAIN"));
        return s.trimmed();
    }
};

TEST_P(Languages, MainLanguageIsReadAndSwitched)
{
    FakeUi fake;
    EXPECT_EQ(GetMainLanguageID(), 1);
    state().CurrentLanguageID = 1;
    ASSERT_TRUE(SetMainLanguage(1, 2));
    EXPECT_EQ(marks(), "1:0 2:1");
    EXPECT_EQ(state().CurrentLanguageID, 2);
    EXPECT_EQ(GetMainLanguageID(), 2);
    ASSERT_TRUE(SetMainLanguage(2, 1));
    EXPECT_EQ(marks(), "1:1 2:0");

    // With no row marked, GetMainLanguageID answers 0 without a message.
    Statement(conn(), "UPDATE OLANGUAGE SET ISMAIN = 0").exec();
    EXPECT_EQ(GetMainLanguageID(), 0) << "none marked";
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_P(Languages, ErrorsAreShownAndChangeNothing)
{
    FakeUi fake;
    state().CurrentLanguageID = 1;
    if (conn().isServer())
        DropServerRightsChecks(); // they read the table
    Statement(conn(), "DROP TABLE OLANGUAGE").exec();
    EXPECT_EQ(GetMainLanguageID(), 0);
    EXPECT_FALSE(SetMainLanguage(1, 2));
    EXPECT_EQ(state().CurrentLanguageID, 1);
    EXPECT_EQ(fake.messages.size(), 2);
}

TOBRIX_BOTH_KINDS(Languages);

// When the second update fails, the first is not kept: never two languages
// marked main.
class LanguageSwitch : public DesktopDb {};

TEST_F(LanguageSwitch, WritesBothUpdatesOrNeither)
{
    FakeUi fake;
    // The trigger aborts any update setting ISMAIN to 0, so clearing row 1 fails and the message
    // carries "refused"; one marked row afterwards shows the other update was not kept either.
    Statement(conn(), "CREATE TRIGGER NO_CLEAR BEFORE UPDATE ON OLANGUAGE WHEN NEW.ISMAIN = 0 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
        .exec();
    state().CurrentLanguageID = 1;
    EXPECT_FALSE(SetMainLanguage(1, 2));
    EXPECT_EQ(state().CurrentLanguageID, 1);
    EXPECT_EQ(GetMainLanguageID(), 1);
    Statement st(conn(), "SELECT COUNT(*) AS N FROM OLANGUAGE WHERE ISMAIN = 1");
    st.exec();
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toInt("N"), 1);
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains("refused"));
}

} // namespace
