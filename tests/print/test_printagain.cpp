// Printouts one after another on one thread: what the fonts learnt from the
// text engine in one is kept for the next. Whatever came before, a printout
// must give the pages and the file it gives with nothing learnt, which a
// thread of its own gives: the kept fonts are the application thread's.
#include "pdfcontents.h"
#include "printreport.h"
#include "printtemplate.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <future>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

// Fonts of several sizes and weights, texts that wrap, are cut, show the
// total of pages, kerned pairs, two scripts in one text, a ligature, a
// script written right to left; the page's font size is its argument.
const QString kTemplate = QStringLiteral(
    "<report title=\"Again\">\n<page size=\"A5\" font-size=\"%1\"/>\n"
    "<pagefooter><row><cell>Tobrix Pro</cell><cell align=\"right\">Page [PAGE] of [PAGES]</cell></row></pagefooter>\n"
    "<title><text font-size=\"14\" bold=\"true\">Heading AVATAR Тут</text></title>\n"
    "<table dataset=\"rows\" header=\"every-page\">"
    "<column width=\"1\" align=\"right\" title=\"No\">[N]</column>"
    "<column width=\"4\" title=\"Text of the row\">[TEXT]</column>"
    "<column width=\"2\" wrap=\"false\" font-size=\"7\" italic=\"true\" title=\"Ref\">[REF]</column>"
    "<column width=\"2\" align=\"right\" bold=\"true\" title=\"Sum\">[SUM]</column></table>\n"
    "</report>");

const QStringList kTexts = {
    QStringLiteral("Операция: a description long enough to take two lines of its column"),
    QStringLiteral("Контрагент №58 «Ёлки» - ёж: 5%; (итого)"),
    QStringLiteral("AVATAR To Yes, Tyre & Co's"),
    QStringLiteral("Счет invoice ΑΒΓ Δελτα 12"),
    QStringLiteral("office fix effect"),
    QStringLiteral("Wallet: Payment, 12/2025 - VAT 20%! Тут Гуляй, ТУ-134. Г. Уфа, more words to wrap"),
    QStringLiteral("Averyveryverylongreferencewithoutanyblankinitatall0123456789"),
    QStringLiteral("שלום 5 Итого"),
};

// Every text in another case: of the same length, so that its copies may
// take the addresses the first report's texts had.
QString OtherCase(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

TReportSource Source(int rows, bool otherCase)
{
    TReportSource s;
    s.DataSets[QStringLiteral("rows")] = TReportDataSet{
        [rows] { return rows; },
        [otherCase](int r, const QString &f) -> std::optional<QVariant> {
            QString text;
            if (f == QLatin1String("N"))
                return QVariant(r);
            // A third of the texts and every reference are the very
            // characters of the list in every printout, as a name the
            // program read once is.
            if (f == QLatin1String("TEXT"))
                text = r % 3 ? kTexts[r % kTexts.size()] + QStringLiteral(" %1").arg(r) : kTexts[r % kTexts.size()];
            else if (f == QLatin1String("REF"))
                text = kTexts[(r * 5 + 3) % kTexts.size()];
            else if (f == QLatin1String("SUM"))
                return QVariant(QStringLiteral("%1 %2.%3")
                                    .arg(r * 7 % 1000)
                                    .arg(r * 131 % 1000, 3, 10, QChar(u'0'))
                                    .arg(r % 100, 2, 10, QChar(u'0')));
            else
                return std::nullopt;
            return QVariant(otherCase ? OtherCase(text) : text);
        }};
    s.GetValue = [](const QString &, const TReportCursor &) -> std::optional<QVariant> { return std::nullopt; };
    return s;
}

TPreparedReport Prepared(bool otherCase, int points = 8)
{
    return PrepareReport(ParseReportTemplate(kTemplate.arg(points).toUtf8(), QStringLiteral("again.lrf")),
                         Source(90, otherCase));
}

QByteArray Written(const TPreparedReport &report, const QString &name)
{
    const QString path = QDir(TestTempDir()).filePath(name);
    if (!WriteReportPdf(report, path, {}, TPdfThreads::One))
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a call gives on a thread of its own, where nothing is learnt yet.
template <typename F>
auto Alone(F &&f)
{
    return std::async(std::launch::async, std::forward<F>(f)).get();
}

// A screen's resolution, as the preview lays out for.
QImage Screen()
{
    QImage image(559, 794, QImage::Format_RGB32); // A5 at 96 dots an inch
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

// A page as text: each item's place, text, font and how it is drawn.
std::string Dump(const TPrintPage &page)
{
    const auto rect = [](const QRectF &r) {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(r.x(), 0, 'g', 17)
            .arg(r.y(), 0, 'g', 17)
            .arg(r.width(), 0, 'g', 17)
            .arg(r.height(), 0, 'g', 17)
            .toStdString();
    };
    std::string out;
    for (const TPrintItem &i : page.Items)
        out += rect(i.Rect) + " | " + rect(i.TextRect) + " | " + i.Text.toStdString() + " | " +
               i.Font.Family.toStdString() + " " + std::to_string(i.Font.Size) + " " + std::to_string(i.Font.Bold) +
               " " + std::to_string(i.Font.Italic) + " | " + std::to_string(int(i.Align)) + " " +
               std::to_string(i.Wrap) + std::to_string(i.Border) + std::to_string(i.Shade) + " " +
               i.Band.toStdString() + "\n";
    return out;
}

// The pages of a report laid out for a device, and each painted on an image
// when the device is one.
struct Shown {
    std::vector<std::string> Pages;
    std::vector<QImage> Painted;
};

// Each page of every printout in turn, all of them alive at once: page 0 of
// each, then page 1 of each, and so on.
std::vector<Shown> Interleaved(const std::vector<const TPreparedReport *> &reports, const QPaintDevice &device,
                               const QSizeF &paperMm)
{
    std::vector<std::unique_ptr<TReportPages>> pages;
    std::vector<std::unique_ptr<TPagePainter>> painters;
    for (const TPreparedReport *r : reports) {
        pages.push_back(std::make_unique<TReportPages>(*r, paperMm, device));
        painters.push_back(std::make_unique<TPagePainter>(*pages.back()));
    }
    const auto *image = dynamic_cast<const QImage *>(&device);
    std::vector<Shown> out(reports.size());
    for (int n = 0;; ++n) {
        bool any = false;
        for (size_t r = 0; r < reports.size(); ++r) {
            if (n >= pages[r]->count())
                continue;
            any = true;
            const TPrintPage page = pages[r]->page(n);
            out[r].Pages.push_back(Dump(page));
            if (image) {
                QImage painted = *image;
                QPainter p(&painted);
                painters[r]->paint(p, page);
                p.end();
                out[r].Painted.push_back(painted);
            }
        }
        if (!any)
            return out;
    }
}

// Where two long texts part: empty when they do not, else the place and a
// little of each from there.
std::string Parting(const std::string &got, const std::string &want)
{
    if (got == want)
        return {};
    const auto at = size_t(std::mismatch(got.begin(), got.begin() + qsizetype(std::min(got.size(), want.size())),
                                         want.begin()).first - got.begin());
    const auto excerpt = [at](const std::string &s) {
        const size_t from = at > 40 ? at - 40 : 0;
        return QByteArray::fromStdString(s.substr(from, 120)).toPercentEncoding(" .,:;()[]/-|").toStdString();
    };
    return "parted at " + std::to_string(at) + ":\n  got  " + excerpt(got) + "\n  want " + excerpt(want);
}

void ExpectSame(const Shown &got, const Shown &want, const std::string &what)
{
    ASSERT_EQ(got.Pages.size(), want.Pages.size()) << what;
    ASSERT_GE(got.Pages.size(), size_t(3)) << what;
    for (size_t n = 0; n < got.Pages.size(); ++n)
        EXPECT_EQ(Parting(got.Pages[n], want.Pages[n]), "") << what << ", page " << n + 1;
    ASSERT_EQ(got.Painted.size(), want.Painted.size()) << what;
    for (size_t n = 0; n < got.Painted.size(); ++n)
        EXPECT_TRUE(got.Painted[n] == want.Painted[n]) << what << ", page " << n + 1 << " painted";
}

void ExpectSamePdf(const QByteArray &got, const QByteArray &want, const std::string &what)
{
    const std::vector<std::string> pages = PageContents(got), wanted = PageContents(want);
    ASSERT_GE(wanted.size(), size_t(3)) << what;
    ASSERT_EQ(pages.size(), wanted.size()) << what;
    for (size_t n = 0; n < pages.size(); ++n)
        EXPECT_EQ(Parting(pages[n], wanted[n]), "") << what << ", page " << n + 1;
    EXPECT_TRUE(got == want) << what << ": the same bytes";
}

} // namespace

// Written twice, then again after its pages were laid out and painted for a
// screen, then another report whose texts are as long, then one that shows
// the very same texts in fonts a size larger, asked for in the same order:
// each file is the one a first printout writes, and the screen's pages are
// those laid out with nothing learnt.
TEST(PrintAgain, EachPrintoutIsTheFirstWhateverWasLearntBefore)
{
    const TPreparedReport first = Prepared(false), other = Prepared(true);
    const TPreparedReport larger = Prepared(false, 9);
    const QByteArray firstAlone = Alone([&] { return Written(first, QStringLiteral("again-first-alone.pdf")); });
    const QByteArray otherAlone = Alone([&] { return Written(other, QStringLiteral("again-other-alone.pdf")); });
    ASSERT_FALSE(firstAlone.isEmpty());
    ASSERT_FALSE(otherAlone.isEmpty());
    ASSERT_FALSE(firstAlone == otherAlone);

    ExpectSamePdf(Written(first, QStringLiteral("again-1.pdf")), firstAlone, "written first");
    ExpectSamePdf(Written(first, QStringLiteral("again-2.pdf")), firstAlone, "written again");

    const QImage screen = Screen();
    const QSizeF a5(148, 210);
    const Shown shown = Interleaved({&first}, screen, a5)[0];
    const Shown shownAlone = Alone([&] { return Interleaved({&first}, screen, a5)[0]; });
    ExpectSame(shown, shownAlone, "laid out for a screen after two files");

    ExpectSamePdf(Written(first, QStringLiteral("again-3.pdf")), firstAlone, "written after the screen's pages");
    ExpectSamePdf(Written(other, QStringLiteral("again-4.pdf")), otherAlone, "another report of texts as long");
    ExpectSamePdf(Written(larger, QStringLiteral("again-5.pdf")),
                  Alone([&] { return Written(larger, QStringLiteral("again-5-alone.pdf")); }),
                  "the same texts in another font");
    // And the screen's pages once more, after all that at the printer's
    // resolution.
    ExpectSame(Interleaved({&first}, screen, a5)[0], shownAlone, "laid out for a screen again");
}

// A preview's pages alive while another printout is laid out on the same
// thread (its "Save as PDF", a second preview): taken page by page in turn,
// each gives the pages it gives alone.
TEST(PrintAgain, PrintoutsAliveAtOnceGiveThePagesEachGivesAlone)
{
    const TPreparedReport first = Prepared(false), other = Prepared(true);
    const QImage screen = Screen();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFullPage(true);
    const struct {
        const char *What;
        const QPaintDevice &Device;
    } devices[] = {{"a screen", screen}, {"a printer", printer}};
    for (const auto &d : devices) {
        const QSizeF a5(148, 210);
        const std::vector<Shown> together = Interleaved({&first, &other, &first}, d.Device, a5);
        const Shown firstAlone = Alone([&] { return Interleaved({&first}, d.Device, a5)[0]; });
        const Shown otherAlone = Alone([&] { return Interleaved({&other}, d.Device, a5)[0]; });
        ExpectSame(together[0], firstAlone, std::string("the first report on ") + d.What);
        ExpectSame(together[1], otherAlone, std::string("the other report on ") + d.What);
        ExpectSame(together[2], firstAlone, std::string("the first report again on ") + d.What);
    }
}
