#pragma once
// The preview window of a prepared report: pages as they will print, zoom,
// page setup, printing and saving as PDF. Shown modally through the UI seam.
// Only where each page starts is kept; a page is laid out and painted when
// it comes into sight, so a printout of any length shows in the same memory.
#include "printreport.h"

#include <QAbstractScrollArea>
#include <QDialog>

#include <deque>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QSpinBox;

// The pages of a report one under the other, each laid out when it shows.
class TPreviewPages : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPreviewPages(QWidget *parent = nullptr);
    ~TPreviewPages() override;

    // The pages to show, laid out for `device`; nothing shows without them.
    // Both outlive their showing here (until the next call).
    void setPages(TReportPages *pages, const QPaintDevice *device);
    int pageCount() const;
    // The page at the top of the view, from 1; 0 without pages.
    int currentPage() const;
    void setCurrentPage(int page);
    // 1: the paper's own size on the screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void fitToWidth();
    void fitInView();

public slots:
    // Asks for the pages anew (the paper may have changed).
    void updatePreview();

signals:
    void paintRequested();
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pageSize() const; // on the screen, px
    double pixelsPerMm() const;
    void updateScrollBars();
    const TPrintPage &page(int n);

    TReportPages *m_pages = nullptr;
    const QPaintDevice *m_device = nullptr;
    std::unique_ptr<TPagePainter> m_painter;
    std::deque<std::pair<int, TPrintPage>> m_kept; // the pages in sight lately
    double m_zoom = 1;
    bool m_fitWidth = true;
};

class TPrintPreviewForm : public QDialog {
    Q_OBJECT
public:
    // The printer outlives the window; the report is copied.
    TPrintPreviewForm(QPrinter *printer, const TPreparedReport &report, QWidget *parent = nullptr);
    ~TPrintPreviewForm() override;

    void setVisible(bool visible) override;

    // Writes the report as a PDF file that the person names.
    void SavePdf();
    // Prints on the printer the person chooses.
    void Print();

private:
    void paint();
    void pageSetup();
    void setOrientation(QPageLayout::Orientation orientation);
    void updateActions();
    QString PaintingText() const;

    QPrinter *m_printer;
    TPreparedReport m_report;
    std::unique_ptr<TReportPages> m_layout;
    TPreviewPages *m_view = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageTotal = nullptr;
    int m_pages = 0;
    bool m_painted = false; // once the pages were found and shown
    bool m_initialized = false;
};

// Prepares nothing: shows an already prepared report. Returns the window's
// result code.
int ShowReportPreview(QWidget *parent, const TPreparedReport &report);

// Prepares the report, showing how far it is, and previews it; a template
// that cannot be read or laid out is reported and nothing is shown, and so
// is nothing when the person stops the preparing. Other errors go to the
// caller.
void PrepareAndPreview(QWidget *parent, const std::function<TPreparedReport(const TProgressStep &going)> &prepare);
