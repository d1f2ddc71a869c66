#include "listdocument.h"

#include "common.h"
#include "dberror.h"
#include "numbers.h"
#include "uiseam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QUrl>

namespace {

QString HeaderCell(const TListColumn &c)
{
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
// appended without a copy when nothing needs escaping.
void AppendEscaped(QString &out, const QString &text)
{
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

// The document's lines; with rowBlocks each table row is one entry whose
// lines are joined by CR LF, so a writer that ends every entry with CR LF
// writes the same bytes.
// With rowBlocks each row's values are released once its block is built, so
// the blocks take the memory of the values they replace.
QStringList ListDocumentLines(TListDocument &doc, bool rowBlocks)
{
    QStringList l;
    l << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />")
      << QStringLiteral("<title>") + doc.Caption.toHtmlEscaped() + QStringLiteral("</title>")
      << QStringLiteral("<style type=\"text/css\">") << QStringLiteral("<!--")
      << QStringLiteral(".style3 {") << QStringLiteral("\tfont-family: Arial, Helvetica, sans-serif;")
      << QStringLiteral("\tfont-weight: bold;") << QStringLiteral("\tcolor: #003366;")
      << QStringLiteral("}")
      << QStringLiteral(".style5 {color: #003366; font-size: 12px; font-family: Arial, Helvetica, sans-serif;}")
      << QStringLiteral(".style12 {font-family: Arial, Helvetica, sans-serif; font-weight: bold; font-size: 12px; }")
      << QStringLiteral("-->") << QStringLiteral("</style>") << QStringLiteral("</head>")
      << QStringLiteral("<body>")
      << QStringLiteral("<p class=\"style3\">") + doc.Caption.toHtmlEscaped() + QStringLiteral("</p>");
    bool first = true;
    for (const auto &[label, value] : doc.FilterLines) {
        l << (first ? QStringLiteral("<p class=\"style5\">") : QString()) + label + value.toHtmlEscaped() + QStringLiteral("<br>");
        first = false;
    }
    l << QStringLiteral("<table border=\"1\" bordercolor=\"#CCCCCC\" style=\"border-collapse:collapse\" "
                        "cellpadding=\"0\" cellspacing=\"0\">")
      << QStringLiteral("<tr>");
    for (const auto &c : doc.Columns)
        l << HeaderCell(c);
    l << QStringLiteral("</tr>");

    std::vector<QString> starts;
    qsizetype fixed = 0;
    for (const auto &c : doc.Columns) {
        starts.push_back(BodyCellStart(c));
        fixed += starts.back().size() + 7;
    }
    const QString end = QStringLiteral("</td>");
    const QString crlf = QStringLiteral("\r\n");
    for (auto &row : doc.Rows) {
        if (!rowBlocks) {
            l << QStringLiteral("<tr>");
            for (size_t i = 0; i < starts.size(); ++i) {
                QString cell = starts[i];
                AppendEscaped(cell, i < size_t(row.size()) ? row[qsizetype(i)] : QString());
                cell += end;
                l << cell;
            }
            l << QStringLiteral("</tr>");
            continue;
        }
        qsizetype size = fixed + 12;
        for (const QString &v : row)
            size += v.size();
        QString block;
        block.reserve(size + 16);
        block += QLatin1String("<tr>");
        for (size_t i = 0; i < starts.size(); ++i) {
            block += crlf;
            block += starts[i];
            if (i < size_t(row.size()))
                AppendEscaped(block, row[qsizetype(i)]);
            block += end;
        }
        block += QLatin1String("\r\n</tr>");
        l << block;
        row = QStringList();
    }
    l << QStringLiteral("  </table>") << QStringLiteral("<br>");
    l << doc.Closing;
    l << QStringLiteral("</body>") << QStringLiteral("</html>");
    return l;
}

} // namespace

QStringList BuildListDocument(const TListDocument &doc)
{
    TListDocument copy = doc;
    return ListDocumentLines(copy, false);
}

QStringList BuildListDocumentBlocks(TListDocument &&doc)
{
    return ListDocumentLines(doc, true);
}

QString ListAmountText(double amount)
{
    if (amount == 0)
        return {};
    // Only an exact 0 stays empty; what rounds to zero still shows 0,00.
    QString t = RoundTo(amount, 2) == 0 ? QStringLiteral("0.00") : FormatGrouped(amount, 2);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t.trimmed();
}

QString ListTotalText(double amount)
{
    if (amount == 0)
        return {};
    return FormatFixed(amount, 2);
}

TWaitCursor::TWaitCursor()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_active = true;
    }
}

void TWaitCursor::release()
{
    if (m_active)
        QApplication::restoreOverrideCursor();
    m_active = false;
}
