// The contragent list with its group tree, cards, group dialogs and search.
#include "choicelists.h"
#include "contragentdata.h"
#include "frmcontragent.h"
#include "frmcontragentlist.h"
#include "frmgroup.h"
#include "frmsearch.h"
#include "frmselectgroup.h"
#include "grouptree.h"
#include "refbooks.h"
#include "refbooktest.h"

#include "common.h"
#include "fakeui.h"
#include "rights.h"
#include "testdb.h"
#include "textutil.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Fixture on a desktop database with language 1 texts, which the Russian strings expected below
// match. It builds a small tree of contragent groups under the root group (id 0) and files four
// contragents into it. The FakeUi scripts each dialog by object name and records the messages,
// confirmations and dialogs shown.
class Contragents : public DesktopDb {
protected:
    // Root holds g1 "Поставщики" and sub; g2 "Оптовые" sits under g1, and sub holds only an empty
    // group. a and b belong to g1, c and d to g2. The names of c and d differ only in "%" against
    // " процентов", so a search can show whether "%" is taken as a wildcard.
    void SetUp() override
    {
        DesktopDb::SetUp();
        SetMessageTexts(1);
        g1 = InsertGroup("CONTRAGENT", "Поставщики", 0);
        g2 = InsertGroup("CONTRAGENT", "Оптовые", g1);
        sub = InsertGroup("CONTRAGENT", "Только подгруппы", 0);
        InsertGroup("CONTRAGENT", "Пустая вложенная", sub);
        a = InsertContragent("Альфа", "", g1);
        b = InsertContragent("Бета", "", g1);
        c = InsertContragent("Скидка 50%", "", g2);
        d = InsertContragent("Скидка 50 процентов", "", g2);
    }

    // Runs body inside the list form's own modal run. The handler first processes pending events
    // so the form can finish its startup work. It then returns the form's result, so the dialog
    // closes with whatever body left it at.
    void whileShown(TContragentListForm &f, const std::function<void(TContragentListForm &)> &body)
    {
        fake.onDialog(f.objectName(), [&](QDialog *) {
            QApplication::processEvents();
            body(f);
            return f.result();
        });
        ui().execDialog(&f);
    }

    // Selecting a node is what makes the form list that group's rows, as the tests below rely on.
    static void choose(TContragentListForm &f, qint64 group)
    {
        f.TreeView->setCurrentItem(FindGroupNode(f.TreeView, group));
    }

    // Collects the id of every shown row and sorts the ids, so that comparisons ignore the grid's
    // sort order. The expected lists are therefore written in ascending id order, e.g. {1, a, b,
    // c, d}.
    static QList<qint64> ids(const TRefListForm &f)
    {
        QList<qint64> r;
        for (int i = 0; i < f.rowCount(); ++i)
            r << f.rows().id(i);
        std::sort(r.begin(), r.end());
        return r;
    }

    FakeUi fake;
    // Ids of the seeded groups and contragents; SetUp fills them in insertion order.
    qint64 g1 = 0, g2 = 0, sub = 0, a = 0, b = 0, c = 0, d = 0;
};

// QTreeWidgetItemIterator visits every node depth first, collapsed ones included, so the count is
// the whole tree and not just what is visible.
QStringList nodeNames(QTreeWidget *t)
{
    QStringList n;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        n << (*it)->text(0);
    return n;
}

} // namespace

// Checks the list's starting state and how choosing a node changes the rows listed.
TEST_F(Contragents, OpensOnTheRootWithEveryContragentAndGroupsOnlyInTheTree)
{
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        // A single top-level node carries the root group id 0 and starts out chosen.
        EXPECT_EQ(f.TreeView->topLevelItemCount(), 1);
        QTreeWidgetItem *root = f.TreeView->topLevelItem(0);
        EXPECT_EQ(NodeId(root), 0);
        EXPECT_EQ(f.TreeView->currentItem(), root);
        // Every node that has children starts out expanded.
        for (QTreeWidgetItemIterator it(f.TreeView); *it; ++it)
            EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded()) << (*it)->text(0).toStdString();
        EXPECT_EQ(nodeNames(f.TreeView).size(), 5) << "the root and four groups, no contragents";
        // At the root every contragent is listed, including the seeded row 1, which belongs to
        // none of the fixture's groups.
        EXPECT_EQ(ids(f), (QList<qint64>{1, a, b, c, d}));

        choose(f, g1);
        EXPECT_EQ(ids(f), (QList<qint64>{a, b}));
        // sub holds only a nested group, so choosing it leaves the grid empty.
        choose(f, sub);
        EXPECT_EQ(f.rowCount(), 0) << "a group of groups lists nobody";
    });
    // The whole session shows no message.
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

// A new card made while the root is chosen starts on the root group "Контрагенты", and its group
// combo is disabled. The only way to change the group is the picker behind btnRef.
TEST_F(Contragents, NewContragentGoesIntoTheGroupChosenWithDots)
{
    TContragentListForm f;
    qint64 created = 0;
    whileShown(f, [&](TContragentListForm &f) {
        fake.onDialog("ContragentForm", [&](QDialog *dlg) {
            auto *card = static_cast<TContragentForm *>(dlg);
            EXPECT_FALSE(card->cmbParent->isEnabled());
            EXPECT_EQ(card->parentId(), 0);
            EXPECT_EQ(card->cmbParent->currentText(), QStringLiteral("Контрагенты"));
            // This handler is registered inside the card's handler so that it is in place before
            // btnRef opens the picker. A double click there accepts the node and carries g2 back
            // into the card.
            fake.onDialog("SelectGroupForm", [&](QDialog *p) {
                auto *picker = static_cast<TSelectGroupForm *>(p);
                EXPECT_EQ(NodeId(picker->TreeView->currentItem()), 0) << "preselects the card's group";
                picker->TreeView->setCurrentItem(FindGroupNode(picker->TreeView, g2));
                picker->TreeViewDblClick();
                return p->result();
            });
            card->btnRef->click();
            EXPECT_EQ(card->parentId(), g2);
            EXPECT_EQ(card->cmbParent->currentText(), QStringLiteral("Оптовые"));
            card->edtDescription->setText(QStringLiteral("Гамма"));
            card->memInfo->setPlainText(QStringLiteral("тел. 123"));
            return PressButton(dlg, "btnOK");
        });
        // Insert on the grid opens a new card. After OK, the new row is current and shows the
        // typed name.
        QTest::keyClick(f.DBGrid, Qt::Key_Insert);
        created = f.currentId();
        EXPECT_EQ(f.rows().text(f.currentRow(), "DESCRIPTION"), QStringLiteral("Гамма"));
        // The list switches to the members of g2, where the card put the row, while the tree stays
        // on the root.
        EXPECT_EQ(ids(f), (QList<qint64>{c, d, created})) << "the chosen group is listed";
        EXPECT_EQ(NodeId(f.TreeView->currentItem()), 0) << "the tree keeps its node";
    });
    // Both the group chosen in the picker and the note typed into memInfo reach the stored row.
    EXPECT_EQ(TextOf("CONTRAGENT", created, "PARENTID").toLongLong(), g2);
    EXPECT_EQ(TextOf("CONTRAGENT", created, "NOTE"), QStringLiteral("тел. 123"));
}

TEST_F(Contragents, EditShowsTheFormerGroupAndSkipsBlankChanges)
{
    // The marker in EDITDATE shows whether a save wrote the row, because any write replaces it.
    Exec(QStringLiteral("UPDATE CONTRAGENT SET EDITDATE = 'marker' WHERE ID = %1").arg(a));
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        f.setCurrentRow(f.rows().rowOf(a));
        fake.onDialog("ContragentForm", [](QDialog *dlg) {
            auto *card = static_cast<TContragentForm *>(dlg);
            EXPECT_EQ(card->cmbParent->currentText(), QStringLiteral("Поставщики"));
            // Blanks around the old name trim back to the stored name, so OK counts as no change.
            // EDITDATE keeps the marker.
            card->edtDescription->setText(QStringLiteral(" Альфа "));
            return PressButton(dlg, "btnOK");
        });
        // Return on the grid opens the current row's card for editing.
        QTest::keyClick(f.DBGrid, Qt::Key_Return);
        EXPECT_EQ(TextOf("CONTRAGENT", a, "EDITDATE"), QStringLiteral("marker"));

        // Moved from its group while the root is chosen.
        fake.onDialog("ContragentForm", [&](QDialog *dlg) {
            // Moving a to g2 while the root is chosen leaves the grid listing g1, the group a came
            // from, which now holds only b.
            static_cast<TContragentForm *>(dlg)->setParentItem(QStringLiteral("Оптовые"), g2);
            return PressButton(dlg, "btnOK");
        });
        QTest::keyClick(f.DBGrid, Qt::Key_Return);
        EXPECT_EQ(TextOf("CONTRAGENT", a, "PARENTID").toLongLong(), g2);
        EXPECT_EQ(ids(f), (QList<qint64>{b})) << "the former group, without the moved contragent";
    });
}

// The tree's Delete key refuses a group with subgroups (sub) or members (g1) with the references
// message. On the root it does nothing at all. None of these asks for confirmation.
TEST_F(Contragents, GroupDeletion)
{
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        const QString refused = QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!");
        struct Case {
            qint64 group;
            QStringList messages;
        };
        for (const Case &cs : {Case{sub, {refused}}, Case{g1, {refused}}, Case{0, {}}}) {
            fake.messages.clear();
            choose(f, cs.group);
            QTest::keyClick(f.TreeView, Qt::Key_Delete);
            EXPECT_EQ(fake.messages, cs.messages) << cs.group;
            // The node and its row both survive each attempt, the root's row included.
            EXPECT_NE(FindGroupNode(f.TreeView, cs.group), nullptr);
            EXPECT_NE(TextOf("CONTRAGENT", cs.group), QStringLiteral("<none>"));
        }
        EXPECT_TRUE(fake.confirmations.isEmpty());

        // A new empty group under g1 gets a node only once FillGroups rebuilds the tree.
        const qint64 emptyGroup = InsertGroup("CONTRAGENT", "Временная", g1);
        f.FillGroups();
        choose(f, emptyGroup);
        // Deleting it asks once, names the group in the question, and removes both its row and its
        // node. The choice then moves to the parent g1, which lists a and b.
        f.ActionDeleteGroupExecute();
        EXPECT_EQ(fake.confirmations, QStringList{QStringLiteral("Вы уверены, что хотите удалить группу \"Временная\"?")});
        EXPECT_EQ(TextOf("CONTRAGENT", emptyGroup), QStringLiteral("<none>"));
        EXPECT_EQ(FindGroupNode(f.TreeView, emptyGroup), nullptr);
        EXPECT_EQ(NodeId(f.TreeView->currentItem()), g1) << "the parent is chosen";
        EXPECT_EQ(ids(f), (QList<qint64>{a, b})) << "and its contragents listed";
    });
}

// Row 1 and the root group are protected from every command tried here. The Delete key on row 1
// and editing or deleting the root show no card, message or question, so the list is the only
// dialog shown.
TEST_F(Contragents, RootAndContragentOneStay)
{
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        f.setCurrentRow(f.rows().rowOf(1));
        QTest::keyClick(f.DBGrid, Qt::Key_Delete);
        choose(f, 0);
        f.ActionEditGroupExecute();
        f.ActionDeleteGroupExecute();
    });
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_TRUE(fake.confirmations.isEmpty());
    EXPECT_EQ(fake.dialogsShown, QStringList{"ContragentListForm"});
    EXPECT_NE(TextOf("CONTRAGENT", 1), QStringLiteral("<none>"));
    // The root's row 0 keeps its name "Контрагенты".
    EXPECT_EQ(TextOf("CONTRAGENT", 0), QStringLiteral("Контрагенты"));
}

TEST_F(Contragents, ContragentInUseAndFreeOne)
{
    // An operation that points at b through CONTRAGENTID makes b referenced.
    InsertOperationUsing("CONTRAGENTID", b, 6, 0, 1);
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        choose(f, g1);
        f.setCurrentRow(f.rows().rowOf(b));
        // Deleting the referenced b gives only the references message, and b stays in the list.
        f.ActionDeleteExecute();
        EXPECT_EQ(fake.messages, QStringList{state().msgHasReferences});
        f.setCurrentRow(f.rows().rowOf(a));
        // The free a is confirmed by name and removed, and the current row moves to b, the one
        // left.
        f.ActionDeleteExecute();
        EXPECT_EQ(fake.confirmations.last(), QStringLiteral("Вы уверены, что хотите удалить запись \"Альфа\"?"));
        EXPECT_EQ(ids(f), (QList<qint64>{b}));
        EXPECT_EQ(f.currentId(), b);
    });
}

// A single name check spans groups and contragents alike. A contragent named like a group, or a
// group named like a contragent, is a duplicate, and a blank name is refused. Each case runs once
// per language.
TEST_F(Contragents, DuplicateNamesCoverGroupsAndContragents)
{
    struct Case {
        const char *dialog;
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {"ContragentForm", QStringLiteral("Поставщики"), QStringLiteral("Такая запись уже есть в базе !!!")},
        {"GroupForm", QStringLiteral("Альфа"), QStringLiteral("Такая запись уже есть в базе !!!")},
        {"GroupForm", QString(), QStringLiteral("Следует ввести наименование !!!")},
        {"ContragentForm", QString(), QStringLiteral("Следует ввести наименование !!!")},
    };
    for (int language : {1, 2}) {
        SetMessageTexts(language);
        for (const Case &cs : cases) {
            SCOPED_TRACE(cs.dialog);
            fake.messages.clear();
            TContragentListForm f;
            whileShown(f, [&](TContragentListForm &f) {
                fake.onDialog(cs.dialog, [&](QDialog *dlg) {
                    auto *card = static_cast<TParentCardForm *>(dlg);
                    card->edtDescription->setText(cs.typed);
                    // The refused OK leaves the dialog open (Rejected) and empties the name field
                    // of the new card, so the case closes it with Cancel.
                    EXPECT_EQ(PressButton(dlg, "btnOK"), QDialog::Rejected);
                    EXPECT_TRUE(card->edtDescription->text().isEmpty()) << "a new card's name comes back";
                    return PressButton(dlg, "btnCancel");
                });
                // The case's dialog name decides which command opens the card.
                if (QString::fromLatin1(cs.dialog) == "GroupForm")
                    f.ActionNewGroupExecute();
                else
                    f.ActionNewExecute();
            });
            // Group dialogs always give the fixed Russian text. Contragent cards give the case
            // text in language 1 and the state's texts in language 2. Example: language 2,
            // ContragentForm, blank name gives state().msgInputDescription.
            const bool fixedText = QString::fromLatin1(cs.dialog) == "GroupForm";
            const QString expected = fixedText || language == 1 ? cs.message
                                     : cs.typed.isEmpty()      ? state().msgInputDescription
                                                               : state().msgDuplicate;
            EXPECT_EQ(fake.messages, QStringList{expected});
        }
    }
}

// A group made with g1 chosen lands under g1 and is stored with a trimmed name. A rename updates
// the node at once and stamps today's edit date.
TEST_F(Contragents, GroupsAreAddedAndRenamed)
{
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        choose(f, g1);
        // The new group card starts on the chosen group as its parent and hides btnRef, so the
        // parent cannot be changed from this card.
        fake.onDialog("GroupForm", [](QDialog *dlg) {
            auto *card = static_cast<TGroupForm *>(dlg);
            EXPECT_EQ(card->cmbParent->currentText(), QStringLiteral("Поставщики"));
            EXPECT_FALSE(card->btnRef->isVisible());
            card->edtDescription->setText(QStringLiteral("  Розница "));
            return PressButton(dlg, "btnOK");
        });
        // Insert on the tree makes the new group's node current, and the new group lists no
        // contragents.
        QTest::keyClick(f.TreeView, Qt::Key_Insert);
        QTreeWidgetItem *node = f.TreeView->currentItem();
        ASSERT_NE(node, nullptr);
        const qint64 id = NodeId(node);
        EXPECT_EQ(node->text(0), QStringLiteral("Розница"));
        EXPECT_EQ(NodeId(node->parent()), g1);
        EXPECT_EQ(f.rowCount(), 0);
        EXPECT_EQ(TextOf("CONTRAGENT", id), QStringLiteral("Розница"));
        EXPECT_EQ(TextOf("CONTRAGENT", id, "PARENTID").toLongLong(), g1);

        fake.onDialog("GroupForm", [](QDialog *dlg) {
            auto *card = static_cast<TGroupForm *>(dlg);
            EXPECT_EQ(card->edtDescription->text(), QStringLiteral("Розница"));
            card->edtDescription->setText(QStringLiteral("Опт и розница "));
            return PressButton(dlg, "btnOK");
        });
        // Return on the tree edits the chosen group. The node shows the untrimmed text, while the
        // stored name is trimmed.
        QTest::keyClick(f.TreeView, Qt::Key_Return);
        EXPECT_EQ(node->text(0), QStringLiteral("Опт и розница ")) << "as typed until the tree is rebuilt";
        EXPECT_EQ(TextOf("CONTRAGENT", id), QStringLiteral("Опт и розница"));
        EXPECT_EQ(TextOf("CONTRAGENT", id, "EDITDATE"), EditDateToday());
    });
}

// The search filters the current group's rows until a sort reloads them.
TEST_F(Contragents, SearchNarrowsUntilTheNextSort)
{
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        fake.onDialog("SearchForm", [](QDialog *dlg) {
            // Blanks around the typed text are trimmed, and "%" is matched literally. So " 50% "
            // finds c but not d.
            static_cast<TSearchForm *>(dlg)->edtDescription->setText(QStringLiteral(" 50% "));
            return PressButton(dlg, "btnOK");
        });
        f.ActionSearch->trigger();
        // Trimmed ("Скидка 50%" has no blank after the sign) and taken as
        // it stands ("%" no wildcard: not "Скидка 50 процентов").
        EXPECT_EQ(ids(f), (QList<qint64>{c}));
        // A click on the title of column 1 reloads the whole group: all five rows at the root.
        f.DBGridTitleClick(1);
        EXPECT_EQ(ids(f), (QList<qint64>{1, a, b, c, d})) << "a sort lists the whole group again";
        // A cancelled search leaves the listed rows as they are.
        fake.onDialog("SearchForm", [](QDialog *dlg) { return PressButton(dlg, "btnCancel"); });
        f.ActionSearchExecute();
        EXPECT_EQ(f.rowCount(), 5);
    });
}

TEST_F(Contragents, WithoutAGroupNodeTheCommandsAskOrDoNothing)
{
    // Deleting every group row leaves the tree with no node at all, not even the root.
    Exec("DELETE FROM CONTRAGENT WHERE ISGROUP = 1");
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        EXPECT_EQ(f.TreeView->topLevelItemCount(), 0);
        EXPECT_EQ(f.TreeView->currentItem(), nullptr);
        // With no node, refresh, search and delete leave the row count unchanged.
        const int rows = f.rowCount();
        f.DBGridTitleClick(1);
        // The title click leaves TitleClicked false and SortOrder at "ASC".
        EXPECT_FALSE(f.TitleClicked) << "the title click does nothing at all";
        EXPECT_EQ(f.SortOrder, QStringLiteral("ASC"));
        f.ActionRefreshExecute();
        f.ActionSearchExecute();
        f.ActionDeleteExecute();
        EXPECT_EQ(f.rowCount(), rows);
        // The new, new group, edit group and delete group commands each give exactly one message,
        // in this order, as listed below. None of them opens a card or asks anything.
        f.ActionNewExecute();
        f.ActionNewGroupExecute();
        f.ActionEditGroupExecute();
        f.ActionDeleteGroupExecute();
    });
    EXPECT_EQ(fake.messages, (QStringList{"Следует выбрать группу!", "Следует выбрать группу родитель!",
                                          "Следует выбрать группу для редактирования!",
                                          "Следует выбрать группу для удаления!"}));
    EXPECT_TRUE(fake.confirmations.isEmpty());
}

// PickContragent opens the list as a picker on the given row and returns the id accepted with
// Return.
TEST_F(Contragents, PickerKeepsTheDateBesideTheName)
{
    fake.onDialog("ContragentListForm", [&](QDialog *dlg) {
        auto &f = static_cast<TContragentListForm &>(*dlg);
        QApplication::processEvents();
        // 543 pixels, wider only as far as its tool bar needs to show every command.
        EXPECT_EQ(f.width(), std::max(543, f.ToolBar->sizeHint().width()));
        EXPECT_EQ(f.DBGrid->columnWidth(1), 200);
        for (int col = 2; col <= 4; ++col)
            EXPECT_TRUE(f.DBGrid->isColumnHidden(col)) << col;
        EXPECT_FALSE(f.DBGrid->isColumnHidden(1));
        EXPECT_FALSE(f.DBGrid->isColumnHidden(5)) << "the date column stays";
        EXPECT_EQ(f.currentId(), d) << "positioned on the caller's choice";
        // No group is chosen, so every contragent is listed.
        EXPECT_EQ(ids(f), (QList<qint64>{1, a, b, c, d})) << "no group chosen: every contragent";
        f.setCurrentRow(f.rows().rowOf(b));
        QTest::keyClick(f.DBGrid, Qt::Key_Return);
        return f.result();
    });
    // The picker opened on d; Return on b returns b.
    EXPECT_EQ(PickContragent(nullptr, d), std::optional<qint64>(b));

    // The choice list holds contragents only, no groups, in the order expected here. Row 1's name
    // is read from the database, since its text is not set in this file.
    QComboBox box;
    FillChoiceList(&box, ChoiceBook::Contragents);
    QStringList choices;
    for (int i = 0; i < box.count(); ++i)
        choices << box.itemText(i);
    EXPECT_EQ(choices, (QStringList{"Альфа", "Бета", "Скидка 50 процентов", "Скидка 50%",
                                    GetDescriptionByID("CONTRAGENT", 1)}))
        << "choice lists offer contragents only, by name";
}

// A user with no right to the form is turned away with a fixed Russian text in both languages, and
// the list's run returns Rejected.
TEST_F(Contragents, NoFormRightIsAFixedRussianRefusal)
{
    for (int language : {1, 2}) {
        SetMessageTexts(language);
        fake.messages.clear();
        // Each pass adds a new user row and makes it current. It then resets CurrentUserID to 1,
        // so later code runs as user 1 again.
        const qint64 user = InsertRow("OUSER", QStringLiteral("Гость"));
        state().CurrentUserID = int(user);
        TContragentListForm f;
        fake.onDialog("ContragentListForm", [](QDialog *dlg) { return dlg->result(); });
        EXPECT_EQ(ui().execDialog(&f), QDialog::Rejected);
        EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Отказано в доступе !!!")});
        state().CurrentUserID = 1;
    }
}

// In language 2 the list's title, most column headers and Add are English. The group column, the
// filter and group commands, and the whole group card stay Russian.
TEST_F(Contragents, EnglishKeepsTheGroupTextsRussian)
{
    SetMessageTexts(2);
    TContragentListForm f;
    whileShown(f, [&](TContragentListForm &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Contractors"));
        QStringList titles;
        // Headers are read from column 1 on; column 0 is not compared.
        for (int i = 1; i < f.model()->columnCount(); ++i)
            titles << f.model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_EQ(titles, (QStringList{"Contractor", "Группа", "Record author", "Record editor", "Record date and time"}));
        EXPECT_EQ(f.ActionNew->text(), QStringLiteral("Add"));
        EXPECT_EQ(f.ActionSearch->text(), QStringLiteral("Фильтр"));
        EXPECT_EQ(f.ActionNewGroup->text(), QStringLiteral("Новая группа"));
        fake.onDialog("ContragentForm", [](QDialog *dlg) {
            auto *card = static_cast<TContragentForm *>(dlg);
            EXPECT_EQ(card->windowTitle(), QStringLiteral("Contractor"));
            EXPECT_EQ(card->lblDescription->text(), QStringLiteral("Name:"));
            EXPECT_EQ(card->lblParent->text(), QStringLiteral("Группа:"));
            return PressButton(dlg, "btnCancel");
        });
        f.ActionNewExecute();
        fake.onDialog("GroupForm", [](QDialog *dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Группа"));
            EXPECT_EQ(static_cast<TGroupForm *>(dlg)->lblDescription->text(), QStringLiteral("Наименование:"));
            return PressButton(dlg, "btnCancel");
        });
        f.ActionNewGroupExecute();
    });
}

// The tool bar holds the group commands, the row commands, search and refresh. Separators are read
// as "|".
TEST_F(Contragents, ToolBarOrder)
{
    TContragentListForm f;
    QStringList names;
    for (QAction *act : f.ToolBar->actions())
        names << (act->isSeparator() ? QStringLiteral("|") : act->objectName());
    EXPECT_EQ(names, (QStringList{"ActionNewGroup", "ActionEditGroup", "ActionDeleteGroup", "|", "ActionNew", "ActionEdit",
                                  "ActionDelete", "|", "ActionSearch", "|", "ActionRefresh"}));
    // Each of these tool buttons must be findable by its object name exactly as written.
    for (const char *btn : {"btmNewGroup", "btnEditGroup", "btnDeleteGourp", "btnSearch", "btnNew", "btnRefresh"})
        EXPECT_NE(f.ToolBar->findChild<QToolButton *>(btn), nullptr) << btn;
}

// ShowContragentList opens the list. Inside it, Insert adds a row, Return edits it and Delete
// removes it.
TEST_F(Contragents, LauncherAddsEditsAndDeletesARow)
{
    qint64 id = 0;
    fake.onDialog("ContragentListForm", [&](QDialog *dlg) {
        auto &f = static_cast<TContragentListForm &>(*dlg);
        QApplication::processEvents();
        fake.onDialog("ContragentForm", [](QDialog *c) {
            static_cast<TContragentForm *>(c)->edtDescription->setText(QStringLiteral("Новый"));
            return PressButton(c, "btnOK");
        });
        QTest::keyClick(f.DBGrid, Qt::Key_Insert);
        id = f.currentId();
        fake.onDialog("ContragentForm", [](QDialog *c) {
            static_cast<TContragentForm *>(c)->edtDescription->setText(QStringLiteral("Исправленный"));
            return PressButton(c, "btnOK");
        });
        QTest::keyClick(f.DBGrid, Qt::Key_Return);
        EXPECT_EQ(f.rows().text(f.currentRow(), "DESCRIPTION"), QStringLiteral("Исправленный"));
        QTest::keyClick(f.DBGrid, Qt::Key_Delete);
        // After the delete, the row is gone from the grid.
        EXPECT_EQ(f.rows().rowOf(id), -1);
        dlg->reject();
        return dlg->result();
    });
    ShowContragentList(nullptr);
    // The new id is above 1, so it is not the seeded row 1, and the row is gone from the table by
    // the end.
    EXPECT_GT(id, 1);
    EXPECT_EQ(TextOf("CONTRAGENT", id), QStringLiteral("<none>"));
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

namespace {

// Fixture for a parameterized suite. SetUp stops early when the BothKinds setup skipped or failed,
// so the message texts are set only on a usable connection.
class LongStoredNames : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        SetMessageTexts(1);
    }
    // A row as another path may have stored it: a name longer than the
    // cards let anyone type, and an edit mark that any write replaces.
    static qint64 insertRaw(const QString &name, int isGroup, qint64 parent)
    {
        // Writes the row straight through a statement, with no card involved, and returns the new
        // id from execInsert.
        Statement st(conn(), QStringLiteral("INSERT INTO CONTRAGENT (DESCRIPTION, ISGROUP, PARENTID, OUSERID, "
                                            "EDITOUSERID, EDITDATE) VALUES (:D, :G, :P, 1, 1, 'untouched')"));
        st.bindText("D", name).bindInt("G", isGroup).bindInt("P", parent);
        return st.execInsert(QStringLiteral("CONTRAGENT"));
    }
    FakeUi fake;
};

} // namespace

// A group or contragent name of 252 Cyrillic letters (504 bytes, more than
// the 255 the cards let anyone type) is shown whole in its card, and OK with
// no change leaves the row exactly as it was: nothing is written.
TEST_P(LongStoredNames, OkWithoutAChangeLeavesTheStoredNameWhole)
{
    const QString groupName = QString(252, QChar(0x0416));
    // Also 252 characters long, with a blank inside the name and none at its ends.
    const QString contragentName = QString(250, QChar(0x044F)) + QStringLiteral(" x");
    const qint64 group = insertRaw(groupName, 1, 0);
    // The contragent is filed under the long-named group, so choosing that group lists it.
    const qint64 contragent = insertRaw(contragentName, 0, group);
    TContragentListForm f;
    // The edits run inline inside the list's own modal run.
    fake.onDialog(f.objectName(), [&](QDialog *) {
        QApplication::processEvents();
        f.TreeView->setCurrentItem(FindGroupNode(f.TreeView, group));
        QString shown;
        fake.onDialog("GroupForm", [&](QDialog *dlg) {
            shown = static_cast<TGroupForm *>(dlg)->edtDescription->text();
            return PressButton(dlg, "btnOK");
        });
        // The group card, confirmed unchanged, must show the full stored name.
        f.ActionEditGroupExecute();
        EXPECT_EQ(shown, groupName);
        f.setCurrentRow(f.rows().rowOf(contragent));
        fake.onDialog("ContragentForm", [&](QDialog *dlg) {
            shown = static_cast<TContragentForm *>(dlg)->edtDescription->text();
            return PressButton(dlg, "btnOK");
        });
        f.ActionEditExecute();
        EXPECT_EQ(shown, contragentName);
        return f.result();
    });
    ui().execDialog(&f);
    // Exactly these three dialogs are shown. Both OKs give no message, and both rows keep their
    // name and the 'untouched' mark, so nothing was written.
    EXPECT_EQ(fake.dialogsShown, (QStringList{"ContragentListForm", "GroupForm", "ContragentForm"}));
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
    EXPECT_EQ(TextOf("CONTRAGENT", group), groupName);
    EXPECT_EQ(TextOf("CONTRAGENT", group, "EDITDATE"), QStringLiteral("untouched"));
    EXPECT_EQ(TextOf("CONTRAGENT", contragent), contragentName);
    EXPECT_EQ(TextOf("CONTRAGENT", contragent, "EDITDATE"), QStringLiteral("untouched"));
}

// Registers the parameterized LongStoredNames tests so that they run.
TOBRIX_BOTH_KINDS(LongStoredNames);
