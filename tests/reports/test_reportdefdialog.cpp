/*
 * Drives the report definition dialog through the FakeUi seam: a test registers a handler for the
 * dialog named "ReportForm", ui().execDialog shows the dialog and calls the handler, which changes
 * widgets and returns the result, and every message the dialog shows collects in fake.messages.
 * PresetNew fills each dialog as for a new report before it is shown. The tests cover the order of
 * OK's checks, Cancel, the master list following its detail lists, how a saved report's exclusions
 * appear, which fields a period or conversion enables, the round trip of fields through LoadFields
 * and StoreFields, and the English captions.
 */
#include "frmreport.h"
#include "reportdeftest.h"

#include "dateedit.h"
#include "fakeui.h"
#include "programstate.h"
#include "testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A dialog preset as the new-report command does.
void PresetNew(TReportForm &dlg)
{
    // Loads a new definition, then picks the first rate choice and puts every item kind in the all
    // state; the "defaults pass" case shows OK accepts this start.
    dlg.LoadFields(NewReportDefinition());
    dlg.btnRateFlag1->setChecked(true);
    for (TReportItemKind k : AllReportItemKinds)
        dlg.SetMasterState(k, ItemsAll);
}

} // namespace

class ReportDefDialog : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // User 1 and language 1, whose Russian messages the cases compare.
        state().CurrentUserID = 1;
        state().CurrentLanguageID = 1;
    }
    void TearDown() override
    {
        // Program state outlives the fixture, so the language goes back to 0 to keep later tests
        // from inheriting language 1.
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }
    // Shows the dialog through the seam, runs the steps and presses OK;
    // returns the result and the messages shown.
    int ShowAndPressOK(TReportForm &dlg, const std::function<void(TReportForm &)> &steps)
    {
        fake.onDialog("ReportForm", [&](QDialog *d) {
            steps(static_cast<TReportForm &>(*d));
            return PressButton(d, "btnOK");
        });
        return ui().execDialog(&dlg);
    }
    // Holds the dialog handlers and records each message shown; a test reusing it must clear
    // messages between runs.
    FakeUi fake;
};

TEST_F(ReportDefDialog, OkChecksTheEntriesInOrderAndStaysOpenOnTheFirstFailure)
{
    struct Case {
        const char *name;
        std::function<void(TReportForm &)> change;
        QString message; // empty: closes with OK
    };
    auto none = [](TReportForm &d, TReportItemKind k) { ToggleItem(d.CheckListBoxMaster, int(k)); };
    // The cases follow the order of OK's checks: the two parts, the operation kinds, each item
    // kind with projects before articles, contragents, currencies and accounts, then the detail
    // level. With projects and accounts both unchecked the projects message alone shows although
    // accounts are clicked first, and a kind in the some state passes.
    const Case cases[] = {
        {"defaults pass", [](TReportForm &) {}, ""},
        {"no part and no operation: only the first message",
         [](TReportForm &d) {
             // With both parts and every operation unchecked, only the parts message shows: OK
             // stops at the first failing check.
             for (QCheckBox *b : {d.CheckBoxIncome, d.CheckBoxOutcome, d.CheckBoxOperIncome, d.CheckBoxOperOutcome,
                                  d.CheckBoxOperConvert, d.CheckBoxOperTransfer, d.CheckBoxOperDebtFrom,
                                  d.CheckBoxOperDebtTo})
                 b->setChecked(false);
         },
         "Не выбраны ни доходная, ни расходная части !!!"},
        {"one part is enough", [](TReportForm &d) { d.CheckBoxIncome->setChecked(false); }, ""},
        {"no operation kind",
         [](TReportForm &d) {
             // Both parts stay checked; every operation kind goes off.
             for (QCheckBox *b : {d.CheckBoxOperIncome, d.CheckBoxOperOutcome, d.CheckBoxOperConvert,
                                  d.CheckBoxOperTransfer, d.CheckBoxOperDebtFrom, d.CheckBoxOperDebtTo})
                 b->setChecked(false);
         },
         "Не выбраны операции !!!"},
        {"debts alone count as operations",
         [](TReportForm &d) {
             // Only CheckBoxOperDebtTo stays checked, and that is enough operations for OK.
             for (QCheckBox *b : {d.CheckBoxOperIncome, d.CheckBoxOperOutcome, d.CheckBoxOperConvert,
                                  d.CheckBoxOperTransfer, d.CheckBoxOperDebtFrom})
                 b->setChecked(false);
         },
         ""},
        {"projects and accounts unchecked: projects first",
         [&](TReportForm &d) { none(d, TReportItemKind::Accounts), none(d, TReportItemKind::Projects); },
         "Следует выбрать проекты !!!"},
        {"articles unchecked", [&](TReportForm &d) { none(d, TReportItemKind::Articles); }, "Следует выбрать статьи !!!"},
        {"contragents unchecked", [&](TReportForm &d) { none(d, TReportItemKind::Contragents); },
         "Следует выбрать контрагенты !!!"},
        {"currencies unchecked", [&](TReportForm &d) { none(d, TReportItemKind::Currencies); },
         "Следует выбрать валюты !!!"},
        {"accounts unchecked", [&](TReportForm &d) { none(d, TReportItemKind::Accounts); }, "Следует выбрать счета !!!"},
        {"a grayed kind passes", [](TReportForm &d) { d.SetMasterState(TReportItemKind::Currencies, ItemsSome); }, ""},
        {"no detail level",
         [](TReportForm &d) {
             // Projects, articles and divided sides all off: nothing left to detail by.
             for (QCheckBox *b : {d.CheckBoxShowProjects, d.CheckBoxShowArticles, d.CheckBoxDevideIncome})
                 b->setChecked(false);
         },
         "Следует выбрать параметры детализации !!!"},
        {"operations and contragents are no detail level",
         [](TReportForm &d) {
             // With divided sides still checked OK accepts, so the division alone counts as a
             // detail level, while the case above fails whatever operations and contragents hold.
             for (QCheckBox *b : {d.CheckBoxShowProjects, d.CheckBoxShowArticles})
                 b->setChecked(false);
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One FakeUi serves every case, so the messages of the previous case are dropped first.
        fake.messages.clear();
        // A fresh dialog per case, so no change carries over into the next case.
        TReportForm dlg;
        PresetNew(dlg);
        bool stayedOpen = false;
        fake.onDialog("ReportForm", [&](QDialog *d) {
            c.change(dlg);
            const int r = PressButton(d, "btnOK");
            // Read after OK: a dialog still visible means OK refused and left it open.
            stayedOpen = d->isVisible();
            return r;
        });
        const int r = ui().execDialog(&dlg);
        // An empty message means OK must accept with nothing shown; otherwise exactly that one
        // message, joined with |, and the dialog left open.
        if (c.message.isEmpty()) {
            EXPECT_EQ(r, QDialog::Accepted);
            EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("|").toStdString();
        } else {
            EXPECT_TRUE(stayedOpen);
            EXPECT_NE(r, QDialog::Accepted);
            EXPECT_EQ(fake.messages.join("|").toStdString(), c.message.toStdString());
        }
    }
}

TEST_F(ReportDefDialog, CancelAlwaysCloses)
{
    TReportForm dlg;
    PresetNew(dlg);
    // Both parts unchecked would fail OK's first check, yet Cancel closes with Rejected and shows
    // nothing.
    dlg.CheckBoxIncome->setChecked(false);
    dlg.CheckBoxOutcome->setChecked(false);
    fake.onDialog("ReportForm", [](QDialog *d) { return PressButton(d, "btnCancel"); });
    EXPECT_EQ(ui().execDialog(&dlg), QDialog::Rejected);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(ReportDefDialog, MasterAndDetailChecksFollowEachOther)
{
    // Three articles so the list has at least three items to click.
    for (const char *n : {"a1", "a2", "a3"})
        InsertNamed("ARTICLE", n);
    TReportForm dlg;
    PresetNew(dlg);
    fake.onDialog("ReportForm", [&](QDialog *) -> int {
        QListWidget *l = dlg.CheckListBoxArticles;
        QListWidget *m = dlg.CheckListBoxMaster;
        const int n = l->count();
        EXPECT_GE(n, 3);
        EXPECT_FALSE(dlg.Modified);
        // CheckStates gives x for a checked item and . for an unchecked one; the preset starts
        // with every article checked and the dialog unmodified.
        EXPECT_EQ(CheckStates(l), QString(n, 'x'));
        // Unchecking one detail item marks the dialog modified and grays the articles' master
        // item.
        ToggleItem(l, 0);
        EXPECT_TRUE(dlg.Modified);
        EXPECT_EQ(dlg.MasterState(TReportItemKind::Articles), ItemsSome);
        for (int i = 1; i < n; ++i)
            ToggleItem(l, i);
        EXPECT_EQ(dlg.MasterState(TReportItemKind::Articles), ItemsNone);
        // Clicking every item once more checks them all and the master returns to all.
        for (int i = 0; i < n; ++i)
            ToggleItem(l, i);
        EXPECT_EQ(dlg.MasterState(TReportItemKind::Articles), ItemsAll);
        // A grayed master item: one click unchecks it and every item, the
        // next checks them all.
        ToggleItem(l, 1);
        EXPECT_EQ(dlg.MasterState(TReportItemKind::Articles), ItemsSome);
        ToggleItem(m, 0);
        EXPECT_EQ(dlg.MasterState(TReportItemKind::Articles), ItemsNone);
        EXPECT_EQ(CheckStates(l), QString(n, '.'));
        ToggleItem(m, 0);
        EXPECT_EQ(dlg.MasterState(TReportItemKind::Articles), ItemsAll);
        EXPECT_EQ(CheckStates(l), QString(n, 'x'));
        // With every article checked again no article id is left to exclude.
        EXPECT_EQ(dlg.UncheckedIds(TReportItemKind::Articles), std::vector<qint64>{});
        // Selecting a master item shows its list alone.
        m->setCurrentRow(3);
        // Row 3 of the master list is the currencies' item: selecting it shows their list and
        // hides the articles'.
        EXPECT_TRUE(dlg.CheckListBoxCurrency->isVisible());
        EXPECT_FALSE(dlg.CheckListBoxArticles->isVisible());
        // Rejected closes the dialog without OK's checks.
        return QDialog::Rejected;
    });
    ui().execDialog(&dlg);
}

TEST_F(ReportDefDialog, ListsShowTheReportsExclusionsUnlessTheKindIsAll)
{
    // Two articles whose names sort after the others, one to exclude and one to keep. Of the two
    // contragents, the one named "a group" differs by InsertNamed's last argument and is expected
    // nowhere in the list.
    const qint64 a = InsertNamed("ARTICLE", "ЯЯ excluded");
    InsertNamed("ARTICLE", "ЯЯЯ kept");
    const qint64 g = InsertNamed("CONTRAGENT", "a group", 1);
    const qint64 c = InsertNamed("CONTRAGENT", "a contragent", 0);
    // Index 0 holds the articles' exclusions and 2 the contragents'; saving the definition with
    // them gives the report id the cases load.
    TReportExclusions ex;
    ex[0] = {a};
    ex[2] = {c};
    TReportDefinition def = NewReportDefinition();
    const qint64 id = SaveReportDefinition(def, &ex);

    struct Case {
        const char *name;
        qint64 reportId;
        int articleState;
        bool excludedShownUnchecked;
    };
    // Id 0 is a new definition with nothing saved. For the saved report the articles' master state
    // decides: in all every item shows checked, in some and none the saved exclusion shows
    // unchecked.
    const Case cases[] = {{"new definition", 0, ItemsAll, false},
                          {"kind all", id, ItemsAll, false},
                          {"kind some", id, ItemsSome, true},
                          {"kind none", id, ItemsNone, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TReportForm dlg;
        PresetNew(dlg);
        dlg.ReportID = k.reportId;
        dlg.SetMasterState(TReportItemKind::Articles, k.articleState);
        // Contragents stay in the some state in every case, so their exclusion shows unchecked
        // whenever a saved report is loaded.
        dlg.SetMasterState(TReportItemKind::Contragents, ItemsSome);
        fake.onDialog("ReportForm", [&](QDialog *) -> int {
            const QListWidget *l = dlg.CheckListBoxArticles;
            const int ra = RowOfText(l, "ЯЯ excluded");
            if (ra < 0) {
                ADD_FAILURE() << "article missing";
                return QDialog::Rejected;
            }
            // The excluded article is unchecked just where the case expects; the kept one is
            // checked in every case.
            EXPECT_EQ(l->item(ra)->checkState() == Qt::Unchecked, k.excludedShownUnchecked);
            EXPECT_EQ(l->item(RowOfText(l, "ЯЯЯ kept"))->checkState(), Qt::Checked);
            // Items are listed in name order, so the excluded article sits directly above the kept
            // one.
            EXPECT_EQ(ra + 1, RowOfText(l, "ЯЯЯ kept")); // name order
            const QListWidget *cl = dlg.CheckListBoxContragents;
            // The group's name never appears among the contragents.
            EXPECT_EQ(RowOfText(cl, "a group"), -1);
            if (RowOfText(cl, "a contragent") < 0) {
                ADD_FAILURE() << "contragent missing";
                return QDialog::Rejected;
            }
            EXPECT_EQ(cl->item(RowOfText(cl, "a contragent"))->checkState() == Qt::Unchecked, k.reportId != 0);
            // Filling the lists from a saved report does not mark the dialog modified.
            EXPECT_FALSE(dlg.Modified);
            return QDialog::Rejected;
        });
        ui().execDialog(&dlg);
    }
    (void)g;
}

TEST_F(ReportDefDialog, PeriodAndConversionEnableTheirFields)
{
    struct Case {
        int period;
        bool days, dates;
    };
    // Period 3 enables the day count and period 4 both dates; 1 and 2 enable neither.
    const Case cases[] = {{1, false, false}, {2, false, false}, {3, true, false}, {4, false, true}};
    TReportForm dlg;
    PresetNew(dlg);
    fake.onDialog("ReportForm", [&](QDialog *) -> int {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.period);
            // PeriodItems is zero-based, so period p is item p - 1.
            dlg.PeriodItems[size_t(c.period - 1)]->setChecked(true);
            EXPECT_EQ(dlg.edtLastDays->isEnabled(), c.days);
            EXPECT_EQ(dlg.edtDateFrom->isEnabled(), c.dates);
            EXPECT_EQ(dlg.edtDateTo->isEnabled(), c.dates);
        }
        // Without conversion the rate currency is disabled and both rate choices hidden; checking
        // it again brings them back.
        dlg.CheckBoxToCurr->setChecked(false);
        EXPECT_FALSE(dlg.cmbRateCurrency->isEnabled());
        EXPECT_FALSE(dlg.btnRateFlag1->isVisible());
        EXPECT_FALSE(dlg.btnRateFlag2->isVisible());
        dlg.CheckBoxToCurr->setChecked(true);
        EXPECT_TRUE(dlg.cmbRateCurrency->isEnabled());
        EXPECT_TRUE(dlg.btnRateFlag2->isVisible());
        return QDialog::Rejected;
    });
    ui().execDialog(&dlg);
}

TEST_F(ReportDefDialog, FieldsGoBackIntoTheDefinitionAsShown)
{
    TReportDefinition d = NewReportDefinition();
    d.PeriodFlag = PeriodLastDays;
    d.LastDays = 45;
    d.OperConvertFlag = 0;
    d.ShowOperations = 0;
    d.ReportCurrID = 3;
    TReportForm dlg;
    dlg.LoadFields(d);
    // PeriodLastDays selects the third period item, index 2, and StoreFields writes it back as 3.
    EXPECT_TRUE(dlg.PeriodItems[2]->isChecked());
    EXPECT_FALSE(dlg.CheckBoxOperConvert->isChecked());
    // back starts empty, so every field compared below comes from the dialog; OperDebtToFlag 1 is
    // the new definition's value passing through.
    TReportDefinition back;
    dlg.StoreFields(back);
    EXPECT_EQ(back.PeriodFlag, 3);
    EXPECT_EQ(back.LastDays, 45);
    EXPECT_EQ(back.OperConvertFlag, 0);
    EXPECT_EQ(back.ShowOperations, 0);
    EXPECT_EQ(back.OperDebtToFlag, 1);
    EXPECT_EQ(back.ReportCurrID, 3);
    EXPECT_EQ(back.Description, d.Description);
    // A stored count longer than anyone may type goes back unchanged;
    // three digits are typed, no more.
    d.LastDays = 1234;
    // A four-digit count, loaded and stored without any typing, keeps its value.
    dlg.LoadFields(d);
    dlg.StoreFields(back);
    EXPECT_EQ(back.LastDays, 1234);
    // Shown and focused so the key clicks reach the edit; of the five digits typed only the first
    // three are taken.
    dlg.show();
    dlg.edtLastDays->setText(QString());
    dlg.edtLastDays->setFocus();
    QTest::keyClicks(dlg.edtLastDays, QStringLiteral("12345"));
    EXPECT_EQ(dlg.edtLastDays->text(), QStringLiteral("123"));
}

TEST_F(ReportDefDialog, EnglishChangesCaptionsAndMessagesButNotButtons)
{
    // Language 2: captions and messages in English.
    state().CurrentLanguageID = 2;
    TReportForm dlg;
    PresetNew(dlg);
    // No detail level, so OK shows the detail message, here in English.
    dlg.CheckBoxShowProjects->setChecked(false);
    dlg.CheckBoxShowArticles->setChecked(false);
    dlg.CheckBoxDevideIncome->setChecked(false);
    ShowAndPressOK(dlg, [](TReportForm &) {});
    EXPECT_EQ(dlg.windowTitle(), "Report");
    EXPECT_EQ(dlg.GroupBox4->title(), "Detailed");
    EXPECT_EQ(dlg.CheckBoxOperDebtFrom->text(), "Give credit");
    EXPECT_EQ(dlg.PeriodItems[3]->text(), "Interval");
    // The button captions keep their Russian text.
    EXPECT_EQ(dlg.btnCancel->text(), "Отмена");
    EXPECT_EQ(fake.messages, QStringList("Choose what the report details !!!"));
}
