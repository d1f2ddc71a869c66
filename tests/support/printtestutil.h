#pragma once
// Reading back what a printout wrote: the text of a PDF file through
// pdftotext (poppler-utils), one string per page.
#include "printpages.h"
#include "printreport.h"
#include "fakeui.h"
#include "testdb.h"

#include <QAction>
#include <QDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

// Skips the test on a developer's machine without pdftotext; fails where
// the full test set is required (the test command installs the tool).
#define REQUIRE_PDFTOTEXT()                                                                      \
    do {                                                                                         \
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {             \
            if (ServerRequired())                                                                \
                FAIL() << "pdftotext (poppler-utils) is missing";                                \
            GTEST_SKIP() << "pdftotext (poppler-utils) is missing";                              \
        }                                                                                        \
    } while (0)

// Pages of the PDF as text, in reading order with the layout kept.
inline QStringList PdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Writes the report's PDF file as the program does and returns its pages as
// they are laid out on the PDF writer's paper, for a test to look into.
inline TPrintDocument WriteAndLayOutPdf(const TPreparedReport &report, const QString &path)
{
    WriteReportPdf(report, path, {});
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFullPage(true);
    ApplyTemplatePage(report.Template, printer);
    return LayoutReport(report, DevicePaperMm(printer), printer);
}

// Blanks collapsed, so that a test does not depend on column spacing.
inline QString Squeezed(const QString &s)
{
    return s.simplified();
}

// What a preview window shows, as its "Save as PDF" command writes it to
// `path` (the file dialog answered so): the text of each page.
inline QStringList SavedPreviewPages(FakeUi &fake, QDialog *preview, const QString &path)
{
    auto *save = preview->findChild<QAction *>(QStringLiteral("actSavePdf"));
    if (!save) {
        ADD_FAILURE() << "the preview has no command to save a PDF";
        return {};
    }
    fake.fileAnswers.push_back(path);
    save->trigger();
    return PdfPages(path);
}
