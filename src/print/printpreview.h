#pragma once
// The preview window of a prepared report: pages as they will print, zoom,
// page setup, printing and saving as PDF. Shown modally through the UI seam.
#include "printreport.h"

#include <QPrintPreviewDialog>

#include <functional>

class TPrintPreviewForm : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // The printer outlives the window; the report is copied.
    TPrintPreviewForm(QPrinter *printer, const TPreparedReport &report, QWidget *parent = nullptr);

    // Writes the report as a PDF file that the person names.
    void SavePdf();
    // Pages of the layout painted last (for the printer's current paper).
    int PageCount() const { return m_pages; }
    const TPreparedReport &Report() const { return m_report; }

private:
    void paint(QPrinter *printer);
    QString PaintingText() const;

    TPreparedReport m_report;
    int m_pages = 0;
    bool m_painted = false; // once every page was painted
};

// Prepares nothing: shows an already prepared report. Returns the window's
// result code.
int ShowReportPreview(QWidget *parent, const TPreparedReport &report);

// Prepares the report, showing how far it is, and previews it; a template
// that cannot be read or laid out is reported and nothing is shown, and so
// is nothing when the person stops the preparing. Other errors go to the
// caller.
void PrepareAndPreview(QWidget *parent, const std::function<TPreparedReport(const TProgressStep &going)> &prepare);
