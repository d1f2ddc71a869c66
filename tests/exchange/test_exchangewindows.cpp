// The exchange windows and the main window's commands, driven through
// their own handlers with the scripted UI seam.
#include "checklist.h"
#include "dmunit.h"
#include "encoding.h"
#include "exchangeextension.h"
#include "fakeui.h"
#include "frmexport.h"
#include "frmimport.h"
#include "frmmain.h"
#include "frmreflist.h"
#include "mainpage.h"
#include "dateedit.h"
#include "listdocument.h"
#include "mainextension.h"
#include "mainformfixture.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "textutil.h"
#include "transaction.h"
#include "xmlexchange.h"
#include "xmltestutil.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>

namespace {

// Returns a fresh directory under the test temp folder, named by the stem plus a counter shared by
// every call, e.g. "xml1", then "xml2". mkpath creates the directory and any missing parents, so
// tests never share or reuse a folder.
QString NewDir(const char *stem)
{
    // Atomic, so callers on different threads still get distinct numbers; the pre-increment makes
    // the first name end in 1.
    static std::atomic<int> n{0};
    const QString dir = QDir(TestTempDir()).filePath(QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(++n));
    QDir().mkpath(dir);
    return dir;
}

// Inserts one OPERATION row for the given type, day and account, with currency 1, sum 100, not
// planned and every other key set to 1, and returns its new key. isCommission marks a commission
// row, which the export list leaves out.
qint64 AddOperation(int type, const QDate &day, qint64 account, const QString &description, int isCommission = 0)
{
    Statement st(conn(),
                 QStringLiteral("INSERT INTO OPERATION (OPERTYPE, OPERDATE, ACCOUNTID, DESCRIPTION, ISCOMMISSION, "
                                "CURRTOID, SUMTO, PLAN, ARTICLEID, PROJECTID, CONTRAGENTID, OUSERID, EDITOUSERID) "
                                "VALUES (:T, :D, :A, :S, :C, 1, 100, 0, 1, 1, 1, 1, 1)"));
    // The description goes through EncodeStoredText, the form stored text takes; the windows
    // decode it, which is why the tests compare against the plain text.
    st.bindInt("T", type).bindDate("D", day).bindInt("A", account).bindText("S", EncodeStoredText(description));
    st.bindInt("C", isCommission);
    return st.execInsert(QStringLiteral("OPERATION"));
}

// Counts the rows of a table. The name is spliced into the SQL text, so pass only fixed table
// names.
qint64 Count(const QString &table)
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(table));
    st.exec();
    // COUNT(*) always yields exactly one row; next() moves onto it before the value is read.
    st.next();
    return st.toInt(QStringLiteral("N"));
}

} // namespace

// Database fixture with user 1 and language 1 set in the program state; the Russian captions and
// messages the tests expect depend on language 1.
class ExportWindow : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        state().CurrentUserID = 1;
        state().CurrentLanguageID = 1;
    }

    // `n` operations of account 1, twenty a day from `first`, and the
    // window's period set to cover them; their keys in booking order.
    std::vector<qint64> longPeriod(TExportForm &w, int n, const QDate &first)
    {
        std::vector<qint64> ids;
        // One transaction around all the inserts, committed once, so a long list is booked in a
        // single step.
        Transaction tr(conn());
        for (int i = 0; i < n; ++i)
            ids.push_back(AddOperation(1, first.addDays(i / 20), 1, QStringLiteral("Строка %1").arg(i)));
        tr.commit();
        w.edtDateFrom->setText(DateText(first));
        // The period ends at first + n / 20, i.e. first + 15 for n = 300, so it covers the last
        // row's day.
        w.edtDateTo->setText(DateText(first.addDays(n / 20)));
        return ids;
    }
};

// ShowExportForm runs the dialog modally, so the checks run inside the fake's dialog callback. ran
// proves the callback was reached at all.
TEST_F(ExportWindow, OpensOnTheCurrentMonthWithAccountOne)
{
    FakeUi fake;
    bool ran = false;
    fake.onDialog(QStringLiteral("TExportForm"), [&](QDialog *d) {
        auto *w = static_cast<TExportForm *>(d);
        const QDate today = QDate::currentDate();
        EXPECT_EQ(w->edtDateFrom->text(), DateText(QDate(today.year(), today.month(), 1)));
        EXPECT_EQ(w->edtDateTo->text(), DateText(today));
        EXPECT_EQ(w->ChosenAccount(), 1);
        EXPECT_EQ(w->OperationCount(), 0);
        EXPECT_TRUE(w->edtPath->text().isEmpty());
        EXPECT_FALSE(w->edtPath->isEnabled());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Экспорт операций"));
        ran = true;
        // The callback's return value becomes the dialog's result; pressing btnClose ends the
        // modal run.
        return PressButton(d, QStringLiteral("btnClose"));
    });
    ShowExportForm(nullptr);
    EXPECT_TRUE(ran);
}

TEST_F(ExportWindow, ChecksThenWritesTheTickedOperations)
{
    FakeUi fake;
    const QDate day(2026, 3, 5);
    // a and b are on account 1; the commission row and the account-2 row must not appear while
    // account 1 is chosen. b falls on day + 26 = 31 March, the last day of the period.
    const qint64 a = AddOperation(1, day, 1, QStringLiteral("Первая"));
    AddOperation(2, day, 1, QStringLiteral("комиссия"), 1);
    const qint64 b = AddOperation(2, day.addDays(26), 1, QStringLiteral("Вторая"));
    const qint64 other = AddOperation(1, day, 2, QStringLiteral("Другой счет"));

    TExportForm w;
    w.edtDateFrom->setText(QStringLiteral("01.03.2026"));
    w.edtDateTo->setText(QStringLiteral("31.03.2026"));

    // Export with no folder and no list: only the folder message is given, the first of the three
    // checked below.
    w.btnExportClick();
    w.FillOperations();
    // Two rows, a and b: the commission row is left out even though it is on account 1.
    ASSERT_EQ(w.OperationCount(), 2);
    const QAbstractItemModel *shown = w.CheckListBoxOperations->Rows();
    // Row text is the date, the description and ", счет: " with the account name.
    EXPECT_EQ(shown->index(0, 0).data().toString(), QStringLiteral("05.03.2026 Первая, счет: Основной счет"));
    // Changing a date empties the list.
    w.edtDateTo->setText(QStringLiteral("30.03.2026"));
    EXPECT_EQ(w.OperationCount(), 0);
    // Restoring the date does not refill the list; it stays empty for the export at the next step.
    w.edtDateTo->setText(QStringLiteral("31.03.2026"));

    const QString dir = NewDir("xml");
    // Queued answer for the folder picker that btnRefClick opens; it fills edtPath.
    fake.fileAnswers.push_back(dir);
    w.btnRefClick();
    // Folder set but list empty gives the second message; after the fill, nothing ticked gives the
    // third.
    w.btnExportClick();
    w.FillOperations();
    w.btnExportClick();
    EXPECT_EQ(fake.messages, (QStringList{QStringLiteral("Необходимо выбрать каталог экспорта !!!"),
                                          QStringLiteral("Необходимо заполнить список операций !!!"),
                                          QStringLiteral("Необходимо выбрать оперции для экспорта !!!")}));

    // "X": every account; check all, then export.
    w.btnNullClick();
    // -1 stands for every account.
    EXPECT_EQ(w.ChosenAccount(), -1);
    w.FillOperations();
    // Three rows now: a, other and b, still without the commission row.
    ASSERT_EQ(w.OperationCount(), 3);
    w.btnCheckAllClick();
    // Ticked keys follow row order: the two rows of day 5, then b.
    EXPECT_EQ(TickedItemIds(*w.CheckListBoxOperations->Rows()), (QList<qint64>{a, other, b}));
    QAbstractItemModel *list = w.CheckListBoxOperations->Rows();
    // Unticks row 1 (other) through the model's check-state role, as a click would.
    ASSERT_TRUE(list->setData(list->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(TickedItemIds(*list), (QList<qint64>{a, b}));
    w.btnExportClick();
    EXPECT_EQ(fake.messages.last(), QStringLiteral("Экспорт операций успешно завершен !!!"));
    // ExchangeFileName builds the file's path from the folder and today's date.
    QFile f(ExchangeFileName(dir, QDate::currentDate()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto records = ParseExchangeDocument(f.readAll());
    ASSERT_EQ(records.size(), 2u);
    // Values read from the file go through AnsiNarrow before they are compared with plain text.
    EXPECT_EQ(AnsiNarrow(records[0].value("DESCRIPTION")), QStringLiteral("Первая"));
    EXPECT_EQ(AnsiNarrow(records[1].value("DESCRIPTION")), QStringLiteral("Вторая"));
    // The window stays as it was.
    EXPECT_EQ(w.OperationCount(), 3);
}

// A list longer than the rows read together: each row shows its own
// operation wherever it stands, and the ticks after "Check all" and single
// changes decide alone what is written.
TEST_F(ExportWindow, LongListShowsEachRowAndExportsTheTicksAfterCheckAll)
{
    FakeUi fake;
    // 300 rows; the rows checked below include both sides of 127/128 and 255, the last row, and
    // then row 5 again after the end.
    const int n = 300;
    const QDate first(2026, 2, 1);
    TExportForm w;
    const std::vector<qint64> ids = longPeriod(w, n, first);
    w.FillOperations();
    ASSERT_EQ(w.OperationCount(), n);
    QAbstractItemModel *list = w.CheckListBoxOperations->Rows();
    for (const int row : {0, 127, 128, 255, 299, 5})
        EXPECT_EQ(list->index(row, 0).data().toString(),
                  QStringLiteral("%1 Строка %2, счет: Основной счет").arg(DateText(first.addDays(row / 20))).arg(row))
            << row;
    // The user role of a row holds its operation key.
    EXPECT_EQ(list->index(299, 0).data(Qt::UserRole).toLongLong(), ids[299]);

    w.btnCheckAllClick();
    ASSERT_TRUE(list->setData(list->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(list->setData(list->index(200, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Row 200 is unticked and ticked again, so it ends ticked; only rows 0 and 299 stay unticked,
    // giving ids[1] to ids[298].
    ASSERT_TRUE(list->setData(list->index(200, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(list->setData(list->index(299, 0), Qt::Unchecked, Qt::CheckStateRole));
    QList<qint64> expected;
    for (int i = 1; i < n - 1; ++i)
        expected.append(ids[size_t(i)]);
    EXPECT_EQ(TickedItemIds(*list), expected);

    const QString dir = NewDir("xmllong");
    w.edtPath->setText(dir);
    w.btnExportClick();
    ASSERT_EQ(fake.messages.last(), QStringLiteral("Экспорт операций успешно завершен !!!"));
    QFile f(ExchangeFileName(dir, QDate::currentDate()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto records = ParseExchangeDocument(f.readAll());
    // n - 2 = 298 records, in list order from "Строка 1" to "Строка 298".
    ASSERT_EQ(records.size(), size_t(n - 2));
    EXPECT_EQ(AnsiNarrow(records.front().value("DESCRIPTION")), QStringLiteral("Строка 1"));
    EXPECT_EQ(AnsiNarrow(records.back().value("DESCRIPTION")), QStringLiteral("Строка 298"));

    // "Clear check" then one tick: that row alone.
    w.btnUnCheckAllClick();
    ASSERT_TRUE(list->setData(list->index(150, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(TickedItemIds(*list), QList<qint64>{ids[150]});
    // A new fill starts with nothing ticked.
    w.FillOperations();
    EXPECT_TRUE(TickedItemIds(*list).isEmpty());
}

// The list of a long period holds the rows in sight; the keys move over
// the whole list, Space ticks or unticks the current row and a click on a
// row's box ticks that row, after "Check all" too.
TEST_F(ExportWindow, KeysSpaceAndClicksTickRowsOfTheWholeList)
{
    FakeUi fake;
    const int n = 400;
    const QDate first(2026, 2, 1);
    TExportForm w;
    const std::vector<qint64> ids = longPeriod(w, n, first);
    // Shown so the view has a real viewport height and can take focus and key events.
    w.show();
    w.FillOperations();
    ASSERT_EQ(w.OperationCount(), n);
    TGridView *view = w.CheckListBoxOperations;
    QAbstractItemModel *list = view->Rows();
    // The view's own model holds at most 40 rows out of 400; ticks are read from Rows(), the full
    // list.
    EXPECT_LE(view->model()->rowCount(), 40) << "the view holds rows out of sight";
    view->setFocus();
    // Reads the ticks of every row of the full list, whatever the view currently holds.
    auto ticked = [&] {
        std::vector<int> rows;
        for (int r = 0; r < n; ++r)
            if (list->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                rows.push_back(r);
        return rows;
    };
    // Page Down from the first row lands on the row a viewport's height
    // below its bottom.
    const int h = view->verticalHeader()->defaultSectionSize();
    // Rounds up: a 300 px viewport with 22 px rows gives (300 + 21) / 22 = 14.
    const int page = (view->viewport()->height() + h - 1) / h;
    // The Page Down and Page Up steps need a page well past the first few rows to tell their rows
    // apart.
    ASSERT_GT(page, 5);
    struct Step {
        const char *what;
        std::vector<int> keys;
        int current;
        std::vector<int> ticked;
    };
    // The steps build on each other: each one starts from the current row and ticks the step
    // before it left.
    const Step steps[] = {
        {"Down makes the first row current", {Qt::Key_Down}, 0, {}},
        {"Space ticks it", {Qt::Key_Space}, 0, {0}},
        {"End and Space tick the last row", {Qt::Key_End, Qt::Key_Space}, n - 1, {0, n - 1}},
        {"Up", {Qt::Key_Up, Qt::Key_Space}, n - 2, {0, n - 2, n - 1}},
        {"Space again unticks", {Qt::Key_Space}, n - 2, {0, n - 1}},
        {"Home and Space untick the first row", {Qt::Key_Home, Qt::Key_Space}, 0, {n - 1}},
        {"Page Down", {Qt::Key_PageDown, Qt::Key_Space}, page, {page, n - 1}},
        {"Page Up", {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Space}, 0, {0, page, n - 1}},
    };
    for (const Step &step : steps) {
        for (const int key : step.keys)
            QTest::keyClick(view, Qt::Key(key));
        // The current row is a row of the whole list, not of the view's window.
        EXPECT_EQ(view->CurrentRow(), step.current) << step.what;
        EXPECT_EQ(ticked(), step.ticked) << step.what;
    }

    // A click on a row's box ticks that row; a click on its text makes it
    // current and leaves its tick.
    auto boxOf = [&](int row) {
        // Built the way an item with a check box and text is drawn, so the style gives the
        // indicator's real rect for this view and style.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(view->CellOf(row, 0));
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->index(row, 0).data().toString();
        return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view).center();
    };
    // Row 203 must be in sight; CellOf gives a valid index only for a row the view holds.
    view->ScrollToRow(200, QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(view->CellOf(203, 0).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, boxOf(203));
    EXPECT_EQ(ticked(), (std::vector<int>{0, page, 203, n - 1}));
    // A click on the text centre makes row 205 current and leaves every tick as it was.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->CellOf(205, 0)).center());
    EXPECT_EQ(view->CurrentRow(), 205);
    EXPECT_EQ(ticked(), (std::vector<int>{0, page, 203, n - 1}));
    // A second click on the same box unticks row 203.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, boxOf(203));
    EXPECT_EQ(ticked(), (std::vector<int>{0, page, n - 1}));

    // After "Check all", Space and a click untick one row each.
    w.btnCheckAllClick();
    // Space acts on row 205, still current from the click on its text, and unticks it.
    QTest::keyClick(view, Qt::Key_Space);
    // A click on row 201's box unticks it without making it current, so 205 stays current.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, boxOf(201));
    std::vector<int> all;
    for (int r = 0; r < n; ++r)
        if (r != 201 && r != 205)
            all.push_back(r);
    EXPECT_EQ(ticked(), all);
    EXPECT_EQ(view->CurrentRow(), 205);
}

TEST_F(ExportWindow, BadDateShowsTheErrorAndLeavesTheListEmpty)
{
    FakeUi fake;
    TExportForm w;
    // 32 January is not a date: the list stays empty and one message names the bad text.
    w.edtDateFrom->setText(QStringLiteral("32.01.2026"));
    w.edtDateTo->setText(QStringLiteral("31.01.2026"));
    w.FillOperations();
    EXPECT_EQ(w.OperationCount(), 0);
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("32.01.2026")));
}

TEST_F(ExportWindow, EnglishCaptionsAndMessages)
{
    FakeUi fake;
    // Language 2 takes effect only after SetTranslate; the message uses it too.
    state().CurrentLanguageID = 2;
    TExportForm w;
    w.SetTranslate();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Export"));
    EXPECT_EQ(w.btnUnCheckAll->text(), QStringLiteral("Clear check"));
    w.btnExportClick();
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Choose the export folder !!!")});
}

TEST_F(ExportWindow, ImportDialogBooksAFileOrNothing)
{
    FakeUi fake;
    TImportForm w;
    // No file chosen: the message asks for one and nothing is read.
    w.btnImportClick();
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Необходимо выбрать файл экспорта: export.xml !!!")});

    const QString dir = NewDir("imp");
    const QString good = dir + QStringLiteral("/good.xml");
    const QString bad = dir + QStringLiteral("/bad.xml");
    QFile g(good), b(bad);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    // Well-formed file with one record; the bad file below has a second record with no date or
    // account and no closing root tag.
    g.write("<RUZIZEZOZ><OPERATION><RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" ACCOUNTDESC=\"Cash\"/>"
            "</OPERATION></RUZIZEZOZ>");
    b.write("<RUZIZEZOZ><OPERATION><RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" ACCOUNTDESC=\"Cash2\"/>"
            "<RECORD OPERTYPE=\"1\"/></OPERATION>");
    g.close();
    b.close();

    const qint64 ops = Count("OPERATION");
    fake.fileAnswers.push_back(bad);
    // The picker answer sets the file to import; btnImportClick then reads it.
    w.btnRefClick();
    w.btnImportClick();
    // Two messages: the earlier one and the failure, which is not the success text.
    EXPECT_EQ(fake.messages.size(), 2);
    EXPECT_NE(fake.messages.last(), QStringLiteral("Импорт операций успешно завершен !!!"));
    // No operation is booked, and the account named in the first record is not created either: the
    // bad file changes nothing.
    EXPECT_EQ(Count("OPERATION"), ops);
    EXPECT_EQ(GetIDByDescription("ACCOUNT", "Cash2"), -1);

    fake.fileAnswers.push_back(good);
    w.btnRefClick();
    w.btnImportClick();
    EXPECT_EQ(fake.messages.last(), QStringLiteral("Импорт операций успешно завершен !!!"));
    // The good file books exactly one operation.
    EXPECT_EQ(Count("OPERATION"), ops + 1);
}

class ExchangeMainWindow : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // The fake comes before the extension and the form, so every UI call the form makes at
        // startup goes to it.
        fake = std::make_unique<FakeUi>();
        // Registered before the form is built, so the form gets the exchange commands.
        RegisterExchangeExtension();
        state().CurrentUserID = 1;
        state().CurrentLanguageID = 1;
        form = std::make_unique<TMainForm>();
        // Settings go to a fresh folder, so no run reads another run's saved state.
        form->SettingsFileName = NewDir("main") + QStringLiteral("/settings.ini");
        form->show();
        // A few passes of the event loop let the work queued while the form was shown finish
        // before the test starts.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Torn down in reverse: the form first, while its extension and the fake still exist.
        form.reset();
        UnregisterMainExtension(QStringLiteral("exchange"));
        SetWorkingFolder({});
        fake.reset();
        // Language 0 is restored for tests that run after this one.
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }
    std::unique_ptr<FakeUi> fake;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ExchangeMainWindow, CommandsAreBound)
{
    // The journal's export and the import have tests of their own below.
    const struct {
        const char *command, *window;
    } commands[] = {{"ActionSaveToXML", "TExportForm"}, {"ActionLoadFromBank", "TImportBankForm"}};
    for (const auto &c : commands) {
        // Cleared each round, so only the dialog of the current command is counted.
        fake->dialogsShown.clear();
        fake->onDialog(QLatin1String(c.window), [](QDialog *d) {
            // The dialog is rejected at once; only which dialog appeared is checked.
            d->reject();
            return int(QDialog::Rejected);
        });
        form->Execute(QLatin1String(c.command));
        EXPECT_EQ(fake->dialogsShown, QStringList{QLatin1String(c.window)}) << c.command;
    }
}

TEST_F(ExchangeMainWindow, JournalExportWritesTheListAndOpensIt)
{
    // The leading spaces do not reach the export: the document below holds "Зарплата" without
    // them.
    AddOperation(1, QDate(2026, 3, 5), 1, QStringLiteral("  Зарплата"));
    // Reloads the journal so the new row is in it before the export reads it.
    form->GetRecords(0, 1, form->Sort.Field, form->Sort.Order);
    const QString dir = NewDir("doc");
    // operlist.xls is written into the working folder.
    SetWorkingFolder(dir);
    form->Execute(QStringLiteral("ActionExport"));
    // The written file is opened once, through the fake.
    ASSERT_EQ(fake->openedUrls.size(), 1u);
    QFile f(dir + QStringLiteral("/operlist.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("<html>\r\n<head>\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("<title>Список операций за все время работы</title>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<p class=\"style5\">счет: Основной счет<br>\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("font-size: 12px;\">Зарплата</td>")));
    EXPECT_TRUE(text.contains(QStringLiteral("font-size: 12px;\">100,00</td>")));
    // Income 100 and nothing spent: the expense amount is empty between the spaces and "RUB".
    EXPECT_TRUE(text.contains(QStringLiteral("ДОХОД: 100.00 RUB, РАСХОД:  RUB, БАЛАНС: 100.00 RUB<br>\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("</body>\r\n</html>\r\n")));
}

TEST_F(ExchangeMainWindow, ImportReloadsTheJournalEvenWhenClosedWithoutImport)
{
    const int before = form->JournalRowCount();
    const QString dir = NewDir("mimp");
    const QString path = dir + QStringLiteral("/export.xml");
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The account name is written through AnsiWiden, the form the importer reads.
    g.write(("<RUZIZEZOZ><OPERATION><RECORD OPERTYPE=\"1\" OPERDATE=\"05.03.2026\" ACCOUNTDESC=\""
             + AnsiWiden(QStringLiteral("Основной счет")) + "\"/></OPERATION></RUZIZEZOZ>")
                .toUtf8());
    g.close();
    // Booked behind the window's back: the dialog closed without importing
    // still reloads the journal.
    ImportExchangeFile(path);
    fake->onDialog(QStringLiteral("TImportForm"), [](QDialog *d) { return PressButton(d, QStringLiteral("btnClose")); });
    form->Execute(QStringLiteral("ActionLoadFromXML"));
    // One row more although the dialog was closed without importing: the command reloads the
    // journal either way.
    EXPECT_EQ(form->JournalRowCount(), before + 1);

    // The same file imported again through the dialog books a second row, giving before + 2.
    fake->onDialog(QStringLiteral("TImportForm"), [&](QDialog *d) {
        fake->fileAnswers.push_back(path);
        static_cast<TImportForm *>(d)->btnRefClick();
        PressButton(d, QStringLiteral("btnImport"));
        return PressButton(d, QStringLiteral("btnClose"));
    });
    form->Execute(QStringLiteral("ActionLoadFromXML"));
    EXPECT_EQ(form->JournalRowCount(), before + 2);
    EXPECT_EQ(fake->messages.last(), QStringLiteral("Импорт операций успешно завершен !!!"));
}

TEST_F(ExportWindow, AccountPickerCancelKeepsChoiceAndListOkRefills)
{
    FakeUi fake;
    // A second account, with no operations, for the picker to choose.
    Statement ins(conn(), QStringLiteral("INSERT INTO ACCOUNT (DESCRIPTION) VALUES ('Банк')"));
    const qint64 bank = ins.execInsert(QStringLiteral("ACCOUNT"));
    AddOperation(1, QDate(2026, 3, 5), 1, QStringLiteral("Первая"));
    TExportForm w;
    w.edtDateFrom->setText(QStringLiteral("01.03.2026"));
    w.edtDateTo->setText(QStringLiteral("31.03.2026"));
    w.FillOperations();
    ASSERT_EQ(w.OperationCount(), 1);

    // Cancelling the picker keeps account 1 and its filled list.
    fake.onDialog(QStringLiteral("AccountListForm"), [](QDialog *) { return int(QDialog::Rejected); });
    w.btnRef1Click();
    EXPECT_EQ(w.ChosenAccount(), 1);
    EXPECT_EQ(w.OperationCount(), 1);

    fake.onDialog(QStringLiteral("AccountListForm"), [&](QDialog *d) {
        // Accepting with SelectedID sets the chosen account; the list no longer shows account 1's
        // row.
        static_cast<TRefListForm *>(d)->SelectedID = bank;
        return int(QDialog::Accepted);
    });
    w.btnRef1Click();
    EXPECT_EQ(w.ChosenAccount(), bank);
    EXPECT_EQ(w.OperationCount(), 0);
}
