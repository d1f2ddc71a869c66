// The accounts-state window, the period dialog and the state window, driven
// through the main window's commands.
#include "accountstate.h"
#include "dmunit.h"
#include "statement.h"
#include "dateedit.h"
#include "frmaccountsstate.h"
#include "frmstate.h"
#include "gridexport.h"
#include "programstate.h"
#include "statefixture.h"
#include "stategrid.h"
#include "statewindowfixture.h"
#include "textutil.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Read once when the file's statics are set up. Every test in the file dates its operations
// against this value.
const QDate Today = QDate::currentDate();

// The cells that carry an object (their colours), titles included.
int CellObjects(const TStateGrid &g)
{
    // Counts cells with a non-null Object across every row and column, the title row included.
    int n = 0;
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColumnCount(); ++c)
            n += g.Object(c, r) != nullptr;
    return n;
}

TEST_F(StateWindowTest, AccountsStateOpensOnTodayWithColouredBalances)
{
    // This adds a second account. The base account gets an income of 1234.5 in currency 1. The new
    // account gets an outlay of 12.5 in currency 2 at rate 30.
    const qint64 card = AddStateAccount(QStringLiteral("Альфа"));
    AddIncome(1, 1, 1234.5, Today);
    AddOutcome(card, 2, 12.5, Today, 30);
    AddIncome(card, 1, 5, Today.addDays(1)); // tomorrow: not yet
    TMainForm &f = Open();
    bool ran = false;
    fake->onDialog(QStringLiteral("AccountsStateForm"), [&](QDialog *d) {
        auto *w = qobject_cast<TAccountsStateForm *>(d);
        TStateGrid *g = w->TotalGrid;
        ran = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Остатки по счетам"));
        EXPECT_EQ(w->edtDateTo->date(), Today);
        EXPECT_EQ(g->ColumnCount(), 3);
        // Two accounts plus a title row and a totals row give 4 rows. One name column plus two
        // currencies give 3 columns.
        EXPECT_EQ(g->RowCount(), 4); // titles, two accounts, totals
        EXPECT_EQ(g->Cell(0, 0), QStringLiteral("Счет"));
        EXPECT_EQ(g->Cell(1, 0), QStringLiteral("RUB"));
        EXPECT_EQ(g->Cell(2, 0), QStringLiteral("USD"));
        EXPECT_EQ(g->Cell(0, 1), QStringLiteral("Альфа"));
        // A zero balance shows as an empty cell and not as 0.00.
        EXPECT_EQ(g->Cell(1, 1), QString());
        EXPECT_EQ(g->Cell(2, 1), QStringLiteral("-12.50"));
        // Thousands are grouped with a space and the decimal mark is a point on screen.
        EXPECT_EQ(g->Cell(1, 2), QStringLiteral("1 234.50"));
        EXPECT_EQ(g->Cell(0, 3), QStringLiteral("ИТОГО:"));
        EXPECT_EQ(g->Cell(1, 3), QStringLiteral("1 234.50"));
        EXPECT_EQ(g->Cell(2, 3), QStringLiteral("-12.50"));
        // Colours: name cells yellow, the totals label steel blue, minus in red.
        EXPECT_EQ(g->CellBackground(0, 1), QColor(255, 255, 0));
        EXPECT_EQ(g->CellBackground(0, 3), QColor(153, 180, 209));
        EXPECT_EQ(g->CellTextColor(2, 1), QColor(255, 0, 0));
        EXPECT_EQ(g->CellTextColor(1, 2), QColor(0, 0, 0));
        // The empty cell still carries an object, and its colour is black: only negative amounts
        // are red.
        EXPECT_EQ(g->Object(1, 1)->Color, statecolor::Black); // an empty cell is not red
        // 3 body rows × 3 columns = 9. The title row carries no objects.
        EXPECT_EQ(CellObjects(*g), 9); // every cell below the titles
        EXPECT_EQ(g->Object(0, 0), nullptr);

        // Another date from the calendar: the table and the field follow it;
        // an account added meanwhile shows up.
        AddStateAccount(QStringLiteral("Бета"));
        w->edtDateToAcceptDate(Today.addDays(1));
        EXPECT_EQ(w->edtDateTo->date(), Today.addDays(1));
        // Three accounts give 5 rows. Tomorrow's income of 5 now counts for the card, and objects
        // grow to 4 × 3 = 12.
        EXPECT_EQ(g->RowCount(), 5);
        EXPECT_EQ(g->Cell(1, 1), QStringLiteral("5.00"));
        EXPECT_EQ(CellObjects(*g), 12);
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowAccountsState"));
    EXPECT_TRUE(ran);
    // The message list is printed if the test fails.
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join(u'|').toStdString();
}

TEST_F(StateWindowTest, AccountsStateInEnglish)
{
    TMainForm &f = Open(2);
    fake->onDialog(QStringLiteral("AccountsStateForm"), [&](QDialog *d) {
        auto *w = qobject_cast<TAccountsStateForm *>(d);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Accounts state"));
        EXPECT_EQ(w->lblDate->text(), QStringLiteral("Date:"));
        EXPECT_EQ(w->btnExportExcel->text(), QStringLiteral("Export to Excel"));
        EXPECT_EQ(w->TotalGrid->Cell(0, 0), QStringLiteral("Account"));
        EXPECT_EQ(w->TotalGrid->Cell(0, w->TotalGrid->RowCount() - 1), QStringLiteral("TOTAL:"));
        // Currency codes are stored once, so they show the same in both languages.
        EXPECT_EQ(w->TotalGrid->Cell(1, 0), QStringLiteral("RUB")); // stored names in both languages
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowAccountsState"));
    EXPECT_EQ(fake->dialogsShown, QStringList{QStringLiteral("AccountsStateForm")});
}

TEST_F(StateWindowTest, ExportWritesTheGridWithDecimalCommasAndOpensIt)
{
    AddIncome(1, 1, 1234.5, Today);
    TAccountsStateForm w;
    const QString folder = TempFolder(QStringLiteral("export"));
    // Export writes into the working folder, so a private temporary folder keeps this test's file
    // apart.
    SetWorkingFolder(folder);
    w.Fill(DateText(Today));
    w.btnExportExcel->click();
    const QString path = QDir(folder).filePath(QStringLiteral("accountreport.xls"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The exported file uses a decimal comma where the screen uses a point. Each cell ends with
    // CRLF.
    EXPECT_TRUE(text.contains(QStringLiteral(">&nbsp;1 234,50</td>\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(">&nbsp;Основной счет</td>\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(">&nbsp;ИТОГО:</td>\r\n")));
    // No bgcolor appears, so the grid's colours are not carried into the export.
    EXPECT_FALSE(text.contains(QStringLiteral("bgcolor")));
    ASSERT_EQ(fake->openedUrls.size(), 1u);
    EXPECT_EQ(fake->openedUrls[0].toLocalFile(), path);
    EXPECT_TRUE(fake->messages.isEmpty());

    // When nothing opens the file it is reported, and the file stays.
    fake->openUrlResult = false;
    w.btnExportExcel->click();
    EXPECT_EQ(fake->messages.size(), 1);
    EXPECT_TRUE(QFile::exists(path));

    // A file that cannot be written is reported, not thrown on: a folder
    // stands in its place.
    ASSERT_TRUE(QFile::remove(path));
    // A folder with the file's name stops the write. The failure must come as a second message and
    // not as an exception.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("accountreport.xls")));
    w.btnExportExcel->click();
    // The global working folder is reset before the checks, so a failed assertion cannot leave
    // later tests writing into this folder.
    SetWorkingFolder({});
    EXPECT_EQ(fake->messages.size(), 2);
}

TEST_F(StateWindowTest, AFailingFirstFillShowsTheErrorAndNoWindow)
{
    TMainForm &f = Open();
    // Renaming the table makes the first fill fail. The command must then show one message and
    // never show the window.
    Statement(conn(), QStringLiteral("ALTER TABLE ACCOUNT RENAME TO ACCOUNT_GONE")).exec();
    f.Execute(QStringLiteral("ActionShowAccountsState"));
    EXPECT_TRUE(fake->dialogsShown.isEmpty());
    EXPECT_EQ(fake->messages.size(), 1);
}

TEST_F(StateWindowTest, EmptyReferenceBooksGiveTheBareTable)
{
    Statement(conn(), QStringLiteral("DELETE FROM ACCOUNT")).exec();
    TAccountsStateForm w;
    w.Fill(DateText(Today));
    // With no accounts, only the title and totals rows remain. The columns still hold the name
    // plus the two currencies.
    EXPECT_EQ(w.TotalGrid->RowCount(), 2); // titles and totals
    EXPECT_EQ(w.TotalGrid->ColumnCount(), 3);
    Statement(conn(), QStringLiteral("DELETE FROM OCURRENCY")).exec();
    // Accepting the same date refills the grid from the database. With no currencies left, only
    // the name column remains.
    w.edtDateToAcceptDate(Today);
    EXPECT_EQ(w.TotalGrid->ColumnCount(), 1);
    EXPECT_EQ(w.TotalGrid->Cell(0, 1), QStringLiteral("ИТОГО:"));
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_F(StateWindowTest, StateOfTheChosenAccountOverThePeriod)
{
    const QDate first(Today.year(), Today.month(), 1);
    // Currency 1 gets +100 on the first of the month and -30 two days later. Currency 2 gets -4 on
    // the day before the period starts.
    AddIncome(1, 1, 100, first);
    AddOutcome(1, 1, 30, first.addDays(2));
    AddOutcome(1, 2, 4, first.addDays(-1), 30);
    TMainForm &f = Open();
    f.FillAccounts(1);
    fake->onDialog(QStringLiteral("PeriodForm"), [&](QDialog *d) {
        auto *p = qobject_cast<TPeriodForm *>(d);
        // Every command starts from the first day of this month to today.
        EXPECT_EQ(p->edtDateFrom->text(), DateText(first));
        EXPECT_EQ(p->edtDateTo->text(), DateText(Today));
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Выбор периода"));
        // The end of the period is moved to the sixth day, so both currency-1 operations fall
        // inside it.
        p->edtDateTo->setText(DateText(first.addDays(5)));
        // PressButton returns the result the named button gives the dialog.
        return PressButton(d, QStringLiteral("btnOK"));
    });
    bool shown = false;
    fake->onDialog(QStringLiteral("StateForm"), [&](QDialog *d) {
        auto *w = qobject_cast<TStateForm *>(d);
        TStateGrid *g = w->TotalGrid;
        shown = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Состояние счета c: ") + DateText(first) + QStringLiteral(" по: ") +
                                        DateText(first.addDays(5)));
        EXPECT_EQ(g->RowCount(), 3);
        EXPECT_EQ(g->Cell(0, 0), QStringLiteral("Валюта"));
        EXPECT_EQ(g->Cell(1, 0), QStringLiteral("На начало периода"));
        EXPECT_EQ(g->Cell(2, 0), QStringLiteral("Баланс"));
        EXPECT_EQ(g->Cell(3, 0), QStringLiteral("На конец периода"));
        EXPECT_EQ(g->Cell(0, 1), QStringLiteral("RUB"));
        EXPECT_EQ(g->Cell(1, 1), QString());
        // Currency 1 starts empty, changes by 100 - 30 = 70 and ends at 70. Currency 2 starts at
        // -4 from before the period, does not change, and ends at -4.
        EXPECT_EQ(g->Cell(2, 1), QStringLiteral("70.00"));
        EXPECT_EQ(g->Cell(3, 1), QStringLiteral("70.00"));
        EXPECT_EQ(g->Cell(1, 2), QStringLiteral("-4.00"));
        EXPECT_EQ(g->Cell(2, 2), QString());
        EXPECT_EQ(g->Cell(3, 2), QStringLiteral("-4.00"));
        EXPECT_EQ(g->CellTextColor(1, 2), QColor(255, 0, 0));
        EXPECT_EQ(g->CellTextColor(2, 2), QColor(0, 0, 0));
        EXPECT_EQ(g->CellBackground(0, 1), QColor(255, 255, 0));
        EXPECT_EQ(w->btnOK->text(), QStringLiteral("OK"));
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowState"));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join(u'|').toStdString();
}

TEST_F(StateWindowTest, AllAccountsWhenNoneIsChosenAndTypedShortDates)
{
    const qint64 card = AddStateAccount(QStringLiteral("Карта"));
    AddTransfer(1, card, 1, 500, QDate(2011, 2, 3));
    TMainForm &f = Open();
    // ActionNullAccount clears the chosen account, and GetAccountID then returns -1, which means
    // all accounts.
    f.Execute(QStringLiteral("ActionNullAccount"));
    ASSERT_EQ(f.GetAccountID(), -1);
    fake->onDialog(QStringLiteral("PeriodForm"), [&](QDialog *d) {
        auto *p = qobject_cast<TPeriodForm *>(d);
        p->edtDateFrom->setText(QStringLiteral("1.2.2011"));
        // Short dates are accepted. The title shows them with two-digit day and month and a
        // four-digit year.
        p->edtDateTo->setText(QStringLiteral("28.2.11"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    fake->onDialog(QStringLiteral("StateForm"), [&](QDialog *d) {
        auto *w = qobject_cast<TStateForm *>(d);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Состояние всех счетов c: 01.02.2011 по: 28.02.2011"));
        // Over all accounts the transfer changes nothing.
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(w->TotalGrid->Cell(c, 1), QString()) << c;
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowState"));
    EXPECT_EQ(fake->dialogsShown, (QStringList{QStringLiteral("PeriodForm"), QStringLiteral("StateForm")}));
}

TEST_F(StateWindowTest, CancelOrABadDateShowsNoState)
{
    TMainForm &f = Open();
    // Cancel ends the command after the period dialog, with no message.
    fake->onDialog(QStringLiteral("PeriodForm"), [](QDialog *d) { return PressButton(d, QStringLiteral("btnCancel")); });
    f.Execute(QStringLiteral("ActionShowState"));
    EXPECT_EQ(fake->dialogsShown, QStringList{QStringLiteral("PeriodForm")});
    EXPECT_TRUE(fake->messages.isEmpty());

    fake->onDialog(QStringLiteral("PeriodForm"), [](QDialog *d) {
        // 31 February is not a date. The command shows one message that quotes the text as it was
        // typed, and opens no state window.
        qobject_cast<TPeriodForm *>(d)->edtDateTo->setText(QStringLiteral("31.02.2024"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    f.Execute(QStringLiteral("ActionShowState"));
    EXPECT_EQ(fake->dialogsShown.count(QStringLiteral("StateForm")), 0);
    ASSERT_EQ(fake->messages.size(), 1);
    EXPECT_TRUE(fake->messages[0].contains(QStringLiteral("31.02.2024")));
}

TEST_F(StateWindowTest, EnglishPeriodDialogAndStateWindow)
{
    TMainForm &f = Open(2);
    fake->onDialog(QStringLiteral("PeriodForm"), [](QDialog *d) {
        auto *p = qobject_cast<TPeriodForm *>(d);
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Select period"));
        EXPECT_EQ(p->lblDateFrom->text(), QStringLiteral("Period from:"));
        EXPECT_EQ(p->lblDateTo->text(), QStringLiteral("to:"));
        // The OK and Cancel buttons keep their Cyrillic texts in English, while the title and
        // labels are translated.
        EXPECT_EQ(p->btnOK->text(), QStringLiteral("ОК")); // Cyrillic, unchanged
        EXPECT_EQ(p->btnCancel->text(), QStringLiteral("Отмена"));
        return PressButton(d, QStringLiteral("btnOK"));
    });
    fake->onDialog(QStringLiteral("StateForm"), [](QDialog *d) {
        auto *w = qobject_cast<TStateForm *>(d);
        EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Account balance from: ")));
        EXPECT_EQ(w->TotalGrid->Cell(0, 0), QStringLiteral("Currency"));
        EXPECT_EQ(w->TotalGrid->Cell(1, 0), QStringLiteral("The begin of period"));
        EXPECT_EQ(w->TotalGrid->Cell(2, 0), QStringLiteral("Balance"));
        EXPECT_EQ(w->TotalGrid->Cell(3, 0), QStringLiteral("The end of period"));
        return int(QDialog::Accepted);
    });
    f.Execute(QStringLiteral("ActionShowState"));
    EXPECT_EQ(fake->dialogsShown.size(), 2);
}

} // namespace
