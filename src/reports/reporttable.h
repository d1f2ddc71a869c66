#pragma once
// What a calculated report shows: the table of texts the result window and
// the export read, the texts of its amounts, and its labels.
#include <QString>
#include <vector>

struct ReportFilters;

// "### ### ### ##0.00;; " with a decimal comma; zero gives an empty text.
QString ReportAmountText(double value);
// The same with four decimals, for rates.
QString ReportRateText(double value);
// What a total or rate cell shows when a rate it divides by is 0.
QString ReportNoRateText();

// The period row's text: "за все время работы" or "за период с .. по ..".
QString ReportPeriodCaption(const ReportFilters &f);

// Cell tags: the kind of an article row, by which the window and the export
// colour its cells.
enum ReportTag { TagNone = 0, TagIncomeArticle = 1, TagOutlayArticle = 2, TagCombinedArticle = 3 };

struct ReportColumn {
    QString Title;
    int Width = 80;
    bool RightAlign = true;
};

struct ReportCell {
    QString Text;
    int Tag = TagNone;
};

struct ReportTable {
    QString Caption;
    std::vector<ReportColumn> Columns;
    // Row 0 is the title row (its cells stay empty; the titles are the
    // columns'), row 1 the period row, the body from row 2.
    std::vector<std::vector<ReportCell>> Rows;

    int rowCount() const { return int(Rows.size()); }
    int columnCount() const { return int(Columns.size()); }
    int addRow();
    void setText(int row, int column, const QString &text);
    QString text(int row, int column) const;
    int tag(int row, int column) const;
    void tagRow(int row, int tag);
    int addColumn(const ReportColumn &column);
};

// The labels that the window and the export colour rows by, in the current
// interface language.
QString LabelProjectTotal();
QString LabelProjectIncome();
QString LabelProjectOutlay();
QString LabelTotalIncome();
QString LabelTotalOutlay();
QString LabelArticle();
