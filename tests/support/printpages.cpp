#include "printpages.h"

TPrintDocument LayoutReport(const TPreparedReport &report, const QSizeF &paperMm, const QPaintDevice &device,
                            const TProgressStep &going)
{
    TReportPages pages(report, paperMm, device, going);
    TPrintDocument doc;
    doc.PaperMm = paperMm;
    doc.Pages.reserve(size_t(pages.count()));
    for (int n = 0; n < pages.count(); ++n)
        doc.Pages.push_back(pages.page(n));
    return doc;
}

std::vector<TPreparedRow> EveryBodyRow(const TPreparedReport &report)
{
    std::vector<TPreparedRow> out;
    for (const TPreparedRow &r : report.Body) {
        if (r.Type != TPreparedRow::Kind::TableRecords) {
            out.push_back(r);
            continue;
        }
        for (int n = 0; n < r.Records; ++n)
            out.push_back(RecordRow(report, r.Block, n));
    }
    return out;
}
