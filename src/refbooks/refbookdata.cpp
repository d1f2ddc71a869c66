/*
 * Defines the four reference books (articles, accounts, currencies, projects) as RefBookDef
 * values, and the data work behind their list windows. RefListQuery turns a book and a sort into
 * SQL, which LoadRows runs into a RowSet addressed by row and upper-case field name.
 * CheckDeletable and DeleteRefRow decide whether a row may go and delete it in one transaction,
 * and NeighbourAfterDelete picks where the list lands afterwards. Names pass through StoredName,
 * so every table stores them without trailing blanks, cut to the ARTICLE description length.
 */
#include "refbookdata.h"

#include "common.h"
#include "errormessage.h"
#include "sqlnames.h"
#include "dberror.h"
#include "dmunit.h"
#include "numbers.h"
#include "programstate.h"
#include "statement.h"
#include "storedread.h"
#include "storedtable.h"
#include "textutil.h"
#include "transaction.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// InUseText returns this text for books with usageTextFixedRussian, whatever the language.
const QString kHasReferencesRu = QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!");

// Columns through which rows point at a reference row, and the key itself.
const QString &CheckedLinkColumn(const QString &table, const QString &column)
{
    // Only these names may be spliced into the count statement of GetReferenceCount. OPERATION
    // columns are checked by IsKnownOperationColumn instead, and anything else throws DbError. The
    // returned reference is the argument itself.
    static const QSet<QString> linkColumns = {"ID", "PARENTID", "REPORTCURRID", "ACCOUNTID",
                                              "OUSERID", "EDITOUSERID", "CURRENCYID", "ARTICLEID",
                                              "PROJECTID", "CONTRAGENTID"};
    CheckedTable(table);
    if (table == QLatin1String("OPERATION") ? !IsKnownOperationColumn(column)
                                             : !linkColumns.contains(column))
        throw DbError(QStringLiteral("Unknown column \"%1\"").arg(column));
    return column;
}

// Grid layout of a book. First the PIC column, 34 wide, whose title is a single blank. Then the
// name, always at index 1, then any middle columns, then author, editor and edit date at 150 each.
// The article book gets five columns and the currency book seven.
std::vector<GridColumn> auditColumns(const QString &nameField, int nameWidth, const QString &title,
                                     const QString &titleEn, std::vector<GridColumn> middle = {})
{
    std::vector<GridColumn> c;
    c.push_back({QStringLiteral("PIC"), 34, QStringLiteral(" "), QString()});
    c.push_back({nameField, nameWidth, title, titleEn});
    for (auto &m : middle)
        c.push_back(m);
    c.push_back({QStringLiteral("OUSERDESC"), 150, QStringLiteral("Автор записи"),
                 QStringLiteral("Record author")});
    c.push_back({QStringLiteral("EDITOUSERDESC"), 150, QStringLiteral("Изменил запись"),
                 QStringLiteral("Record editor")});
    c.push_back({QStringLiteral("EDITDATE"), 150, QStringLiteral("Дата и время записи"),
                 QStringLiteral("Record date and time")});
    return c;
}

// The Cyrillic literals are UTF-8 in the source; fromUtf8 turns them into QStrings.
QString text(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

const StoredTable &RefBookDef::storedTable() const
{
    return StoredTableNamed(table);
}

// RefListQuery refuses any sort field outside this list. For the article book it is DESCRIPTION,
// OUSERDESC, EDITOUSERDESC and EDITDATE.
QStringList RefBookDef::sortableFields() const
{
    QStringList f;
    for (const auto &c : columns)
        if (c.field != QLatin1String("PIC"))
            f << c.field;
    return f;
}

// A linear search. CheckDeletable asks this before running any usage query.
bool RefBookDef::isProtected(qint64 id) const
{
    return std::find(protectedIds.begin(), protectedIds.end(), id) != protectedIds.end();
}

const RefBookDef &ArticleBook()
{
    // Built on the first call and kept for the program's life; list windows hold a reference to
    // it.
    static const RefBookDef b = [] {
        RefBookDef s;
        s.objectName = QStringLiteral("ArticleListForm");
        s.table = QStringLiteral("ARTICLE");
        s.caption = text("Статьи");
        s.captionEn = QStringLiteral("Items");
        s.columns = auditColumns(QStringLiteral("DESCRIPTION"), 200, text("Статья"), QStringLiteral("Item"));
        s.protectedIds = {1, 2};
        // An article is in use while any operation's ARTICLEID holds its id.
        s.usage = {{QStringLiteral("OPERATION"), QStringLiteral("ARTICLEID")}};
        s.deletes = {{QStringLiteral("ARTICLE"), QStringLiteral("ID")}};
        return s;
    }();
    return b;
}

const RefBookDef &AccountBook()
{
    static const RefBookDef b = [] {
        RefBookDef s;
        s.objectName = QStringLiteral("AccountListForm");
        s.table = QStringLiteral("ACCOUNT");
        s.caption = text("Счета");
        s.captionEn = QStringLiteral("Accounts");
        s.columns = auditColumns(QStringLiteral("DESCRIPTION"), 200, text("Счет"), QStringLiteral("Account"));
        s.protectedIds = {1};
        s.usage = {{QStringLiteral("OPERATION"), QStringLiteral("ACCOUNTID")}};
        // Every user's saved journal filter of the account goes with it.
        s.deletes = {{QStringLiteral("OUSERPARAM"), QStringLiteral("ACCOUNTID")},
                     {QStringLiteral("ACCOUNT"), QStringLiteral("ID")}};
        return s;
    }();
    return b;
}

const RefBookDef &CurrencyBook()
{
    static const RefBookDef b = [] {
        RefBookDef s;
        s.objectName = QStringLiteral("CurrencyListForm");
        s.table = QStringLiteral("OCURRENCY");
        s.caption = text("Валюты");
        s.captionEn = QStringLiteral("Currencies");
        s.width = 441;
        // These entries end in commas because RefListQuery places them between the DESCRIPTION and
        // OUSERID lines of the SELECT list.
        s.selectAfterName = {QStringLiteral("OCURRENCY.RATE,"),
                             QStringLiteral("OCURRENCY.CURRUNIT AS CURRUNIT,")};
        s.columns = auditColumns(QStringLiteral("DESCRIPTION"), 75, text("Валюта"), QStringLiteral("Currency"),
                                 {{QStringLiteral("RATE"), 60, text("Курс"), QStringLiteral("Rate"), 4},
                                  {QStringLiteral("CURRUNIT"), 100, text("Ед. измерения"), QStringLiteral("Unit")}});
        s.protectedIds = {1, 2};
        // A currency is in use on either side of an operation, or as a report's currency.
        // REPORTCURRID is checked by GetReferenceCount, whose list holds it.
        s.usage = {{QStringLiteral("OPERATION"), QStringLiteral("CURRTOID")},
                   {QStringLiteral("OPERATION"), QStringLiteral("CURRFROMID")},
                   {QStringLiteral("REPORT"), QStringLiteral("REPORTCURRID")}};
        s.usageTextFixedRussian = true;
        s.deletes = {{QStringLiteral("OCURRENCY"), QStringLiteral("ID")}};
        s.pickerLastHidden = 6;
        return s;
    }();
    return b;
}

const RefBookDef &ProjectBook()
{
    static const RefBookDef b = [] {
        RefBookDef s;
        s.objectName = QStringLiteral("ProjectListForm");
        s.table = QStringLiteral("PROJECT");
        s.caption = text("Проекты");
        s.captionEn = QStringLiteral("Projects");
        // COMMISSION follows EDITDATE in the SELECT list. Its comma keeps the list valid before
        // OUSERDESC.
        s.selectAfterEditDate = {QStringLiteral("PROJECT.COMMISSION,")};
        s.columns = auditColumns(QStringLiteral("DESCRIPTION"), 200, text("Проект"), QStringLiteral("Project"));
        s.protectedIds = {1, 2, 3};
        s.usage = {{QStringLiteral("OPERATION"), QStringLiteral("PROJECTID")}};
        s.deletes = {{QStringLiteral("PROJECT"), QStringLiteral("ID")}};
        return s;
    }();
    return b;
}

// Gives an empty QVariant for a row out of range or a field not in the set. LoadRows upper-cases
// the field names, so callers pass upper-case names.
QVariant RowSet::value(int row, const QString &field) const
{
    const int i = int(fields.indexOf(field));
    if (row < 0 || row >= size() || i < 0)
        return {};
    return rows[size_t(row)][size_t(i)];
}

// Gives 0 when the row or the ID column is missing, since an empty QVariant converts to 0.
qint64 RowSet::id(int row) const
{
    return value(row, QStringLiteral("ID")).toLongLong();
}

QString RowSet::text(int row, const QString &field) const
{
    return value(row, field).toString();
}

// Gives the first row whose ID equals id. It is -1 when no row matches, or when the set has no ID
// column.
int RowSet::rowOf(qint64 id) const
{
    const int i = int(fields.indexOf(QStringLiteral("ID")));
    if (i < 0)
        return -1;
    for (int r = 0; r < size(); ++r)
        if (rows[size_t(r)][size_t(i)].toLongLong() == id)
            return r;
    return -1;
}

ListQuery RefListQuery(const RefBookDef &book, const QString &sortField, const QString &sortOrder,
                       const QStringList &whereLines)
{
    // The book's extra select lines and joins, and the caller's where lines, go in as given, one
    // per line. No binds are returned.
    const QString &t = CheckedTable(book.table);
    // The sort field is only ever a grid column's field name; anything else
    // would be text from outside reaching the statement.
    if (!book.sortableFields().contains(sortField))
        throw DbError(QStringLiteral("Unknown sort field \"%1\"").arg(sortField));
    // Only exactly "ASC" sorts ascending; "asc" or an empty order sorts descending. Example: the
    // article book sorted by DESCRIPTION ASC ends with "ORDER BY DESCRIPTION ASC, ARTICLE.ID ASC".
    const QString dir = sortOrder == QLatin1String("ASC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC");

    QStringList l;
    l << QStringLiteral("SELECT") << t + QStringLiteral(".ID,")
      << t + QStringLiteral(".DESCRIPTION AS DESCRIPTION,");
    l << book.selectAfterName;
    l << t + QStringLiteral(".OUSERID,") << t + QStringLiteral(".EDITOUSERID,")
      << t + QStringLiteral(".EDITDATE AS EDITDATE,");
    l << book.selectAfterEditDate;
    l << QStringLiteral("OU_1.DESCRIPTION AS OUSERDESC,") << QStringLiteral("OU_2.DESCRIPTION AS EDITOUSERDESC");
    l << book.selectTail;
    // Outer joins keep rows whose author or editor has no OUSER row; their OUSERDESC or
    // EDITOUSERDESC is then null.
    l << QStringLiteral("FROM ") + t
      << QStringLiteral("LEFT OUTER JOIN OUSER AS OU_1 ON %1.OUSERID=OU_1.ID").arg(t)
      << QStringLiteral("LEFT OUTER JOIN OUSER AS OU_2 ON %1.EDITOUSERID=OU_2.ID").arg(t);
    l << book.joins;
    l << whereLines;
    // The key as a second order keeps rows with equal values in one stable
    // order, so the neighbour of a deleted row is the one the user saw.
    l << QStringLiteral("ORDER BY ") + sortField + dir + QStringLiteral(", ") + t + QStringLiteral(".ID") + dir;
    return {l.join(QLatin1Char('\n')), {}};
}

// Runs the query with its binds and copies every row into memory. Field names are upper-cased, so
// RowSet lookups by upper-case name match whatever case the driver reports. Errors from the
// statement pass to the caller.
RowSet LoadRows(const ListQuery &query)
{
    Statement st(conn(), query.sql);
    for (const auto &[name, v] : query.binds)
        st.bind(name, v);
    st.exec();
    RowSet rs;
    const int columns = int(st.columnNames().size());
    for (const QString &name : st.columnNames())
        rs.fields << name.toUpper();
    while (st.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(st.value(i));
        rs.rows.push_back(std::move(row));
    }
    return rs;
}

// The column is checked before it is spliced into the SQL, and the id is bound. Any failure is
// shown and counts as 1, so CheckDeletable reports the row as in use and never lets it be deleted
// on an error.
int GetReferenceCount(const QString &table, const QString &column, qint64 id)
{
    try {
        CheckedLinkColumn(table, column);
        Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + table +
                                 QStringLiteral(" WHERE ") + table + u'.' + column + QStringLiteral("=:FID"));
        st.bindInt("FID", id).exec();
        // No result row counts as 0.
        return st.next() ? int(st.toInt("CNT")) : 0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 1;
    }
}

DeleteBlock CheckDeletable(const RefBookDef &book, qint64 id)
{
    // A protected row is refused with no query. The usages are then checked in order, OPERATION
    // through IsUsedInOperations and other tables through GetReferenceCount. The first count above
    // 0 blocks the delete.
    if (book.isProtected(id))
        return DeleteBlock::Protected;
    for (const auto &u : book.usage) {
        const int n = u.table == QLatin1String("OPERATION") ? IsUsedInOperations(u.column, id)
                                                             : GetReferenceCount(u.table, u.column, id);
        if (n > 0)
            return DeleteBlock::InUse;
    }
    return DeleteBlock::None;
}

QString InUseText(const RefBookDef &book)
{
    // Books without the flag use the state's message.
    return book.usageTextFixedRussian ? kHasReferencesRu : state().msgHasReferences;
}

void DeleteRefRow(const RefBookDef &book, qint64 id)
{
    // Deletes in the order of book.deletes, so an account's OUSERPARAM rows go before its ACCOUNT
    // row. Commit is reached only when every delete returns.
    Transaction tr(conn());
    for (const auto &d : book.deletes)
        DeleteStoredRows(StoredTableNamed(d.table), {{d.column, id}});
    tr.commit();
}

qint64 NeighbourAfterDelete(const RowSet &rows, int row)
{
    // Called while the row is still in the set. It gives the next row's id, or the previous row's
    // when the row is last. Example: with three rows, row 2 gives row 1's id and row 0 also gives
    // row 1's id. A single row, or a row out of range, gives 0.
    if (row < 0 || row >= rows.size() || rows.size() < 2)
        return 0;
    return row == rows.size() - 1 ? rows.id(row - 1) : rows.id(row + 1);
}

int StoredNameBytes()
{
    // Read once from ARTICLE's DESCRIPTION length. It is the name limit for every table, and for
    // the search dialog's edit too.
    static const int bytes = ArticleTable().column(QStringLiteral("DESCRIPTION")).length;
    return bytes;
}

namespace {

QString WithoutTrailingBlanks(QString t)
{
    // Only trailing whitespace goes; leading blanks stay.
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    return t;
}

} // namespace

// Example: "Rent  " is stored as "Rent". A cut that ends in a blank loses that blank as well.
QString StoredName(const QString &typed)
{
    // Blanks at the end show nothing and make two names that read alike
    // differ: none is stored (nor left at the end by the cut).
    return WithoutTrailingBlanks(CutUtf8(WithoutTrailingBlanks(typed), StoredNameBytes()));
}

// Example: old "Rent" and typed " Rent " are equal once trimmed, so this gives false and the name
// is not written.
bool NameChanged(const QString &oldName, const QString &typedName)
{
    // A stored name longer than anyone may type, shown and left as it was,
    // is no change; nor is a typed one whose stored form is the old name.
    return typedName.trimmed() != oldName.trimmed() && StoredName(typedName).trimmed() != oldName.trimmed();
}

// Sets DESCRIPTION to the stored name and stamps the creation. The extra columns are then set in
// the order given.
qint64 InsertNamedRow(const QString &table, const QString &name, const ColumnValues &extra)
{
    // The description knows the table's columns and their limits: a name
    // it does not describe never reaches the statement, a value beyond its
    // column is refused before anything is written.
    StoredRow row(StoredTableNamed(CheckedTable(table)));
    row.setText("DESCRIPTION", StoredName(name)).stampCreated();
    for (const auto &[column, value] : extra)
        row.set(column, value);
    return row.insert();
}

void UpdateNamedRow(const QString &table, qint64 id, const QString &name, const ColumnValues &extra,
                    const QString &editDate)
{
    // A name the user left as it was is not written: the cut to what may be
    // typed would change a longer stored one.
    const StoredTable &stored = StoredTableNamed(CheckedTable(table));
    // When no row has the id, the name is written anyway. The edit stamp and the extra columns are
    // set every time.
    StoredSelect old(stored, {QStringLiteral("DESCRIPTION")}, {{QStringLiteral("ID"), id}});
    const bool writeName = !old.next() || NameChanged(old.toText("DESCRIPTION"), name);
    StoredRow row(stored);
    if (writeName)
        row.setText("DESCRIPTION", StoredName(name));
    row.stampEdited(editDate);
    for (const auto &[column, value] : extra)
        row.set(column, value);
    row.update(id);
}

qint64 InsertArticle(const QString &name)
{
    return InsertNamedRow(QStringLiteral("ARTICLE"), name);
}

void UpdateArticle(qint64 id, const QString &name)
{
    UpdateNamedRow(QStringLiteral("ARTICLE"), id, name);
}

qint64 InsertAccount(const QString &name)
{
    // The columns of an older per-account filter that nothing reads any more
    // still get the values every account has always had.
    const QString today = DateText(QDate::currentDate());
    return InsertNamedRow(QStringLiteral("ACCOUNT"), name,
                       {{QStringLiteral("DATEFROM"), today},
                        {QStringLiteral("DATETO"), today},
                        {QStringLiteral("PROJECTID"), 1},
                        {QStringLiteral("ARTICLEID"), 1},
                        {QStringLiteral("CONTRAGENTID"), 1},
                        {QStringLiteral("INTERVAL"), 0},
                        {QStringLiteral("ISDESCRIPTION"), 0},
                        {QStringLiteral("ISARTICLE"), 0},
                        {QStringLiteral("ISPROJECT"), 0},
                        {QStringLiteral("ISCONTRAGENT"), 0}});
}

void UpdateAccount(qint64 id, const QString &name)
{
    UpdateNamedRow(QStringLiteral("ACCOUNT"), id, name);
}

qint64 InsertProject(const QString &name, double commission)
{
    // The commission goes through RoundTo with 2, here and in UpdateProject alike.
    return InsertNamedRow(QStringLiteral("PROJECT"), name,
                       {{QStringLiteral("COMMISSION"), RoundTo(commission, 2)}});
}

void UpdateProject(qint64 id, const QString &name, double commission)
{
    UpdateNamedRow(QStringLiteral("PROJECT"), id, name,
                {{QStringLiteral("COMMISSION"), RoundTo(commission, 2)}});
}

bool ProjectChanged(const QString &oldName, double oldCommission, const QString &typedName,
                    double typedCommission)
{
    // The commissions are compared exactly, so any difference between the doubles counts as a
    // change.
    return NameChanged(oldName, typedName) || typedCommission != oldCommission;
}

QString CurrencyUnitLabel(const QString &baseName, const QString &name)
{
    // Made of the name as it is stored.
    return baseName + u'/' + WithoutTrailingBlanks(name);
}

qint64 InsertCurrency(const QString &name, double rate, const QString &unitLabel)
{
    // RATE goes through RoundTo with 4, as in UpdateCurrency.
    return InsertNamedRow(QStringLiteral("OCURRENCY"), name,
                       {{QStringLiteral("RATE"), RoundTo(rate, 4)},
                        {QStringLiteral("CURRUNIT"), CutUtf8(unitLabel, 25)}});
}

void UpdateCurrency(qint64 id, const QString &name, double rate, const QString &unitLabel)
{
    UpdateNamedRow(QStringLiteral("OCURRENCY"), id, name,
                {{QStringLiteral("RATE"), RoundTo(rate, 4)},
                 {QStringLiteral("CURRUNIT"), CutUtf8(unitLabel, 25)}});
}

QString FormatGroupedDecimals(double value, int decimals)
{
    // Passes straight to FormatGrouped.
    return FormatGrouped(value, decimals);
}

QString NotANumberText(const QString &text)
{
    // Example: "abc" gives "'abc' is not a valid floating point value".
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}
