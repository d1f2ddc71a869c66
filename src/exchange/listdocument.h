#pragma once
// The list document: an HTML table that a spreadsheet program opens as a
// workbook. The journal and debt exports describe their list (caption,
// filter lines, columns, rows, closing block) and get the document's lines.
#include <QString>
#include <QStringList>
#include <vector>

struct TListColumn {
    QString Header; // "&nbsp;&nbsp;" for a column without a title
    int HeaderWidth = 0;
    int BodyWidth = 0;
    QString Align; // "center", "left" or "right"
};

struct TListDocument {
    QString Caption;
    std::vector<std::pair<QString, QString>> FilterLines; // label, value
    std::vector<TListColumn> Columns;
    std::vector<QStringList> Rows; // one value per column
    QStringList Closing;
};

// The document's lines, without line ends. Texts go in unchanged: the
// spreadsheet program reads them as they are, so nothing is escaped.
QStringList BuildListDocument(const TListDocument &doc);

// An amount cell: grouped by blanks, ',' as decimal mark, empty for 0.
QString ListAmountText(double amount);
// A number of a closing block: "1234.50", "-20.00", empty for 0.
QString ListTotalText(double amount);

// The folder the documents are written into: the program's own folder.
// Tests point it elsewhere; an empty text restores the program's folder.
QString DocumentFolder();
void SetDocumentFolder(const QString &folder);

// Writes the lines (CR LF after each, no byte-order mark) as the named file
// in DocumentFolder(), replacing it, and asks the desktop to open it. A file
// that cannot be written throws DbError before anything is opened; a failed
// opening is shown with ShowErrorMessage and the file stays.
// Returns the full path written.
QString SaveAndOpenDocument(const QStringList &lines, const QString &fileName);
