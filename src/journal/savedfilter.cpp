/*
 * Converts between TSavedFilter and a stored table row. Reading copies each column into the struct
 * as stored. Writing first parses both date texts, so a bad date throws before the row is touched.
 * Then it sets every column, clipping the description to the column's width.
 */
#include "savedfilter.h"
#include "bookingrows.h"
#include "dberror.h"
#include "storedread.h"
#include "textutil.h"

QDate FilterDate(const QString &text)
{
    // Surrounding blanks are ignored; the original text is what the error message names.
    const QDate d = DateFromText(text.trimmed());
    if (!d.isValid())
        throw DbError(QStringLiteral("\"%1\" is not a valid date").arg(text));
    return d;
}

QDate StoredFilterDate(const QString &text)
{
    // A blank text is no date rather than an error.
    return text.trimmed().isEmpty() ? QDate() : FilterDate(text);
}

bool TSavedFilter::AnySharedOn() const
{
    return ISINTERVAL == 1 || ISDESCRIPTION == 1 || ISARTICLE == 1 || ISPROJECT == 1 || ISCONTRAGENT == 1;
}

void ReadSavedFilter(const StoredRowRead &row, const QString &intervalColumn, TSavedFilter &f)
{
    f.ISINTERVAL = int(row.integer(intervalColumn));
    f.DATEFROM = row.text(QStringLiteral("DATEFROM"));
    f.DATETO = row.text(QStringLiteral("DATETO"));
    f.ISDESCRIPTION = int(row.integer(QStringLiteral("ISDESCRIPTION")));
    f.OPERDESC = row.text(QStringLiteral("OPERDESC"));
    f.ISARTICLE = int(row.integer(QStringLiteral("ISARTICLE")));
    f.ARTICLEID = row.integer(QStringLiteral("ARTICLEID"));
    f.ISPROJECT = int(row.integer(QStringLiteral("ISPROJECT")));
    f.PROJECTID = row.integer(QStringLiteral("PROJECTID"));
    f.ISCONTRAGENT = int(row.integer(QStringLiteral("ISCONTRAGENT")));
    f.CONTRAGENTID = row.integer(QStringLiteral("CONTRAGENTID"));
}

int SavedDescriptionWidth()
{
    // The width is looked up in the table description on the first call and kept for the program's
    // life.
    static const int width = UserParamTable().column(QStringLiteral("OPERDESC")).length;
    return width;
}

void SetSavedFilter(StoredRow &row, const QString &intervalColumn, const TSavedFilter &f)
{
    // Both dates are parsed before the chain starts, so a throw leaves the row untouched.
    const QDate from = StoredFilterDate(f.DATEFROM), to = StoredFilterDate(f.DATETO);
    row.setInt(intervalColumn, f.ISINTERVAL)
        .setDate("DATEFROM", from)
        .setDate("DATETO", to)
        .setInt("ISDESCRIPTION", f.ISDESCRIPTION)
        .setText("OPERDESC", CutStoredDescription(f.OPERDESC, SavedDescriptionWidth()))
        .setInt("ISARTICLE", f.ISARTICLE)
        .setInt("ARTICLEID", f.ARTICLEID)
        .setInt("ISPROJECT", f.ISPROJECT)
        .setInt("PROJECTID", f.PROJECTID)
        .setInt("ISCONTRAGENT", f.ISCONTRAGENT)
        .setInt("CONTRAGENTID", f.CONTRAGENTID);
}
