// The books as the main window's "Справочники" menu opens them: each adds,
// edits and deletes a row end to end, with the keys of its grid.
#include "frmcurrency.h"
#include "frmproject.h"
#include "frmreflist.h"
#include "refbooks.h"
#include "refbooktest.h"

#include "fakeui.h"
#include "testdb.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture for the book launchers, with language 1 texts and a FakeUi that scripts their dialogs.
class Launchers : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        SetMessageTexts(1);
    }
    FakeUi fake;
};

} // namespace

TEST_F(Launchers, EachBookAddsEditsAndDeletesARow)
{
    // One entry per book: the launcher, the list and card dialog names, the table, and fillExtra
    // for the fields a card needs besides the name, such as a project's commission or a currency's
    // rate.
    struct Case {
        void (*launch)(QWidget *);
        const char *list, *card, *table;
        std::function<void(QDialog *)> fillExtra; // fields beyond the name
    };
    const Case cases[] = {
        {&ShowArticleList, "ArticleListForm", "ArticleForm", "ARTICLE", {}},
        {&ShowAccountList, "AccountListForm", "AccountForm", "ACCOUNT", {}},
        {&ShowProjectList, "ProjectListForm", "ProjectForm", "PROJECT",
         [](QDialog *d) { static_cast<TProjectForm *>(d)->edtCommission->setText("2.5"); }},
        {&ShowCurrencyList, "CurrencyListForm", "CurrencyForm", "OCURRENCY",
         [](QDialog *d) { static_cast<TCurrencyForm *>(d)->edtRate->setText("3"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        qint64 id = 0;
        // Registers the card handler before the key that opens the card. name is captured by value
        // because the handler runs after typeName returns.
        auto typeName = [&](const QString &name) {
            fake.onDialog(c.card, [&, name](QDialog *d) {
                auto *edt = d->findChild<QLineEdit *>("edtDescription");
                // Clearing before typing makes the edit replace the old name instead of appending
                // to it.
                edt->clear();
                QTest::keyClicks(edt, name);
                if (c.fillExtra)
                    c.fillExtra(d);
                return PressButton(d, "btnOK");
            });
        };
        fake.onDialog(c.list, [&](QDialog *d) {
            auto &f = static_cast<TRefListForm &>(*d);
            const int rows = f.rowCount();
            typeName("NEWX");
            QTest::keyClick(f.DBGrid, Qt::Key_Insert);
            // Insert adds exactly one row and makes it current.
            EXPECT_EQ(f.rowCount(), rows + 1);
            id = f.currentId();
            EXPECT_EQ(f.rows().text(f.currentRow(), "DESCRIPTION"), QStringLiteral("NEWX"));

            typeName("EDITX");
            QTest::keyClick(f.DBGrid, Qt::Key_Return);
            // The edit keeps the same row current.
            EXPECT_EQ(f.currentId(), id);
            EXPECT_EQ(f.rows().text(f.currentRow(), "DESCRIPTION"), QStringLiteral("EDITX"));

            QTest::keyClick(f.DBGrid, Qt::Key_Delete);
            // Delete brings the count back to where it started.
            EXPECT_EQ(f.rowCount(), rows);
            EXPECT_EQ(f.rows().rowOf(id), -1);
            // Rejecting closes the list so the launcher returns.
            d->reject();
            return d->result();
        });
        c.launch(nullptr);
        EXPECT_GT(id, 0);
        EXPECT_EQ(TextOf(c.table, id), QStringLiteral("<none>"));
        // The delete confirmation names the row by its edited name.
        EXPECT_EQ(fake.confirmations.last(), QStringLiteral("Вы уверены, что хотите удалить запись \"EDITX\"?"));
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

// PickAccount, cancelled after a row is added, returns no choice, yet the added row stays in
// ACCOUNT.
TEST_F(Launchers, RowsAddedInACancelledPickerStayAndNothingIsChosen)
{
    qint64 added = 0;
    fake.onDialog("AccountListForm", [&](QDialog *d) {
        auto &f = static_cast<TRefListForm &>(*d);
        fake.onDialog("AccountForm", [](QDialog *c) {
            c->findChild<QLineEdit *>("edtDescription")->setText(QStringLiteral("Карта"));
            return PressButton(c, "btnOK");
        });
        f.ActionNewExecute();
        added = f.currentId();
        d->reject();
        return d->result();
    });
    EXPECT_EQ(PickAccount(nullptr, 1), std::nullopt);
    EXPECT_EQ(TextOf("ACCOUNT", added), QStringLiteral("Карта"));
}
