// The main window with the keyboard alone, in both languages: Tab leaves
// each page's list for the next control (the arrow keys walk the list),
// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp go round the pages, F10
// and Alt alone open the menus from every page, and every menu item has a
// letter of its own in its menu.
#include "journaltestutil.h"
#include "mainformfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QWidget *Focus()
{
    return QApplication::focusWidget();
}

QString NameOf(const QWidget *w)
{
    return w ? w->objectName() : QStringLiteral("(none)");
}

// The page's list, by the page shown.
QTableView *GridOf(TMainForm &f, int page)
{
    // The list order must follow the page indices of MainPageControl, because tests compare the
    // focus with GridOf(f, page) after switching to that page; only 0 to 3 are in range.
    const QList<QTableView *> grids = {f.DBGrid, f.DBGridDebtOut, f.DBGridDebtTo, f.DBGridReport};
    return grids[page];
}

void CloseMenus(TMainForm &f)
{
    // Each popup is closed in turn until none is left, because closing the top one can leave
    // another open popup as the active one.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // Clearing the bar's active action removes the highlight that F10 or Alt leaves on the menu
    // bar, so the next check starts from a bar with no active menu.
    f.menuBar()->setActiveAction(nullptr);
    // The form is made active again so that the next focus change and key reach the main window
    // and not a closed popup.
    QApplication::setActiveWindow(&f);
}

// The letter a caption marks with "&", or a null character.
QChar Mnemonic(const QString &caption)
{
    // The loop stops one character early because a trailing "&" marks nothing: "Total&" gives a
    // null character.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        // "&&" is an escaped ampersand and both characters are skipped, so "R&&D &List" gives 'l',
        // not 'd'.
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        // The letter is lower-cased, so "&Open" and "&options" count as the same letter and fail
        // the uniqueness check in the menu test.
        return caption[i + 1].toLower();
    }
    return {};
}

} // namespace

class MainKeyboard : public MainFormTest {
protected:
    // Three rows are seeded so the journal has rows 0 and 1 for the arrow-key check. The window is
    // made active because QApplication::focusWidget() reports nothing for a window that is not
    // active, and events are processed so the activation has taken effect before any key is sent.
    TMainForm &OpenActive(int language)
    {
        SeedOperations(3);
        TMainForm &f = Open(1, language);
        QApplication::setActiveWindow(&f);
        ProcessEvents();
        return f;
    }
};

TEST_F(MainKeyboard, ControlTabGoesRoundThePagesWithTheFocusInTheirLists)
{
    for (int language : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "language " << language);
        TMainForm &f = OpenActive(language);
        const int pages = f.MainPageControl->count();
        // GridOf knows exactly four lists, so a different page count would make its indices wrong.
        ASSERT_EQ(pages, 4);
        // A step of 1 means the key moves forward and -1 backward. Ctrl+Shift+Tab is listed twice,
        // once as Backtab and once as Tab with Shift, so that both forms the platform may deliver
        // go round the pages.
        struct Keys {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int step;
        } keys[] = {
            {Qt::Key_Tab, Qt::ControlModifier, 1},
            {Qt::Key_PageDown, Qt::ControlModifier, 1},
            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
            {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
            {Qt::Key_PageUp, Qt::ControlModifier, -1},
        };
        for (const Keys &k : keys) {
            SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
            // Every key starts from the journal page with its list focused, so the expected page
            // can be computed from 0.
            f.MainPageControl->setCurrentIndex(0);
            f.DBGrid->setFocus();
            int page = 0;
            // Once round, from whatever control holds the focus.
            for (int i = 0; i < pages; ++i) {
                QTest::keyClick(Focus(), k.key, k.modifiers);
                // Adding pages keeps the sum non-negative before the modulo. Going back from page
                // 0 gives (0 - 1 + 4) % 4 = 3, the report page.
                page = (page + k.step + pages) % pages;
                EXPECT_EQ(f.MainPageControl->currentIndex(), page);
                // Switching pages must also move the focus into the new page's list, not leave it
                // on a control of the page that was left.
                EXPECT_EQ(Focus(), GridOf(f, page)) << NameOf(Focus()).toStdString();
            }
            // The account list holds the focus: the keys still go round.
            f.MainPageControl->setCurrentIndex(0);
            f.cmbAccounts->setFocus();
            QTest::keyClick(Focus(), k.key, k.modifiers);
            // One step from page 0 is page 1 going forward and page 3 going back.
            EXPECT_EQ(f.MainPageControl->currentIndex(), (k.step + pages) % pages);
        }
        // The window is dropped before the next language opens a fresh one.
        form.reset();
    }
}

TEST_F(MainKeyboard, TabLeavesTheListAndTheArrowsWalkIt)
{
    for (int language : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "language " << language);
        TMainForm &f = OpenActive(language);
        for (int page = 0; page < f.MainPageControl->count(); ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            f.MainPageControl->setCurrentIndex(page);
            QTableView *grid = GridOf(f, page);
            grid->setFocus();
            // The current cell is remembered because a QTableView with tab key navigation on moves
            // between cells on Tab; the check below catches that.
            const QModelIndex current = grid->currentIndex();
            for (auto [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::NoModifier)},
                                          std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
                // The focus is put back each time because the previous key moved it out of the
                // list.
                grid->setFocus();
                QTest::keyClick(grid, key, modifiers);
                QWidget *next = Focus();
                EXPECT_NE(next, grid) << "Tab stayed in the list";
                ASSERT_NE(next, nullptr);
                // The focus must stay inside the main window and not go to another top-level
                // window.
                EXPECT_EQ(next->window(), &f);
                EXPECT_EQ(grid->currentIndex(), current) << "Tab moved the list's current cell";
                EXPECT_EQ(f.MainPageControl->currentIndex(), page);
            }
        }
        // Tab from the list reaches every command of the page's tool bar,
        // printing and exporting included.
        const QStringList buttons[] = {{"btnNew", "btnPrint", "btnExcel", "btnSelect", "btnRefresh"},
                                       {"btnNew2", "btnPrintDebt", "btnExportDebt", "btnRefreshDebt"},
                                       {"btnNew3", "btnPrintDebtTo", "btnExportDebtTo", "btnRefreshDebtTo"},
                                       {"btnNew1", "btnCalculate", "btnRefreshReport"}};
        for (int page = 0; page < f.MainPageControl->count(); ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            f.MainPageControl->setCurrentIndex(page);
            GridOf(f, page)->setFocus();
            QStringList reached;
            // The cap of 60 keys ends the walk if Tab never comes back to the list, and a null
            // focus stops it at once. Breaking when the list is focused again gives one full cycle
            // of the Tab chain.
            for (int i = 0; i < 60 && Focus(); ++i) {
                QTest::keyClick(Focus(), Qt::Key_Tab);
                if (Focus() == GridOf(f, page))
                    break;
                reached << NameOf(Focus());
            }
            // A command the bar has no room for is in its extension menu,
            // whose button is reached instead.
            for (const QString &b : buttons[page]) {
                auto *button = f.findChild<QWidget *>(b);
                ASSERT_NE(button, nullptr) << b.toStdString();
                // "qt_toolbar_ext_button" is the object name QToolBar gives the button of its
                // extension menu.
                const QString shown = button->isVisible() ? b : QStringLiteral("qt_toolbar_ext_button");
                EXPECT_TRUE(reached.contains(shown)) << shown.toStdString() << " not in "
                                                     << reached.join(u' ').toStdString();
            }
        }
        // The journal's rows are walked with the arrow keys.
        f.MainPageControl->setCurrentIndex(0);
        f.DBGrid->setFocus();
        // The walk starts from the first of the three seeded rows.
        f.JournalPage->LocateRow(0);
        QTest::keyClick(f.DBGrid, Qt::Key_Down);
        EXPECT_EQ(f.JournalPage->CurrentRow(), 1);
        QTest::keyClick(f.DBGrid, Qt::Key_Up);
        EXPECT_EQ(f.JournalPage->CurrentRow(), 0);
        form.reset();
    }
}

TEST_F(MainKeyboard, FTenAndAltAloneOpenTheMenusFromEveryPage)
{
    for (int language : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "language " << language);
        TMainForm &f = OpenActive(language);
        for (int page = 0; page < f.MainPageControl->count(); ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            f.MainPageControl->setCurrentIndex(page);
            GridOf(f, page)->setFocus();

            QTest::keyClick(Focus(), Qt::Key_F10);
            // F10 must make the first menu, itmRef, the bar's active action, and isVisible below
            // checks that its popup is actually open, not only highlighted.
            EXPECT_EQ(f.menuBar()->activeAction(), f.itmRef->menuAction());
            EXPECT_TRUE(f.itmRef->isVisible());
            CloseMenus(f);

            GridOf(f, page)->setFocus();
            // Alt pressed and released with no key in between is the gesture under test. Events
            // are processed so its effect is in place before the check.
            QTest::keyPress(Focus(), Qt::Key_Alt);
            QTest::keyRelease(Focus(), Qt::Key_Alt);
            ProcessEvents();
            EXPECT_EQ(f.menuBar()->activeAction(), f.itmRef->menuAction());
            EXPECT_TRUE(f.itmRef->isVisible());
            CloseMenus(f);

            // Alt held for another key (a letter, Alt+Tab) opens nothing.
            GridOf(f, page)->setFocus();
            QTest::keyPress(Focus(), Qt::Key_Alt);
            // Alt+Right stands for any key typed while Alt is held.
            QTest::keyClick(Focus(), Qt::Key_Right, Qt::AltModifier);
            QTest::keyRelease(Focus(), Qt::Key_Alt);
            ProcessEvents();
            EXPECT_EQ(f.menuBar()->activeAction(), nullptr);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            CloseMenus(f);
        }
        form.reset();
    }
}

TEST_F(MainKeyboard, EveryMenuItemHasALetterOfItsOwnInBothLanguages)
{
    for (int language : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "language " << language);
        // Only captions are read, so the window is not made active here.
        TMainForm &f = Open(1, language);
        // The first list holds the menu bar's own titles; each menu then adds its items as a
        // separate list. Letters are compared only within one list, so two different menus may use
        // the same letter.
        QList<QList<QAction *>> menus{f.menuBar()->actions()};
        for (QMenu *m : {f.itmRef, f.itmDocs, f.itmAnalysis, f.itmService, f.itmHelp})
            menus << m->actions();
        for (const QList<QAction *> &actions : menus) {
            QSet<QChar> letters;
            for (QAction *a : actions) {
                // Separators have no caption and are left out of the check.
                if (a->isSeparator())
                    continue;
                const QChar letter = Mnemonic(a->text());
                // A null letter means the caption has no "&" marking a letter.
                EXPECT_FALSE(letter.isNull()) << a->text().toStdString();
                EXPECT_FALSE(letters.contains(letter)) << a->text().toStdString();
                letters.insert(letter);
                // Commands keep no keys of their own.
                EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
            }
        }
        form.reset();
    }
}
