#include "printpreview.h"
#include "programstate.h"
#include "uiseam.h"

#include <QAction>
#include <QMetaObject>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QToolBar>

TPrintPreviewForm::TPrintPreviewForm(QPrinter *printer, const TPreparedReport &report, QWidget *parent)
    : QPrintPreviewDialog(printer, parent), m_report(report)
{
    setObjectName(QStringLiteral("PrintPreviewForm"));
    setWindowTitle(report.Template.Title);
    resize(1000, 720);
    connect(this, &QPrintPreviewDialog::paintRequested, this, &TPrintPreviewForm::paint);

    if (auto *bar = findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *save = bar->addAction(UiText(QStringLiteral("Сохранить в PDF"), QStringLiteral("Save as PDF")));
        save->setObjectName(QStringLiteral("actSavePdf"));
        save->setToolTip(
            UiText(QStringLiteral("Сохранить отчет в файл PDF"), QStringLiteral("Save the report as a PDF file")));
        connect(save, &QAction::triggered, this, &TPrintPreviewForm::SavePdf);
    }
}

void TPrintPreviewForm::paint(QPrinter *printer)
{
    // A long report shows how far the layout and then the painting are and
    // may be stopped. The first painting stopped leaves the preview nothing
    // to show: it closes. A print run stopped is aborted (nothing reaches
    // the printer), and the preview stays.
    const std::unique_ptr<UiProgress> progress = ui().progress(this, PaintingText());
    const TProgressStep going = progress->steps();
    TPaintResult result = TPaintResult::Stopped;
    try {
        // The paper may have been changed in the page setup: the pages are
        // laid out anew for it, from the texts prepared once.
        TReportPages pages(m_report, DevicePaperMm(*printer), *printer, going);
        m_pages = pages.count();
        result = PaintReport(pages, *printer, going);
    } catch (const TPrintStopped &) {
    }
    if (result == TPaintResult::Stopped && !m_painted)
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    m_painted = m_painted || result == TPaintResult::Done;
}

QString TPrintPreviewForm::PaintingText() const
{
    return UiText(QStringLiteral("Подготовка страниц…"), QStringLiteral("Preparing the pages…"));
}

void TPrintPreviewForm::SavePdf()
{
    QString name = m_report.Template.Title.isEmpty() ? QStringLiteral("report") : m_report.Template.Title;
    QString path = ui().saveFileName(this, UiText(QStringLiteral("Сохранить в PDF"), QStringLiteral("Save as PDF")),
                                     name + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        const std::unique_ptr<UiProgress> progress =
            ui().progress(this, UiText(QStringLiteral("Сохранение в PDF…"), QStringLiteral("Saving as PDF…")));
        WriteReportPdf(m_report, path, progress->steps());
    } catch (const TPrintError &e) {
        ui().message(this, PrintErrorText(e), UiSeam::Icon::Error);
    }
}

int ShowReportPreview(QWidget *parent, const TPreparedReport &report)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(report.Template.Title);
    ApplyTemplatePage(report.Template, printer);
    TPrintPreviewForm form(&printer, report, parent);
    return ui().execDialog(&form);
}

void PrepareAndPreview(QWidget *parent, const std::function<TPreparedReport(const TProgressStep &going)> &prepare)
{
    TPreparedReport report;
    try {
        const std::unique_ptr<UiProgress> progress =
            ui().progress(parent, UiText(QStringLiteral("Подготовка отчета…"), QStringLiteral("Preparing the report…")));
        report = prepare(progress->steps());
    } catch (const TPrintError &e) {
        ui().message(parent, PrintErrorText(e), UiSeam::Icon::Error);
        return;
    } catch (const TPrintStopped &) {
        return;
    }
    ShowReportPreview(parent, report);
}
