// The registry's writes and lists and the language switch, on both kinds.
#include "admintest.h"
#include "registrydata.h"

#include "fakeui.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// TOBRIX_BOTH_KINDS at the end of the file instantiates each TEST_P of this fixture once for each
// kind.
class RegistryData : public BothKinds {};

// Collects one field's text from every row, in the RowSet's order, for the order and contents
// checks.
QStringList column(const RowSet &rows, const QString &field)
{
    QStringList l;
    for (int r = 0; r < rows.size(); ++r)
        l << rows.text(r, field);
    return l;
}

} // namespace

TEST(RegistryTexts, CutTo50BytesAtACharacterBoundary)
{
    struct Case {
        QString typed, stored;
    };
    const QString latin60 = QString(60, u'x');
    const QString cyr40 = QString(40, QChar(0x0416));
    // 60 Latin letters are cut to 50. 40 two-byte letters (80 bytes) are cut to 25 (50 bytes). 49
    // 'a' plus one two-byte letter make 51 bytes, so the letter goes whole and 49 bytes remain.
    // Short and empty texts pass unchanged.
    const Case cases[] = {
        {latin60, QString(50, u'x')},
        {cyr40, QString(25, QChar(0x0416))},
        // 49 bytes and then a 2-byte letter: the letter is dropped whole.
        {QString(49, u'a') + QChar(0x0416), QString(49, u'a')},
        {"short", "short"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RegistryText(c.typed), c.stored) << c.typed.toStdString();
        // The 50-byte bound is checked for every case, not only the ones that are cut.
        EXPECT_LE(RegistryText(c.typed).toUtf8().size(), 50);
    }
}

TEST(RegistryTexts, AnEditWritesOnlyARealChange)
{
    // Old and new pairs are compared after trimming and cutting. Blanks around a value count as no
    // change, and 55 x's cut to 50 equal 50 x's.
    EXPECT_FALSE(RegistryChanged("Формы", "FormList", "Формы", "FormList"));
    EXPECT_FALSE(RegistryChanged("Формы", "FormList", " Формы ", "FormList "));
    EXPECT_TRUE(RegistryChanged("Формы", "FormList", "Формы2", "FormList"));
    EXPECT_TRUE(RegistryChanged("Формы", "FormList", "Формы", "FormList2"));
    EXPECT_FALSE(RegistryChanged(QString(50, u'x'), "n", QString(55, u'x'), "n")) << "the cut text is what counts";
}

TEST_P(RegistryData, FormsAndCommandsAreWrittenCut)
{
    FakeUi fake;
    // Inserts store cut texts: 60 'd' become 50, and 40 two-byte letters become 25.
    const qint64 form = InsertForm(QString(60, u'd'), QString(40, QChar(0x0416)));
    EXPECT_EQ(TextOf("FORM", form), QString(50, u'd'));
    EXPECT_EQ(TextOf("FORM", form, "FORMNAME"), QString(25, QChar(0x0416)));
    UpdateForm(form, "Отчёт", "ReportForm");
    EXPECT_EQ(TextOf("FORM", form), "Отчёт");
    EXPECT_EQ(TextOf("FORM", form, "FORMNAME"), "ReportForm");

    const qint64 action = InsertAction(QString(51, u'a'), QString(52, u'n'), form);
    EXPECT_EQ(TextOf("ACTION", action), QString(50, u'a'));
    EXPECT_EQ(TextOf("ACTION", action, "ACTIONNAME"), QString(50, u'n'));
    EXPECT_EQ(TextOf("ACTION", action, "FORMID"), QString::number(form));
    UpdateAction(action, "Печать", "Print");
    EXPECT_EQ(TextOf("ACTION", action), "Печать");
    EXPECT_EQ(TextOf("ACTION", action, "FORMID"), QString::number(form)) << "a command keeps its form";

    // Deleting a form leaves its commands and the rights that point to it.
    SetFormRight(1, int(form), 1);
    // A right is set on the form first. The deleted form leaves that right at 1 and leaves its
    // command in place. The command is then listed with an empty FORMDESC.
    DeleteForm(form);
    EXPECT_EQ(TextOf("FORM", form), "<none>");
    EXPECT_EQ(TextOf("ACTION", action), "Печать");
    EXPECT_EQ(GetFormRight(1, int(form)), 1);
    // Filter 0 lists every command, as does -1. A form's id lists only that form's commands, and
    // an id with no form (987654) lists none.
    const RowSet all = LoadRows(ActionListQuery(0));
    const int row = all.rowOf(action);
    ASSERT_GE(row, 0);
    EXPECT_EQ(all.text(row, "FORMDESC"), "") << "an orphan command shows an empty form";
    DeleteAction(action);
    EXPECT_EQ(TextOf("ACTION", action), "<none>");
}

TEST_P(RegistryData, TheCommandListFollowsItsFilter)
{
    FakeUi fake;
    const RowSet all = LoadRows(ActionListQuery(0));
    EXPECT_EQ(all.size(), int(Count("SELECT COUNT(*) FROM ACTION")));
    const QStringList forms = column(all, "FORMDESC");
    // The rows must not decrease by FORMDESC, so rows with equal descriptions pass.
    for (int i = 1; i < forms.size(); ++i)
        EXPECT_LE(forms[i - 1], forms[i]) << "ordered by the form's description";
    EXPECT_EQ(LoadRows(ActionListQuery(-1)).size(), all.size());

    const qint64 main = GetFormIDByName("MainForm");
    const RowSet one = LoadRows(ActionListQuery(main));
    EXPECT_EQ(one.size(), int(Count(QStringLiteral("SELECT COUNT(*) FROM ACTION WHERE FORMID = %1").arg(main))));
    // The seeded MainForm has more than five commands, so the filter is tested on a real subset.
    EXPECT_GT(one.size(), 5);
    for (int r = 0; r < one.size(); ++r)
        EXPECT_EQ(one.value(r, "FORMID").toLongLong(), main);
    EXPECT_EQ(LoadRows(ActionListQuery(987654)).size(), 0);

    const RowSet formRows = LoadRows(FormListQuery());
    const QStringList descriptions = column(formRows, "DESCRIPTION");
    for (int i = 1; i < descriptions.size(); ++i)
        EXPECT_LE(descriptions[i - 1], descriptions[i]);
    EXPECT_TRUE(column(formRows, "FORMNAME").contains("MainForm"));
}

TEST_P(RegistryData, ALanguageIsSwitchedOnlyToAnotherLanguage)
{
    FakeUi fake;
    auto mainIds = [] {
        QList<qint64> ids;
        Statement st(conn(), "SELECT ID FROM OLANGUAGE WHERE ISMAIN = 1 ORDER BY ID");
        st.exec();
        while (st.next())
            ids << st.toInt("ID");
        return ids;
    };
    state().CurrentLanguageID = 1;
    struct Case {
        int chosen;
        bool switched;
        int current;
        QList<qint64> marked;
    };
    // The cases run in sequence, each starting from the state the previous one left. Choosing 1 or
    // 0 while 1 is current changes nothing. Choosing 2 moves both the current language and the
    // single main mark, choosing 2 again is a no-op, and choosing 1 switches back.
    const Case cases[] = {
        {1, false, 1, {1}},  // the current language again
        {0, false, 1, {1}},  // nothing chosen (an empty list)
        {2, true, 2, {2}},
        {2, false, 2, {2}},
        {1, true, 1, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(SwitchLanguage(c.chosen), c.switched);
        EXPECT_EQ(state().CurrentLanguageID, c.current);
        EXPECT_EQ(mainIds(), c.marked);
    }
    const RowSet langs = LoadRows(LanguageListQuery());
    // The language list gives both languages' descriptions in this order.
    EXPECT_EQ(column(langs, "DESCRIPTION"), (QStringList{"Русский", "English"}));
    EXPECT_TRUE(fake.messages.isEmpty());
}

TOBRIX_BOTH_KINDS(RegistryData);
