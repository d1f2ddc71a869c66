#pragma once
// A printout's pages and rows held whole, for a test to look into.
#include "printreport.h"

#include <QSizeF>
#include <vector>

class QPaintDevice;

// Every page of the report for the paper, laid out for the device; each
// body row of the walk that finds the pages is a step of `going` (see
// TReportPages).
TPrintDocument LayoutReport(const TPreparedReport &report, const QSizeF &paperMm, const QPaintDevice &device,
                            const TProgressStep &going = {});

// The body's rows with the records read as laid out asked for: every row
// as a fully prepared report holds it.
std::vector<TPreparedRow> EveryBodyRow(const TPreparedReport &report);
