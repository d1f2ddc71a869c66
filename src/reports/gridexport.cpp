/*
 * Turns a caller-described grid into the lines of one HTML table, writes them to a file and opens
 * that file with the desktop. GridDumpLines calls the source's ColumnWidth, RowHeight, Text and
 * optional Format callbacks once per cell, row by row. SaveDocument passes each line through
 * XmlCharsOnly, encodes it as UTF-8 with CR LF and hands the bytes to SaveDocumentBytes.
 * OpenDocument tells the user when no program opened the file, and SaveAndOpenDocument chains
 * these steps in the working folder.
 */
#include "gridexport.h"

#include "errormessage.h"
#include "filewrite.h"
#include "programstate.h"
#include "textutil.h"
#include "uiseam.h"
#include "workingfolder.h"

#include <QDir>
#include <QUrl>

static QString PrepareText(QString text, bool trimmed)
{
    // Trimming drops code units below 33, that is spaces and control characters, from both ends: "
    // Rent\t" becomes "Rent". Text made only of blanks ends up empty and so is written as a single
    // space.
    if (trimmed) {
        qsizetype b = 0, e = text.size();
        while (b < e && text.at(b).unicode() < 33)
            ++b;
        while (e > b && text.at(e - 1).unicode() < 33)
            --e;
        text = text.mid(b, e - b);
    }
    // Names and descriptions are user text (or come from an imported file):
    // markup characters are written as entities so that no text can break
    // the table or run as markup when the document is opened.
    return text.isEmpty() ? QStringLiteral(" ") : text.toHtmlEscaped();
}

QStringList GridDumpLines(const GridDumpSource &grid, bool trimmed)
{
    QStringList lines;
    lines << QStringLiteral("<html>")
          << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />")
          << QStringLiteral("<body>")
          << QStringLiteral("  <table border=\"1\" width=\"%1\" height=\"%2\" bordercolor=\"#CCCCCC\" "
                            "style=\"border-collapse:collapse\" cellpadding=\"0\" cellspacing=\"0\">")
                 .arg(grid.Width)
                 .arg(grid.Height);
    // Rows run outer and columns inner, so row 0, the titles, comes first. ColumnWidth, RowHeight
    // and Text must be set, since calling an empty std::function throws std::bad_function_call.
    for (int r = 0; r < grid.RowCount; ++r) {
        lines << QStringLiteral("  <tr>");
        for (int c = 0; c < grid.ColumnCount; ++c) {
            // Without a Format callback every cell is left-aligned, with no bgcolor and no
            // lead-in.
            const GridCellFormat fmt = grid.Format ? grid.Format(r, c) : GridCellFormat{};
            QString line = QStringLiteral("    <td width=\"%1\" height=\"%2\" align=\"%3\"")
                               .arg(grid.ColumnWidth(c))
                               .arg(grid.RowHeight(r))
                               .arg(fmt.RightAlign ? QStringLiteral("right") : QStringLiteral("left"));
            if (!fmt.Colour.isEmpty())
                line += QStringLiteral(" bgcolor=\"%1\"").arg(fmt.Colour);
            line += QStringLiteral(" style=\"font-family: tahoma, verdana, Arial; font-size: 12px;\">");
            if (fmt.LeadIn)
                line += QStringLiteral("&nbsp;");
            line += PrepareText(grid.Text(r, c), trimmed) + QStringLiteral("</td>");
            lines << line;
        }
        lines << QStringLiteral("  </tr>");
    }
    lines << QStringLiteral("  </table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    return lines;
}

QString SaveDocument(const QStringList &lines, const QString &folder, const QString &fileName)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        // A name or text typed with a control character would make the
        // document unreadable to a strict reader; no export writes one.
        bytes += XmlCharsOnly(line).toUtf8();
        // CR LF follows every line, the last one included.
        bytes += "\r\n";
    }
    return SaveDocumentBytes(bytes, folder, fileName);
}

QString SaveDocumentBytes(const QByteArray &bytes, const QString &folder, const QString &fileName)
{
    // The file name is joined to the folder. An exception from WriteWholeFile passes through, so a
    // path is returned only after a successful write.
    const QString path = QDir(folder).filePath(fileName);
    WriteWholeFile(path, bytes);
    return path;
}

static QString NotOpenedMessage(const QString &path)
{
    // The path is shown with native separators, in the interface language that UiText chooses.
    const QString native = QDir::toNativeSeparators(path);
    return UiText(QStringLiteral("Файл записан, но ни одна программа не смогла его открыть:\n%1").arg(native),
                  QStringLiteral("The file was written, but no program could open it:\n%1").arg(native));
}

void OpenDocument(const QString &path, OpenMode)
{
    // Both modes take the same route: the file's URL goes to ui().openUrl, and only a false result
    // leads to the message.
    if (!ui().openUrl(QUrl::fromLocalFile(path)))
        ShowErrorMessage(NotOpenedMessage(path));
}

QString SaveAndOpenDocument(const QStringList &lines, const QString &fileName, OpenMode mode)
{
    // The path is returned even when opening failed, since the file was written either way.
    const QString path = SaveDocument(lines, WorkingFolder(), fileName);
    OpenDocument(path, mode);
    return path;
}

