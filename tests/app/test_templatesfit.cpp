// Every printout template, in its language, with its values at their
// widest: each column title and each value shows whole in its cell, as the
// printing layer measures it for the PDF writer, and no word is broken.
#include "debtmath.h"
#include "printfit.h"
#include "printpages.h"
#include "printreport.h"
#include "printtemplate.h"
#include "printtestutil.h"

#include <QRegularExpression>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// What a name of the templates can show at its widest. Amounts go up to
// what their columns hold, 9 999 999 999 999.99 (fifteen digits), negative
// where a total can be; names are long ones made of ordinary words; the
// program's own words come all of them.
QVariantList WidestValues(const QString &name, bool en)
{
    const QVariant amount(9999999999999.99), negative(-9999999999999.99);
    static const std::map<QString, std::pair<QStringList, QStringList>> texts = {
        {"OperName",
         {{"Приход", "Расход", "Конвертация", "Перевод", "Долги"},
          {"Income", "Outlay", "Exchange", "Transfer", "Credit"}}},
        {"OperDesc",
         {{"Оплата по договору поставки оборудования и консультационных услуг за декабрь"},
          {"Payment under the contract for the supply of equipment and consulting services"}}},
        {"Period", {{"с 01.12.2026 по 28.12.2026", "за все время работы"}, {"from 01.12.2026 to 28.12.2026", "for all time"}}},
        {"Account", {{"Расчетный счет в банке поставщика", "(по всем счетам)"}, {"Settlement account at the bank", "(all accounts)"}}},
        {"Article", {{"Консультационные услуги", "(по всем статьям)"}, {"Consulting services", "(all items)"}}},
        {"Project", {{"Строительство склада", "(по всем проектам)"}, {"Warehouse construction", "(all projects)"}}},
        {"Contragent",
         {{"Общество с ограниченной ответственностью", "(по всем контрагентам)"},
          {"Limited liability company", "(all contractors)"}}},
        {"ARTICLEDESC", {{"Консультационные услуги"}, {"Consulting services"}}},
        {"PROJECTDESC", {{"Строительство склада"}, {"Warehouse construction"}}},
        {"CONTRAGENTDESC", {{"Общество с ограниченной ответственностью"}, {"Limited liability company"}}},
        {"ACCOUNTDESC", {{"Расчетный счет в банке"}, {"Settlement account"}}},
        {"CURRDESC", {{"RUB", "USD", "EUR"}, {"RUB", "USD", "EUR"}}},
        {"CURRTODESC", {{"RUB", "USD", "EUR"}, {"RUB", "USD", "EUR"}}},
        {"CURRFROMDESC", {{"RUB", "USD", "EUR"}, {"RUB", "USD", "EUR"}}},
        // A commission row's number: its parent's number, "/" and a count.
        {"OPERNUMBER", {{"100001", "100001/100002"}, {"100001", "100001/100002"}}},
        {"RETURNDATE", {{"28.12.2026"}, {"28.12.2026"}}},
        {"SUMTOF", {{"9 999 999 999 999.99"}, {"9 999 999 999 999.99"}}},
        {"SUMFROMF", {{"9 999 999 999 999.99"}, {"9 999 999 999 999.99"}}},
    };
    const auto t = texts.find(name);
    QVariantList out;
    if (t != texts.end()) {
        for (const QString &s : en ? t->second.second : t->second.first)
            out << s;
        return out;
    }
    const Language lang = en ? Language::English : Language::Russian;
    if (name == QLatin1String("OperState")) {
        for (int s = 1; s <= 3; ++s)
            out << DebtStateName(s, lang);
        out << DebtOverdueWord(lang);
    } else if (name == QLatin1String("InPeriodDesc")) {
        for (int p = 1; p <= 4; ++p)
            out << DebtPeriodText(p, lang);
    } else if (name == QLatin1String("OPERDATE") || name == QLatin1String("DATETO")) {
        out << QDate(2026, 12, 28);
    } else if (name == QLatin1String("BALANCE")) {
        out << negative << amount;
    } else if (name == QLatin1String("PERCENTDEBT")) {
        out << 100.0 << 36.5;
    } else if (QStringList{"INCOME", "OUTCOME", "SUMFROM", "SUMTO", "PAYSUM", "FINESUM", "PercentSum", "TotalFine",
                           "SToPay"}
                   .contains(name)) {
        out << amount;
    }
    return out;
}

// Every table's data set holds `records` records: record r shows the
// r-th value of each name (the last one again when a name has fewer).
TReportSource WidestSource(const TReportTemplate &tpl, bool en, int records = 5)
{
    TReportSource s;
    auto value = [en](const QString &name, int record) -> std::optional<QVariant> {
        const QVariantList values = WidestValues(name, en);
        if (values.isEmpty())
            return std::nullopt;
        return values.at(std::clamp(record, 0, int(values.size()) - 1));
    };
    for (const TTemplateBlock &b : tpl.Body)
        if (b.Kind == TTemplateBlock::Type::Table)
            s.DataSets[b.DataSet] = TReportDataSet{
                [records] { return records; }, [value](int record, const QString &field) { return value(field, record); }};
    s.GetValue = [value](const QString &name, const TReportCursor &cursor) -> std::optional<QVariant> {
        // Outside a table the first value; inside, the record's one.
        int record = 0;
        for (const QString &ds : {QStringLiteral("frDBDataSet"), QStringLiteral("frDBDataSetCurr"),
                                  QStringLiteral("frDBDataSetDebt"), QStringLiteral("frDBDataSetDebtTo")})
            record = std::max(record, cursor.Record(ds));
        return value(name, record);
    };
    return s;
}

QStringList Templates()
{
    const QDir dir(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports"));
    return dir.entryList({QStringLiteral("*.lrf")}, QDir::Files, QDir::Name);
}

std::vector<std::string> TemplateNames()
{
    std::vector<std::string> out;
    for (const QString &t : Templates())
        out.push_back(t.toStdString());
    return out;
}

class TemplateFits : public ::testing::TestWithParam<std::string> {};

TEST_P(TemplateFits, EveryTitleAndValueShowsWhole)
{
    const QString file = QString::fromStdString(GetParam());
    const bool en = file.endsWith(QLatin1String("en.lrf"));
    const TReportTemplate tpl = LoadReportTemplate(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports/") + file);
    const TPreparedReport rep = PrepareReport(tpl, WidestSource(tpl, en));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    ApplyTemplatePage(tpl, printer);
    const TPrintDocument doc = LayoutReport(rep, DevicePaperMm(printer), printer);
    ASSERT_FALSE(doc.Pages.empty());
    QStringList cut;
    for (const TCutText &c : TextsThatDoNotFit(doc, printer))
        cut << QStringLiteral("%1: \"%2\" needs %3 x %4 mm, has %5 x %6 mm")
                   .arg(c.Item.Band, c.Item.Text)
                   .arg(c.Need.width(), 0, 'f', 1)
                   .arg(c.Need.height(), 0, 'f', 1)
                   .arg(c.Item.TextRect.width(), 0, 'f', 1)
                   .arg(c.Item.TextRect.height(), 0, 'f', 1);
    cut.removeDuplicates();
    EXPECT_TRUE(cut.isEmpty()) << file.toStdString() << ":\n" << cut.join(u'\n').toStdString();
    // Wrapped texts break between words: a word is broken only when it
    // alone is wider than its cell, and the program's own words (titles,
    // states, periods, operation names) fit their cells.
    static const QStringList own = {"OperState", "InPeriodDesc", "OperName"};
    QStringList ownTexts;
    for (const QString &name : own)
        for (const QVariant &v : WidestValues(name, en))
            ownTexts << v.toString();
    QStringList broken;
    for (const TBrokenWord &b : WordsBrokenInside(doc, printer))
        if (!b.AloneWider || b.Item.Band == QLatin1String("header") || ownTexts.contains(b.Item.Text))
            broken << QStringLiteral("%1: \"%2\" in \"%3\", %4 mm wide").arg(b.Item.Band, b.Word, b.Item.Text)
                      .arg(b.Item.TextRect.width(), 0, 'f', 1);
    broken.removeDuplicates();
    EXPECT_TRUE(broken.isEmpty()) << file.toStdString() << ":\n" << broken.join(u'\n').toStdString();
}

std::string TemplateName(const ::testing::TestParamInfo<std::string> &info)
{
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '.', '_');
    return n;
}

INSTANTIATE_TEST_SUITE_P(Reports, TemplateFits, ::testing::ValuesIn(TemplateNames()), TemplateName);

TEST(TemplateFitsSet, AllSixTemplatesAreChecked)
{
    // The list above comes from the folder: an empty folder would check nothing.
    EXPECT_EQ(Templates(),
              (QStringList{"debt.lrf", "debten.lrf", "debtto.lrf", "debttoen.lrf", "operationlist.lrf",
                           "operationlisten.lrf"}));
}

} // namespace

namespace {

// The pages of a PDF file as pdftoppm renders them, at `dpi`.
std::vector<QImage> RenderedPages(const QString &pdf, int dpi)
{
    const QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-png"), pdf,
             dir.filePath(QStringLiteral("page"))});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    std::vector<QImage> pages;
    for (const QString &f : QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name))
        pages.push_back(QImage(dir.filePath(f)).convertToFormat(QImage::Format_Grayscale8));
    return pages;
}

// Of two renderings of a page, the share of pixels that differ more than
// the edges of a glyph drawn a fraction of a pixel apart do.
double DifferentPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1;
    qint64 apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *ra = a.constScanLine(y), *rb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            apart += std::abs(int(ra[x]) - int(rb[x])) > 128;
    }
    return double(apart) / (double(a.width()) * a.height());
}

class PdfOfTemplate : public ::testing::TestWithParam<std::string> {};

TEST_P(PdfOfTemplate, ShowsOnEveryPageWhatThePainterPaintsThere)
{
    // The PDF file the layer writes itself against the same pages painted
    // through Qt's PDF printer, as a printer gets them: the same text on
    // every page (Cyrillic and Latin, bold headers, right-aligned amounts,
    // page numbers of the total) and, rendered, the same pixels but for
    // the edges of glyphs and borders.
    REQUIRE_PDFTOTEXT();
    const QString file = QString::fromStdString(GetParam());
    const bool en = file.endsWith(QLatin1String("en.lrf"));
    const TReportTemplate tpl = LoadReportTemplate(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports/") + file);
    const TPreparedReport rep = PrepareReport(tpl, WidestSource(tpl, en, 40));
    const QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf")), painted = dir.filePath(QStringLiteral("painted.pdf"));
    ASSERT_TRUE(WriteReportPdf(rep, ours, {}));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(painted);
        printer.setFullPage(true);
        ApplyTemplatePage(tpl, printer);
        TReportPages pages(rep, DevicePaperMm(printer), printer);
        ASSERT_EQ(PaintReport(pages, printer, {}), TPaintResult::Done);
    }
    // Qt's writer gives a ligature back as its one presentation form; ours
    // gives its letters, as a search or a copy needs them.
    QStringList expected = PdfPages(painted);
    static const std::pair<char16_t, const char *> ligatures[] = {
        {u'\uFB00', "ff"}, {u'\uFB01', "fi"}, {u'\uFB02', "fl"}, {u'\uFB03', "ffi"},
        {u'\uFB04', "ffl"}, {u'\uFB05', "st"}, {u'\uFB06', "st"}};
    // pdftotext keeps columns by blanks, one fewer after a ligature's
    // letters: runs of blanks are compared as one (the pixels below compare
    // the places).
    static const QRegularExpression blanks(QStringLiteral(" +"));
    QStringList texts;
    for (QString page : PdfPages(ours))
        texts << page.replace(blanks, QStringLiteral(" "));
    for (QString &page : expected) {
        for (const auto &[one, letters] : ligatures)
            page.replace(QChar(one), QLatin1String(letters));
        page.replace(blanks, QStringLiteral(" "));
    }
    ASSERT_GT(expected.size(), 1) << "a printout of several pages";
    ASSERT_EQ(texts.size(), expected.size());
    for (qsizetype n = 0; n < texts.size(); ++n)
        EXPECT_EQ(texts[n].toStdString(), expected[n].toStdString()) << "page " << n + 1;
    const std::vector<QImage> shown = RenderedPages(ours, 100), drawn = RenderedPages(painted, 100);
    ASSERT_EQ(shown.size(), drawn.size());
    for (size_t n = 0; n < shown.size(); ++n) {
        EXPECT_EQ(shown[n].size(), drawn[n].size()) << "page " << n + 1;
        EXPECT_LT(DifferentPixels(shown[n], drawn[n]), 0.002) << "page " << n + 1;
        if (const QByteArray out = qgetenv("TOBRIX_PRINT_OUT"); !out.isEmpty() && n == 0) {
            shown[n].save(QStringLiteral("%1/%2-ours.png").arg(QString::fromLocal8Bit(out), file));
            drawn[n].save(QStringLiteral("%1/%2-painted.png").arg(QString::fromLocal8Bit(out), file));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, PdfOfTemplate, ::testing::ValuesIn(TemplateNames()), TemplateName);

} // namespace
