#pragma once
// A printout's pages and rows held whole, for a test to look into.
#include "printreport.h"

#include <QSizeF>
#include <QStringList>
#include <string>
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

// The reader of a data set's records against the data set record by record:
// every record read in order as one walk (the records `alone` read apart
// from it when the walk reaches record `aloneAt`, and again after the walk);
// each of `names` (all of them the reader's) gives, as its type and as its
// text in every format (of its value and as the reader's text), what the
// get-value event and else the data set's Field give on that record.
void ExpectReadRecordsAsAsked(const TReportSource &source, const QString &dataSet, const QStringList &names,
                              int aloneAt, const std::vector<int> &alone, const std::string &what);
