// The exchange file's text form, its attributes and its name.
#include "xmlexchange.h"
#include "xmlexchangewriter.h"

#include "encoding.h"
#include "programsettings.h"
#include "textutil.h"

#include <QDir>
#include <algorithm>

// ---- text form ------------------------------------------------------------------

namespace XmlExport {

bool IsAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace XmlExport

using namespace XmlExport;

QString AnsiWiden(const QString &text)
{
    // Amounts, dates and Latin names stand as themselves: no copy for them.
    if (IsAscii(text))
        return text;
    return DecodeCodePage(text.toUtf8(), programSettings().codePage);
}

QString AnsiWidenBytes(const QByteArray &bytes)
{
    return DecodeCodePage(bytes, programSettings().codePage);
}

std::optional<QByteArray> AnsiNarrowExactly(const QString &chars)
{
    return EncodeCodePageExactly(chars, programSettings().codePage);
}

const QStringList &ExchangeAttributes()
{
    static const QStringList names = [] {
        QStringList n = {"PLAN", "SUMTO", "DATETO", "ISDEBT", "ISSIGN", "PAYSUM", "RATETO", "FINESUM",
                         "SUMFROM", "EDITDATE", "INPERIOD", "ISSIGNTO", "OPERDATE", "OPERTYPE", "OUSERPWD",
                         "RATEFROM", "DEBTSTATE", "OUSERDESC", "COMMISSION", "CURRTODESC", "CURRTORATE",
                         "CURRTOUNIT", "OPERNUMBER", "OUSERLOGIN", "RETURNDATE", "ACCOUNTDESC",
                         "ARTICLEDESC", "DESCRIPTION", "PERCENTDEBT", "PROJECTDESC", "COMMISSIONTO",
                         "CURRFROMDESC", "CURRFROMRATE", "CURRFROMUNIT", "EDITOUSERPWD", "ISCOMMISSION",
                         "TACCOUNTDESC", "COMMISSIONSUM", "EDITOUSERDESC", "CONTRAGENTDESC",
                         "EDITOUSERLOGIN", "COMMISSIONSUMTO"};
        // The document model keeps attributes by name length, then by name.
        std::stable_sort(n.begin(), n.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return n;
    }();
    return names;
}

QString ExchangeFileName(const QString &folder, const QDate &day)
{
    return QDir(folder).filePath(QStringLiteral("export") + DateText(day) + QStringLiteral(".xml"));
}
