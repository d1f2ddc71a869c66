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

QString BodyCell(const TListColumn &c, const QString &value)
{
    return QStringLiteral("<td width=\"%1\" align=\"%2\" bgcolor=\"#FFFFFF\" style=\"font-family: "
                          "tahoma, verdana, Arial; font-size: 12px;\">")
               .arg(c.BodyWidth)
               .arg(c.Align)
        + value.toHtmlEscaped() + QStringLiteral("</td>");
}

} // namespace

QStringList BuildListDocument(const TListDocument &doc)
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
    for (const auto &row : doc.Rows) {
        l << QStringLiteral("<tr>");
        for (size_t i = 0; i < doc.Columns.size(); ++i)
            l << BodyCell(doc.Columns[i], i < size_t(row.size()) ? row[qsizetype(i)] : QString());
        l << QStringLiteral("</tr>");
    }
    l << QStringLiteral("  </table>") << QStringLiteral("<br>");
    l << doc.Closing;
    l << QStringLiteral("</body>") << QStringLiteral("</html>");
    return l;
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
