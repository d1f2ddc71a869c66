/*
 * Public face of the page layout: construction walks every row once to find where pages start, and
 * each page is later laid out again from its start.
 */
#include "pagelayout.h"

TReportPages::TReportPages(const TPreparedReport &report, const QSizeF &paperMm, const QPaintDevice &device,
                           const TProgressStep &going)
    : m_layout(std::make_unique<TPageLayout>(report, paperMm, device, going))
{
    // Until this walk runs, count() is zero and page(n) has no start to lay out from.
    m_layout->find();
}

TReportPages::~TReportPages() = default;

int TReportPages::count() const
{
    return m_layout->count();
}

QSizeF TReportPages::paperMm() const
{
    return m_layout->paper();
}

TPrintPage TReportPages::page(int n)
{
    return m_layout->page(n);
}
