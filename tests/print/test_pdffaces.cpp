// Printouts in every format of face the font configuration can give a
// template (TrueType, compact OpenType, Type 1): the PDF renders and its
// text gives back every row's text, letters past the Basic Multilingual
// Plane and ligatures included; a face that cannot be embedded is refused,
// naming it, and the file that was there stays.
//
// The font configuration is read once per process, so each face is printed
// by a child run of this program with a configuration of its own
// (FONTCONFIG_FILE) that holds only the face and two fallbacks for the
// characters it lacks.
#include "printreport.h"
#include "printtemplate.h"
#include "printtestutil.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRawFont>
#include <QStandardPaths>
#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// The texts of the rows, in the order printed: Latin letters that the
// shaper joins into ligatures, Cyrillic, an emoji and a mathematical letter
// (four bytes in UTF-8, two UTF-16 units each).
const QStringList &RowTexts()
{
    static const QStringList texts = {
        QStringLiteral("fine office"),  QStringLiteral("flow affix"),
        QStringLiteral("Ёлка и ящик"),  QStringLiteral("smile \U0001F600 ok"),
        QStringLiteral("bold \U0001D400 A"), QStringLiteral("Straße 12,50"),
    };
    return texts;
}

constexpr const char *kFaceVariable = "TOBRIX_PDF_FACE";
constexpr const char *kOutVariable = "TOBRIX_PDF_FACE_OUT";
constexpr const char *kRefusedVariable = "TOBRIX_PDF_FACE_REFUSED";

// A shipped template with its font family replaced by `family`.
TReportTemplate ShippedIn(const char *name, const QString &family)
{
    QFile f(QStringLiteral(TOBRIX_SOURCE_DIR "/Reports/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = f.readAll();
    text.replace("font-family=\"DejaVu Sans\"", "font-family=\"" + family.toUtf8() + "\"");
    return ParseReportTemplate(text, QLatin1String(name));
}

// The journal's and the debts' data sets: a record per row text, its
// description the text, every other name answered empty.
TReportSource RowsSource(const char *dataSet)
{
    TReportSource s;
    s.DataSets[QLatin1String(dataSet)] = TReportDataSet{
        [] { return int(RowTexts().size()); },
        [](int r, const QString &field) -> std::optional<QVariant> {
            if (field == QLatin1String("OperDesc"))
                return QVariant(RowTexts()[r]);
            return QVariant();
        }};
    s.DataSets[QStringLiteral("frDBDataSetCurr")] = TReportDataSet{[] { return 0; }, {}};
    s.GetValue = [](const QString &name, const TReportCursor &) -> std::optional<QVariant> {
        if (name == QLatin1String("OperDesc"))
            return std::nullopt;
        return QVariant();
    };
    return s;
}

struct Printout {
    const char *Template;
    const char *DataSet;
    const char *File;
};
const Printout kPrintouts[] = {{"operationlist.lrf", "frDBDataSet", "journal.pdf"},
                               {"debt.lrf", "frDBDataSetDebt", "debt.pdf"}};

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A configuration that knows the faces in `folder` alone.
QString FontConfiguration(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("fonts.conf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                           "  <dir>%1</dir>\n  <cachedir>%2</cachedir>\n</fontconfig>\n")
                .arg(QDir(folder).filePath(QStringLiteral("faces")), QDir(folder).filePath(QStringLiteral("cache")))
                .toUtf8());
    return path;
}

// Runs the child printing in `family` with the configuration; its output
// when it failed.
QString RunChild(const QString &configuration, const QString &family, const QString &out, bool refused)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), configuration);
    env.insert(QLatin1String(kFaceVariable), family);
    env.insert(QLatin1String(kOutVariable), out);
    if (refused)
        env.insert(QLatin1String(kRefusedVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PdfFaceChild.DISABLED_PrintsInTheFace"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(120000))
        return QStringLiteral("the child did not end");
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("the child failed") : output;
    return {};
}

// pdffonts' type of each font of the file.
QStringList FontTypes(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {pdf});
    p.waitForFinished(30000);
    QStringList types;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    for (qsizetype i = 2; i < lines.size(); ++i)
        if (lines[i].contains(QLatin1String("CID Type 0C")))
            types << QStringLiteral("CID Type 0C");
        else if (lines[i].contains(QLatin1String("CID TrueType")))
            types << QStringLiteral("CID TrueType");
        else if (!lines[i].trimmed().isEmpty())
            types << lines[i].simplified();
    return types;
}

// Whether the renderer draws every page without a word of complaint.
QString RenderComplaints(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), pdf,
                                         QFileInfo(pdf).absoluteFilePath() + QStringLiteral(".page")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardError()) + (p.exitCode() != 0 ? QStringLiteral(" (failed)") : QString());
}

// The lines of the table's body as pdftotext gives them back: the texts
// between the header's line and the end of the table.
QStringList BodyLines(const QString &pdf)
{
    QStringList lines;
    for (const QString &page : PdfPages(pdf))
        for (const QString &line : page.split(u'\n'))
            if (RowTexts().contains(line.simplified()))
                lines << line.simplified();
    return lines;
}

struct FaceCase {
    const char *Name;
    const char *Family;
    QStringList Files;            // the faces of the family
    const char *EmbeddedAs;       // pdffonts' type of the family's font
};

const QString kUrwType1 = QStringLiteral("/usr/share/fonts/type1/urw-base35/");
const QString kUrwOpenType = QStringLiteral("/usr/share/fonts/opentype/urw-base35/");
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

class PdfFaces : public ::testing::Test {
protected:
    // A folder with the faces and the fallbacks linked in, and its configuration.
    QString Folder(const QStringList &faces)
    {
        static std::atomic<int> n{0};
        const QString folder = QDir(TestTempDir()).filePath(QStringLiteral("faces%1").arg(++n));
        QDir().mkpath(folder + QStringLiteral("/faces"));
        QDir().mkpath(folder + QStringLiteral("/cache"));
        for (const QString &face : faces)
            QFile::copy(face, QDir(folder + QStringLiteral("/faces")).filePath(QFileInfo(face).fileName()));
        return folder;
    }
    // The fallbacks for the emoji and the mathematical letter, which the
    // faces under test lack.
    static QStringList Fallbacks()
    {
        return {kDejaVu + QStringLiteral("DejaVuSans.ttf"), kDejaVu + QStringLiteral("DejaVuSerif-Bold.ttf")};
    }
    static bool Present(const QStringList &files)
    {
        for (const QString &f : files)
            if (!QFileInfo::exists(f))
                return false;
        return true;
    }
};

TEST_F(PdfFaces, EachFormatPrintsATextThatIsGivenBackWhole)
{
    REQUIRE_PDFTOTEXT();
    const FaceCase cases[] = {
        {"TrueType", "DejaVu Sans", {kDejaVu + QStringLiteral("DejaVuSans.ttf"), kDejaVu + QStringLiteral("DejaVuSans-Bold.ttf"),
                                     kDejaVu + QStringLiteral("DejaVuSans-Oblique.ttf")}, "CID TrueType"},
        {"compact OpenType", "Nimbus Sans", {kUrwOpenType + QStringLiteral("NimbusSans-Regular.otf"),
                                             kUrwOpenType + QStringLiteral("NimbusSans-Bold.otf"),
                                             kUrwOpenType + QStringLiteral("NimbusSans-Italic.otf")}, "CID Type 0C"},
        {"Type 1", "Nimbus Sans", {kUrwType1 + QStringLiteral("NimbusSans-Regular.t1"),
                                   kUrwType1 + QStringLiteral("NimbusSans-Bold.t1"),
                                   kUrwType1 + QStringLiteral("NimbusSans-Italic.t1")}, "CID Type 0C"},
    };
    for (const FaceCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (!Present(c.Files)) {
            // The test command installs fonts-urw-base35.
            if (ServerRequired())
                ADD_FAILURE() << c.Name << ": the faces are missing (fonts-urw-base35)";
            continue;
        }
        const QString folder = Folder(c.Files + Fallbacks());
        const QString problem = RunChild(FontConfiguration(folder), QLatin1String(c.Family), folder, false);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        for (const Printout &p : kPrintouts) {
            SCOPED_TRACE(p.File);
            const QString pdf = QDir(folder).filePath(QLatin1String(p.File));
            EXPECT_EQ(BodyLines(pdf), RowTexts());
            // The face itself is embedded as its format asks, beside the
            // fallbacks (TrueType).
            const QStringList types = FontTypes(pdf);
            EXPECT_TRUE(types.contains(QLatin1String(c.EmbeddedAs))) << types.join(u'|').toStdString();
            for (const QString &t : types)
                EXPECT_TRUE(t == QLatin1String("CID Type 0C") || t == QLatin1String("CID TrueType")) << t.toStdString();
            EXPECT_EQ(RenderComplaints(pdf), QString());
        }
    }
}

// A copy of a TrueType face whose licence forbids embedding it.
bool WriteRestrictedFace(const QString &from, const QString &to)
{
    QByteArray font = ReadAll(from);
    const int tables = qFromBigEndian<quint16>(font.constData() + 4);
    for (int i = 0; i < tables; ++i) {
        const char *record = font.constData() + 12 + i * 16;
        if (QByteArray(record, 4) == "OS/2") {
            const quint32 at = qFromBigEndian<quint32>(record + 8);
            qToBigEndian<quint16>(0x0002, font.data() + at + 8);
            QFile f(to);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(font) == font.size();
        }
    }
    return false;
}

TEST_F(PdfFaces, AFaceThatCannotBeEmbeddedIsRefusedAndThePreviousFileStays)
{
    const QString folder = Folder({});
    ASSERT_TRUE(WriteRestrictedFace(kDejaVu + QStringLiteral("DejaVuSans.ttf"),
                                    folder + QStringLiteral("/faces/Restricted.ttf")));
    const QString problem = RunChild(FontConfiguration(folder), QStringLiteral("DejaVu Sans"), folder, true);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
}

// ---- The child: prints in the face its configuration gives

TEST(PdfFaceChild, DISABLED_PrintsInTheFace)
{
    const QString family = qEnvironmentVariable(kFaceVariable);
    const QString out = qEnvironmentVariable(kOutVariable);
    ASSERT_FALSE(family.isEmpty());
    // The configuration gives the family, not a stand-in.
    ASSERT_EQ(QRawFont::fromFont(PrintFont(TPrintFont{family, 8, 0, 0})).familyName(), family);
    const bool refused = qEnvironmentVariableIsSet(kRefusedVariable);
    for (const Printout &p : kPrintouts) {
        SCOPED_TRACE(p.File);
        const TReportTemplate tpl = ShippedIn(p.Template, family);
        ASSERT_FALSE(tpl.Body.empty());
        const QString path = QDir(out).filePath(QLatin1String(p.File));
        if (!refused) {
            EXPECT_TRUE(WriteReportPdf(PrepareReport(tpl, RowsSource(p.DataSet)), path, {}));
            continue;
        }
        const QByteArray previous("the previous file\n");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(previous);
        }
        for (const TPdfThreads threads : {TPdfThreads::One, TPdfThreads::Two}) {
            try {
                WriteReportPdf(PrepareReport(tpl, RowsSource(p.DataSet)), path, {}, threads);
                ADD_FAILURE() << "a face that forbids embedding was embedded";
            } catch (const TPrintError &e) {
                EXPECT_EQ(e.kind(), TPrintError::Kind::Font);
                const QString text = PrintErrorText(e);
                EXPECT_TRUE(text.contains(family)) << text.toStdString();
                EXPECT_TRUE(text.contains(QLatin1String(p.Template))) << text.toStdString();
            }
            EXPECT_EQ(ReadAll(path), previous);
            EXPECT_EQ(QDir(out).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
        }
    }
}

} // namespace
