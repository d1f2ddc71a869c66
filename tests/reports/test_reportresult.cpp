// The result window: its grid, colours, export buttons, and the calculate
// command of the main window.
#include "reportcalctest.h"

#include "fakeui.h"
#include "frmcalculatereport.h"
#include "frmmain.h"
#include "gridexport.h"
#include "programstate.h"
#include "reportextension.h"
#include "testdb.h"
#include "workingfolder.h"
#include "textfit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

QString ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Fixture for the report window tests. SetUp sets language 1 and row height 18 before any form
// reads them, then adds an income of 100 at rate 30 on 1 March and an outlay of 30 under article 2
// on 2 March. The income description holds markup characters so that exports can be checked for
// escaping.
class ReportResult : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        state().CurrentLanguageID = 1;
        state().GridRowHeight = 18;
        // The tests read openedUrls, messages and dialogsShown from this object, and set
        // openUrlResult and dialog handlers on it.
        fake = std::make_unique<FakeUi>();
        Op({{"OPERDATE", QDate(2024, 3, 1)}, {"DESCRIPTION", "Зарплата <b>"}, {"CURRTOID", 1}, {"SUMTO", 100.0},
            {"RATETO", 30.0}});
        Op({{"OPERTYPE", 2}, {"OPERDATE", QDate(2024, 3, 2)}, {"DESCRIPTION", "Аренда"}, {"ARTICLEID", 2},
            {"CURRFROMID", 1}, {"SUMFROM", 30.0}, {"RATEFROM", 30.0}});
        // Test processes run side by side: each writes into a folder of its own.
        folder = std::make_unique<QTemporaryDir>();
        // Exports are looked up as WorkingFolder() + file name, so every file these tests write
        // lands in the temporary folder.
        SetWorkingFolder(folder->path());
    }
    void TearDown() override
    {
        // The working folder is cleared before the temporary folder is deleted, so nothing is left
        // pointing at a removed path.
        SetWorkingFolder({});
        folder.reset();
        fake.reset();
        DesktopDb::TearDown();
    }
    std::unique_ptr<FakeUi> fake;
    std::unique_ptr<QTemporaryDir> folder;
};

} // namespace

TEST_F(ReportResult, ScreenColoursByLabelAndTag)
{
    // Table rows 0 and 1 are the title and period rows, so the six body rows are table rows 2 to
    // 7.
    const ReportTable t = Calc(AddReport({{"DEVIDEINCOME", 1}, {"SHOWOPERATIONS", 0}}));
    // empty, project total, project income, article, project outlay, article
    ASSERT_EQ(BodyLabels(t).size(), 6);
    // Row 0 (title) and row 2 (empty label) have no background. Row 1 (period) is silver. The body
    // rows from 3 to 7 are yellow, sky, steel, orange and wheat.
    const QColor silver(192, 192, 192), yellow(255, 255, 0), sky(0, 191, 255), orange(255, 165, 0),
        steel(153, 180, 209), wheat(245, 222, 179);
    // Each column of a row is checked, so the colour follows the row's label and tag and not the
    // column.
    for (int c = 0; c < t.columnCount(); ++c) {
        EXPECT_FALSE(ReportScreenBackground(t, 0, c).isValid());
        EXPECT_EQ(ReportScreenBackground(t, 1, c), silver);
        EXPECT_FALSE(ReportScreenBackground(t, 2, c).isValid());
        EXPECT_EQ(ReportScreenBackground(t, 3, c), yellow);
        EXPECT_EQ(ReportScreenBackground(t, 4, c), sky);
        EXPECT_EQ(ReportScreenBackground(t, 5, c), steel);
        EXPECT_EQ(ReportScreenBackground(t, 6, c), orange);
        EXPECT_EQ(ReportScreenBackground(t, 7, c), wheat);
    }
    // With projects and articles hidden, the total income and outlay rows take the same sky and
    // orange as the project income and outlay rows above.
    const ReportTable w = Calc(AddReport({{"DEVIDEINCOME", 1}, {"SHOWOPERATIONS", 0}, {"SHOWPROJECTS", 0},
                                          {"SHOWARTICLES", 0}}));
    EXPECT_EQ(ReportScreenBackground(w, 3, 1), sky) << "total income";
    EXPECT_EQ(ReportScreenBackground(w, 5, 1), orange) << "total outlay";
    // Without DEVIDEINCOME the article row gets its own light green.
    const ReportTable c = Calc(AddReport({{"SHOWOPERATIONS", 0}}));
    EXPECT_EQ(ReportScreenBackground(c, 4, 0), QColor(197, 255, 193)) << "combined article";
}

TEST_F(ReportResult, WindowShowsTheTable)
{
    // Language 2 gives the English button texts. The title comes from the report's DESCRIPTION in
    // either language.
    state().CurrentLanguageID = 2;
    TCalculateReportForm form(Calc(AddReport({{"DESCRIPTION", "Март"}, {"SHOWCONTRAGENTS", 0}})));
    EXPECT_EQ(form.objectName(), "CalculateReportForm");
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Март"));
    EXPECT_EQ(form.btnExportHTML->text(), "Export to HTML");
    EXPECT_EQ(form.btnExportExcel->text(), "Export to Excel");
    QAbstractItemModel *m = form.StringGridReport->model();
    // Table row 0 becomes the header, so model row 0 is table row 1, the period row, with "for all
    // time" and the silver background.
    EXPECT_EQ(m->rowCount(), form.Table().rowCount() - 1) << "the title row is the header";
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Март"));
    EXPECT_EQ(m->index(0, 1).data().toString(), "for all time");
    // 70,00 is the income 100 less the outlay 30, both at rate 30, written with a decimal comma.
    EXPECT_EQ(m->index(0, 3).data().toString(), "70,00");
    EXPECT_EQ(m->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
    EXPECT_EQ(form.StringGridReport->columnWidth(0), 120);
    // Column 2 is given a width of zero, so it does not show.
    EXPECT_EQ(form.StringGridReport->columnWidth(2), 0);
    EXPECT_EQ(form.StringGridReport->verticalHeader()->defaultSectionSize(), 18);
}

TEST_F(ReportResult, AmountsAndTitlesShowWholeInBothLanguages)
{
    // These two amounts are near the largest the columns must hold, so they test whether the
    // widths fit.
    Op({{"OPERDATE", QDate(2024, 3, 3)}, {"DESCRIPTION", "Крупный заказ"}, {"CURRTOID", 1}, {"SUMTO", 52455398.66},
        {"RATETO", 30.0}});
    Op({{"OPERTYPE", 2}, {"OPERDATE", QDate(2024, 3, 4)}, {"DESCRIPTION", "Возврат"}, {"ARTICLEID", 2},
        {"CURRFROMID", 1}, {"SUMFROM", 99999999.99}, {"RATEFROM", 30.0}});
    const qint64 id = AddReport({{"DEVIDEINCOME", 1}});
    for (int language : {1, 2}) {
        SCOPED_TRACE(language);
        // A fresh form is built after each language change, because the texts and widths are
        // worked out when the form is created.
        state().CurrentLanguageID = language;
        TCalculateReportForm form(Calc(id));
        form.show();
        // The form is shown and events are processed so that layout and column widths are applied
        // before anything is measured.
        QCoreApplication::processEvents();
        QTableView *grid = form.StringGridReport;
        QList<int> amounts;
        // The right-aligned columns are taken as the amount columns. At least three are required,
        // so an empty set cannot pass by itself.
        for (int c = 0; c < form.Table().columnCount(); ++c)
            if (form.Table().Columns[size_t(c)].RightAlign)
                amounts << c;
        ASSERT_GE(amounts.size(), 3);
        const QStringList cellsCut = CutCells(grid, amounts);
        // CutCells and CutTexts list whatever does not fit whole. On failure the list is printed
        // one item per line.
        EXPECT_TRUE(cellsCut.isEmpty()) << cellsCut.join(u'\n').toStdString();
        const QStringList textsCut = CutTexts(&form);
        EXPECT_TRUE(textsCut.isEmpty()) << textsCut.join(u'\n').toStdString();

        // A column the person narrows keeps the whole amount in its tool tip.
        int c = -1, row = -1;
        // The search looks for the cell that holds 52455398.66. If several match, the last one
        // found wins.
        for (int col : amounts)
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                if (grid->model()->index(r, col).data().toString().contains(QLatin1String("455"))) {
                    c = col;
                    row = r;
                }
        ASSERT_GE(row, 0);
        // At 30 pixels the amount cannot fit. scrollTo brings the cell into view so that
        // visualRect gives real coordinates.
        grid->setColumnWidth(c, 30);
        grid->scrollTo(grid->model()->index(row, c));
        const QRect cell = grid->visualRect(grid->model()->index(row, c));
        // A tool-tip help event is sent at the cell centre, in viewport and global coordinates,
        // the same way the platform would send it.
        QHelpEvent tip(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(grid->viewport(), &tip);
        EXPECT_EQ(QToolTip::text(), grid->model()->index(row, c).data().toString());
        // The tip is hidden so the next language starts with no tip on screen.
        QToolTip::hideText();
    }
}

TEST_F(ReportResult, ExportButtonsWriteAndOpenTheDocuments)
{
    TCalculateReportForm form(Calc(AddReport({{"SHOWPROJECTS", 0}})));
    form.show();
    // The export takes column widths from the view and not from the table, so a width of 333 must
    // appear in the HTML.
    form.StringGridReport->setColumnWidth(1, 333); // the user widened a column
    form.btnExportHTML->click();
    const QString html = WorkingFolder() + "report.html";
    ASSERT_TRUE(QFile::exists(html));
    // Exactly one URL must be opened, and it must be the written file.
    ASSERT_EQ(fake->openedUrls.size(), 1u);
    EXPECT_EQ(fake->openedUrls[0], QUrl::fromLocalFile(html));
    const QString doc = ReadFile(html);
    EXPECT_TRUE(doc.contains(QString::fromUtf8("<td width=\"333\" height=\"18\" align=\"left\"")));
    EXPECT_TRUE(doc.contains(QString::fromUtf8("&nbsp;Зарплата &lt;b&gt;</td>"))) << "user text never acts as markup";
    // The table's width and height attributes come from the grid widget's size at export time.
    EXPECT_TRUE(doc.contains(QStringLiteral("width=\"%1\" height=\"%2\" bordercolor")
                                 .arg(form.StringGridReport->width())
                                 .arg(form.StringGridReport->height())));
    // There is one <tr> per table row, the title row included, even though the grid model shows
    // one row fewer.
    EXPECT_EQ(doc.count("<tr>"), form.Table().rowCount());
    EXPECT_TRUE(fake->messages.isEmpty());

    // The spreadsheet export with no program to open it: the failure is
    // shown and the file stays.
    fake->openUrlResult = false;
    form.btnExportExcel->click();
    EXPECT_TRUE(QFile::exists(WorkingFolder() + "report.xls"));
    EXPECT_EQ(fake->messages.size(), 1);
}

TEST_F(ReportResult, EmptyBodyExportsTitleAndPeriodRows)
{
    // With both income and outlay flags off, the body is empty, and only the title and period rows
    // are written.
    TCalculateReportForm form(Calc(AddReport({{"OPERINCOMEFLAG", 0}, {"OPEROUTCOMEFLAG", 0}})));
    form.btnExportExcel->click();
    EXPECT_EQ(ReadFile(WorkingFolder() + "report.xls").count("<tr>"), 2);
}

// The report list as the page shows it: ids only.
class IdListModel : public TGridModel {
public:
    // Row order is list order: row r shows ids[r].
    QList<qint64> ids;
    // The model is a flat list: any valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(ids.size()); }
    // A row outside the list gives id 0.
    qint64 IdAt(int row) const override { return row >= 0 && row < ids.size() ? ids[row] : 0; }
    // indexOf gives -1 for an id that is not in the list.
    int RowOfId(qint64 id) const override { return int(ids.indexOf(id)); }
    QVariant Cell(int, const TGridColumn &, int) const override { return {}; }
    void Reset(const QList<qint64> &v)
    {
        // The assignment is wrapped in a model reset so that attached views drop their old indexes
        // before the rows change.
        beginResetModel();
        ids = v;
        endResetModel();
    }
};

TEST_F(ReportResult, CalculateCommandShowsTheCurrentReport)
{
    const qint64 first = AddReport({{"DESCRIPTION", "Итоги"}});
    const qint64 second = AddReport({{"DESCRIPTION", "Второй"}});
    // The extension is registered before TMainForm is built, so the command exists when the main
    // window sets up its actions.
    RegisterReportCalcExtension();
    TMainForm main;
    // The settings file goes in the test temporary folder, so runs do not share settings.
    main.SettingsFileName = QDir(TestTempDir()).filePath("repcalc-settings.ini");
    state().CurrentUserID = 1;
    main.show();
    // Several passes let events queued by show() run before the page is used.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    auto *model = new IdListModel;
    main.ReportPage->SetModel(model);
    QStringList captions;
    // The handler records the dialog title and returns 0 as the dialog's result.
    fake->onDialog("CalculateReportForm", [&](QDialog *d) {
        captions << d->windowTitle();
        return 0;
    });
    // An empty list: nothing happens.
    main.Execute("ActionCalculateReport");
    EXPECT_TRUE(fake->dialogsShown.isEmpty());

    model->Reset({first, second});
    // The command calculates the row under the page's cursor, here the second definition.
    main.ReportPage->Locate(second);
    main.Execute("ActionCalculateReport");
    EXPECT_EQ(captions, QStringList{QString::fromUtf8("Второй")});
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join("; ").toStdString();

    // A definition deleted meanwhile: the error is shown, no window.
    model->Reset({999});
    main.ReportPage->Locate(999);
    main.Execute("ActionCalculateReport");
    EXPECT_EQ(fake->dialogsShown.size(), 1);
    EXPECT_EQ(fake->messages.size(), 1);
}

// With the report list installed: the command calculates the row under the
// list's cursor.
TEST_F(ReportResult, CalculateFromTheReportList)
{
    AddReport({{"DESCRIPTION", "Первый"}});
    const qint64 second = AddReport({{"DESCRIPTION", "Второй"}});
    // Both extensions are registered before the main form is built.
    RegisterReportListExtension();
    RegisterReportCalcExtension();
    state().CurrentUserID = 1;
    TMainForm main;
    main.SettingsFileName = QDir(TestTempDir()).filePath("repcalc-list-settings.ini");
    main.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // GetReportRecords reloads the list sorted by DESCRIPTION and puts the cursor on the given id,
    // as the next assertion checks.
    main.GetReportRecords(second, "DESCRIPTION", "ASC");
    ASSERT_EQ(main.ReportPage->CurrentID(), second);
    QStringList captions;
    fake->onDialog("CalculateReportForm", [&](QDialog *d) {
        captions << d->windowTitle();
        return 0;
    });
    main.Execute("ActionCalculateReport");
    EXPECT_EQ(captions, QStringList{QString::fromUtf8("Второй")});
    EXPECT_TRUE(fake->messages.isEmpty()) << fake->messages.join("; ").toStdString();
}
