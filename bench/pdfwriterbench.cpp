// Times one printout written as a PDF file by the printing layer's own
// writer and by Qt's (QPdfWriter, the pages painted on it), in a face of
// the format asked for: the time, the process's peak memory through the
// write (VmHWM, reset before it) and the file's size. The rows are made up
// as they are read (a journal's columns), so the figures are the writers'
// own, without a database. Built by the normal build, never run by the
// tests.
//
//   pdfwriterbench [--rows N] [--writer ours|qt] [--family F]
//
// The family picks the face through the font configuration: "DejaVu Sans"
// is TrueType; with fonts-urw-base35 installed, "Nimbus Sans" is compact
// OpenType, and Type 1 where FONTCONFIG_FILE names a configuration that
// holds only the .t1 faces.
#include "benchdb.h"
#include "printreport.h"
#include "printtemplate.h"

#include <QApplication>
#include <QFileInfo>
#include <QPdfWriter>
#include <QRawFont>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {

// A journal's columns at the journal printout's sizes.
const char *const kTemplate = R"(<report version="1" title="Bench">
  <page size="A4" orientation="landscape" margins="12 10 10 10" font-family="%1" font-size="8"/>
  <pagefooter font-size="7" italic="true">
    <row><cell width="1">Tobrix Pro, [DATE]</cell><cell width="1" align="right">[PAGE] / [PAGES]</cell></row>
  </pagefooter>
  <table dataset="rows" font-size="7.5" header="every-page">
    <column wrap="false" width="18" align="center" title="Дата">[D;date]</column>
    <column width="20" align="center" title="Номер">[N]</column>
    <column width="33" title="Описание операции">[T]</column>
    <column wrap="false" width="32" align="right" title="Приход">[S;money]</column>
    <column wrap="false" width="9" align="center" title="">[C]</column>
    <column width="30" title="Статья">[A]</column>
    <column width="29" title="Контрагент">[P]</column>
  </table>
</report>)";

TReportSource Rows(int count)
{
    static const char *const kWords[] = {"Оплата", "счета", "поставщику", "за", "услуги", "связи", "аренда",
                                         "office", "fine", "материалы", "возврат", "долга"};
    TReportSource s;
    TReportDataSet rows;
    rows.Count = [count] { return count; };
    rows.AsLaidOut = true;
    rows.Field = [](int r, const QString &f) -> std::optional<QVariant> {
        if (f == QLatin1String("D"))
            return QVariant(QDate(2020, 1, 1).addDays(r % 2000));
        if (f == QLatin1String("N"))
            return QVariant(QString::number(100000 + r));
        if (f == QLatin1String("T")) {
            QString t;
            for (int w = 0; w < 2 + r % 4; ++w)
                t += QLatin1String(w ? " " : "") + QString::fromUtf8(kWords[(r * 7 + w * 3) % 12]);
            return QVariant(t);
        }
        if (f == QLatin1String("S"))
            return QVariant(double((r * 7919) % 1000000) / 100);
        if (f == QLatin1String("C"))
            return QVariant(QString::fromUtf8(r % 3 ? "RUB" : "USD"));
        if (f == QLatin1String("A"))
            return QVariant(QString::fromUtf8(kWords[r % 12]));
        if (f == QLatin1String("P"))
            return QVariant(QString::fromUtf8(kWords[(r / 3) % 12]) + QLatin1String(" ") + QString::number(r % 97));
        return std::nullopt;
    };
    s.DataSets[QStringLiteral("rows")] = rows;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    int rows = 10000;
    QString writer = QStringLiteral("ours");
    QString family = QStringLiteral("DejaVu Sans");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rows"))
            rows = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--writer"))
            writer = QString::fromUtf8(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--family"))
            family = QString::fromUtf8(argv[i + 1]);
    }
    QApplication app(argc, argv);
    const TReportTemplate tpl =
        ParseReportTemplate(QString::fromUtf8(kTemplate).arg(family).toUtf8(), QStringLiteral("bench.lrf"));
    const TPreparedReport report = PrepareReport(tpl, Rows(rows));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pdf"));
    const QString face = QRawFont::fromFont(PrintFont(TPrintFont{family, 8, 0, 0})).familyName();
    const long before = BenchRssMb();
    BenchResetPeakRss();
    const double ms = TimeMs([&] {
        if (writer == QLatin1String("qt")) {
            QPdfWriter pdf(path);
            pdf.setResolution(1200);
            ApplyTemplatePage(tpl, pdf);
            TReportPages pages(report, DevicePaperMm(pdf), pdf);
            PaintReport(pages, pdf, {});
        } else {
            WriteReportPdf(report, path, {});
        }
    });
    std::printf("writer %-4s face %-12s rows %8d  %9.0f ms  peak %5ld MB (before %ld)  file %9lld bytes\n",
                qPrintable(writer), qPrintable(face), rows, ms, BenchPeakRssMb(), before,
                static_cast<long long>(QFileInfo(path).size()));
    return 0;
}
