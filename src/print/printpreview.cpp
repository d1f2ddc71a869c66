/*
 * Shows a prepared report as on-screen pages and drives printing and PDF saving from a toolbar.
 * TPreviewPages stacks the pages of a TReportPages one under another at a zoom and paints only the
 * pages in the exposed area. It lays each page out when asked and keeps the last few.
 * TPrintPreviewForm owns the TReportPages built for its printer and rebuilds it when the paper
 * changes, handing it to the view. The view's currentPageChanged signal and the page spin box keep
 * each other in step. The first layout runs from setVisible, before the window shows.
 */
#include "printpreview.h"
#include "programstate.h"
#include "uiseam.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMetaObject>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Each page's top lies at kGap + n * (page height + kGap) in content coordinates, with kGap also
// left on either side.
constexpr int kGap = 12;        // around the pages, screen px
// Enough for the pages in sight at once plus a few just scrolled past, so scrolling back does not
// lay them out again.
constexpr size_t kKeptPages = 6; // laid out pages kept while they may show again

} // namespace

// ---- The pages --------------------------------------------------------------------------

TPreviewPages::TPreviewPages(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("PreviewPages"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

TPreviewPages::~TPreviewPages() = default;

void TPreviewPages::setPages(TReportPages *pages, const QPaintDevice *device)
{
    // Cached pages belong to the old layout and must go before it does.
    m_kept.clear();
    m_pages = pages;
    m_device = device;
    // The painter holds the pages' shapes, so it is rebuilt for every new TReportPages; passing
    // nulls drops it before the old pages are destroyed.
    m_painter = pages && device ? std::make_unique<TPagePainter>(*pages) : nullptr;
    updateScrollBars();
    viewport()->update();
    emit currentPageChanged(currentPage());
}

int TPreviewPages::pageCount() const
{
    return m_pages ? m_pages->count() : 0;
}

void TPreviewPages::updatePreview()
{
    emit paintRequested();
}

double TPreviewPages::pixelsPerMm() const
{
    return logicalDpiX() / 25.4;
}

QSizeF TPreviewPages::pageSize() const
{
    // Without pages an A4 sheet (210 x 297 mm) still gives the zoom and scroll ranges a size.
    const QSizeF mm = m_pages ? m_pages->paperMm() : QSizeF(210, 297);
    // At zoom 1 and 96 dpi: 96 / 25.4 ≈ 3.78 px/mm, so 210 mm ≈ 794 px wide.
    return mm * (m_zoom * pixelsPerMm());
}

int TPreviewPages::currentPage() const
{
    if (pageCount() == 0)
        return 0;
    const double step = pageSize().height() + kGap;
    // The page under a point a third of the way down the viewport counts. Example: step 1135,
    // scroll 1000, viewport 600 gives (1000 + 200) / 1135 = 1, so page 2.
    const int n = int((verticalScrollBar()->value() + viewport()->height() / 3) / step);
    return std::clamp(n, 0, pageCount() - 1) + 1;
}

void TPreviewPages::setCurrentPage(int page)
{
    if (pageCount() == 0)
        return;
    page = std::clamp(page, 1, pageCount());
    // Scrolling to (page - 1) * step leaves exactly kGap above that page's top.
    verticalScrollBar()->setValue(int(std::lround((page - 1) * (pageSize().height() + kGap))));
}

void TPreviewPages::setZoom(double zoom)
{
    // Taken before the zoom changes the step, and restored after the ranges are updated, so the
    // same page stays in view.
    const int page = currentPage();
    m_fitWidth = false;
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
}

void TPreviewPages::fitToWidth()
{
    const int page = currentPage();
    const double paper = (m_pages ? m_pages->paperMm() : QSizeF(210, 297)).width() * pixelsPerMm();
    // Two gaps and 2 spare pixels keep the page narrow enough that no horizontal scroll bar
    // appears.
    m_zoom = std::max(0.1, (viewport()->width() - 2 * kGap - 2) / paper); // no scroll bar for a pixel
    // Kept on so resizeEvent fits the width again.
    m_fitWidth = true;
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
}

void TPreviewPages::fitInView()
{
    const int page = currentPage();
    const QSizeF paper = (m_pages ? m_pages->paperMm() : QSizeF(210, 297)) * pixelsPerMm();
    // The smaller ratio makes the whole sheet fit; going through setZoom turns fit-width mode off.
    setZoom(std::min((viewport()->width() - 2 * kGap) / paper.width(),
                     (viewport()->height() - 2 * kGap) / paper.height()));
    setCurrentPage(page);
}

void TPreviewPages::updateScrollBars()
{
    const QSizeF page = pageSize();
    // Every page plus the gap below it, plus one gap on top. Example: 3 pages of 1123 px give 3 *
    // 1135 + 12 = 3417.
    const double height = pageCount() * (page.height() + kGap) + kGap;
    const double width = page.width() + 2 * kGap;
    verticalScrollBar()->setPageStep(viewport()->height());
    // The range is the content beyond the viewport, never below 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(width)) - viewport()->width()));
}

void TPreviewPages::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_fitWidth)
        fitToWidth();
    else
        updateScrollBars();
}

// The offsets are ignored: paintEvent works from the scroll bar values, so the whole viewport is
// repainted.
void TPreviewPages::scrollContentsBy(int, int)
{
    viewport()->update();
    emit currentPageChanged(currentPage());
}

// A linear search over at most kKeptPages entries. The returned reference stays valid until that
// entry is popped, after kKeptPages more pages are laid out.
const TPrintPage &TPreviewPages::page(int n)
{
    for (const auto &kept : m_kept)
        if (kept.first == n)
            return kept.second;
    if (m_kept.size() >= kKeptPages)
        m_kept.pop_front();
    // Lays the page out anew from its stored start.
    m_kept.emplace_back(n, m_pages->page(n));
    return m_kept.back().second;
}

void TPreviewPages::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    if (!m_pages || !m_painter)
        return;
    const QSizeF size = pageSize();
    const double step = size.height() + kGap;
    const int top = verticalScrollBar()->value();
    // A page narrower than the viewport is centred; otherwise it starts kGap from the left. Then
    // it is shifted by the horizontal scroll.
    const double left = std::max(double(kGap), (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
    const QRect area = event->rect();
    // Only the pages crossing the exposed rectangle are laid out and painted. Example: step 1135,
    // top 1000, area 0..599 gives pages 0 to 1.
    const int first = std::max(0, int((top + area.top() - kGap) / step));
    const int last = std::min(pageCount() - 1, int((top + area.bottom()) / step));
    // Device pixels of the printer (as laid out) to screen pixels.
    const double scale = size.width() / (m_pages->paperMm().width() * m_device->logicalDpiX() / 25.4);
    for (int n = first; n <= last; ++n) {
        const QRectF sheet(left, kGap + n * step - top, size.width(), size.height());
        // A translucent shadow offset by 2 px, under the white sheet.
        p.fillRect(sheet.translated(2, 2), QColor(0, 0, 0, 60));
        p.fillRect(sheet, Qt::white);
        p.save();
        // Nothing drawn for a page can spill onto the gap or the next sheet.
        p.setClipRect(sheet);
        p.translate(sheet.topLeft());
        p.scale(scale, scale);
        try {
            m_painter->paint(p, page(n));
        } catch (const std::exception &e) {
            // A page whose rows cannot be read shows why instead.
            p.resetTransform();
            // After resetTransform the message is drawn in screen pixels inside the sheet; restore
            // brings the saved state back.
            p.setPen(Qt::red);
            p.drawText(sheet.adjusted(8, 8, -8, -8), Qt::TextWordWrap, QString::fromLocal8Bit(e.what()));
        }
        p.restore();
    }
}

// ---- The window ---------------------------------------------------------------------------

TPrintPreviewForm::TPrintPreviewForm(QPrinter *printer, const TPreparedReport &report, QWidget *parent)
    : QDialog(parent), m_printer(printer), m_report(report)
{
    setObjectName(QStringLiteral("PrintPreviewForm"));
    setWindowTitle(report.Template.Title);
    resize(1000, 720);

    auto *bar = new QToolBar(this);
    m_view = new TPreviewPages(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view);
    // The view asks for pages; the form builds them for the printer's current paper.
    connect(m_view, &TPreviewPages::paintRequested, this, &TPrintPreviewForm::paint);

    // Adds a toolbar action with a style icon, an object name and a tooltip equal to its text, and
    // runs `run` when triggered.
    const auto action = [this, bar](const char *name, const QString &text, QStyle::StandardPixmap icon,
                                     const std::function<void()> &run) {
        QAction *a = bar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    action("actFirstPage", UiText(QStringLiteral("Первая страница"), QStringLiteral("First page")),
           QStyle::SP_MediaSkipBackward, [this] { m_view->setCurrentPage(1); });
    action("actPreviousPage", UiText(QStringLiteral("Предыдущая страница"), QStringLiteral("Previous page")),
           QStyle::SP_ArrowLeft, [this] { m_view->setCurrentPage(m_view->currentPage() - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("PageNumber"));
    // A page number being typed takes effect only when editing ends, not at each digit.
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pageTotal = new QLabel(bar);
    bar->addWidget(m_pageTotal);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        // A value that already matches the view, such as one set from it, does not scroll again.
        if (page != m_view->currentPage())
            m_view->setCurrentPage(page);
    });
    connect(m_view, &TPreviewPages::currentPageChanged, this, [this](int page) {
        // Blocked so setting the box does not emit valueChanged and scroll back.
        const QSignalBlocker quiet(m_pageBox);
        m_pageBox->setValue(page);
    });
    action("actNextPage", UiText(QStringLiteral("Следующая страница"), QStringLiteral("Next page")),
           QStyle::SP_ArrowRight, [this] { m_view->setCurrentPage(m_view->currentPage() + 1); });
    action("actLastPage", UiText(QStringLiteral("Последняя страница"), QStringLiteral("Last page")),
           QStyle::SP_MediaSkipForward, [this] { m_view->setCurrentPage(m_view->pageCount()); });
    bar->addSeparator();
    action("actFitWidth", UiText(QStringLiteral("По ширине"), QStringLiteral("Fit width")),
           QStyle::SP_TitleBarMaxButton, [this] { m_view->fitToWidth(); });
    action("actFitPage", UiText(QStringLiteral("Страница целиком"), QStringLiteral("Fit page")),
           QStyle::SP_TitleBarNormalButton, [this] { m_view->fitInView(); });
    action("actZoomOut", UiText(QStringLiteral("Уменьшить"), QStringLiteral("Zoom out")), QStyle::SP_ArrowDown,
           [this] { m_view->setZoom(m_view->zoom() / 1.25); });
    action("actZoomIn", UiText(QStringLiteral("Увеличить"), QStringLiteral("Zoom in")), QStyle::SP_ArrowUp,
           [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    bar->addSeparator();
    action("actPortrait", UiText(QStringLiteral("Книжная"), QStringLiteral("Portrait")), QStyle::SP_FileIcon,
           [this] { setOrientation(QPageLayout::Portrait); });
    action("actLandscape", UiText(QStringLiteral("Альбомная"), QStringLiteral("Landscape")),
           QStyle::SP_FileDialogDetailedView, [this] { setOrientation(QPageLayout::Landscape); });
    action("actPageSetup", UiText(QStringLiteral("Параметры страницы"), QStringLiteral("Page setup")),
           QStyle::SP_FileDialogContentsView, [this] { pageSetup(); });
    action("actPrint", UiText(QStringLiteral("Печать"), QStringLiteral("Print")), QStyle::SP_DialogOkButton,
           [this] { Print(); });
    bar->addSeparator();
    QAction *save = action("actSavePdf", UiText(QStringLiteral("Сохранить в PDF"), QStringLiteral("Save as PDF")),
                           QStyle::SP_DialogSaveButton, [this] { SavePdf(); });
    save->setToolTip(
        UiText(QStringLiteral("Сохранить отчет в файл PDF"), QStringLiteral("Save the report as a PDF file")));
    // Before any pages exist, m_pages is 0 and the box's range is 0..0.
    updateActions();
}

TPrintPreviewForm::~TPrintPreviewForm()
{
    // m_layout is destroyed with the members, before QDialog destroys the child view; detaching
    // first leaves the view no pointer into it.
    m_view->setPages(nullptr, nullptr);
}

void TPrintPreviewForm::setVisible(bool visible)
{
    // The pages are found before the window first shows.
    if (visible && !m_initialized) {
        // Set first, so only the first showing asks for pages; later hide and show keep them.
        m_initialized = true;
        m_view->updatePreview();
    }
    QDialog::setVisible(visible);
}

void TPrintPreviewForm::paint()
{
    // A long report shows how far the walk through its rows is and may be
    // stopped. Stopped before any page was shown, the preview has nothing
    // to show: it closes; stopped when the paper changed, the pages shown
    // stay.
    std::unique_ptr<TReportPages> pages;
    {
        // The progress window is scoped to the layout and closes before the view is updated.
        const std::unique_ptr<UiProgress> progress = ui().progress(this, PaintingText());
        try {
            // The paper may have been changed in the page setup: the pages
            // are found anew for it, from the texts prepared once.
            pages = std::make_unique<TReportPages>(m_report, DevicePaperMm(*m_printer), *m_printer, progress->steps());
        } catch (const TPrintStopped &) {
        }
    }
    if (!pages) {
        if (!m_painted)
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    // The view's cache and painter refer to the old pages, which are destroyed by the move below.
    m_view->setPages(nullptr, nullptr);
    m_layout = std::move(pages);
    m_pages = m_layout->count();
    m_view->setPages(m_layout.get(), m_printer);
    m_painted = true;
    updateActions();
}

void TPrintPreviewForm::updateActions()
{
    m_pageBox->setRange(m_pages > 0 ? 1 : 0, m_pages);
    m_pageTotal->setText(QStringLiteral(" / %1 ").arg(m_pages));
    const QSignalBlocker quiet(m_pageBox);
    m_pageBox->setValue(m_view->currentPage());
}

void TPrintPreviewForm::setOrientation(QPageLayout::Orientation orientation)
{
    // The same orientation needs no new layout.
    if (m_printer->pageLayout().orientation() == orientation)
        return;
    // The new orientation swaps the paper's sides, so the pages are found anew.
    m_printer->setPageOrientation(orientation);
    paint();
}

void TPrintPreviewForm::pageSetup()
{
    QPageSetupDialog dialog(m_printer, this);
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    // A cancelled setup keeps the pages shown.
    if (ui().execDialog(&dialog) == QDialog::Accepted)
        paint();
}

QString TPrintPreviewForm::PaintingText() const
{
    return UiText(QStringLiteral("Подготовка страниц…"), QStringLiteral("Preparing the pages…"));
}

void TPrintPreviewForm::Print()
{
    QPrintDialog dialog(m_printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (ui().execDialog(&dialog) != QDialog::Accepted)
        return;
    // The printer chosen may hold other paper: its pages are found for it.
    // A print run stopped is aborted (nothing reaches the printer) and the
    // preview stays.
    TPaintResult result = TPaintResult::Stopped;
    {
        const std::unique_ptr<UiProgress> progress = ui().progress(this, PaintingText());
        const TProgressStep going = progress->steps();
        try {
            // Laid out anew for the printer as set in the print dialog, then painted page by page.
            TReportPages pages(m_report, DevicePaperMm(*m_printer), *m_printer, going);
            result = PaintReport(pages, *m_printer, going);
        } catch (const TPrintStopped &) {
        }
    }
    if (result == TPaintResult::Refused)
        ui().message(this,
                     UiText(QStringLiteral("Не удалось напечатать отчет."), QStringLiteral("The report could not be printed.")),
                     UiSeam::Icon::Error);
    else if (result == TPaintResult::Done)
        accept();
}

void TPrintPreviewForm::SavePdf()
{
    // An untitled report offers "report.pdf".
    QString name = m_report.Template.Title.isEmpty() ? QStringLiteral("report") : m_report.Template.Title;
    QString path = ui().saveFileName(this, UiText(QStringLiteral("Сохранить в PDF"), QStringLiteral("Save as PDF")),
                                     name + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // Only a name with no suffix gets ".pdf"; another suffix is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        const std::unique_ptr<UiProgress> progress =
            ui().progress(this, UiText(QStringLiteral("Сохранение в PDF…"), QStringLiteral("Saving as PDF…")));
        // A stopped save returns without a message; a TPrintError is shown as an error.
        WriteReportPdf(m_report, path, progress->steps());
    } catch (const TPrintError &e) {
        ui().message(this, PrintErrorText(e), UiSeam::Icon::Error);
    }
}

int ShowReportPreview(QWidget *parent, const TPreparedReport &report)
{
    // The margins belong to the layout, so the device prints the whole sheet, which
    // ApplyTemplatePage sets with zero margins.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(report.Template.Title);
    ApplyTemplatePage(report.Template, printer);
    // Declared after the printer, so it is destroyed first; the printer outlives the window.
    TPrintPreviewForm form(&printer, report, parent);
    return ui().execDialog(&form);
}

void PrepareAndPreview(QWidget *parent, const std::function<TPreparedReport(const TProgressStep &going)> &prepare)
{
    TPreparedReport report;
    try {
        const std::unique_ptr<UiProgress> progress =
            ui().progress(parent, UiText(QStringLiteral("Подготовка отчета…"), QStringLiteral("Preparing the report…")));
        // Runs while the progress window shows; the window closes before the preview opens.
        report = prepare(progress->steps());
    } catch (const TPrintError &e) {
        ui().message(parent, PrintErrorText(e), UiSeam::Icon::Error);
        return;
    } catch (const TPrintStopped &) {
        return;
    }
    ShowReportPreview(parent, report);
}
