// Times a list's printout on a generated database: preparing the texts,
// laying out the pages and writing the PDF, against the least SQL that
// reads the same rows (plain SQL written apart from the program's, timed as
// planned and as a table scan, the faster counting, and checked to read as
// many rows as the program lists). Prints pages per second and the ratio of each step
// to the read. What Qt's PDF writer costs by itself is shown apart: the
// same pages with nothing but their page header and footer written as a
// PDF, and the whole pages painted into a recording (QPicture) instead of
// the PDF writer, and on an engine that draws nothing. Built by the normal build, never run by the tests.
//
//   printbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--pdf FILE]
//              [--list journal|debts|ours]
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
#include "printreport.h"
#include "programstate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

// The least SQL: plain SQL for the list's rows, written apart from the
// program's statements, read on the database's own client with every value
// (warm), as planned and as a table scan; the faster counts. It must give
// the rows the program lists, or the bench stops.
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

void printSteps(const QString &list, int rows, double read, const TPreparedReport &report, double prepare,
                const QString &pdf)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    ApplyTemplatePage(report.Template, printer);
    TPrintDocument doc;
    const double layout = TimeMs([&] { doc = LayoutReport(report, DevicePaperMm(printer), printer); });
    QFile::remove(pdf);
    const double write = TimeMs([&] { WriteReportPdf(report, pdf, [](int, int) { return true; }); });
    const int pages = int(doc.Pages.size());
    const double whole = prepare + write; // writing lays out again
    const qint64 pdfKb = QFile(pdf).size() / 1024;

    // The floor of the PDF writer: as many pages with only their frame.
    TPrintDocument frames = doc;
    for (TPrintPage &page : frames.Pages)
        std::erase_if(page.Items, [](const TPrintItem &i) {
            return i.Band != QLatin1String("pageheader") && i.Band != QLatin1String("pagefooter");
        });
    const QString framePdf = pdf + QStringLiteral(".frames.pdf");
    double frameMs = 0;
    {
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(framePdf);
        p.setFullPage(true);
        ApplyTemplatePage(report.Template, p);
        frameMs = TimeMs([&] { PaintReport(frames, p, {}); });
    }
    QFile::remove(framePdf);
    // Our painting without the PDF writer: the same calls recorded, and
    // the same calls on an engine that draws nothing.
    const double recorded = TimeMs([&] {
        TPagePainter painter(printer);
        for (const TPrintPage &page : doc.Pages) {
            QPicture picture;
            QPainter p(&picture);
            painter.paint(p, page);
        }
    });
    const double unwritten = TimeMs([&] {
        TPagePainter painter(printer);
        NullDevice device(printer);
        QPainter p(&device);
        for (const TPrintPage &page : doc.Pages)
            painter.paint(p, page);
    });

    std::printf("%s: rows %d, pages %d, PDF %lld KB\n", qPrintable(list), rows, pages, pdfKb);
    std::printf("| %-44s | %9s | %8s | %8s |\n", "step", "ms", "x read", "pages/s");
    std::printf("|---|---|---|---|\n");
    auto line = [read, pages](const char *what, double ms, bool perPage) {
        std::printf("| %-44s | %9.1f | %7.1fx |", what, ms, read > 0 ? ms / read : 0.0);
        if (perPage && ms > 0)
            std::printf(" %8.1f |\n", pages * 1000.0 / ms);
        else
            std::printf(" %8s |\n", "");
    };
    line("least SQL: the list's rows", read, false);
    line("prepare the texts", prepare, false);
    line("lay out the pages", layout, true);
    line("write the PDF (lay out and paint)", write, true);
    line("print command to PDF, whole", whole, true);
    line("PDF of the pages' frames only", frameMs, true);
    line("paint the pages into a QPicture (no PDF)", recorded, true);
    line("paint the pages, drawing nothing (no PDF)", unwritten, true);
    line("PDF writer's share: write - layout - paint", write - layout - unwritten, true);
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
    if (BenchUsageWanted(b, "printbench", " [--pdf FILE] [--list journal|debts|ours]",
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
        TDebtModel model(ours);
        model.Load(conn(), filter, QStringLiteral("OPERDATE"), QStringLiteral("ASC"));
        if (!model.CompleteOrder())
            return 1;
        const double read = LeastRead(*raw, PlainDebtSql(ours), model.rowCount());
        TDebtPrintData data;
        data.Rows = &model;
        data.Ours = ours;
        data.TextLanguage = Language::Russian;
        data.Now = QDateTime::currentDateTime();
        TPreparedReport report;
        const double prepare = TimeMs([&] { report = PrepareDebtReport(data); });
        printSteps(ours ? QStringLiteral("our debts") : QStringLiteral("debts owed to us"), model.rowCount(), read,
                   report, prepare, pdf);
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

    const double read = LeastRead(*raw, PlainJournalSql(), form->JournalRowCount());
    TPreparedReport report;
    const double prepare = TimeMs([&] { report = PrepareJournalReport(data); });
    printSteps(QStringLiteral("journal"), form->JournalRowCount(), read, report, prepare, pdf);
    delete form;
    FreeDataModule();
    return 0;
}
