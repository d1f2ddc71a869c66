// Times the journal's printout of all accounts on a generated database:
// preparing the texts, laying out the pages and writing the PDF, against
// the least SQL that reads the same rows. Prints pages per second and the
// ratio of each step to the read. Built by the normal build, never run by
// the tests.
//
//   printbench [--rows N] [--kind sqlite|firebird] [--db FILE] [--reuse] [--pdf FILE]
#include "benchdb.h"
#include "dmunit.h"
#include "frmmain.h"
#include "journalprint.h"
#include "journalquery.h"
#include "printreport.h"
#include "programstate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDb b = ParseBenchArgs(argc, argv);
    const QString pdf = TakeBenchOption(b, QStringLiteral("--pdf")).value_or(QDir::temp().filePath(QStringLiteral("printbench.pdf")));
    if (BenchUsageWanted(b, "printbench", " [--pdf FILE]"))
        return 2;
    QApplication app(argc, argv);
    InstallConsoleUi();
    if (OpenBenchDatabase(b) < 0)
        return 1;
    // The printout reads its template from the working folder.
    QDir::setCurrent(QStringLiteral(TOBRIX_SOURCE_DIR));

    state().CurrentLanguageID = 1;
    auto *form = new TMainForm;
    form->ActionNullAccountExecute();
    form->GetCurrencyRecord();
    TJournalPrintData data;
    data.Rows = form->JournalModel();
    data.Currencies = form->QueryCurrency;
    data.UserID = state().CurrentUserID;
    data.AccountID = form->GetAccountID();
    data.LanguageID = 1;
    data.Sum = JournalTotalSums(data.UserID, data.AccountID);
    const int rows = form->JournalRowCount();

    // The least SQL: the journal's query on the database's own client, every
    // value read (the second run, warm).
    const std::unique_ptr<RawDb> raw = RawBenchConnection(b);
    const TSqlText q = JournalQuery(TJournalFilter{}, -1);
    const QString sql = q.Sql + u'\n' + JournalOrderBy(QStringLiteral("OPERDATE"), QStringLiteral("ASC"));
    RawReadAll(*raw, sql, q.Binds);
    const double read = TimeMs([&] { RawReadAll(*raw, sql, q.Binds); });

    TPreparedReport report;
    const double prepare = TimeMs([&] { report = PrepareJournalReport(data); });
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    ApplyTemplatePage(report.Template, printer);
    TPrintDocument doc;
    const double layout = TimeMs([&] { doc = LayoutReport(report, DevicePaperMm(printer), printer); });
    QFile::remove(pdf);
    const double write = TimeMs([&] { WriteReportPdf(report, pdf, [](int, int) { return true; }); });
    const int pages = int(doc.Pages.size());
    const double whole = prepare + write; // writing lays out again

    std::printf("rows %d, pages %d, PDF %lld KB\n", rows, pages, QFile(pdf).size() / 1024);
    std::printf("| %-34s | %9s | %8s |\n", "step", "ms", "x read");
    std::printf("|---|---|---|\n");
    auto line = [read](const char *what, double ms) {
        std::printf("| %-34s | %9.1f | %7.1fx |\n", what, ms, read > 0 ? ms / read : 0.0);
    };
    line("least SQL: all accounts, by date", read);
    line("prepare the texts", prepare);
    line("lay out the pages", layout);
    line("write the PDF (lay out and paint)", write);
    line("print command to PDF, whole", whole);
    std::printf("pages per second: %.1f (writing), %.1f (whole)\n", write > 0 ? pages * 1000.0 / write : 0.0,
                whole > 0 ? pages * 1000.0 / whole : 0.0);
    delete form;
    FreeDataModule();
    return 0;
}
