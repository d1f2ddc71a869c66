// The journal of all accounts while the rest of its order is read after its
// last rows: moves to the top land on the first operation of the whole
// order, the status bar says the rows are coming and then counts them; and
// long names keep the grid's columns in sight.
#include "dbbackend.h"
#include "dbfailures.h"
#include "dbobserver.h"
#include "dmunit.h"
#include "journalfixture.h"
#include "journalmodel.h"
#include "mainformfixture.h"
#include "mainpage.h"
#include "statement.h"
#include "tcpproxy.h"
#include "tooltips.h"
#include "transaction.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <QToolTip>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

void press(TGridView *grid, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(grid, &e);
}

// The key pressed until the current row stays where it is.
void pressToTheTop(TGridView *grid, int key)
{
    for (int i = 0; i < 2000; ++i) {
        const int before = grid->CurrentRow();
        press(grid, key);
        if (grid->CurrentRow() == before)
            return;
    }
}

// The first operation of the journal's order (day, then key), read apart
// from the program.
qint64 firstByDay()
{
    Statement st(conn(), "SELECT ID FROM OPERATION ORDER BY OPERDATE, ID");
    st.exec();
    return st.next() ? st.toInt("ID") : -1;
}

qint64 rowsStored()
{
    Statement st(conn(), "SELECT COUNT(*) AS N FROM OPERATION");
    st.exec();
    return st.next() ? st.toInt("N") : -1;
}

} // namespace

class JournalLoading : public MainFormKinds {
protected:
    void SetUp() override
    {
        MainFormKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        // Days out of step with the keys: the first operation of the order
        // is neither the first key nor among the last rows.
        Transaction t(conn());
        for (int i = 0; i < 5 * TJournalModel::kBatch; ++i)
            AddOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2022, 1, 1).addDays((i * 7919 + 3) % 500)},
                          {"ACCOUNTID", 1 + i % 2}, {"CURRTOID", 1}, {"SUMTO", 10.0 + i}, {"PLAN", 0},
                          {"ISCOMMISSION", 0}});
        t.commit();
    }
};

// Runs `step` once the list holds every row of the order and their keys
// are still being read: inside the insert that brought the rows.
static void whileKeysAreRead(TJournalModel *m, const std::function<void()> &step)
{
    bool ran = false;
    QMetaObject::Connection c = QObject::connect(m, &QAbstractItemModel::rowsInserted, m, [&] {
        if (!m->OrderComplete() && !ran) {
            ran = true;
            step();
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return m->OrderComplete(); }, 20000));
    QObject::disconnect(c);
    EXPECT_TRUE(ran) << "the rows come before their keys";
}

TEST_P(JournalLoading, MovesToTheTopLandOnTheFirstOperationOfTheWholeOrder)
{
    TMainForm &f = Open();
    const qint64 first = firstByDay();
    const int all = int(rowsStored());
    ASSERT_GT(first, 0);
    struct Move {
        const char *what;
        bool selects; // a key selects the row; the scroll bar only shows it
        std::function<void(TGridView *)> run;
    };
    const Move moves[] = {
        {"Ctrl+Home", true, [](TGridView *g) { press(g, Qt::Key_Home, Qt::ControlModifier); }},
        {"Home", true, [](TGridView *g) { press(g, Qt::Key_Home); }},
        {"Page Up to the top", true, [](TGridView *g) { pressToTheTop(g, Qt::Key_PageUp); }},
        {"Up to the top", true, [](TGridView *g) { pressToTheTop(g, Qt::Key_Up); }},
        {"scroll bar to its top", false,
         [](TGridView *g) { g->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum); }},
    };
    for (const Move &move : moves) {
        // Pressed before the read begins, and while the keys of the rows
        // in the list are read.
        for (const bool rowsIn : {false, true}) {
            SCOPED_TRACE(std::string(move.what) + (rowsIn ? ", keys being read" : ", order being read"));
            f.ActionNullAccountExecute();
            TJournalModel *m = f.JournalModel();
            ASSERT_FALSE(m->OrderComplete());
            ASSERT_LT(f.JournalRowCount(), all) << "the last rows alone";
            qint64 current = 0;
            auto check = [&] {
                current = f.CurrentJournalID();
                move.run(f.DBGrid);
                EXPECT_TRUE(m->OrderComplete());
                EXPECT_EQ(f.JournalRowCount(), all);
                EXPECT_EQ(m->IdAt(f.DBGrid->TopRow()), first) << "the first rows in sight";
                EXPECT_EQ(f.DBGrid->verticalScrollBar()->value(), 0);
                EXPECT_EQ(f.CurrentJournalID(), move.selects ? first : current);
                if (move.selects) {
                    EXPECT_EQ(f.JournalPage->CurrentRow(), 0);
                }
            };
            if (rowsIn)
                whileKeysAreRead(m, check);
            else
                check();
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(f.CurrentJournalID(), move.selects ? first : current) << "after loading too";
            EXPECT_EQ(f.StatusPanel1->text(), QStringLiteral("Количество операций: %1").arg(all));
        }
    }
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

// The scroll bar taken to its top while the order is read waits for the
// read; once it is in, the grid and the status bar are painted again on the
// next turn of the loop (not at the next mouse move): the first rows and the
// count.
TEST_P(JournalLoading, TheWindowRepaintsWhenTheReadTheScrollBarWaitedForIsIn)
{
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++count;
            return false;
        }
    };
    TMainForm &f = Open();
    const int all = int(rowsStored());
    for (const bool rowsIn : {false, true}) {
        SCOPED_TRACE(rowsIn ? "keys being read" : "order being read");
        f.ActionNullAccountExecute();
        TJournalModel *m = f.JournalModel();
        ASSERT_FALSE(m->OrderComplete());
        Paints grid, status;
        f.DBGrid->viewport()->installEventFilter(&grid);
        f.StatusPanel1->installEventFilter(&status);
        // The rows that became readable are announced to the view: every row
        // in sight lies in a range the model said changed or brought in.
        int changedFirst = -1, changedLast = -1;
        const QMetaObject::Connection changed = QObject::connect(
            m, &QAbstractItemModel::dataChanged, m, [&](const QModelIndex &from, const QModelIndex &to) {
                changedFirst = changedFirst < 0 ? from.row() : std::min(changedFirst, from.row());
                changedLast = std::max(changedLast, to.row());
            });
        auto toTheTop = [&] {
            grid.count = status.count = 0;
            changedFirst = changedLast = -1;
            f.DBGrid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
            ASSERT_TRUE(m->OrderComplete());
            const TGridView *g = f.DBGrid;
            const int lastInSight = g->rowAt(g->viewport()->height() - 1) >= 0
                                        ? g->TopRow() + g->rowAt(g->viewport()->height() - 1)
                                        : m->rowCount() - 1;
            EXPECT_EQ(g->TopRow(), 0);
            EXPECT_LE(changedFirst, 0) << "rows in sight not announced";
            EXPECT_GE(changedLast, lastInSight) << "rows in sight not announced";
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            EXPECT_GT(grid.count, 0) << "the grid was not painted after the read";
            EXPECT_GT(status.count, 0) << "the status bar was not painted after the read";
        };
        if (rowsIn)
            whileKeysAreRead(m, toTheTop);
        else
            toTheTop();
        EXPECT_EQ(m->IdAt(f.DBGrid->TopRow()), firstByDay());
        EXPECT_EQ(f.StatusPanel1->text(), QStringLiteral("Количество операций: %1").arg(all));
        QObject::disconnect(changed);
        f.DBGrid->viewport()->removeEventFilter(&grid);
        f.StatusPanel1->removeEventFilter(&status);
    }
}

// A title click while the order is read sorts the whole list and keeps the
// selected operation, as it does on a list read whole.
TEST_P(JournalLoading, TitleClickWhileReadingKeepsTheOperationInTheWholeList)
{
    TMainForm &f = Open();
    f.ActionNullAccountExecute();
    ASSERT_FALSE(f.JournalModel()->OrderComplete());
    const qint64 current = f.CurrentJournalID();
    emit f.DBGrid->horizontalHeader()->sectionClicked(f.JournalPage->ColumnOfField("SFROM"));
    EXPECT_TRUE(f.JournalModel()->OrderComplete());
    EXPECT_EQ(f.JournalRowCount(), rowsStored());
    EXPECT_EQ(f.CurrentJournalID(), current);
}

// Until the keys of the whole order are read the status bar says the rows
// are coming, in the interface language, and then counts them. The list
// takes all its rows before their keys: the scroll bar covers the whole
// order while it is read, the current row staying on its operation.
TEST_P(JournalLoading, StatusBarSaysLoadingAndTheScrollBarCoversTheWholeOrder)
{
    const int all = int(rowsStored());
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        TMainForm &f = Open(1, language);
        const QString title = language == 1 ? QStringLiteral("Количество операций: ")
                                            : QStringLiteral("Quantity of operations: ");
        const QString loading = title + (language == 1 ? "идёт загрузка…" : "loading…");
        f.ActionNullAccountExecute();
        TJournalModel *m = f.JournalModel();
        ASSERT_TRUE(m->OrderReading());
        EXPECT_EQ(f.StatusPanel1->text(), loading);
        const qint64 current = f.CurrentJournalID();
        QScrollBar *bar = f.DBGrid->verticalScrollBar();
        const int rangeBefore = bar->maximum();
        int rows = 0, range = 0;
        whileKeysAreRead(m, [&] {
            EXPECT_TRUE(m->OrderReading());
            EXPECT_EQ(f.StatusPanel1->text(), loading);
            rows = f.JournalRowCount();
            range = bar->maximum();
            EXPECT_EQ(f.CurrentJournalID(), current) << "the current row on its operation";
            EXPECT_EQ(f.JournalPage->CurrentRow(), all - 1);
        });
        EXPECT_EQ(rows, all) << "every row of the order while it is read";
        EXPECT_GT(range, rangeBefore);
        EXPECT_EQ(range, bar->maximum()) << "the scroll bar's range is the whole order's already";
        EXPECT_EQ(f.StatusPanel1->text(), title + QString::number(all));
        EXPECT_EQ(f.JournalRowCount(), all);
        EXPECT_EQ(f.JournalPage->CurrentRow(), all - 1);
        EXPECT_EQ(f.CurrentJournalID(), current);
        EXPECT_LE(f.DBGrid->visualRect(f.DBGrid->currentIndex()).bottom(), f.DBGrid->viewport()->height() - 1)
            << "the last row whole in sight after loading";
        form.reset();
    }
}

// The window closed while the order is read on its thread: the read stops
// and nothing is told.
TEST_P(JournalLoading, ClosingWhileTheOrderIsReadEndsTheRead)
{
    for (const int turns : {0, 1, 2}) {
        SCOPED_TRACE(turns);
        TMainForm &f = Open();
        f.ActionNullAccountExecute();
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
        f.close();
        form.reset();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

// The reading thread's statement made to wait without end of its own: on
// the desktop kind the program's connection holds the file's exclusive lock
// (the thread waits for it, up to the lock limit of seconds); on the server
// kind the thread's connection runs through a relay that falls silent as its
// first statement goes out (the server's answers never come; the limit is
// raised to a minute). Reloading the list and closing the window cut the
// statement short instead of waiting for it: each returns well within the
// limit, and nothing is told.
class BlockedOrderRead {
public:
    explicit BlockedOrderRead(bool server) : m_server(server)
    {
        if (m_server) {
            SetServerWaitLimit(60);
            m_watch = std::make_unique<SilenceOnThreadsStatement>(m_proxy);
            // The program's own connection stays as it is, straight to the
            // server; the thread's is opened through the relay.
            conn().session();
            conn().setPort(m_proxy.port());
        } else {
            m_lock = conn().session().prepare(QStringLiteral("BEGIN EXCLUSIVE"));
            m_lock->execute({});
        }
    }
    ~BlockedOrderRead()
    {
        if (m_server) {
            m_watch.reset();
            m_proxy.setSilent(false);
            SetServerWaitLimit(30);
            conn().setPort(-1);
        } else {
            m_lock.reset();
            conn().session().prepare(QStringLiteral("ROLLBACK"))->execute({});
        }
    }
    // The next read's first statement is held again (the server kind: the
    // relay speaks until then).
    void again()
    {
        if (m_server) {
            m_proxy.setSilent(false);
            m_watch->armed = true;
        }
    }
    // The bound: well under the limit, with room for a loaded machine (the
    // server's client lets go of a cut call within seconds).
    int boundMs() const { return m_server ? 20000 : 2500; }

private:
    // Silences the relay when a thread other than the test's runs a statement.
    struct SilenceOnThreadsStatement : DbObserver {
        explicit SilenceOnThreadsStatement(TcpProxy &p) : proxy(p), next(TheDbObserver.exchange(this)) {}
        ~SilenceOnThreadsStatement() override { TheDbObserver.store(next); }
        void prepared(const DbStatement &s) override
        {
            if (next)
                next->prepared(s);
        }
        void executed(const DbStatement &s) override
        {
            if (next)
                next->executed(s);
            if (std::this_thread::get_id() != mainThread && armed.exchange(false))
                proxy.setSilent(true);
        }
        void serverTransactionBegun() override
        {
            if (next)
                next->serverTransactionBegun();
        }
        TcpProxy &proxy;
        DbObserver *next;
        std::thread::id mainThread = std::this_thread::get_id();
        std::atomic<bool> armed{true};
    };

    bool m_server;
    TcpProxy m_proxy;
    std::unique_ptr<SilenceOnThreadsStatement> m_watch;
    std::unique_ptr<DbStatement> m_lock;
};

TEST_P(JournalLoading, ReloadingOrClosingWhileTheReadWaitsCutsItShort)
{
    TMainForm &f = Open();
    const HangGuard hang("a reload or close while the order's read waits", 240);
    BlockedOrderRead blocked(server());
    struct Step {
        const char *what;
        std::function<void()> run;
    } steps[] = {
        {"reload", [&f] { f.ActionNullAccountExecute(); }},
        {"close", [&] {
             f.close();
             form.reset();
         }},
    };
    f.ActionNullAccountExecute();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The read starts on the next turn and meets the wait.
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.JournalModel()->OrderReading());
        QThread::msleep(200);
        QElapsedTimer t;
        t.start();
        step.run();
        EXPECT_LT(t.elapsed(), blocked.boundMs()) << "waited for the read instead of cutting it short";
        blocked.again();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join('|').toStdString();
}

TOBRIX_BOTH_KINDS(JournalLoading);

// The server's connections all end at once while the main window is idle, as
// a restart of the server ends them: the first command is told that the
// connection was lost and that the next command connects again, and the very
// next command does, on the program's connection and on the connection of
// the order's thread.
class ServerOutage : public JournalLoading {
protected:
    void SetUp() override
    {
        JournalLoading::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        // Every connection of the program runs through the relay.
        conn().close();
        conn().setPort(proxy.port());
    }
    void TearDown() override
    {
        form.reset();
        conn().close();
        conn().setPort(-1);
        JournalLoading::TearDown();
    }
    // Until the journal's order is read whole on its own thread.
    static void settle(TMainForm &f)
    {
        ASSERT_TRUE(QTest::qWaitFor([&f] { return f.JournalModel()->OrderComplete(); }, 30000));
        QCoreApplication::processEvents();
    }
    TcpProxy proxy;
};

TEST_P(ServerOutage, TheVeryNextCommandConnectsAgainAndRuns)
{
    TMainForm &f = Open();
    f.ActionNullAccountExecute();
    settle(f);
    const int all = int(rowsStored());
    ASSERT_EQ(f.JournalRowCount(), all);
    struct Command {
        const char *what;
        std::function<void()> run;
    } commands[] = {
        {"Refresh", [&f] { f.Action("ActionRefresh")->trigger(); }},
        {"all accounts", [&f] { f.Action("ActionNullAccount")->trigger(); }},
        {"debts owed to us, Refresh", [&f] { f.ActionRefreshDebtExecute(); }},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.what);
        const HangGuard hang("a command after the server's connections ended", 120);
        fake->messages.clear();
        proxy.cutAll();
        c.run();
        settle(f);
        ASSERT_EQ(fake->messages.size(), 1) << fake->messages.join("\n---\n").toStdString();
        EXPECT_TRUE(fake->messages[0].contains(QStringLiteral("Следующая команда подключится")))
            << fake->messages[0].toStdString();
        c.run();
        settle(f);
        EXPECT_EQ(fake->messages.size(), 1) << "the next command failed again:\n"
                                            << fake->messages.join("\n---\n").toStdString();
        // The journal's list is read again on both connections: the
        // program's and its order's thread's.
        f.ActionNullAccountExecute();
        settle(f);
        EXPECT_EQ(fake->messages.size(), 1) << fake->messages.join("\n---\n").toStdString();
        EXPECT_EQ(f.JournalRowCount(), all);
    }
}

// A real outage: the server's connections end while the program is idle
// (an administrator ends them, or the server stops and is down while the
// first command runs); once the server answers again, the very next command
// runs, without a second message.
TEST_P(ServerOutage, AfterARealOutageTheVeryNextCommandRuns)
{
    TMainForm &f = Open();
    f.ActionNullAccountExecute();
    settle(f);
    auto endEveryAttachment = [] {
        const std::unique_ptr<Connection> c = SecondConnection();
        Statement st(*c, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                        "AND MON$SYSTEM_FLAG = 0"));
        st.exec();
        st.finish();
        c->close();
    };
    auto serverDown = [this] {
        proxy.setRefusing(true);
        proxy.cutAll();
    };
    auto serverBack = [this] { proxy.setRefusing(false); };
    struct Outage {
        const char *what;
        std::function<void()> begin, end;
        bool backWhileTold; // the server answers again while the message is read
    } outages[] = {
        {"attachments ended by an administrator", endEveryAttachment, [] {}, false},
        {"server down while the first command runs", serverDown, serverBack, false},
        {"server down, back while the message is read", serverDown, serverBack, true},
    };
    struct Command {
        const char *what;
        std::function<void()> run;
    } commands[] = {
        {"Refresh", [&f] { f.Action("ActionRefresh")->trigger(); }},
        {"all accounts", [&f] { f.Action("ActionNullAccount")->trigger(); }},
        {"debts owed to us, Refresh", [&f] { f.ActionRefreshDebtExecute(); }},
        {"an income booked",
         [this, &f] {
             fake->onDialog("OperationForm", [](QDialog *d) {
                 auto *sum = d->findChild<QLineEdit *>(QStringLiteral("edtSum"));
                 sum->selectAll();
                 QTest::keyClicks(sum, QStringLiteral("7"));
                 d->findChild<QLineEdit *>(QStringLiteral("edtDescription"))->setText(QStringLiteral("После сбоя"));
                 return PressButton(d, "btnOK");
             });
             // On an account of its own: the list of all accounts takes none.
             const int account = f.cmbAccounts->findData(QVariant(qint64(1)));
             f.cmbAccounts->setCurrentIndex(account);
             emit f.cmbAccounts->activated(account);
             f.Execute(QStringLiteral("ActionIncome"));
         }},
    };
    auto read = [&f] {
        ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.JournalModel()->OrderReading(); }, 30000));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    // The message box waits for the person: events go on meanwhile.
    auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    bool backWhileTold = false;
    fake->onMessage = [&](const QString &) {
        wait(150);
        if (backWhileTold)
            serverBack();
        wait(150);
    };
    for (const Outage &o : outages) {
        for (const Command &c : commands) {
            backWhileTold = o.backWhileTold;
            SCOPED_TRACE(std::string(o.what) + ", " + c.what);
            const HangGuard hang("a command after an outage", 120);
            fake->messages.clear();
            o.begin();
            c.run();
            read();
            ASSERT_GE(fake->messages.size(), 1);
            EXPECT_TRUE(fake->messages[0].contains(QStringLiteral("Следующая команда подключится")))
                << fake->messages.join("\n---\n").toStdString();
            const qsizetype told = fake->messages.size();
            o.end();
            c.run();
            read();
            EXPECT_EQ(fake->messages.size(), told) << "the next command failed again:\n"
                                                   << fake->messages.join("\n---\n").toStdString();
            f.ActionNullAccountExecute();
            settle(f);
            EXPECT_EQ(fake->messages.size(), told) << fake->messages.join("\n---\n").toStdString();
            EXPECT_EQ(f.JournalRowCount(), int(rowsStored()));
        }
    }
}

TOBRIX_ONE_KIND(ServerOutage, Server);

// A currency of 255 characters: its columns grow to a bound, the name ends
// in "…" with the whole name as the cell's tool tip, and the columns after
// it stay on the screen.
TEST_F(MainFormTest, ALongCurrencyNameKeepsTheOtherColumnsInSight)
{
    QString name;
    for (int i = 0; name.size() < 255; ++i)
        name += QStringLiteral("Валюта%1 ").arg(i);
    name.truncate(255);
    const qint64 currency = Statement(conn(), "INSERT INTO OCURRENCY (DESCRIPTION, RATE, CURRUNIT, OUSERID, "
                                              "EDITOUSERID) VALUES (:D, 100, 'RUB/XXX', 1, 1)")
                                .bindText("D", name)
                                .execInsert(QStringLiteral("OCURRENCY"));
    const qint64 id = AddOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2030, 1, 1)}, {"ACCOUNTID", 1},
                                    {"CURRTOID", currency}, {"SUMTO", 5.0}, {"PLAN", 0}, {"ISCOMMISSION", 0}});
    TMainForm &f = Open();
    ASSERT_EQ(f.CurrentJournalID(), id);
    // As wide as the window opens on a desktop screen: the test's own screen
    // (800 x 600) brings it down to its width.
    f.resize(1075, f.height());
    ProcessEvents();
    TGridView *g = f.DBGrid;
    const int column = f.JournalPage->ColumnOfField(QStringLiteral("CURRTODESC"));
    const int bound = int(std::ceil(QFontMetricsF(g->font()).averageCharWidth() * kNameColumnChars));
    EXPECT_LE(g->columnWidth(column), bound);
    EXPECT_GT(g->columnWidth(column), 40) << "it still grows to its names up to the bound";
    EXPECT_LT(g->horizontalHeader()->sectionPosition(f.JournalPage->ColumnOfField(QStringLiteral("ARTICLEDESC"))),
              g->viewport()->width())
        << "the article column stays on the screen";

    g->ScrollToRow(f.JournalPage->CurrentRow());
    const QModelIndex cell = g->CellOf(f.JournalPage->CurrentRow(), column);
    g->scrollTo(cell);
    const QRect r = g->visualRect(cell);
    QHelpEvent tip(QEvent::ToolTip, r.center(), g->viewport()->mapToGlobal(r.center()));
    QCoreApplication::sendEvent(g->viewport(), &tip);
    EXPECT_EQ(ShownTip(), name);
    QToolTip::hideText();
    EXPECT_EQ(g->textElideMode(), Qt::ElideRight) << "the name ends in \"…\"";
}

// The current last row is whole in sight after the list opens, also when
// wider columns bring the horizontal scroll bar.
TEST_F(MainFormTest, TheLastRowIsWholeInSightAfterOpening)
{
    {
        Transaction t(conn());
        for (int i = 0; i < 300; ++i)
            AddOperation({{"OPERTYPE", 1}, {"OPERDATE", QDate(2030, 1, 1).addDays(i)}, {"ACCOUNTID", 1},
                          {"CURRTOID", 1}, {"SUMTO", i == 299 ? 999999999.0 : 5.0}, {"PLAN", 0},
                          {"ISCOMMISSION", 0}});
        t.commit();
    }
    TMainForm &f = Open();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QTableView *g = f.DBGrid;
    ASSERT_EQ(f.JournalPage->CurrentRow(), f.JournalRowCount() - 1);
    const QRect current = g->visualRect(g->currentIndex());
    EXPECT_GE(current.top(), 0);
    EXPECT_LE(current.bottom(), g->viewport()->height() - 1) << "not under the horizontal scroll bar";

    // Columns grown by hand until the scroll bar comes.
    for (int c = 0; c < g->model()->columnCount(); ++c)
        g->setColumnWidth(c, 300);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(g->horizontalScrollBar()->isVisible());
    const QRect after = g->visualRect(g->currentIndex());
    EXPECT_LE(after.bottom(), g->viewport()->height() - 1);
}
