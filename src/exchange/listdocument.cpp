/*
 * Writes list documents as an HTML table, saves them under a spreadsheet name and opens them.
 * ListDocumentLines builds every line of the page. WriteListDocument reuses those lines as the
 * frame around the table body. It streams the body one row at a time, first the document's own
 * rows and then rows from a cell source. Each row goes through TListCells into a UTF-8 buffer that
 * the file writer may empty after every row. SaveListCells commits the file only when the writing
 * completes, and SaveAndOpenListCells owns the progress window and opens the saved file.
 */
#include "listdocument.h"

#include "common.h"
#include "dberror.h"
#include "filewrite.h"
#include "numbers.h"
#include "uiseam.h"
#include "workingfolder.h"
#include "textutil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QUrl>
#include <cmath>
#include <functional>

namespace {

QString HeaderCell(const TListColumn &c)
{
    // The header text goes in unescaped, so a header may carry entities such as &nbsp;.
    return QStringLiteral("<td width=\"%1\" bgcolor=\"#FFFFCC\"><div align=\"center\"><span "
                          "class=\"style12\">%2</span></div></td>")
        .arg(c.HeaderWidth)
        .arg(c.Header);
}

// Everything of a body cell before its value; the same for every row.
QString BodyCellStart(const TListColumn &c)
{
    return QStringLiteral("<td width=\"%1\" align=\"%2\" bgcolor=\"#FFFFFF\" style=\"font-family: "
                          "tahoma, verdana, Arial; font-size: 12px;\">")
        .arg(c.BodyWidth)
        .arg(c.Align);
}

// The text as HTML shows it literally (what QString::toHtmlEscaped gives),
// without the characters no export writes (XmlCharsOnly, textutil.h).
void AppendEscaped(QByteArray &out, const QString &text)
{
    // Characters no export writes are filtered out only when HasNonXmlChars finds one. The four
    // escaped characters are ASCII and never occur inside a multi-byte UTF-8 sequence, so scanning
    // byte by byte is sound.
    const QByteArray u = (HasNonXmlChars(text) ? XmlCharsOnly(text) : text).toUtf8();
    // `from` marks the start of the run not yet copied; e.g. "a<b" appends "a", then "&lt;", then
    // "b".
    qsizetype from = 0;
    for (qsizetype i = 0; i < u.size(); ++i) {
        const char c = u[i];
        const char *entity = c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : nullptr;
        if (!entity)
            continue;
        out.append(u.constData() + from, i - from);
        out.append(entity);
        from = i + 1;
    }
    out.append(u.constData() + from, u.size() - from);
}

void AppendEscaped(QString &out, const QString &source)
{
    // Unlike the byte version, this one always passes the text through XmlCharsOnly.
    const QString text = XmlCharsOnly(source);
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        const char *entity = c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : c == u'&' ? "&amp;" : c == u'"' ? "&quot;" : nullptr;
        if (!entity)
            continue;
        out.append(p + from, i - from);
        out.append(QLatin1String(entity));
        from = i + 1;
    }
    out.append(p + from, n - from);
}

QString Escaped(const QString &text)
{
    return XmlCharsOnly(text).toHtmlEscaped();
}

QStringList ListDocumentLines(const TListDocument &doc)
{
    QStringList l;
    l << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />")
      << QStringLiteral("<title>") + Escaped(doc.Caption) + QStringLiteral("</title>")
      << QStringLiteral("<style type=\"text/css\">") << QStringLiteral("<!--")
      << QStringLiteral(".style3 {") << QStringLiteral("\tfont-family: Arial, Helvetica, sans-serif;")
      << QStringLiteral("\tfont-weight: bold;") << QStringLiteral("\tcolor: #003366;")
      << QStringLiteral("}")
      << QStringLiteral(".style5 {color: #003366; font-size: 12px; font-family: Arial, Helvetica, sans-serif;}")
      << QStringLiteral(".style12 {font-family: Arial, Helvetica, sans-serif; font-weight: bold; font-size: 12px; }")
      << QStringLiteral("-->") << QStringLiteral("</style>") << QStringLiteral("</head>")
      << QStringLiteral("<body>")
      << QStringLiteral("<p class=\"style3\">") + Escaped(doc.Caption) + QStringLiteral("</p>");
    bool first = true;
    for (const auto &[label, value] : doc.FilterLines) {
        // Only the first filter line opens the style5 paragraph; the ones after it just add a
        // <br>. Labels go in as they are, and values are escaped.
        l << (first ? QStringLiteral("<p class=\"style5\">") : QString()) + label + Escaped(value) + QStringLiteral("<br>");
        first = false;
    }
    l << QStringLiteral("<table border=\"1\" bordercolor=\"#CCCCCC\" style=\"border-collapse:collapse\" "
                        "cellpadding=\"0\" cellspacing=\"0\">")
      << QStringLiteral("<tr>");
    for (const auto &c : doc.Columns)
        l << HeaderCell(c);
    l << QStringLiteral("</tr>");

    std::vector<QString> starts;
    for (const auto &c : doc.Columns)
        starts.push_back(BodyCellStart(c));
    for (const auto &row : doc.Rows) {
        l << QStringLiteral("<tr>");
        // Every row gets exactly one cell per column: a short row is padded with empty cells and
        // extra cells are dropped.
        for (size_t i = 0; i < starts.size(); ++i) {
            QString cell = starts[i];
            AppendEscaped(cell, i < size_t(row.size()) ? row[qsizetype(i)] : QString());
            cell += QLatin1String("</td>");
            l << cell;
        }
        l << QStringLiteral("</tr>");
    }
    // WriteListDocument splits the frame at this exact string, two leading spaces included, so
    // changing it breaks the split.
    l << QStringLiteral("  </table>") << QStringLiteral("<br>");
    // Closing lines are raw HTML and are not escaped.
    l << doc.Closing;
    l << QStringLiteral("</body>") << QStringLiteral("</html>");
    return l;
}

} // namespace

void SetListCaptionAndFilter(TListDocument &doc, Language language, const TListFilter &f, const QString &articleLabelEn)
{
    // The dates come in as text and are placed into the caption unchanged.
    if (f.interval)
        doc.Caption =
            TextIn(language, QStringLiteral("Список операций за период с "), QStringLiteral("Operations list from ")) +
            f.dateFrom + TextIn(language, QStringLiteral(" по "), QStringLiteral(" to ")) + f.dateTo;
    else
        doc.Caption = TextIn(language, QStringLiteral("Список операций за все время работы"),
                             QStringLiteral("Operations list for all time"));

    auto line = [&](const QString &label, bool on, const char *table, qint64 id, const QString &all) {
        // A filter that is on shows the description read by ID from the named table; one that is
        // off shows the "all" text.
        doc.FilterLines.push_back({label, on ? GetDescriptionByID(QString::fromLatin1(table), id) : all});
    };
    line(TextIn(language, QStringLiteral("счет: "), QStringLiteral("account: ")), f.account, "ACCOUNT", f.accountId,
         TextIn(language, QStringLiteral("(по всем счетам)"), QStringLiteral("(all accounts)")));
    line(TextIn(language, QStringLiteral("статья: "), articleLabelEn), f.article, "ARTICLE", f.articleId,
         TextIn(language, QStringLiteral("(по всем статьям)"), QStringLiteral("(all items)")));
    line(TextIn(language, QStringLiteral("проект: "), QStringLiteral("project: ")), f.project, "PROJECT", f.projectId,
         TextIn(language, QStringLiteral("(по всем проектам)"), QStringLiteral("(all projects)")));
    line(TextIn(language, QStringLiteral("контрагент: "), QStringLiteral("contractor: ")), f.contragent, "CONTRAGENT",
         f.contragentId,
         TextIn(language, QStringLiteral("(по всем контрагентам)"), QStringLiteral("(all contractors)")));
}

void TListCells::Add(const QString &text)
{
    // Cells past the last column are ignored; m_next counts the cells written in this row.
    if (m_next >= m_starts->size())
        return;
    *m_out += (*m_starts)[m_next++];
    AppendEscaped(*m_out, text);
    *m_out += "</td>\r\n";
}

void TListCells::AddBytes(std::string_view escaped)
{
    if (m_next >= m_starts->size())
        return;
    *m_out += (*m_starts)[m_next++];
    // The bytes must already be escaped, because they are appended unchanged.
    m_out->append(escaped.data(), qsizetype(escaped.size()));
    *m_out += "</td>\r\n";
}

namespace {

// An amount cell's characters, in `text` (kGroupedRoom bytes) or a literal.
// Only an exact 0 stays empty; what rounds to zero still shows 0,00.
std::string_view AmountCellChars(double amount, char *text)
{
    // E.g. 0.004 is not exactly 0 but rounds to 0, so it shows as "0,00", while 0 itself shows an
    // empty cell.
    if (amount == 0)
        return {};
    const double r = RoundTo(amount, 2);
    if (r == 0)
        return "0,00";
    return {text, GroupedChars(r, 2, ',', text)};
}

} // namespace

void TListCells::AddAmount(double amount)
{
    // The view points into this stack buffer, but AddBytes copies it before the function returns.
    char text[kGroupedRoom];
    AddBytes(AmountCellChars(amount, text));
}

void TListCells::Finish()
{
    // Missing cells are padded as empty ones, so every row closes with all of its columns.
    while (m_next < m_starts->size())
        AddBytes({});
}

QByteArray ListCellBytes(const QString &text)
{
    QByteArray out;
    AppendEscaped(out, text);
    return out;
}

std::string_view TListCellBytesCache::operator()(const QString &text)
{
    // Each distinct text is escaped once and later calls reuse the stored bytes.
    auto it = m_bytes.constFind(text);
    if (it == m_bytes.constEnd())
        it = m_bytes.insert(text, ListCellBytes(text));
    return std::string_view(it->constData(), size_t(it->size()));
}

namespace {

// Writes the document's lines (each ending with CR LF) into `out`, calling
// `spill` after every row so that the file writer can empty the buffer: the
// rows go straight into UTF-8, each released once written, and the document
// is never held whole. False when `going` stopped it.
bool WriteListDocument(TListDocument &&doc, QByteArray &out, const std::function<void()> &spill,
                       const TProgressStep &going, const TListCellSource &more, int moreCount)
{
    // The lines around the table's rows come from the same builder.
    std::vector<QStringList> rows = std::move(doc.Rows);
    doc.Rows.clear();
    const QStringList frame = ListDocumentLines(doc);
    const qsizetype tableEnd = frame.indexOf(QStringLiteral("  </table>"));
    auto line = [&out](const QString &l) {
        out += l.toUtf8();
        out += "\r\n";
    };
    std::vector<QByteArray> starts;
    for (const auto &c : doc.Columns)
        starts.push_back(BodyCellStart(c).toUtf8());
    for (qsizetype i = 0; i < tableEnd; ++i)
        line(frame[i]);
    // Without a cell source only the document's own rows are counted.
    const int count = int(rows.size()) + (more ? moreCount : 0);
    int written = 0;
    // The document's own rows, then those `more` gives.
    size_t own = 0;
    auto next = [&](TListCells &cells) {
        if (own < rows.size()) {
            for (const QString &cell : rows[own])
                cells.Add(cell);
            // Each of the document's own rows is freed as soon as it is written.
            rows[own++] = QStringList();
            return true;
        }
        return more && more(cells);
    };
    for (;;) {
        // "<tr>" is written before the source is asked for a row, so when no row is left the
        // buffer is cut back to `mark`.
        const qsizetype mark = out.size();
        out += "<tr>\r\n";
        TListCells cells(out, starts);
        if (!next(cells)) {
            out.truncate(mark);
            break;
        }
        cells.Finish();
        out += "</tr>\r\n";
        // `going` receives the number of rows written before this one; returning false stops the
        // export before the closing lines.
        if (going && !going(written++, count))
            return false;
        // Calling spill after each row lets the writer flush a full buffer, so the buffer never
        // holds much more than one row.
        if (spill)
            spill();
    }
    for (qsizetype i = tableEnd; i < frame.size(); ++i)
        line(frame[i]);
    // A final call with count of count reports completion, and it can still stop the export at
    // that point.
    return !going || going(count, count);
}

} // namespace

namespace {

// The file written whole, not yet opened: its path, empty when stopped.
QString SaveListCells(TListDocument &&doc, const QString &fileName, const TProgressStep &going,
                      const TListCellSource &more, int moreCount)
{
    const QString path = QDir(WorkingFolder()).filePath(fileName);
    SafeFileWriter file(path);
    // A stopped export returns an empty path before commit is reached.
    if (!WriteListDocument(std::move(doc), file.buffer(), [&file] { file.flushIfFull(); }, going, more, moreCount))
        return {};
    file.commit();
    return path;
}

} // namespace

QString SaveAndOpenListCells(TListDocument &&doc, const QString &fileName, std::unique_ptr<UiProgress> progress,
                             const TListCellSource &more, int moreCount)
{
    QString path;
    {
        // Closed however the writing ends, a failure included.
        const std::unique_ptr<UiProgress> window = std::move(progress);
        // With no progress window, `going` is left empty and WriteListDocument skips every
        // progress call.
        path = SaveListCells(std::move(doc), fileName, window ? window->steps() : TProgressStep(), more, moreCount);
    }
    // Only a file that was written completely is opened.
    if (!path.isEmpty())
        OpenDocument(path, OpenMode::Spreadsheet);
    return path;
}

QString ListAmountText(double amount)
{
    char text[kGroupedRoom];
    const std::string_view cell = AmountCellChars(amount, text);
    // Follows the same rule as an amount cell; the characters are ASCII, so reading them as
    // Latin-1 is exact.
    return QString::fromLatin1(cell.data(), qsizetype(cell.size()));
}

QString ListTotalText(double amount)
{
    // A zero total is empty text; any other total is formatted with two decimal places.
    if (amount == 0)
        return {};
    return FormatFixed(amount, 2);
}

TWaitCursor::TWaitCursor()
{
    // Only a GUI application gets the cursor, and m_active records whether it was set.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_active = true;
    }
}

void TWaitCursor::release()
{
    // The cursor is restored only if it was set here; m_active is cleared so a second call does
    // nothing.
    if (m_active)
        QApplication::restoreOverrideCursor();
    m_active = false;
}
