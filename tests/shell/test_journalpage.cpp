// The journal page in the main window: loading, positioning, keys, the
// filter dialog and the totals window.
#include "gridtexts.h"
#include "dateedit.h"
#include "dmunit.h"
#include "encoding.h"
#include "frmselect.h"
#include "frmtotal.h"
#include "journalfixture.h"
#include "journalmodel.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "qttextfit.h"
#include "statement.h"
#include "textfit.h"
#include "textutil.h"
#include "transaction.h"
#include "userparam.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the stored filter rows in OUSERPARAM for one user and account. It returns -1 when the
// query yields no row, so a missing result is not mistaken for zero rows. The filter tests use it
// to tell whether the dialog inserted a row, updated it or stored nothing.
int userParamRows(int user, qint64 account)
{
    Statement st(conn(), "SELECT COUNT(*) AS N FROM OUSERPARAM WHERE OUSERID=:U AND ACCOUNTID=:A");
    st.bindInt("U", user).bindInt("A", account).exec();
    return st.next() ? int(st.toInt("N")) : -1;
}

// The filter tool button's icon marks whether a filter is in force. The tests below expect image
// 22 while none is stored and image 27 once one is.
QIcon buttonIcon(TMainForm &f)
{
    return f.ToolBar->findChild<QToolButton *>("btnSelect")->icon();
}

// QIcon has no value comparison, so both icons are rendered at 16×16 and their images are compared
// pixel for pixel.
bool sameIcon(const QIcon &a, const QIcon &b)
{
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

} // namespace

// Opens on the main-form fixture and seeds the sample journal, whose operation ids the tests
// compare with the grid's current row.
class JournalPageTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // A skipped base setup leaves no database to write to, so the sample journal must not be
        // built.
        if (IsSkipped())
            return;
        j = MakeSampleJournal();
    }
    SampleJournal j;
};

TEST_F(JournalPageTest, OpensOnTheLastRowAndCountsRows)
{
    TMainForm &f = Open();
    EXPECT_EQ(f.JournalRowCount(), 8);
    // With the default date sort, the last row the journal opens on is the newest operation.
    EXPECT_EQ(f.CurrentJournalID(), j.debtPartly) << "newest by date";
    EXPECT_EQ(f.StatusPanel1->text(), "Количество операций: 8");
    EXPECT_TRUE(sameIcon(buttonIcon(f), dm->ImageList.icon(22)));

    // GetRecords reloads the list and tries to put the cursor on the given id. ourDebt is not a
    // row of this list, so the cursor falls back to row 0.
    f.GetRecords(j.conversion, 1, f.Sort.Field, f.Sort.Order);
    EXPECT_EQ(f.CurrentJournalID(), j.conversion);
    f.GetRecords(j.ourDebt, 1, f.Sort.Field, f.Sort.Order);
    EXPECT_EQ(f.JournalPage->CurrentRow(), 0) << "an id the list does not hold: the first row";

    // The descriptions the grid shows are decoded.
    const QModelIndex desc = f.JournalModel()->index(f.JournalModel()->RowOfId(j.income), 3);
    EXPECT_EQ(desc.data().toString(), "Сбербанк зарплата");
    const QModelIndex income = f.JournalModel()->index(f.JournalModel()->RowOfId(j.income), 4);
    // Amounts are shown with a space between thousands and two decimals. An income has no outgoing
    // sum, so column 6 is blank.
    EXPECT_EQ(income.data().toString(), "1 000.00");
    EXPECT_EQ(f.JournalModel()->index(f.JournalModel()->RowOfId(j.income), 6).data().toString(), "");

    // Clearing the account widens the list to every account, so 8 rows become 11 and the status
    // count is rewritten.
    f.ActionNullAccountExecute();
    EXPECT_EQ(f.JournalRowCount(), 11);
    EXPECT_EQ(f.StatusPanel1->text(), "Количество операций: 11");
    // fake->messages collects every message box, so an empty list means no step reported an error.
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

// All accounts on a journal longer than the rows the window opens on: the
// last rows come first, without their count; the rest of the order comes in
// slices between events and goes above them, the same operations staying
// in sight and current, and the count follows. A printout or export of the
// list meanwhile walks every row.
class JournalPageKinds : public MainFormKinds {
protected:
    void SetUp() override
    {
        MainFormKinds::SetUp();
        // A failed base setup is also a reason to stop here, so the journal is not seeded into a
        // half-built fixture.
        if (IsSkipped() || HasFailure())
            return;
        j = MakeSampleJournal();
    }
    SampleJournal j;
};

TEST_P(JournalPageKinds, AllAccountsOpenOnTheLastRowsAndTheRestFollows)
{
    // The rows go in a few at a time (50 a step here), each step above the
    // rows shown.
    form = OpenMainForm(settings, 1, 1, QStringLiteral("Кассир"), 50);
    TMainForm &f = *form;
    {
        Transaction t(conn());
        // Three model batches of extra operations make the journal longer than the first slice.
        // Dates cycle over 500 days, so many rows share a date.
        for (int i = 0; i < 3 * TJournalModel::kBatch; ++i)
            AddOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2022, 1, 1).addDays(i % 500)}, {"ACCOUNTID", 1},
                          {"CURRTOID", 1}, {"SUMTO", 10.0 + i}, {"PLAN", 0}, {"ISCOMMISSION", 0}});
        t.commit();
    }
    // The expected total is read straight from the table, apart from the model.
    Statement count(conn(), "SELECT COUNT(*) AS N FROM OPERATION");
    count.exec();
    ASSERT_TRUE(count.next());
    const int all = int(count.toInt("N"));
    // Finishing the statement releases it before the form starts its own reads.
    count.finish();

    f.ActionNullAccountExecute();
    TJournalModel *m = f.JournalModel();
    // Right after the reload only the last rows are loaded, so the order is still incomplete and
    // the count is not known yet.
    ASSERT_FALSE(m->OrderComplete());
    const int shown = f.JournalRowCount();
    int steps = 0;
    // Each later slice arrives as one rowsInserted signal. Counting the signals shows that the
    // rest came in several steps and not in one.
    QObject::connect(m, &QAbstractItemModel::rowsInserted, [&steps] { ++steps; });
    EXPECT_LT(shown, all);
    EXPECT_EQ(f.StatusPanel1->text(), "Количество операций: идёт загрузка…") << "the count follows";
    EXPECT_EQ(f.JournalPage->CurrentRow(), shown - 1);
    const qint64 current = f.CurrentJournalID();
    EXPECT_GT(current, 0);
    // A known row is scrolled to the top. Slices are inserted above it, so the view must still
    // show that same row at its top once loading ends.
    f.DBGrid->ScrollToRow(shown - 30, QAbstractItemView::PositionAtTop);
    const qint64 top = m->IdAt(f.DBGrid->TopRow());

    // qWaitFor runs the event loop, and the slices load only between events. The wait is capped at
    // 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([m] { return m->OrderComplete(); }, 20000));
    ASSERT_EQ(f.JournalRowCount(), all);
    EXPECT_EQ(f.StatusPanel1->text(), QStringLiteral("Количество операций: %1").arg(all));
    EXPECT_EQ(f.CurrentJournalID(), current);
    // The current row index grows by the rows inserted above it, so the same id sits at all - 1
    // once the order is complete.
    EXPECT_EQ(f.JournalPage->CurrentRow(), all - 1);
    EXPECT_EQ(m->IdAt(f.DBGrid->TopRow()), top) << "the same rows in sight";
    // At 50 rows a step, 1000 rows left after the first slice need at least 20 inserts.
    EXPECT_GE(steps, (all - shown) / 50) << "a step a turn";

    // Reopened: a walk of every row reads the rest at once.
    f.ActionNullAccountExecute();
    ASSERT_FALSE(m->OrderComplete());
    // CompleteOrder reads every remaining row at once, as a printout or export walking the list
    // needs. It keeps the same current operation.
    m->CompleteOrder();
    EXPECT_TRUE(m->OrderComplete());
    EXPECT_EQ(f.JournalRowCount(), all);
    EXPECT_EQ(f.CurrentJournalID(), current);
    EXPECT_EQ(f.StatusPanel1->text(), QStringLiteral("Количество операций: %1").arg(all));
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

// Runs the parameterised suite once for each database kind.
TOBRIX_BOTH_KINDS(JournalPageKinds);

// The journal opens on its last rows and its columns fit what they show
// there, not the first rows it scrolled away from.
TEST_F(JournalPageTest, ColumnsFitTheLastRowsTheJournalOpensOn)
{
    // This currency name is far wider than the default currency's, so it only fits if the column
    // is measured on the rows it appears in.
    const QString wide = QStringLiteral("Доллар США наличными");
    const qint64 currency = Statement(conn(), "INSERT INTO OCURRENCY (DESCRIPTION, RATE, CURRUNIT, OUSERID, "
                                                       "EDITOUSERID) VALUES (:D, 100, 'RUB/USD', 1, 1)")
                                .bindText("D", wide)
                                .execInsert(QStringLiteral("OCURRENCY"));
    // Each call books a 1.00 income on account 1, dated the given number of days after a fixed
    // start day.
    auto add = [](int day, qint64 currencyId) {
        AddOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2030, 1, 1).addDays(day)}, {"ACCOUNTID", 1},
                      {"CURRTOID", currencyId}, {"SUMTO", 1.0}, {"PLAN", 0}, {"ISCOMMISSION", 0}});
    };
    {
        Transaction t(conn());
        // Twice kMeasuredRows rows, all in the default currency, so the first rows hold only the
        // short name.
        for (int i = 0; i < 2 * kMeasuredRows; ++i)
            add(i, 1);
        t.commit();
    }
    TMainForm &f = Open();
    // Booked while the user looks at the first rows: the booking's reload
    // shows it last.
    f.JournalPage->LocateRow(0);
    // This booking is dated after every other one, so it sorts last.
    add(2 * kMeasuredRows, currency);
    // Id 0 names no row, yet the reload still ends on the last row, which holds the wide currency.
    f.GetRecords(0, 1, f.Sort.Field, f.Sort.Order);
    ASSERT_EQ(f.JournalPage->CurrentRow(), f.JournalRowCount() - 1);
    const int column = f.JournalPage->ColumnOfField(QStringLiteral("CURRTODESC"));
    // TextsCutInColumn lists the texts the column cannot show whole. An empty list means the width
    // was fitted to the last rows.
    const QStringList cut = TextsCutInColumn(f.DBGrid, column, {wide});
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
}

TEST_F(JournalPageTest, TitleClickKeepsTheSelectedOperation)
{
    TMainForm &f = Open();
    f.GetRecords(j.conversion, 1, f.Sort.Field, f.Sort.Order);
    // Clicking the date title again flips the order to DESC, which puts the newest operation,
    // debtPartly, at row 0 while conversion stays current.
    emit f.DBGrid->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(f.Sort.Order, "DESC");
    EXPECT_EQ(f.CurrentJournalID(), j.conversion);
    EXPECT_EQ(f.JournalModel()->IdAt(0), j.debtPartly);
    // Column 6 sorts on SUMFROM, and the selection survives this re-sort too.
    emit f.DBGrid->horizontalHeader()->sectionClicked(6);
    EXPECT_EQ(f.Sort.Field, "SUMFROM");
    EXPECT_EQ(f.CurrentJournalID(), j.conversion);
}

TEST_F(JournalPageTest, KeysRunTheirCommandsOnlyWhenAllowed)
{
    TMainForm &f = Open();
    QStringList ran;
    for (const char *name : {"ActionEditOperation", "ActionDeleteOperation", "ActionIncome"}) {
        const QString n = QString::fromLatin1(name);
        // Replacing the handlers records which commands the keys reach instead of running them.
        f.SetHandler(n, [&ran, n] { ran << n; });
    }
    auto press = [&f](int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        // GridKeyDown returns true when it consumed the key. False lets the grid handle the key as
        // well.
        return f.GridKeyDown(f.JournalPage, &e);
    };
    // Return, Delete and Insert run edit, delete and income, in that order, and still pass the key
    // on.
    EXPECT_FALSE(press(Qt::Key_Return)) << "the key goes on to the grid";
    EXPECT_FALSE(press(Qt::Key_Delete));
    EXPECT_FALSE(press(Qt::Key_Insert));
    EXPECT_EQ(ran, QStringList({"ActionEditOperation", "ActionDeleteOperation", "ActionIncome"}));
    // A disabled command must not be run from the keyboard either.
    f.Action("ActionDeleteOperation")->setEnabled(false);
    press(Qt::Key_Delete);
    EXPECT_EQ(ran.size(), 3) << "a refused command does nothing from the keyboard";
    const int before = f.CurrentJournalID();
    // Sideways keys are swallowed and do not move the current operation.
    EXPECT_TRUE(press(Qt::Key_Right)) << "sideways keys are consumed";
    EXPECT_EQ(f.CurrentJournalID(), before);
}

TEST_F(JournalPageTest, FilterDialogInsertsThenUpdatesOneRow)
{
    TMainForm &f = Open();
    const QDate today = QDate::currentDate();
    // onDialog runs the callback in place of the modal loop, and its return value becomes the
    // dialog's result.
    fake->onDialog("SelectForm", [&](QDialog *d) {
        auto *s = static_cast<TSelectForm *>(d);
        EXPECT_FALSE(s->Interval->isChecked());
        // With no stored filter, the period runs from the first of the current month to today and
        // stays disabled while Interval is unchecked.
        EXPECT_EQ(s->DateFrom->text(), DateText(QDate(today.year(), today.month(), 1)));
        EXPECT_EQ(s->DateTo->text(), DateText(today));
        EXPECT_FALSE(s->DateFrom->isEnabled());
        EXPECT_EQ(s->cmbArticles->currentData().toInt(), 1);
        EXPECT_EQ(s->cmbOperTypes->currentIndex(), 0);
        // Filtering on the operation type at index 2 leaves only the conversion.
        s->IsOperType->setChecked(true);
        s->cmbOperTypes->setCurrentIndex(2);
        return PressButton(d, "btnOK");
    });
    f.Action("ActionSelect")->trigger();
    EXPECT_EQ(userParamRows(1, 1), 1);
    EXPECT_EQ(f.JournalRowCount(), 1);
    EXPECT_EQ(f.CurrentJournalID(), j.conversion);
    EXPECT_TRUE(sameIcon(buttonIcon(f), dm->ImageList.icon(27)));
    // Switching the language retranslates the commands, and the filter icon must survive that.
    state().CurrentLanguageID = 2;
    f.SetTranslate();
    EXPECT_TRUE(sameIcon(buttonIcon(f), dm->ImageList.icon(27))) << "kept when the command's text changes";
    state().CurrentLanguageID = 1;
    f.SetTranslate();

    fake->onDialog("SelectForm", [&](QDialog *d) {
        auto *s = static_cast<TSelectForm *>(d);
        // The second opening fills the dialog from the row the first OK stored.
        EXPECT_TRUE(s->IsOperType->isChecked()) << "the saved filter comes back";
        EXPECT_EQ(s->cmbOperTypes->currentIndex(), 2);
        EXPECT_TRUE(s->cmbOperTypes->isEnabled());
        s->IsOperType->setChecked(false);
        s->IsDescription->setChecked(true);
        s->edtOperDesc->setText("банк");
        return PressButton(d, "btnOK");
    });
    f.Action("ActionSelect")->trigger();
    EXPECT_EQ(userParamRows(1, 1), 1) << "the second OK updates the row";
    // The description is stored encoded, as EncodeStoredText writes it.
    EXPECT_EQ(GetUserParamField("OPERDESC", 1, 1), EncodeStoredText("банк"));
    EXPECT_EQ(f.JournalRowCount(), 2);
    EXPECT_EQ(f.CurrentJournalID(), j.outcomePlanned) << "on the last row";
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_F(JournalPageTest, FilterDialogRefusesAnEmptyPeriodOrDescription)
{
    TMainForm &f = Open();
    // The empty-description check shows this state text, so the test sets it.
    state().msgInputDescription = "Следует ввести наименование !!!";
    fake->onDialog("SelectForm", [&](QDialog *d) {
        auto *s = static_cast<TSelectForm *>(d);
        s->Interval->setChecked(true);
        // With Interval checked, an empty end date is refused.
        s->DateTo->setText("");
        // A refused OK returns Rejected, shows the message and keeps the dialog open, so the next
        // check runs in the same dialog.
        EXPECT_EQ(PressButton(d, "btnOK"), QDialog::Rejected);
        EXPECT_EQ(fake->messages.value(0), "Введите период !");
        EXPECT_FALSE(d->isHidden()) << "the dialog stays open";
        s->DateTo->setText("10.01.2024");
        s->IsDescription->setChecked(true);
        EXPECT_EQ(PressButton(d, "btnOK"), QDialog::Rejected);
        EXPECT_EQ(fake->messages.value(1), "Следует ввести наименование !!!");
        // Only Cancel finally closes the dialog.
        return PressButton(d, "btnCancel");
    });
    f.Action("ActionSelect")->trigger();
    EXPECT_EQ(userParamRows(1, 1), 0) << "Cancel stores nothing";
    EXPECT_EQ(fake->messages.size(), 2);
}

TEST_F(JournalPageTest, FilterDialogFallsBackAndSpeaksEnglish)
{
    TJournalFilter saved;
    saved.ARTICLEID = 99;
    saved.PROJECTID = 99;
    saved.CURRENCYID = 2;
    saved.OPERKIND = 1;
    saved.OPERDESC = EncodeStoredText("  Аренда");
    // The stored filter names an article and a project that do not exist, currency 2, kind 1, and
    // a description with leading spaces.
    StoreJournalFilter(1, 1, saved, false);
    // Language 2 opens the window in English, as the captions below show.
    TMainForm &f = Open(1, 2);
    fake->onDialog("SelectForm", [&](QDialog *d) {
        auto *s = static_cast<TSelectForm *>(d);
        EXPECT_EQ(s->windowTitle(), "Filter");
        EXPECT_EQ(s->Interval->text(), "Period from:");
        EXPECT_EQ(s->lbl->text(), "to:");
        // The OK caption is the same text in both languages.
        EXPECT_EQ(s->btnOK->text(), "ОК");
        EXPECT_EQ(s->cmbArticles->currentIndex(), 1) << "an unknown article: the second item";
        EXPECT_EQ(s->cmbProjects->currentIndex(), 2);
        EXPECT_EQ(s->cmbCurrencies->currentText(), "USD");
        EXPECT_EQ(s->cmbOperKindes->currentText(), "Show only plan");
        EXPECT_EQ(s->cmbOperTypes->itemText(3), "Transfer");
        // The leading spaces of the stored description are dropped when the dialog fills the
        // field.
        EXPECT_EQ(s->edtOperDesc->text(), "Аренда");
        return PressButton(d, "btnCancel");
    });
    f.Action("ActionSelect")->trigger();
    EXPECT_EQ(fake->dialogsShown, QStringList({"SelectForm"}));
}

TEST_F(JournalPageTest, AFailedFilterCountStopsTheCommand)
{
    TMainForm &f = Open();
    // Renaming OUSERPARAM makes the filter's count query fail before the dialog opens, so the
    // command stops after one message.
    Statement(conn(), "ALTER TABLE OUSERPARAM RENAME TO OUSERPARAM_GONE").exec();
    f.Action("ActionSelect")->trigger();
    EXPECT_TRUE(fake->dialogsShown.isEmpty()) << "no dialog, so no second row can be inserted";
    EXPECT_EQ(fake->messages.size(), 1);
    // The table is restored so userParamRows can confirm nothing was stored.
    Statement(conn(), "ALTER TABLE OUSERPARAM_GONE RENAME TO OUSERPARAM").exec();
    EXPECT_EQ(userParamRows(1, 1), 0);
}

TEST_F(JournalPageTest, TotalsWindowShowsEveryCurrencyWithColours)
{
    TMainForm &f = Open(1, 2);
    fake->onDialog("TotalForm", [&](QDialog *d) {
        auto *t = static_cast<TTotalForm *>(d);
        EXPECT_EQ(t->windowTitle(), "Total from filter");
        // The grid holds a title row plus one row per currency. GridText takes the column first
        // and the row second.
        EXPECT_EQ(GridRows(t->TotalGrid), 3);
        EXPECT_EQ(GridText(t->TotalGrid, 0, 0), "Currency");
        EXPECT_EQ(GridText(t->TotalGrid, 1, 0), "Sum");
        EXPECT_EQ(GridText(t->TotalGrid, 0, 1), "RUB");
        EXPECT_EQ(GridText(t->TotalGrid, 1, 1), "3 190.00");
        EXPECT_EQ(t->CellTextColor(1, 1), QColor(Qt::black));
        EXPECT_EQ(GridText(t->TotalGrid, 0, 2), "USD");
        EXPECT_EQ(GridText(t->TotalGrid, 1, 2), "-150.00");
        // Cell colours are checked separately: a negative balance is red and a positive one black.
        EXPECT_EQ(t->CellTextColor(1, 2), QColor(255, 0, 0)) << "a negative balance in red";
        EXPECT_EQ(t->CellBackground(0, 2), QColor(255, 255, 0)) << "the name cell in yellow";
        // The USD name cell carries the currency id 2 as its object.
        EXPECT_EQ(t->Object(0, 2)->Value, 2);
        return PressButton(d, "btnOK");
    });
    f.Action("ActionShowTotal")->trigger();
    EXPECT_EQ(fake->dialogsShown, QStringList({"TotalForm"}));
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TEST_F(JournalPageTest, CurrencyListFollowsTheStoredFilter)
{
    TMainForm &f = Open();
    // QueryCurrency lists the currencies of the journal, two while no filter is set.
    EXPECT_EQ(f.QueryCurrency.size(), 2);
    fake->onDialog("SelectForm", [&](QDialog *d) {
        auto *s = static_cast<TSelectForm *>(d);
        s->IsCurrency->setChecked(true);
        s->cmbCurrencies->setCurrentIndex(s->cmbCurrencies->findText("USD"));
        return PressButton(d, "btnOK");
    });
    f.Action("ActionSelect")->trigger();
    // A currency filter cuts the list to the one chosen currency.
    ASSERT_EQ(f.QueryCurrency.size(), 1);
    EXPECT_EQ(f.QueryCurrency[0].DESCRIPTION, "USD");
    EXPECT_EQ(f.JournalRowCount(), 2) << "conversion and the open debt in USD";
}
