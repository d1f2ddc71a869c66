/*
 * Provides test helpers around a prepared report. LayoutReport copies every page that TReportPages
 * lays out into a TPrintDocument. EveryBodyRow expands each table-records row into one row per
 * record through RecordRow and keeps other rows as they are. ExpectReadRecordsAsAsked compares a
 * data set's record reader with the source's values and formatted text. It does this during an
 * in-order walk, for records read apart in the middle of the walk, and for the same records again
 * after the walk ends.
 */
#include "printpages.h"

#include <gtest/gtest.h>
#include <memory>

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
        // A row with Records = 3 becomes the record rows 0, 1 and 2 of its block.
        for (int n = 0; n < r.Records; ++n)
            out.push_back(RecordRow(report, r.Block, n));
    }
    return out;
}

void ExpectReadRecordsAsAsked(const TReportSource &source, const QString &dataSet, const QStringList &names,
                              int aloneAt, const std::vector<int> &alone, const std::string &what)
{
    const TReportDataSet &set = source.DataSets.at(dataSet);
    ASSERT_TRUE(set.Records) << what;
    // Each call gets a fresh reader; the unique_ptr frees it on every return, including after a
    // failed ASSERT.
    const std::unique_ptr<TReportRecords> reader = set.Records();
    std::vector<int> columns;
    for (const QString &n : names) {
        columns.push_back(reader->Column(n));
        // A negative column means the reader does not know the name, and the check stops there.
        ASSERT_GE(columns.back(), 0) << what << " " << n.toStdString();
    }
    // The first format is the default one; the other three are Date, Money and MoneyOrBlank. Each
    // value is compared as text in all four.
    std::vector<TTextPiece> formats(4);
    formats[1].Fmt = TTextPiece::Format::Date;
    formats[2].Fmt = TTextPiece::Format::Money;
    formats[3].Fmt = TTextPiece::Format::MoneyOrBlank;
    TReportCursor cursor;
    auto expectRecord = [&](int r, const char *how) {
        cursor.Set(dataSet, r);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // The get-value event is asked first; the data set's Field is used only when the event
            // gives nothing.
            std::optional<QVariant> want = source.GetValue(names[i], cursor);
            if (!want)
                want = set.Field(r, names[i]);
            ASSERT_TRUE(want) << names[i].toStdString();
            const QVariant got = reader->Value(columns[size_t(i)]);
            EXPECT_EQ(got.metaType(), want->metaType())
                << what << ", " << how << " record " << r << " " << names[i].toStdString();
            for (const TTextPiece &f : formats) {
                const QString text = FormatReportValue(*want, f);
                ASSERT_EQ(FormatReportValue(got, f), text)
                    << what << ", " << how << " record " << r << " " << names[i].toStdString();
                ASSERT_EQ(reader->Text(columns[size_t(i)], f), text)
                    << what << ", " << how << " record " << r << " " << names[i].toStdString() << " as text";
            }
        }
    };
    const int n = set.Count();
    // More than one record is required, so reading a record apart really lands somewhere other
    // than the walk's position.
    ASSERT_GT(n, 1) << what;
    for (int r = 0; r < n; ++r) {
        reader->Read(r, true);
        expectRecord(r, "walked");
        // When the walk reaches aloneAt, the records in alone are read apart, and the walk then
        // goes on at r + 1. This checks that reading out of order does not disturb the walk.
        if (r == aloneAt)
            for (const int a : alone) {
                reader->Read(a, false);
                expectRecord(a, "alone");
            }
    }
    reader->EndWalk();
    // After EndWalk, the same records are read apart once more.
    for (const int a : alone) {
        reader->Read(a, false);
        expectRecord(a, "alone after the walk");
    }
}
