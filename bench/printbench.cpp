// Times a list's printout on a generated database: preparing, finding the
// pages, laying them out, writing the PDF (the first and the next print
// command of the process) and the preview, against the
// least SQL that reads the printed columns of the same rows (plain SQL
// written apart from the program's, timed as planned and as a table scan,
// the faster counting, and checked to read as many rows as the program
// lists), and for the PDF that read plus the same bytes streamed by a plain
// writer (StreamSameBytes); the journal's PDF is also shown in its parts:
// the program's read of the printed rows, laying out and painting, writing. Each step prints the process's peak
// memory through it (VmHWM, reset before the step) and what was resident
// before. What Qt's PDF writer costs by itself is shown apart: the same
// pages with nothing but their page header and footer written as a PDF, and
// the pages painted on an engine that draws nothing. Built by the normal
// build, never run by the tests.
//
//   printbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--pdf FILE]
//              [--list journal|debts|ours] [--apart 0]
//
// --list: the journal of all accounts (the default), the debts owed to us,
// or our debts; every row of the list, unfiltered.
#include "benchdb.h"
#include "debtmodel.h"
#include "debtprint.h"
#include "debtquery.h"
#include "dmunit.h"
#include "frmmain.h"
#include "journalmodel.h"
#include "journalprint.h"
#include "journalquery.h"
#include "printpreview.h"
#include "printreport.h"
#include "programstate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QPrinter>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#ifdef TOBRIX_HAVE_MALLOC_TRIM
#include <malloc.h>
#endif

namespace {

// A paint engine that draws nothing: painting on it costs what our side
// of painting costs (the text engine, QPainter), without any writer.
class NullEngine : public QPaintEngine {
public:
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &, const QTextItem &) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }
};

// The printer's page with the engine above.
class NullDevice : public QPaintDevice {
public:
    explicit NullDevice(const QPaintDevice &like) : m_like(like) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_like.width();
        case PdmHeight: return m_like.height();
        case PdmWidthMM: return m_like.widthMM();
        case PdmHeightMM: return m_like.heightMM();
        case PdmDpiX:
        case PdmPhysicalDpiX: return m_like.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY: return m_like.logicalDpiY();
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QPaintDevice &m_like;
    mutable NullEngine m_engine;
};

// The least SQL: plain SQL for the list's printed columns, read on the
// database's own client with every value (warm), as planned and as a table
// scan; the faster counts. It must give the rows the program lists, or the
// bench stops.
double LeastRead(RawDb &raw, const QString &sql, int programRows)
{
    const QString scanned = ScannedSql(sql, raw.server());
    const long rows = RawReadAll(raw, sql);
    if (rows != programRows || RawReadAll(raw, scanned) != rows) {
        std::fprintf(stderr, "the plain SQL reads %ld rows, the program lists %d\n", rows, programRows);
        std::exit(1);
    }
    const double planned = TimeMs([&] { RawReadAll(raw, sql); });
    const double scan = TimeMs([&] { RawReadAll(raw, scanned); });
    std::printf("least SQL: %ld rows, planned %.1f ms, scanned %.1f ms\n", rows, planned, scan);
    return std::min(planned, scan);
}

// The printed columns of the list's rows, by plain SQL written apart from
// the program's statements: for the journal its date, number, kind,
// description, income and outlay with their currencies, article, project,
// contragent and account; for a debt page its date, description (with the
// chain it continues), state, principal and currency, rate and period,
// fine, paid, due and return dates and contragent.
QString PrintedJournalSql()
{
    return QStringLiteral(
        "SELECT o.OPERDATE, o.OPERNUMBER, o.OPERTYPE, o.DESCRIPTION, o.SUMTO, ct.DESCRIPTION, o.SUMFROM, "
        "cf.DESCRIPTION, ar.DESCRIPTION, pr.DESCRIPTION, co.DESCRIPTION, a.DESCRIPTION FROM OPERATION o "
        "LEFT JOIN OCURRENCY ct ON ct.ID = o.CURRTOID LEFT JOIN OCURRENCY cf ON cf.ID = o.CURRFROMID "
        "LEFT JOIN ARTICLE ar ON ar.ID = o.ARTICLEID LEFT JOIN PROJECT pr ON pr.ID = o.PROJECTID "
        "LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID LEFT JOIN ACCOUNT a ON a.ID = o.ACCOUNTID "
        "ORDER BY o.OPERDATE, o.ID");
}

// The same columns with the names' keys, the reference tables read once
// beside, as a plain reader that looks names up in memory does.
QString PrintedJournalKeyedSql()
{
    return QStringLiteral(
        "SELECT o.OPERDATE, o.OPERNUMBER, o.OPERTYPE, o.DESCRIPTION, o.SUMTO, o.CURRTOID, o.SUMFROM, o.CURRFROMID, "
        "o.ARTICLEID, o.PROJECTID, o.CONTRAGENTID, o.ACCOUNTID FROM OPERATION o ORDER BY o.OPERDATE, o.ID");
}

double NameTablesMs(RawDb &raw)
{
    return TimeMs([&] {
        for (const char *table : {"OCURRENCY", "ARTICLE", "PROJECT", "CONTRAGENT", "ACCOUNT"})
            RawReadAll(raw, QStringLiteral("SELECT ID, DESCRIPTION FROM %1").arg(QLatin1String(table)));
    });
}

QString PrintedDebtSql(bool ours)
{
    return QStringLiteral(
               "SELECT o.OPERDATE, o.DESCRIPTION, o.OPERID, o.DEBTSTATE, o.%1, c.DESCRIPTION, o.PERCENTDEBT, "
               "o.INPERIOD, o.FINESUM, o.PAYSUM, o.DATETO, o.RETURNDATE, co.DESCRIPTION FROM OPERATION o "
               "LEFT JOIN OCURRENCY c ON c.ID = o.%2 LEFT JOIN CONTRAGENT co ON co.ID = o.CONTRAGENTID "
               "WHERE o.OPERTYPE = %3 ORDER BY o.OPERDATE, o.ID")
        .arg(ours ? QStringLiteral("SUMTO") : QStringLiteral("SUMFROM"),
             ours ? QStringLiteral("CURRTOID") : QStringLiteral("CURRFROMID"), ours ? QStringLiteral("7") : QStringLiteral("6"));
}

struct Step {
    QString What;
    double Ms = 0;
    double Least = 0; // 0: no yardstick of its own
    long Before = 0, Peak = 0; // resident MB before the step, and its peak
    int Pages = 0;
};

// Runs a step with the peak of the process reset before it.
template <typename F>
Step Measured(const QString &what, F &&step)
{
    Step s;
    s.What = what;
#ifdef TOBRIX_HAVE_MALLOC_TRIM
    malloc_trim(0);
#endif
    s.Before = BenchRssMb();
    BenchResetPeakRss();
    s.Ms = TimeMs(step);
    s.Peak = BenchPeakRssMb();
    return s;
}

// The program's steps, each with its peak memory: none of them holds more
// than a page (the preview: Qt's recording of every page).
void printTable(const QString &list, int rows, int pages, qint64 pdfBytes, double read, double bytes,
                const std::vector<Step> &steps);

// The PDF's time (made again, warm) in its parts, against the least's: the program's read of
// the printed rows (its walk alone) against the least SQL; the layout (the
// walk that finds the pages, measuring every row, less the read; no least:
// plain SQL lays nothing out); and what is left of the PDF's time, painting
// and writing, against the same bytes streamed.
void printPdfParts(double pdfMs, double leastRead, double leastBytes, double programRead, double found)
{
    const double layout = found - programRead, writing = pdfMs - found;
    std::printf("PDF parts: whole %.1f ms against %.1f ms, %.2fx; read %.1f ms against %.1f ms, %.2fx; "
                "layout %.1f ms; painting and writing %.1f ms against %.1f ms streamed, %.2fx\n",
                pdfMs, leastRead + leastBytes, pdfMs / (leastRead + leastBytes), programRead, leastRead,
                programRead / leastRead, layout, writing, leastBytes, leastBytes > 0 ? writing / leastBytes : 0.0);
}

void printSteps(const QString &list, int rows, double read,
                const std::function<TPreparedReport()> &prepare, const QString &pdf, bool apart,
                const std::function<double()> &programRead = {})
{
    std::vector<Step> steps;
    TPreparedReport report;
    steps.push_back(Measured(QStringLiteral("prepare the report"), [&] { report = prepare(); }));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFullPage(true);
    ApplyTemplatePage(report.Template, printer);
    int pages = 0;
    steps.push_back(Measured(QStringLiteral("find the pages (a walk through the rows)"), [&] {
        TReportPages found(report, DevicePaperMm(printer), printer);
        pages = found.count();
    }));
    steps.push_back(Measured(QStringLiteral("lay out every page, one at a time"), [&] {
        TReportPages found(report, DevicePaperMm(printer), printer);
        size_t items = 0;
        for (int n = 0; n < found.count(); ++n)
            items += found.page(n).Items.size();
        if (items == 0)
            std::fprintf(stderr, "no boxes laid out\n");
    }));
    QFile::remove(pdf);
    Step write = Measured(QStringLiteral("write the PDF (find, lay out, paint)"),
                          [&] { WriteReportPdf(report, pdf, [](int, int) { return true; }); });
    const qint64 pdfBytes = QFile(pdf).size();
    const double bytes = StreamSameBytes(pdf);
    write.Least = read + bytes;
    steps.push_back(write);
    Step whole = write;
    whole.What = QStringLiteral("print command to PDF, whole (prepare + write)");
    whole.Ms = steps[0].Ms + write.Ms;
    whole.Before = steps[0].Before;
    whole.Peak = std::max(steps[0].Peak, write.Peak);
    steps.push_back(whole);
    // The same command once more: a user's next printout, after the first
    // left its fonts learnt and the writer's room made (the least is timed
    // warm as well). The first stays the figure above.
    Step again = Measured(QStringLiteral("print command to PDF, again"), [&] {
        const TPreparedReport next = prepare();
        WriteReportPdf(next, pdf, [](int, int) { return true; });
    });
    again.Least = read + bytes;
    steps.push_back(again);

    // The preview as the print command shows it: the pages found for the
    // printer's paper, then the first and the last page in sight.
    steps.push_back(Measured(QStringLiteral("preview: shown, first and last page in sight"), [&] {
        QPrinter previewPrinter(QPrinter::HighResolution);
        previewPrinter.setFullPage(true);
        ApplyTemplatePage(report.Template, previewPrinter);
        TPrintPreviewForm form(&previewPrinter, report);
        form.resize(1000, 720);
        auto *view = form.findChild<TPreviewPages *>();
        view->updatePreview();
        view->viewport()->resize(980, 680);
        view->fitToWidth();
        view->viewport()->grab();
        view->setCurrentPage(view->pageCount());
        view->viewport()->grab();
    }));

    if (programRead) {
        // Warm, as the next printout runs: the fonts learnt by the steps
        // above, so that the parts add up to the PDF made again.
        double walk = 1e300, found = 1e300;
        for (int i = 0; i < 3; ++i) {
            walk = std::min(walk, programRead());
            found = std::min(found, TimeMs([&] { TReportPages pagesFound(report, DevicePaperMm(printer), printer); }));
        }
        printPdfParts(again.Ms, read, bytes, walk, found);
    }
    if (!apart) {
        printTable(list, rows, pages, pdfBytes, read, bytes, steps);
        return;
    }
    // What Qt's PDF writer costs by itself: as many pages with only their
    // page header and footer; and our painting without it, on an engine
    // that draws nothing.
    const QString framePdf = pdf + QStringLiteral(".frames.pdf");
    steps.push_back(Measured(QStringLiteral("PDF of the pages' frames only"), [&] {
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(framePdf);
        p.setFullPage(true);
        ApplyTemplatePage(report.Template, p);
        TReportPages found(report, DevicePaperMm(p), p);
        QPainter painter(&p);
        TPagePainter pagePainter(found);
        for (int n = 0; n < found.count(); ++n) {
            if (n > 0)
                p.newPage();
            TPrintPage page = found.page(n);
            std::erase_if(page.Items, [](const TPrintItem &i) {
                return i.Band != QLatin1String("pageheader") && i.Band != QLatin1String("pagefooter");
            });
            pagePainter.paint(painter, page);
        }
    }));
    QFile::remove(framePdf);
    steps.push_back(Measured(QStringLiteral("lay out and paint, drawing nothing (no PDF)"), [&] {
        TReportPages found(report, DevicePaperMm(printer), printer);
        TPagePainter pagePainter(found);
        NullDevice device(printer);
        QPainter p(&device);
        for (int n = 0; n < found.count(); ++n)
            pagePainter.paint(p, found.page(n));
    }));

    printTable(list, rows, pages, pdfBytes, read, bytes, steps);
}

void printTable(const QString &list, int rows, int pages, qint64 pdfBytes, double read, double bytes,
                const std::vector<Step> &steps)
{
    std::printf("%s: rows %d, pages %d, PDF %lld KB; least SQL %.1f ms, writing the PDF's bytes %.1f ms\n",
                qPrintable(list), rows, pages, pdfBytes / 1024, read, bytes);
    std::printf("| %-46s | %9s | %9s | %7s | %8s | %6s | %7s |\n", "step", "ms", "least ms", "ratio", "pages/s",
                "MB at", "peak MB");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Step &s : steps) {
        const double least = s.Least > 0 ? s.Least : read;
        std::printf("| %-46s | %9.1f | %9.1f | %6.2fx | %8.1f | %6ld | %7ld |\n", qPrintable(s.What), s.Ms, least,
                    least > 0 ? s.Ms / least : 0.0, s.Ms > 0 ? pages * 1000.0 / s.Ms : 0.0, s.Before, s.Peak);
    }
    std::printf("(least: the printed columns by the plain SQL; for the PDF also its bytes streamed)\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    const QString pdf = TakeBenchOption(b, QStringLiteral("--pdf")).value_or(QDir::temp().filePath(QStringLiteral("printbench.pdf")));
    const QString list = TakeBenchOption(b, QStringLiteral("--list")).value_or(QStringLiteral("journal"));
    const bool debts = list == QLatin1String("debts") || list == QLatin1String("ours");
    // --apart 0: without the steps that show what Qt's PDF writer costs apart.
    const bool apart = TakeBenchOption(b, QStringLiteral("--apart")).value_or(QStringLiteral("1")) != QLatin1String("0");
    if (BenchUsageWanted(b, "printbench", " [--pdf FILE] [--list journal|debts|ours] [--apart 0]",
                         !debts && list != QLatin1String("journal")))
        return 2;
    QApplication app(argc, argv);
    InstallConsoleUi();
    if (OpenBenchDatabase(b) < 0)
        return 1;
    // The printout reads its template from the working folder.
    QDir::setCurrent(QStringLiteral(TOBRIX_SOURCE_DIR));
    state().CurrentLanguageID = 1;
    const std::unique_ptr<RawDb> raw = RawBenchConnection(b);

    if (debts) {
        const bool ours = list == QLatin1String("ours");
        const TDebtFilter filter = ReadDebtFilter(DebtFilterRow(ours));
        TDebtModel model(ours, kDebtListSteps);
        model.Load(conn(), filter, QStringLiteral("OPERDATE"), QStringLiteral("ASC"));
        if (!model.CompleteOrder())
            return 1;
        const double read = LeastRead(*raw, PrintedDebtSql(ours), model.rowCount());
        TDebtPrintData data;
        data.Rows = &model;
        data.Ours = ours;
        data.TextLanguage = Language::Russian;
        data.Now = QDateTime::currentDateTime();
        printSteps(ours ? QStringLiteral("our debts") : QStringLiteral("debts owed to us"), model.rowCount(), read,
                   [&data] { return PrepareDebtReport(data); }, pdf, apart);
        FreeDataModule();
        return 0;
    }

    auto *form = new TMainForm;
    form->ActionNullAccountExecute();
    form->GetCurrencyRecord();
    // The list opens on its last rows and reads the rest later; the print
    // command completes the order first, and so does the bench.
    if (!form->JournalModel()->CompleteOrder())
        return 1;
    TJournalPrintData data;
    data.Rows = form->JournalModel();
    data.Currencies = form->QueryCurrency;
    data.UserID = state().CurrentUserID;
    data.AccountID = form->GetAccountID();
    data.TextLanguage = Language::Russian;
    data.Sum = JournalTotalSums(data.UserID, data.AccountID);

    const double joined = LeastRead(*raw, PrintedJournalSql(), form->JournalRowCount());
    NameTablesMs(*raw);
    const double keyed = LeastRead(*raw, PrintedJournalKeyedSql(), form->JournalRowCount()) + NameTablesMs(*raw);
    std::printf("least SQL with the names joined %.1f ms, with their keys and the names read apart %.1f ms\n", joined,
                keyed);
    const double read = std::min(joined, keyed);
    // The program's read of the printed rows alone: the walk a printout
    // makes through the list, every printed value taken.
    auto walk = [form] {
        return TimeMs([&] {
            TJournalRowWalk w(*form->JournalModel());
            size_t bytes = 0;
            while (w.Next()) {
                const TJournalModel::Row &r = w.Fields();
                bytes += w.Text(r.Description).size() + w.Text(r.OperNumber).size();
                for (const auto slot : {TJournalModel::sCurrTo, TJournalModel::sCurrFrom, TJournalModel::sArticle,
                                        TJournalModel::sProject, TJournalModel::sContragent, TJournalModel::sAccount})
                    bytes += w.Name(r.Names[slot]).size();
            }
            if (bytes == 0)
                std::fprintf(stderr, "the walk read nothing\n");
        });
    };
    printSteps(QStringLiteral("journal"), form->JournalRowCount(), read, [&data] { return PrepareJournalReport(data); },
               pdf, apart, walk);
    delete form;
    FreeDataModule();
    return 0;
}
