// Pictures of the three debt dialogs for a person to look at; runs only when
// TOBRIX_DEBT_DIALOG_SHOTS names a folder (under a real display).
#include "test_debtbookings_util.h"

#include "dateedit.h"
#include "frmdebt.h"
#include "frmliquidatedebt.h"
#include "frmpartialdebt.h"
#include "programstate.h"
#include "testdb.h"
#include "textutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {
void Settle(QWidget &w, int ms)
{
    // Shown at a fixed place so each picture has the same framing.
    w.move(40, 40);
    w.show();
    QElapsedTimer t;
    t.start();
    // Spins events for ms so layout and painting finish before the grab; with ms 0 (variable unset
    // or not a number) no events are processed.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
} // namespace

class DebtDialogShots : public DesktopDb {};

TEST_F(DebtDialogShots, Screenshots)
{
    const QString dir = qEnvironmentVariable("TOBRIX_DEBT_DIALOG_SHOTS");
    // Without a folder the test is skipped, so ordinary runs write no files.
    if (dir.isEmpty())
        GTEST_SKIP() << "TOBRIX_DEBT_DIALOG_SHOTS not set";
    const int ms = qEnvironmentVariableIntValue("TOBRIX_DEBT_DIALOG_SHOTS_MS");
    for (int lang : {1, 2}) {
        DebtTestMessages(lang);
        const QString suffix = lang == 1 ? QStringLiteral("ru") : QStringLiteral("en");
        // Each language pass inserts its own debt in currency 2 at rate 30, issued ten days ago
        // and due three days ago.
        SeedDebt s;
        s.currency = 2;
        s.rate = 30;
        s.issue = QDate::currentDate().addDays(-10);
        s.due = QDate::currentDate().addDays(-3);
        const auto row = ReadDebtRow(InsertSeedDebt(s));
        // Stops before *row is dereferenced.
        ASSERT_TRUE(row);
        {
            // Each dialog lives in its own block, so it is destroyed before the next is built.
            TDebtForm dlg;
            dlg.LoadRow(*row);
            Settle(dlg, ms);
            dlg.grab().save(QDir(dir).filePath(QStringLiteral("debt_%1.png").arg(suffix)));
        }
        {
            TLiquidateDebtForm dlg;
            dlg.LoadRow(*row, row->rate());
            dlg.edtReturnDate->setText(DateText(QDate::currentDate()));
            // The loaded fields are disabled; the return date and the fields not listed stay
            // enabled.
            for (QWidget *w : std::initializer_list<QWidget *>{dlg.edtDate, dlg.edtDateTo, dlg.edtDescription,
                                                                 dlg.edtSum, dlg.edtArticle, dlg.edtProject,
                                                                 dlg.edtContragent, dlg.edtAccount, dlg.edtPercent,
                                                                 dlg.edtFineSum, dlg.edtToPay})
                w->setEnabled(false);
            Settle(dlg, ms);
            dlg.grab().save(QDir(dir).filePath(QStringLiteral("liquidate_%1.png").arg(suffix)));
        }
        {
            TPartialDebtForm dlg;
            dlg.LoadRow(*row, row->rate());
            dlg.edtReturnDate->setText(DateText(QDate::currentDate()));
            dlg.edtNewDateTo->setText(DateText(QDate::currentDate().addDays(7)));
            for (QWidget *w : std::initializer_list<QWidget *>{dlg.edtDate, dlg.edtDateTo, dlg.edtDescription,
                                                                 dlg.edtSum, dlg.edtPercentSum, dlg.edtFineSum,
                                                                 dlg.edtToPay, dlg.edtNewSum})
                w->setEnabled(false);
            // A short settle lets the dialog show before typing; selectAll makes the typed 400
            // replace the loaded pay sum instead of adding to it.
            Settle(dlg, 10);
            dlg.edtPaySum->selectAll();
            QTest::keyClicks(dlg.edtPaySum, QStringLiteral("400"));
            Settle(dlg, ms);
            dlg.grab().save(QDir(dir).filePath(QStringLiteral("partial_%1.png").arg(suffix)));
        }
    }
}
