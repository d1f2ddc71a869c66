#pragma once
// The grid dump: any string grid written as one bordered HTML table that a
// browser or a spreadsheet program shows much as the window does, and the
// step that saves such a document in the working folder and opens it.
// The caller describes its grid and chooses each cell's format; nothing here
// needs a widget.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct GridCellFormat {
    bool RightAlign = false;
    QString Colour;       // "#RRGGBB", or empty for none
    bool LeadIn = false;  // "&nbsp;" before the text
};

struct GridDumpSource {
    int Width = 0, Height = 0; // the grid control's size in pixels
    int ColumnCount = 0, RowCount = 0;
    std::function<int(int column)> ColumnWidth;
    std::function<int(int row)> RowHeight;
    // Row 0 reads the column titles, every other row the cells.
    std::function<QString(int row, int column)> Text;
    std::function<GridCellFormat(int row, int column)> Format;
};

// The document's lines. Trimming removes characters below 33 at both ends;
// either way an empty text becomes " ". Texts are written as they stand.
QStringList GridDumpLines(const GridDumpSource &grid, bool trimmed);

// Writes the lines, each ending with CR LF, as UTF-8 without a byte-order
// mark, replacing the file. Returns the full path; throws FileError naming the
// path and the cause (no space, no permission...) when the file cannot be
// written, and the previous file then stays as it was.
QString SaveDocument(const QStringList &lines, const QString &folder, const QString &fileName);
// The same for a document already in its bytes (UTF-8, every line ending
// with CR LF): long lists are built that way, without a second copy.
QString SaveDocumentBytes(const QByteArray &bytes, const QString &folder, const QString &fileName);

// How the caller means the file to be opened: a page for the browser or a
// workbook for the spreadsheet program. Both go to the program the desktop
// associates with the file (there is no automation of one particular
// spreadsheet program here).
enum class OpenMode { Shell, Spreadsheet };
// Opens the written file with the desktop. When nothing could open it, the
// user is told so with the file's full path, so the written file can be
// found; in both modes, since a page that silently does not appear is as
// lost as a workbook.
void OpenDocument(const QString &path, OpenMode mode);

// Save in the working folder and open: the one step every export uses.
QString SaveAndOpenDocument(const QStringList &lines, const QString &fileName, OpenMode mode);
