/*
 * Drives the main form's report list page through its commands, grid keys and header clicks. A
 * FakeUi runs the report dialog from per-test scripts and records messages, confirmations and the
 * dialogs shown. After each action the test checks both the grid model and the stored definitions.
 * ProgressWatch catches the progress window through an application-wide event filter and records
 * its title, its visibility and the bar values. Open must run before Model, Names, RunDialog or
 * Key, because all of them go through the form it creates.
 */
#include "reportdeftest.h"

#include "dateedit.h"
#include "fakeui.h"
#include "frmmain.h"
#include "frmprogress.h"
#include "frmreport.h"
#include "mainextension.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "reportextension.h"
#include "reportlistpage.h"
#include "testdb.h"
#include "textutil.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Three rounds of processEvents, so events posted while handling earlier ones also run before the
// checks.
void Pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A definition written directly, as an older program version may have left it.
qint64 InsertRawReport(const QString &name, const QString &extraCols = {}, const QString &extraVals = {})
{
    // extraCols must start with ", " and extraVals must hold the matching values, since both are
    // appended after EDITOUSERID and its 1. For example, ", RATEFLAG" goes with ", 0". Columns
    // left out, such as DATEFROM, keep whatever the table gives them.
    Statement st(conn(),
                 QStringLiteral("INSERT INTO REPORT (DESCRIPTION, PERIODFLAG, INCOMEFLAG, OUTCOMEFLAG, "
                                "OPERINCOMEFLAG, SHOWPROJECTS, REPORTCURRID, OUSERID, EDITOUSERID%1) "
                                "VALUES (:D, 1, 1, 1, 1, 1, 2, 1, 1%2)")
                     .arg(extraCols, extraVals));
    st.bindText("D", name);
    // Returns the ID of the new REPORT row.
    return st.execInsert("REPORT");
}

// The progress window the saving shows, watched as it appears: its title,
// whether it is on screen while its bar moves, and the bar's value when it
// appears and when it last moved.
class ProgressWatch : public QObject {
public:
    // The filter sits on the application object, so the progress form is seen wherever it is
    // created; the destructor removes it so later tests are not watched.
    ProgressWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~ProgressWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Copying is deleted because the filter and the connection are bound to this object's address.
    ProgressWatch(const ProgressWatch &) = delete;
    ProgressWatch &operator=(const ProgressWatch &) = delete;

    // VisibleWhileMoving starts true and can only turn false, once the form is hidden when the bar
    // moves.
    bool Shown = false, VisibleWhileMoving = true;
    QString Title;
    // The value when shown and the last one it moved to.
    std::vector<int> Seen() const { return Shown ? std::vector<int>{m_atShow, m_last} : std::vector<int>{}; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Only a Show event of a TProgressForm counts, and only the first one, because Shown
        // guards the rest.
        auto *p = e->type() == QEvent::Show ? qobject_cast<TProgressForm *>(o) : nullptr;
        if (p && !Shown) {
            Shown = true;
            VisibleWhileMoving = p->isVisible();
            Title = p->windowTitle();
            m_atShow = m_last = p->ProgressBar->value();
            // The connection has this as its context, so it ends when the watch is destroyed;
            // valueChanged fires only on an actual change.
            connect(p->ProgressBar, &QProgressBar::valueChanged, this, [this, p](int v) {
                VisibleWhileMoving = VisibleWhileMoving && p->isVisible();
                m_last = v;
            });
        }
        // Returns false so the event is still delivered normally.
        return false;
    }

private:
    // Both stay -1 until the window is shown; Seen returns nothing before then.
    int m_atShow = -1, m_last = -1;
};

} // namespace

class ReportListPage : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // When the database fixture skipped the test, nothing else is set up.
        if (IsSkipped())
            return;
        fake = std::make_unique<FakeUi>();
        // Registers the report-list extension so the main form builds the report page; TearDown
        // unregisters it under the name "reportlist".
        RegisterReportListExtension();
    }
    void TearDown() override
    {
        // Objects are released in reverse order of creation: the form, then the fake UI, then the
        // extension.
        form.reset();
        fake.reset();
        UnregisterMainExtension("reportlist");
        // The language goes back to 0 so the next test starts from the default.
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }
    TMainForm &Open(int languageId = 1)
    {
        // Each call gets a fresh settings directory, so settings saved by one test, such as the
        // sort order, can't carry into another.
        static std::atomic<int> n{0};
        const QString dir = QDir(TestTempDir()).filePath(QStringLiteral("replist%1").arg(++n));
        QDir().mkpath(dir);
        form = std::make_unique<TMainForm>();
        form->SettingsFileName = QDir(dir).filePath("settings.ini");
        // Language 1 shows the Russian texts and language 2 the English ones ("New report").
        state().CurrentLanguageID = languageId;
        state().CurrentUserID = 1;
        state().CurrentUserName = QStringLiteral("Администратор");
        form->show();
        Pump();
        return *form;
    }
    // The report page's model must be a TReportListModel, and Open must have run first.
    TReportListModel &Model() { return *qobject_cast<TReportListModel *>(form->ReportPage->Model()); }
    QStringList Names()
    {
        QStringList s;
        for (const auto &r : Model().Rows())
            s << r.Description;
        return s;
    }
    // Runs the command with the dialog script; the script returns the result.
    void RunDialog(const QString &command, std::function<int(TReportForm &)> script)
    {
        // The script's return value becomes the dialog's result, usually the one PressButton
        // gives. The handler is registered before the command runs because the command opens the
        // dialog.
        fake->onDialog("ReportForm", [script](QDialog *d) { return script(static_cast<TReportForm &>(*d)); });
        form->Execute(command);
    }
    void Key(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        // The key goes straight to GridKeyDown for the report page, the same path a key press in
        // the grid takes.
        form->GridKeyDown(form->ReportPage, &e);
    }
    std::unique_ptr<FakeUi> fake;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ReportListPage, NewDefinitionWithoutTouchingTheListsIsSavedWithItsDefaultsOnly)
{
    TMainForm &f = Open();
    EXPECT_EQ(Model().rowCount(), 0);
    ProgressWatch progress;
    RunDialog("ActionNewReport", [](TReportForm &d) {
        EXPECT_EQ(d.edtDescription->text(), "Новый отчет");
        EXPECT_EQ(d.edtDateFrom->text(), DateText(QDate::currentDate()));
        EXPECT_TRUE(d.btnRateFlag1->isChecked());
        EXPECT_EQ(d.ReportID, 0);
        for (TReportItemKind k : AllReportItemKinds)
            EXPECT_EQ(d.MasterState(k), ItemsAll);
        EXPECT_EQ(CheckStates(d.CheckListBoxCurrency), QString(d.CheckListBoxCurrency->count(), 'x'));
        return PressButton(&d, "btnOK");
    });
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join("|").toStdString();
    ASSERT_EQ(Model().rowCount(), 1);
    const qint64 id = f.ReportPage->CurrentID();
    ASSERT_GT(id, 0);
    const TReportDefinition d = *ReadReportDefinition(id);
    EXPECT_EQ(d.Description, "Новый отчет");
    EXPECT_EQ(d.PeriodFlag, 1);
    EXPECT_EQ(d.LastDays, 7);
    EXPECT_EQ(d.ReportCurrID, 2);
    EXPECT_EQ(d.RateFlag, 1);
    EXPECT_EQ(d.DateFrom, QDate::currentDate());
    // ItemsAll is stored as 1 for each of the five kinds.
    EXPECT_EQ(d.ItemFlags, (std::array<int, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(d.OperDebtToFlag, 1);
    EXPECT_EQ(d.OUserID, 1);
    for (TReportItemKind k : AllReportItemKinds)
        EXPECT_EQ(CountParams(k, id), 0);
    EXPECT_FALSE(progress.Shown);
}

TEST_F(ReportListPage, TouchedListsWriteTheUncheckedItemsWhileTheProgressWindowIsShown)
{
    const qint64 a = InsertNamed("ARTICLE", "ЯЯ left out");
    Open(2);
    ProgressWatch progress;
    RunDialog("ActionNewReport", [](TReportForm &d) {
        EXPECT_EQ(d.edtDescription->text(), "New report");
        EXPECT_EQ(d.CheckListBoxMaster->item(2)->text(), "contractors");
        // Unchecking one article turns the articles master gray, which is stored as ItemsSome.
        ToggleItem(d.CheckListBoxArticles, RowOfText(d.CheckListBoxArticles, "ЯЯ left out"));
        return PressButton(&d, "btnOK");
    });
    EXPECT_TRUE(progress.VisibleWhileMoving);
    // The title is this Russian text even though the form runs in language 2.
    EXPECT_EQ(progress.Title, "Обработка данных...");
    // The bar is 0 when the window appears and 100 when it last moves, and the window stays
    // visible the whole time.
    EXPECT_EQ(progress.Seen(), (std::vector<int>{0, 100}));
    const qint64 id = form->ReportPage->CurrentID();
    const TReportDefinition d = *ReadReportDefinition(id);
    EXPECT_EQ(d.ItemFlag(TReportItemKind::Articles), ItemsSome); // grayed is stored as 2
    EXPECT_EQ(d.ItemFlag(TReportItemKind::Projects), ItemsAll);
    EXPECT_EQ(d.Excluded[static_cast<int>(TReportItemKind::Articles)], std::vector<qint64>{a});
    EXPECT_EQ(CountParams(TReportItemKind::Articles, id), 1);
}

TEST_F(ReportListPage, CancelLeavesListRowAndExclusionsAlone)
{
    TReportExclusions ex;
    ex[1] = {3};
    TReportDefinition def = NewReportDefinition();
    def.Description = "kept";
    const qint64 id = SaveReportDefinition(def, &ex);
    TMainForm &f = Open();
    // Both commands are cancelled after changing the name and toggling the projects master, which
    // would clear the projects rows had the dialog been saved.
    for (const char *cmd : {"ActionNewReport", "ActionEditReport"}) {
        SCOPED_TRACE(cmd);
        RunDialog(cmd, [](TReportForm &d) {
            d.edtDescription->setText("changed");
            ToggleItem(d.CheckListBoxMaster, 1);
            return PressButton(&d, "btnCancel");
        });
        EXPECT_EQ(Names(), QStringList("kept"));
        EXPECT_EQ(f.ReportPage->CurrentID(), id);
        EXPECT_EQ(ReadReportDefinition(id)->Description, "kept");
        // Projects is kind 1, where ex[1] put its single row.
        EXPECT_EQ(CountParams(TReportItemKind::Projects, id), 1);
    }
}

TEST_F(ReportListPage, EditPresetsTheDialogFromTheRow)
{
    struct Case {
        const char *name;
        QString cols, vals;
        bool rate1, debtFrom, debtTo;
        std::array<int, 5> masters;
    };
    const Case cases[] = {
        {"rate 1, debts set, flags", ", RATEFLAG, OPERDEBTFROMFLAG, OPERDEBTTOFLAG, ARTICLEFLAG, PROJECTFLAG",
         ", 1, 1, 1, 2, 1", true, true, true, {2, 1, 0, 0, 0}},
        {"rate 0", ", RATEFLAG, OPERDEBTFROMFLAG", ", 0, 1", false, true, false, {0, 0, 0, 0, 0}},
        {"rate and debts empty, odd flag", ", CURRENCYFLAG, ACCOUNTFLAG", ", 7, 1", false, false, false,
         {0, 0, 0, 0, 1}},
    };
    for (const Case &c : cases)
        InsertRawReport(QString::fromLatin1(c.name), c.cols, c.vals);
    TMainForm &f = Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows are found by their names, since the IDs of the raw inserts were not kept.
        f.ReportPage->Locate(Model().IdAt(Names().indexOf(QString::fromLatin1(c.name))));
        const qint64 id = f.ReportPage->CurrentID();
        RunDialog("ActionEditReport", [&](TReportForm &d) {
            EXPECT_EQ(d.ReportID, id);
            EXPECT_EQ(d.edtDescription->text(), QString::fromLatin1(c.name));
            EXPECT_EQ(d.btnRateFlag1->isChecked(), c.rate1);
            EXPECT_EQ(d.btnRateFlag2->isChecked(), !c.rate1);
            EXPECT_EQ(d.CheckBoxOperDebtFrom->isChecked(), c.debtFrom);
            EXPECT_EQ(d.CheckBoxOperDebtTo->isChecked(), c.debtTo);
            for (TReportItemKind k : AllReportItemKinds)
                EXPECT_EQ(d.MasterState(k), c.masters[size_t(k)]) << int(k);
            // InsertRawReport sets no DATEFROM, so the date field is empty.
            EXPECT_EQ(d.edtDateFrom->text(), "");
            return PressButton(&d, "btnCancel");
        });
    }
}

TEST_F(ReportListPage, EditKeepsOrReplacesTheExclusionsAsTheListsWereTouched)
{
    TReportExclusions ex;
    ex[0] = {1, 2};
    ex[3] = {4};
    TReportDefinition def = NewReportDefinition();
    def.ItemFlags = {ItemsSome, ItemsAll, ItemsAll, ItemsSome, ItemsAll};
    def.PeriodFlag = PeriodInterval;
    def.DateFrom = QDate(2024, 2, 1);
    def.DateTo = QDate(2024, 2, 29);
    const qint64 id = SaveReportDefinition(def, &ex);
    Open();
    state().CurrentUserID = 2;
    RunDialog("ActionEditReport", [](TReportForm &d) {
        // Dates are shown and entered as day.month.year.
        EXPECT_EQ(d.edtDateFrom->text(), "01.02.2024");
        d.edtDescription->setText("renamed");
        d.edtDateTo->setText("15.03.2024");
        return PressButton(&d, "btnOK");
    });
    TReportDefinition r = *ReadReportDefinition(id);
    EXPECT_EQ(r.Description, "renamed");
    EXPECT_EQ(r.DateTo, QDate(2024, 3, 15));
    EXPECT_EQ(r.OUserID, 1);
    EXPECT_EQ(r.EditOUserID, 2);
    // The lists were not touched, so the stored rows stay: two articles and one currency.
    EXPECT_EQ(CountParams(TReportItemKind::Articles, id), 2);
    EXPECT_EQ(CountParams(TReportItemKind::Currencies, id), 1);
    EXPECT_EQ(Names(), QStringList("renamed"));

    // Touched, with every item checked: every row goes, nothing is written,
    // the progress still reaches 100.
    ProgressWatch progress;
    RunDialog("ActionEditReport", [](TReportForm &d) {
        // Articles and currencies start gray; one toggle makes them none and the next makes them
        // all.
        for (int k : {0, 3})
            if (d.MasterState(TReportItemKind(k)) != ItemsAll)
                ToggleItem(d.CheckListBoxMaster, k); // grayed -> none
        for (int k : {0, 3})
            ToggleItem(d.CheckListBoxMaster, k); // none -> all
        return PressButton(&d, "btnOK");
    });
    // Even with nothing to write, the last value the bar moves to is 100.
    EXPECT_EQ(progress.Seen().back(), 100);
    for (TReportItemKind k : AllReportItemKinds)
        EXPECT_EQ(CountParams(k, id), 0);
    EXPECT_EQ(ReadReportDefinition(id)->ItemFlags, (std::array<int, 5>{1, 1, 1, 1, 1}));
}

TEST_F(ReportListPage, ADateThatIsNoDateStopsTheSavingWithTheError)
{
    TReportExclusions ex;
    ex[0] = {1};
    const qint64 id = SaveReportDefinition(NewReportDefinition(), &ex);
    Open();
    RunDialog("ActionEditReport", [](TReportForm &d) {
        d.edtDescription->setText("changed");
        // February has no 31st, so the save stops with one message.
        d.edtDateFrom->setText("31.02.2024");
        ToggleItem(d.CheckListBoxMaster, 0);
        ToggleItem(d.CheckListBoxMaster, 0);
        return PressButton(&d, "btnOK");
    });
    EXPECT_EQ(fake->messages.size(), 1);
    EXPECT_EQ(ReadReportDefinition(id)->Description, "Новый отчет");
    EXPECT_EQ(CountParams(TReportItemKind::Articles, id), 1);
}

TEST_F(ReportListPage, CommandsOnAnEmptyListDoNothing)
{
    Open();
    form->Execute("ActionEditReport");
    form->Execute("ActionDeleteReport");
    form->Execute("ActionRefreshReport");
    // With no current row, edit and delete show nothing, and refresh adds no rows.
    EXPECT_TRUE(fake->dialogsShown.isEmpty());
    EXPECT_TRUE(fake->confirmations.isEmpty());
    EXPECT_EQ(Model().rowCount(), 0);
}

TEST_F(ReportListPage, DeleteAsksAndTakesTheDefinitionWithItsExclusions)
{
    TReportExclusions ex;
    for (auto &ids : ex)
        ids = {1};
    TReportDefinition a = NewReportDefinition(), b = NewReportDefinition();
    a.Description = "A";
    b.Description = "B";
    const qint64 ida = SaveReportDefinition(a, &ex);
    const qint64 idb = SaveReportDefinition(b, &ex);
    TMainForm &f = Open();
    f.ReportPage->Locate(idb);
    // The first confirmation is answered no, so both rows and their exclusions stay.
    fake->confirmAnswers = {false};
    f.Execute("ActionDeleteReport");
    // The confirmation quotes the current row's description.
    EXPECT_EQ(fake->confirmations, QStringList("Вы уверены, что хотите удалить запись \"B\"?"));
    EXPECT_EQ(Names(), (QStringList{"A", "B"}));
    EXPECT_EQ(CountParams(TReportItemKind::Accounts, idb), 1);

    Key(Qt::Key_Delete); // the key runs the same command; yes this time
    EXPECT_EQ(Names(), QStringList("A"));
    EXPECT_EQ(f.ReportPage->CurrentID(), ida) << "the last row gone, the previous one is current";
    for (TReportItemKind k : AllReportItemKinds) {
        EXPECT_EQ(CountParams(k, idb), 0);
        // Only the deleted definition's rows of every kind are gone; A keeps its one row per kind.
        EXPECT_EQ(CountParams(k, ida), 1);
    }
}

TEST_F(ReportListPage, SortRefreshAndKeysKeepTheCurrentDefinition)
{
    for (const char *n : {"B", "A", "C"}) {
        TReportDefinition d = NewReportDefinition();
        d.Description = n;
        SaveReportDefinition(d, nullptr);
    }
    TMainForm &f = Open();
    // The list opens sorted by description in ascending order, whatever order the rows were saved
    // in.
    EXPECT_EQ(Names(), (QStringList{"A", "B", "C"}));
    f.ReportPage->LocateRow(1);
    const qint64 b = f.ReportPage->CurrentID();
    auto *hdr = f.DBGridReport->horizontalHeader();
    // Clicking the icon column only sets TitleClicked; the order stays as it was.
    emit hdr->sectionClicked(0); // the icon column does not sort
    EXPECT_TRUE(f.TitleClicked);
    EXPECT_EQ(Names(), (QStringList{"A", "B", "C"}));
    // Each click on the description column flips the order, first to descending and then back.
    emit hdr->sectionClicked(1);
    EXPECT_EQ(Names(), (QStringList{"C", "B", "A"}));
    emit hdr->sectionClicked(1);
    EXPECT_EQ(Names(), (QStringList{"A", "B", "C"}));
    // Clicking another column starts it ascending, and the current row is kept by its ID through
    // each re-sort.
    emit hdr->sectionClicked(2);
    EXPECT_EQ(f.ReportSort.Order, "ASC");
    EXPECT_EQ(f.ReportPage->CurrentID(), b);

    // A row written elsewhere appears on refresh; the current row stays.
    TReportDefinition d = NewReportDefinition();
    d.Description = "D";
    SaveReportDefinition(d, nullptr);
    // Refresh re-reads the table, so the definition saved after Open appears as a fourth row.
    f.Execute("ActionRefreshReport");
    EXPECT_EQ(Model().rowCount(), 4);
    EXPECT_EQ(f.ReportPage->CurrentID(), b);

    // Enter edits, Insert creates, through the commands.
    fake->onDialog("ReportForm", [&](QDialog *dlg) {
        EXPECT_EQ(static_cast<TReportForm *>(dlg)->ReportID, b);
        return PressButton(dlg, "btnCancel");
    });
    // Enter opens the edit dialog for the current row, and Insert opens a new one with ReportID 0.
    Key(Qt::Key_Return);
    fake->onDialog("ReportForm", [&](QDialog *dlg) {
        EXPECT_EQ(static_cast<TReportForm *>(dlg)->ReportID, 0);
        return PressButton(dlg, "btnCancel");
    });
    Key(Qt::Key_Insert);
    EXPECT_EQ(fake->dialogsShown.size(), 2);
    // The double click opens the edit dialog even right after a title click.
    f.TitleClicked = true;
    fake->onDialog("ReportForm", [&](QDialog *dlg) { return PressButton(dlg, "btnCancel"); });
    f.GridDoubleClick(f.ReportPage);
    EXPECT_EQ(fake->dialogsShown.size(), 3);
}

TEST_F(ReportListPage, AuthorsThatNoLongerExistShowEmptyNames)
{
    // User 4242 has no row, so the list shows an empty author name but still shows an edit date
    // and a row icon.
    state().CurrentUserID = 4242;
    TReportDefinition d = NewReportDefinition();
    SaveReportDefinition(d, nullptr);
    Open();
    ASSERT_EQ(Model().rowCount(), 1);
    EXPECT_EQ(Model().Rows()[0].OUserDesc, "");
    EXPECT_FALSE(Model().Rows()[0].EditDate.isEmpty());
    EXPECT_FALSE(Model().data(Model().index(0, 0), Qt::DecorationRole).isNull()) << "row icon";
}

TEST_F(ReportListPage, CommandsTheUserMayNotRunDoNothing)
{
    TReportDefinition d = NewReportDefinition();
    SaveReportDefinition(d, nullptr);
    Open();
    for (const char *a : {"ActionNewReport", "ActionEditReport", "ActionDeleteReport"})
        form->Action(a)->setEnabled(false);
    Key(Qt::Key_Insert);
    Key(Qt::Key_Return);
    Key(Qt::Key_Delete);
    form->GridDoubleClick(form->ReportPage);
    EXPECT_TRUE(fake->dialogsShown.isEmpty());
    EXPECT_TRUE(fake->confirmations.isEmpty());
    EXPECT_EQ(Model().rowCount(), 1);
}
