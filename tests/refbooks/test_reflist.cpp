// The list window of the reference books: sorting, keys and mouse, delete
// flow, rights and the picker protocol, on the article list unless a case
// needs another book.
#include "frmaccountlist.h"
#include "frmarticlelist.h"
#include "frmcurrencylist.h"
#include "frmprojectlist.h"
#include "refbooks.h"
#include "refbooktest.h"

#include "fakeui.h"
#include "rights.h"
#include "testdb.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test starts from DesktopDb's database and a FakeUi that records message boxes, confirmation
// questions and the object names of shown dialogs, and answers dialogs through handlers keyed by
// those names.
class RefList : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // Language 1 gives the Russian texts that most expectations here compare with;
        // EnglishTexts and some DeleteFlow cases switch to 2, which gives the English ones.
        SetMessageTexts(1);
    }

    // Shows the window through the seam as a launcher would; the body runs
    // while it is on screen.
    void whileShown(TRefListForm &f, const std::function<void(TRefListForm &)> &body)
    {
        // The handler is looked up by the form's object name, so the body runs only if that name
        // matches. processEvents lets the show and layout finish before the body reads sizes or
        // sends clicks. Returning f.result() passes on whatever the body left: Accepted after a
        // pick, otherwise the result the window had.
        fake.onDialog(f.objectName(), [&](QDialog *) {
            QApplication::processEvents();
            body(f);
            return f.result();
        });
        ui().execDialog(&f);
    }

    // A user without any rights row, or with the given form right only.
    qint64 otherUser(int formRight = -1, const QString &form = QStringLiteral("ArticleListForm"))
    {
        // The new user becomes the current one, so the form's right check runs against it. With
        // the default -1 no rights row is written at all, which is the refused case; the right is
        // set only on the named form, ArticleListForm unless another is given.
        const qint64 id = InsertRow("OUSER", QStringLiteral("Оператор"));
        if (formRight >= 0)
            SetFormRight(int(id), GetFormIDByName(form), formRight);
        state().CurrentUserID = int(id);
        return id;
    }

    FakeUi fake;
};

// The DESCRIPTION of every row in display order, the picture the sort tests compare.
QStringList names(const TRefListForm &f)
{
    QStringList n;
    for (int r = 0; r < f.rowCount(); ++r)
        n << f.rows().text(r, "DESCRIPTION");
    return n;
}

} // namespace

TEST_F(RefList, OpensSortedByNameWithTheAscendingArrow)
{
    // The expected order is a plain std::sort of what the list shows, so the check holds whatever
    // other rows the database already has.
    InsertRow("ARTICLE", QStringLiteral("Аренда"));
    InsertRow("ARTICLE", QStringLiteral("Зарплата"));
    TArticleListForm f;
    whileShown(f, [](TRefListForm &f) {
        EXPECT_EQ(f.SortField, QStringLiteral("DESCRIPTION"));
        EXPECT_EQ(f.SortOrder, QStringLiteral("ASC"));
        // Column 0 holds the picture, so the name column is 1.
        EXPECT_EQ(f.SortColumn, 1);
        // Icon 33 goes with ASC here and 34 with DESC in the next test; -1 means the title has no
        // icon.
        EXPECT_EQ(TitleIcon(f.model(), 1), 33);
        QStringList sorted = names(f);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(names(f), sorted);
        EXPECT_EQ(f.currentRow(), 0);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Статьи"));
        EXPECT_EQ(f.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Статья"));
    });
    // A plain open shows no message box at all.
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

TEST_F(RefList, TitleClicksToggleTheOrderAndKeepTheCurrentRow)
{
    // The current row is later checked by ID, not by position, so the test follows the record
    // through each re-sort.
    const qint64 mid = InsertRow("ARTICLE", QStringLiteral("Б-средняя"));
    InsertRow("ARTICLE", QStringLiteral("А-первая"));
    InsertRow("ARTICLE", QStringLiteral("В-последняя"));
    TArticleListForm f;
    whileShown(f, [&](TRefListForm &f) {
        f.setCurrentRow(f.rows().rowOf(mid));
        const QStringList asc = names(f);

        // A click on the sorted column flips ASC to DESC and reverses the whole list, while the
        // same record stays current.
        f.DBGridTitleClick(1);
        EXPECT_EQ(f.SortOrder, QStringLiteral("DESC"));
        EXPECT_EQ(TitleIcon(f.model(), 1), 34);
        QStringList reversed(asc.rbegin(), asc.rend());
        EXPECT_EQ(names(f), reversed);
        EXPECT_EQ(f.currentId(), mid);

        f.DBGridTitleClick(1);
        EXPECT_EQ(f.SortOrder, QStringLiteral("ASC"));
        EXPECT_EQ(TitleIcon(f.model(), 1), 33);
        EXPECT_EQ(names(f), asc);
        EXPECT_EQ(f.currentId(), mid);

        f.DBGridTitleClick(4); // the date column: ascending, the arrow moves
        EXPECT_EQ(f.SortField, QStringLiteral("EDITDATE"));
        EXPECT_EQ(f.SortOrder, QStringLiteral("ASC"));
        EXPECT_EQ(TitleIcon(f.model(), 1), -1);
        EXPECT_EQ(TitleIcon(f.model(), 4), 33);
        EXPECT_EQ(f.currentId(), mid);

        f.DBGridTitleClick(0); // "PIC" sorts nothing
        EXPECT_EQ(f.SortField, QStringLiteral("EDITDATE"));
        EXPECT_EQ(f.SortColumn, 4);
        // ...but still swallows the double click that follows it.
        f.DBGridDblClick();
        // The double click finds TitleClicked set by the title click, clears it and opens no card,
        // so dialogsShown holds only the list window.
        EXPECT_FALSE(f.TitleClicked);
        EXPECT_TRUE(fake.dialogsShown.size() == 1) << "no card opened";
    });
}

TEST_F(RefList, MouseOnTheTitleSortsOnceAndNeverOpensTheCard)
{
    InsertRow("ARTICLE", QStringLiteral("А"));
    InsertRow("ARTICLE", QStringLiteral("Б"));
    TArticleListForm f;
    whileShown(f, [&](TRefListForm &f) {
        // Through the window, so the platform layer turns two quick clicks
        // into the press, release, press, double click, release of a user.
        QWindow *w = f.windowHandle();
        ASSERT_NE(w, nullptr);
        QHeaderView *h = f.DBGrid->horizontalHeader();
        // A point 20 pixels into section 1 at the header's mid-height, mapped from the header
        // viewport into form coordinates, which the QWindow events need.
        const QPoint title = h->viewport()->mapTo(&f, QPoint(h->sectionViewportPosition(1) + 20, h->height() / 2));
        QTest::mouseClick(w, Qt::LeftButton, {}, title);
        EXPECT_EQ(f.SortOrder, QStringLiteral("DESC"));
        // Waiting past the double-click interval keeps the next press from pairing with the first
        // click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseDClick(w, Qt::LeftButton, {}, title);
        // The second click arrives as press, release, press, double click, release, and the net
        // result is one toggle from DESC back to ASC, not two.
        EXPECT_EQ(f.SortOrder, QStringLiteral("ASC")) << "a double click on a title sorts once";
        // The flag stays set after the title double click, so the double click handler knows to
        // skip the card.
        EXPECT_TRUE(f.TitleClicked);
        EXPECT_EQ(fake.dialogsShown.size(), 1) << "no card from a title double click";
        // A later double click on a row is a cell click first, then opens the card.
        fake.onDialog("ArticleForm", [](QDialog *d) { return PressButton(d, "btnCancel"); });
        const QPoint cell = f.DBGrid->viewport()->mapTo(&f, f.DBGrid->visualRect(f.model()->index(0, 1)).center());
        QTest::mouseDClick(w, Qt::LeftButton, {}, cell);
        // Two dialogs now: the list window and the card.
        EXPECT_EQ(fake.dialogsShown.size(), 2);
        // The press on the cell cleared the title flag before the double click reached the
        // handler.
        EXPECT_FALSE(f.TitleClicked);
    });
}

TEST_F(RefList, DeleteFlow)
{
    // One delete scenario. language goes to SetMessageTexts, asked says whether a question comes,
    // answer is fed to that question, and deleted is the expected outcome in both the list and the
    // table.
    struct Case {
        const char *what;
        std::function<std::unique_ptr<TRefListForm>()> make;
        std::function<qint64()> row; // the row to delete; its neighbours are set up around it
        int language;
        QString message;      // shown instead of the question
        bool asked;
        bool answer;
        bool deleted;
    };
    auto article = [] { return std::unique_ptr<TRefListForm>(new TArticleListForm); };
    auto currency = [] { return std::unique_ptr<TRefListForm>(new TCurrencyListForm); };
    auto project = [] { return std::unique_ptr<TRefListForm>(new TProjectListForm); };
    auto account = [] { return std::unique_ptr<TRefListForm>(new TAccountListForm); };
    auto usedArticle = [] {
        const qint64 id = InsertRow("ARTICLE", QStringLiteral("Б занята"));
        // The OPERATION row that uses the article is what makes it in use and blocks the delete.
        InsertOperationUsing("ARTICLEID", id, 2, 1); // a commission row
        return id;
    };
    auto usedCurrency = [] {
        const qint64 id = InsertRow("OCURRENCY", QStringLiteral("EUR"));
        InsertOperationUsing("CURRFROMID", id, 3);
        return id;
    };
    const QString ru = QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!");
    // The first four cases are fixed IDs per book that are refused without any message or
    // question, and the row stays.
    const Case cases[] = {
        {"protected article", article, [] { return qint64(1); }, 1, {}, false, true, false},
        {"protected project", project, [] { return qint64(3); }, 1, {}, false, true, false},
        {"protected currency", currency, [] { return qint64(2); }, 1, {}, false, true, false},
        {"protected account", account, [] { return qint64(1); }, 1, {}, false, true, false},
        {"article in use", article, usedArticle, 1, ru, false, true, false},
        {"article in use, English", article, usedArticle, 2,
         QStringLiteral("This element is used of other objects !!!"), false, true, false},
        {"currency in use, English", currency, usedCurrency, 2, ru, false, true, false},
        {"answered No", article, [] { return InsertRow("ARTICLE", QStringLiteral("Б свободна")); }, 1, {}, true,
         false, false},
        {"free article", article, [] { return InsertRow("ARTICLE", QStringLiteral("Б свободна")); }, 1, {}, true,
         true, true},
    };
    // The cases share one database, so rows from earlier cases remain. Each case therefore inserts
    // its own row and finds it by ID, not by position.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetMessageTexts(c.language);
        fake.messages.clear();
        fake.confirmations.clear();
        // One queued answer per case; only a question, when one is asked, takes it.
        fake.confirmAnswers = {c.answer};
        const qint64 id = c.row();
        auto f = c.make();
        // The name is read before the delete, because the expected question text is built from it.
        const QString name = f->rows().text(f->rows().rowOf(id), "DESCRIPTION");
        whileShown(*f, [&](TRefListForm &f) {
            f.setCurrentRow(f.rows().rowOf(id));
            // The Delete key on the grid runs the whole flow: a silent refusal, or a message, or a
            // question followed by the delete.
            QTest::keyClick(f.DBGrid, Qt::Key_Delete);
        });
        EXPECT_EQ(fake.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.asked) {
            ASSERT_EQ(fake.confirmations.size(), 1);
            // The question is the language's prefix, then the row's name, then a closing quote and
            // a question mark.
            EXPECT_EQ(fake.confirmations[0], state().msgDeleteConfirm + name + QStringLiteral("\"?"));
        } else {
            EXPECT_TRUE(fake.confirmations.isEmpty());
        }
        EXPECT_EQ(f->rows().rowOf(id) < 0, c.deleted);
        EXPECT_EQ(TextOf(f->book().table, id) == QStringLiteral("<none>"), c.deleted);
    }
    // Back to language 1. Checking the prefix against a full literal pins down the concatenation
    // the cases used.
    SetMessageTexts(1);
    EXPECT_EQ(QString(state().msgDeleteConfirm + QStringLiteral("X\"?")),
              QStringLiteral("Вы уверены, что хотите удалить запись \"X\"?"));
}

TEST_F(RefList, AfterADeleteTheNextRowOrThePreviousIsCurrent)
{
    const qint64 a = InsertRow("ARTICLE", QStringLiteral("яя-1"));
    const qint64 b = InsertRow("ARTICLE", QStringLiteral("яя-2"));
    // These names are meant to sort after all the others; the first assertion checks that c is the
    // last row.
    const qint64 c = InsertRow("ARTICLE", QStringLiteral("яя-3")); // the last rows of the list
    TArticleListForm f;
    whileShown(f, [&](TRefListForm &f) {
        ASSERT_EQ(f.rows().rowOf(c), f.rowCount() - 1);
        f.setCurrentRow(f.rows().rowOf(b));
        // Deleting b, which is not last, makes the row after it current; each delete asks once,
        // which gives three questions counted at the end.
        f.ActionDeleteExecute();
        EXPECT_EQ(f.currentId(), c) << "the next row";
        // c was the last row, so the previous row, a, becomes current.
        f.ActionDeleteExecute();
        EXPECT_EQ(f.currentId(), a) << "the last row deleted: the previous one";
        f.DBGridTitleClick(1); // descending: "яя-1" is now near the top
        f.setCurrentRow(f.rows().rowOf(a));
        // After the reverse sort, a is no longer last. The ID of the row shown after it is read
        // before the delete.
        const qint64 next = f.rows().id(f.rows().rowOf(a) + 1);
        f.ActionDeleteExecute();
        EXPECT_EQ(f.currentId(), next) << "the next row in the order shown";
    });
    EXPECT_EQ(fake.confirmations.size(), 3);
}

TEST_F(RefList, NoFormRightShowsNoAccessAndCloses)
{
    // No rights row at all for the new current user.
    otherUser();
    TArticleListForm f;
    // The window has already ended itself as Rejected when it refused access; the handler only
    // passes that result on.
    fake.onDialog("ArticleListForm", [](QDialog *d) { return d->result(); });
    EXPECT_EQ(ui().execDialog(&f), QDialog::Rejected);
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Нет доступа !")}) << "the window refused access";
    fake.onDialog("ArticleListForm", [](QDialog *d) { return d->result(); });
    // PickArticle gets nothing from a window that ends Rejected.
    EXPECT_EQ(PickArticle(nullptr, 1), std::nullopt) << "a refused picker chooses nothing";
}

TEST_F(RefList, ARefusedWindowEndsItsOwnModalLoop)
{
    // Right 0 is written for the article form only; the currency window below has no right for
    // this user and refuses.
    otherUser(0);
    TCurrencyListForm f;
    // A real modal loop: the window must end it by itself. Should it not,
    // the watchdog ends the loop and the test fails instead of hanging.
    bool watchdog = false;
    // done(42) gives a result that is neither Accepted nor Rejected, so a loop ended by the
    // watchdog also fails the result check.
    QTimer::singleShot(5000, &f, [&] {
        watchdog = true;
        f.done(42);
    });
    QElapsedTimer t;
    t.start();
    // f.exec() runs Qt's own modal loop rather than the FakeUi seam, so FakeUi sees only the
    // message box.
    const int r = f.exec();
    EXPECT_FALSE(watchdog);
    EXPECT_EQ(r, QDialog::Rejected);
    // Well under the watchdog's 5 seconds, so the window closed on its own almost at once.
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Нет доступа !")});
    EXPECT_FALSE(f.isVisible());
}

TEST_F(RefList, WithoutActionRightsTheCommandsAreGoneButPickingStays)
{
    // Right 1 on the article form: the window opens, but New, Edit and Delete are withheld.
    otherUser(1);
    const qint64 b = InsertRow("ARTICLE", QStringLiteral("Б"));
    TArticleListForm f;
    whileShown(f, [&](TRefListForm &f) {
        // The commands are both hidden and disabled; Refresh stays.
        for (QAction *a : {f.ActionNew, f.ActionEdit, f.ActionDelete}) {
            EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
            EXPECT_FALSE(a->isEnabled());
        }
        EXPECT_TRUE(f.ActionRefresh->isVisible());
        for (const char *btn : {"btnNew", "btnEdit", "btnDelete"}) {
            auto *w = f.ToolBar->findChild<QToolButton *>(btn);
            ASSERT_NE(w, nullptr) << btn;
            EXPECT_FALSE(w->isVisible()) << btn;
        }
        EXPECT_TRUE(f.ToolBar->findChild<QToolButton *>("btnRefresh")->isVisible());
        f.setCurrentRow(f.rows().rowOf(b));
        // Insert, Delete, Return, the double click and triggering the disabled New action all do
        // nothing: no card, no question, and the window stays open.
        for (int key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Return})
            QTest::keyClick(f.DBGrid, Qt::Key(key));
        f.DBGridDblClick();
        f.ActionNew->trigger();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(fake.dialogsShown, QStringList{"ArticleListForm"}) << "no card";
        EXPECT_TRUE(fake.confirmations.isEmpty());
        // In select mode Enter still chooses.
        f.SelectMode = true;
        // In select mode Enter puts the current row's ID in SelectedID and accepts the window even
        // without edit rights.
        QTest::keyClick(f.DBGrid, Qt::Key_Enter);
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.SelectedID, b);
    });
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
    // The record is unchanged.
    EXPECT_EQ(TextOf("ARTICLE", b), QStringLiteral("Б"));
}

TEST_F(RefList, PickerNarrowsPositionsAndReturnsTheChoice)
{
    const qint64 eur = InsertRow("OCURRENCY", QStringLiteral("EUR"));
    // PickCurrency shows the currency list in select mode, positioned on the ID the caller passes.
    fake.onDialog("CurrencyListForm", [&](QDialog *d) {
        auto &f = static_cast<TRefListForm &>(*d);
        EXPECT_TRUE(f.SelectMode);
        EXPECT_EQ(f.currentId(), eur) << "positioned on the caller's choice";
        // 330 pixels, wider only as far as its tool bar needs to show every command.
        EXPECT_EQ(f.width(), std::max(330, f.ToolBar->sizeHint().width()));
        // The picker gives the name column 272 pixels and hides the other columns, 2 to 6 for
        // currencies.
        EXPECT_EQ(f.DBGrid->columnWidth(1), 272);
        EXPECT_FALSE(f.DBGrid->isColumnHidden(1));
        for (int c = 2; c <= 6; ++c)
            EXPECT_TRUE(f.DBGrid->isColumnHidden(c)) << c;
        // Row of ID 1, then a double click: in select mode it chooses rather than opening a card,
        // and the picker returns 1.
        f.setCurrentRow(f.rows().rowOf(1));
        f.DBGridDblClick();
        return f.result();
    });
    EXPECT_EQ(PickCurrency(nullptr, eur), std::optional<qint64>(1));

    // The account picker hides columns 2 to 4; a reject makes the picker return nullopt.
    fake.onDialog("AccountListForm", [](QDialog *d) {
        auto &f = static_cast<TRefListForm &>(*d);
        for (int c = 2; c <= 4; ++c)
            EXPECT_TRUE(f.DBGrid->isColumnHidden(c)) << c;
        d->reject(); // the close box
        return d->result();
    });
    EXPECT_EQ(PickAccount(nullptr, 1), std::nullopt);
}

TEST_F(RefList, EmptyListInSelectModeChoosesNothingButCloses)
{
    // An empty article book; PrepareAsPicker(0) makes the window a picker with ID 0.
    Exec("DELETE FROM ARTICLE");
    TArticleListForm f;
    f.PrepareAsPicker(0);
    whileShown(f, [](TRefListForm &f) {
        // Delete on an empty list asks nothing.
        QTest::keyClick(f.DBGrid, Qt::Key_Delete);
        f.SelectMode = false;
        // Outside select mode Return would edit, but with no row no card opens.
        QTest::keyClick(f.DBGrid, Qt::Key_Return); // edit needs a row
        f.SelectMode = true;
        // In select mode Return accepts even with no row, and SelectedID stays 0.
        QTest::keyClick(f.DBGrid, Qt::Key_Return);
    });
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.SelectedID, 0);
    EXPECT_EQ(fake.dialogsShown, QStringList{"ArticleListForm"});
    EXPECT_TRUE(fake.confirmations.isEmpty());
}

TEST_F(RefList, SideKeysScrollWithoutMovingTheRow)
{
    InsertRow("ARTICLE", QStringLiteral("А"));
    TArticleListForm f;
    whileShown(f, [](TRefListForm &f) {
        // At 200 by 200 pixels the grid becomes wider than its view, so the horizontal scroll bar
        // gets a range.
        f.resize(200, 200);
        QApplication::processEvents();
        // Row 1 assumes that rows besides the one inserted exist.
        f.setCurrentRow(1);
        QScrollBar *sb = f.DBGrid->horizontalScrollBar();
        ASSERT_GT(sb->maximum(), 0);
        const int before = sb->value();
        // Right and Left scroll the view sideways and keep both the current row and column 1.
        QTest::keyClick(f.DBGrid, Qt::Key_Right);
        EXPECT_GT(sb->value(), before);
        QTest::keyClick(f.DBGrid, Qt::Key_Left);
        EXPECT_EQ(sb->value(), before);
        EXPECT_EQ(f.currentRow(), 1);
        EXPECT_EQ(f.DBGrid->currentIndex().column(), 1);
    });
}

TEST_F(RefList, EnglishTexts)
{
    // Language 2 for all four books. The titles skip column 0, the picture column, and each book
    // ends with the same three audit columns.
    SetMessageTexts(2);
    struct Case {
        std::function<std::unique_ptr<TRefListForm>()> make;
        QString caption;
        QStringList titles;
    };
    const QStringList audit = {"Record author", "Record editor", "Record date and time"};
    const Case cases[] = {
        {[] { return std::unique_ptr<TRefListForm>(new TArticleListForm); }, "Items", QStringList{"Item"} + audit},
        {[] { return std::unique_ptr<TRefListForm>(new TAccountListForm); }, "Accounts", QStringList{"Account"} + audit},
        {[] { return std::unique_ptr<TRefListForm>(new TProjectListForm); }, "Projects", QStringList{"Project"} + audit},
        {[] { return std::unique_ptr<TRefListForm>(new TCurrencyListForm); }, "Currencies",
         QStringList{"Currency", "Rate", "Unit"} + audit},
    };
    for (const Case &c : cases) {
        auto f = c.make();
        whileShown(*f, [&](TRefListForm &f) {
            EXPECT_EQ(f.windowTitle(), c.caption);
            QStringList titles;
            for (int i = 1; i < f.model()->columnCount(); ++i)
                titles << f.model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_EQ(titles, c.titles);
            EXPECT_EQ(f.ActionNew->text(), QStringLiteral("Add"));
            EXPECT_EQ(f.ActionEdit->toolTip(), QStringLiteral("Edit record"));
            EXPECT_EQ(f.ActionDelete->text(), QStringLiteral("Delete"));
            EXPECT_EQ(f.ActionRefresh->toolTip(), QStringLiteral("Refresh data"));
        });
    }
}

// No window is shown: the model is already filled once the form is constructed.
TEST_F(RefList, CurrencyRatesShowGroupedWithFourDecimals)
{
    Statement st(conn(), "UPDATE OCURRENCY SET RATE = 12345.5 WHERE ID = 2");
    st.exec();
    TCurrencyListForm f;
    const int row = f.rows().rowOf(2);
    // Rate 12345.5 shows with a space grouping the thousands and four decimals; column 3 only has
    // to show something.
    EXPECT_EQ(f.model()->data(f.model()->index(row, 2), Qt::DisplayRole).toString(), QStringLiteral("12 345.5000"));
    EXPECT_FALSE(f.model()->data(f.model()->index(row, 3), Qt::DisplayRole).toString().isEmpty());
}
