// The printouts of the journal and of both debt pages, prepared from the
// database of either kind: Cancel at any step of any progress the command
// shows ends that printout and nothing else.
#include "debtextension.h"
#include "debttestutil.h"
#include "dmunit.h"
#include "fakeui.h"
#include "frmmain.h"
#include "journalfixture.h"
#include "journalmodel.h"
#include "mainformfixture.h"
#include "printpreview.h"
#include "testdb.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class PrintCancel : public MainFormKinds {
protected:
    void SetUp() override
    {
        MainFormKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        RegisterDebtPagesExtension();
        // Enough rows for printouts of several pages.
        const QDate day(2026, 3, 1);
        Transaction t(conn());
        for (int i = 0; i < 120; ++i) {
            AddOperation({{"OPERTYPE", 1 + i % 2}, {"OPERDATE", day.addDays(i % 40)}, {"ACCOUNTID", 1},
                          {"CURRTOID", 1}, {"SUMTO", 10.0 + i}, {"SUMFROM", 10.0 + i}, {"PLAN", 0},
                          {"ISCOMMISSION", 0}});
            TestDebt d;
            d.Type = 6 + i % 2;
            d.OperDate = day.addDays(i % 30);
            d.DateTo = day.addDays(60);
            d.Description = QStringLiteral("Долг %1").arg(i);
            d.Sum = 100 + i;
            InsertDebt(d);
        }
        t.commit();
        folder = QDir(TestTempDir()).filePath(QStringLiteral("printcancel"));
        QDir().mkpath(folder + QStringLiteral("/Reports"));
        for (const QString &name : QDir(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports")).entryList({"*.lrf"}))
            QFile::copy(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports/") + name, folder + QStringLiteral("/Reports/") + name);
        SetWorkingFolder(folder);
    }
    void TearDown() override
    {
        SetWorkingFolder(QString());
        MainFormKinds::TearDown();
    }
    QString folder;
};

// Each printout is run once whole to learn its progress windows (the
// printout prepared; then the preview's walk over its rows to find where
// each page starts) and then stopped at the first, a middle and the last step of each window:
// no message, no window after the stop, no preview left open; the next
// printout shows every page and the journal reads on.
TEST_P(PrintCancel, APrintoutStoppedAtAnyStepEndsOnlyThatPrintout)
{
    TMainForm &f = Open();
    f.ActionNullAccountExecute();
    const int rows = f.JournalRowCount(); // the debts are operations too
    ASSERT_EQ(rows, 240);
    const struct {
        const char *command;
    } printouts[] = {{"ActionPrintList"}, {"ActionPrintDebt"}, {"ActionPrintDebtTo"}};
    // What the preview showed once the command had run: its pages, and
    // whether it was still open.
    int shownPages = 0;
    bool shownOpen = false;
    fake->anyDialog = [&](QDialog *d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("PrintPreviewForm"));
        QCoreApplication::processEvents(); // a close the stop asked for happens here
        auto *view = d->findChild<TPreviewPages *>();
        shownPages = d->isVisible() && view ? view->pageCount() : 0;
        shownOpen = d->isVisible();
        return int(QDialog::Rejected);
    };
    auto run = [&](const char *command, int cancelAt) {
        fake->progressSteps = 0;
        fake->progressStarts.clear();
        fake->cancelAtStep = cancelAt;
        fake->messages.clear();
        shownPages = 0;
        shownOpen = false;
        f.Execute(QString::fromLatin1(command));
    };
    for (const auto &p : printouts) {
        SCOPED_TRACE(p.command);
        run(p.command, 0);
        const int pages = shownPages;
        ASSERT_TRUE(fake->messages.isEmpty()) << fake->messages.join('\n').toStdString();
        ASSERT_GE(pages, 2) << "a printout of several pages";
        const std::vector<int> starts = fake->progressStarts;
        const int total = fake->progressSteps;
        int windowsStepped = 0;
        for (size_t w = 0; w < starts.size(); ++w) {
            const int first = starts[w] + 1;
            const int last = w + 1 < starts.size() ? starts[w + 1] : total;
            if (last < first)
                continue; // a window that came and went without a step: nothing to stop
            ++windowsStepped;
            for (const int step : {first, (first + last) / 2, last}) {
                SCOPED_TRACE(QStringLiteral("window %1 (%2), step %3 of %4..%5")
                                 .arg(w)
                                 .arg(fake->progressTexts.value(int(w)))
                                 .arg(step)
                                 .arg(first)
                                 .arg(last)
                                 .toStdString());
                run(p.command, step);
                EXPECT_TRUE(fake->messages.isEmpty()) << "a stop is no error: " << fake->messages.join('\n').toStdString();
                EXPECT_LE(fake->progressStarts.back(), step) << "no progress after the stop";
                EXPECT_FALSE(shownOpen) << "the stopped preview closes";
                // The program goes on: the next printout is whole.
                run(p.command, 0);
                EXPECT_EQ(shownPages, pages);
            }
        }
        EXPECT_GE(windowsStepped, 1) << fake->progressTexts.join('|').toStdString();
    }
    f.ActionNullAccountExecute();
    EXPECT_EQ(f.JournalRowCount(), rows);
}

TOBRIX_BOTH_KINDS(PrintCancel);

} // namespace
