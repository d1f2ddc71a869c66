/*
 * Describes every stored table (its columns, their types, sizes and labels in two languages) and
 * builds the program's statements from those descriptions. Each description is a function-local
 * static, built on first call and then shared; StoredTables lists them all. A write collects
 * checked and rounded values in a StoredRow, which turns them into INSERT or UPDATE text with each
 * column renamed for the connection's dialect, then binds and runs it. KeyCondition builds the
 * WHERE clause and its bindings from StoredKeys, and is shared by deletes, keyed updates,
 * StoredSelect and StoredRowRead. ColumnRefusal and FitsColumn decide whether a value fits its
 * column before anything is bound.
 */
#include "storedtable.h"
#include "storedread.h"

#include "connection.h"
#include "dmunit.h"
#include "encoding.h"
#include "errormessage.h"
#include "programsettings.h"
#include "language.h"
#include "numbers.h"
#include "programstate.h"
#include "serveraccounts.h"
#include "statement.h"
#include "textutil.h"

#include <QStringList>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Money and percents of debts: decimal(15,2) on the server, float(15,2) on
// the desktop. Operation rates and commission percents keep 8 decimals
// within the same 15 digits, a currency's rate 4: the server's scaled
// 64-bit integer holds each of them whole, and the exchange file has always
// carried them so.
constexpr int kNumberDigits = 15, kMoneyDecimals = 2, kRateDecimals = 8, kCurrencyRateDecimals = 4;
constexpr int kEditDateLength = 50, kNameBytes = 255, kNoteBytes = 2048, kRegistryBytes = 50;
// What the user card keeps of a typed login, scrambled byte for byte.
constexpr int kLoginBytes = 45;

// An integer column carries no labels, so ColumnRefusal names it in its messages by the column
// name itself.
StoredColumn Int(const char *name)
{
    StoredColumn c;
    c.name = QString::fromLatin1(name);
    c.type = ColumnType::Integer;
    return c;
}

// Every number column gets the same 15 digits; only its decimals differ, and largest() and
// FitsColumn read both.
StoredColumn Number(const char *name, int decimals, const char *ru, const char *en)
{
    StoredColumn c;
    c.name = QString::fromLatin1(name);
    c.type = ColumnType::Number;
    c.digits = kNumberDigits;
    c.decimals = decimals;
    c.labelRu = QString::fromUtf8(ru);
    c.labelEn = QString::fromUtf8(en);
    return c;
}

StoredColumn Money(const char *name, const char *ru, const char *en)
{
    return Number(name, kMoneyDecimals, ru, en);
}

StoredColumn Date(const char *name, const char *ru, const char *en)
{
    StoredColumn c;
    c.name = QString::fromLatin1(name);
    c.type = ColumnType::Date;
    c.labelRu = QString::fromUtf8(ru);
    c.labelEn = QString::fromUtf8(en);
    return c;
}

// The length is measured as ColumnRefusal measures it: bytes of UTF-8 for ColumnType::Text,
// characters for ColumnType::Stored.
StoredColumn Text(const char *name, ColumnType type, int length, const char *ru, const char *en)
{
    StoredColumn c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    c.length = length;
    c.labelRu = QString::fromUtf8(ru);
    c.labelEn = QString::fromUtf8(en);
    return c;
}

StoredColumn Name()
{
    return Text("DESCRIPTION", ColumnType::Text, kNameBytes, "Наименование", "Name");
}

StoredColumn Note()
{
    return Text("NOTE", ColumnType::Text, kNoteBytes, "Примечание", "Note");
}

// The audit columns every reference row and operation carries.
void AddAudit(std::vector<StoredColumn> &c)
{
    c.push_back(Int("OUSERID"));
    c.push_back(Int("EDITOUSERID"));
    c.push_back(Text("EDITDATE", ColumnType::Text, kEditDateLength, "Дата и время записи", "Record date and time"));
}

StoredTable Table(const char *table, std::vector<StoredColumn> columns)
{
    StoredTable t;
    t.name = QString::fromLatin1(table);
    t.columns = std::move(columns);
    return t;
}

// A reference table's columns always run ID, DESCRIPTION, then the extras in the order given, then
// the three audit columns.
StoredTable Reference(const char *table, std::vector<StoredColumn> extra)
{
    StoredTable t;
    t.name = QString::fromLatin1(table);
    t.columns = {Int("ID"), Name()};
    for (auto &c : extra)
        t.columns.push_back(std::move(c));
    AddAudit(t.columns);
    return t;
}

QString Grouped(double v, int decimals)
{
    return FormatGrouped(v, decimals);
}

} // namespace

double StoredColumn::largest() const
{
    // An integer column's limit does not depend on digits or decimals: it is the largest qint32,
    // 2147483647.
    if (type == ColumnType::Integer)
        return double(std::numeric_limits<qint32>::max());
    // 10^(whole digits) less one unit of the last decimal, from its text
    // so that it is the double nearest to the figure shown. Every amount a
    // dialog or an import stores is checked against it: the text is read
    // once for each shape a column has.
    constexpr int kShapes = 20;
    // Built on the first call. Row d is the total digits and column e the decimals; only e <= d is
    // filled. For example, [15][2] holds the double read from "9999999999999.99".
    static const auto nines = [] {
        std::array<std::array<double, kShapes>, kShapes> t{};
        for (int d = 0; d < kShapes; ++d)
            for (int e = 0; e <= d; ++e)
                t[size_t(d)][size_t(e)] = (QString(d - e, u'9') + u'.' + QString(e, u'9')).toDouble();
        return t;
    }();
    // Shapes outside the 20 by 20 table have their text built and parsed again on every call.
    if (digits >= 0 && digits < kShapes && decimals >= 0 && decimals <= digits)
        return nines[size_t(digits)][size_t(decimals)];
    return (QString(digits - decimals, u'9') + u'.' + QString(decimals, u'9')).toDouble();
}

QString StoredColumn::largestText() const
{
    // Integer and date columns are shown with no decimals; a number column shows its own, so Money
    // gives two.
    return Grouped(largest(), type == ColumnType::Number ? decimals : 0);
}

// This lookup compares names exactly, so callers pass the description's upper-case spelling
// (StoredColumnText upper-cases for this). An unknown name throws, unlike has().
const StoredColumn &StoredTable::column(const QString &n) const
{
    for (const auto &c : columns)
        if (c.name == n)
            return c;
    throw DbError(QStringLiteral("Unknown column \"%1\" of %2").arg(n, name));
}

bool StoredTable::has(const QString &n) const
{
    for (const auto &c : columns)
        if (c.name == n)
            return true;
    return false;
}

const StoredTable &OperationTable()
{
    // Built once, on the first call; REMAINDERID comes after the audit columns, so its position is
    // fixed by this order and not by Reference.
    static const StoredTable t = [] {
        StoredTable s;
        s.name = QStringLiteral("OPERATION");
        s.columns = {
            Int("ID"),
            Int("OPERTYPE"),
            Date("OPERDATE", "Дата", "Date"),
            Text("OPERNUMBER", ColumnType::Text, 25, "Номер документа", "Document number"),
            // One stored character per byte of the readable text.
            Text("DESCRIPTION", ColumnType::Stored, 255, "Описание", "Description"),
            Int("ACCOUNTID"),
            Int("TACCOUNTID"),
            Int("ARTICLEID"),
            Int("PROJECTID"),
            Int("CONTRAGENTID"),
            Int("CURRFROMID"),
            Money("SUMFROM", "Сумма расхода", "Leaving sum"),
            Number("RATEFROM", kRateDecimals, "Курс расхода", "Leaving rate"),
            Int("CURRTOID"),
            Money("SUMTO", "Сумма поступления", "Arriving sum"),
            Number("RATETO", kRateDecimals, "Курс поступления", "Arriving rate"),
            Int("PLAN"),
            Int("OPERID"),
            Int("ISCOMMISSION"),
            Number("COMMISSION", kRateDecimals, "Комиссия, %", "Commission, %"),
            Money("COMMISSIONSUM", "Сумма комиссии", "Commission sum"),
            Int("ISSIGN"),
            Number("COMMISSIONTO", kRateDecimals, "Комиссия поступления, %", "Arriving commission, %"),
            Money("COMMISSIONSUMTO", "Сумма комиссии поступления", "Arriving commission sum"),
            Int("ISSIGNTO"),
            Int("ISDEBT"),
            Int("DEBTSTATE"),
            Date("DATETO", "Срок погашения", "Due date"),
            Date("RETURNDATE", "Дата погашения", "Repayment date"),
            Money("PERCENTDEBT", "Процент", "Interest, %"),
            Int("INPERIOD"),
            Money("FINESUM", "Пеня в день", "Fine per day"),
            Money("PAYSUM", "Сумма погашения", "Amount paid"),
        };
        // The audit columns are added here by hand, since this table is not built through
        // Reference.
        AddAudit(s.columns);
        s.columns.push_back(Int("REMAINDERID"));
        return s;
    }();
    return t;
}

const StoredTable &ArticleTable()
{
    // Yields ID, DESCRIPTION, NOTE, OUSERID, EDITOUSERID and EDITDATE.
    static const StoredTable t = Reference("ARTICLE", {Note()});
    return t;
}

const StoredTable &AccountTable()
{
    // DATEFROM and DATETO are plain 25-byte texts here, not date columns, so ColumnRefusal checks
    // them only for length and characters.
    static const StoredTable t = Reference(
        "ACCOUNT", {Note(), Text("DATEFROM", ColumnType::Text, 25, "DATEFROM", "DATEFROM"),
                    Text("DATETO", ColumnType::Text, 25, "DATETO", "DATETO"), Int("PROJECTID"), Int("ARTICLEID"),
                    Int("CONTRAGENTID"), Int("INTERVAL"), Int("ISDESCRIPTION"), Int("ISARTICLE"), Int("ISPROJECT"),
                    Int("ISCONTRAGENT")});
    return t;
}

const StoredTable &ProjectTable()
{
    static const StoredTable t =
        Reference("PROJECT", {Money("COMMISSION", "Комиссия, %", "Commission, %"), Note()});
    return t;
}

const StoredTable &CurrencyTable()
{
    // The rate keeps 4 decimals, so a value set through StoredRow::set is rounded to them before
    // binding.
    static const StoredTable t =
        Reference("OCURRENCY", {Number("RATE", kCurrencyRateDecimals, "Курс", "Rate"),
                                Text("CURRUNIT", ColumnType::Text, 25, "Ед. измерения", "Unit"), Int("RATEINVERT")});
    return t;
}

const StoredTable &ContragentTable()
{
    static const StoredTable t = Reference("CONTRAGENT", {Int("ISGROUP"), Int("PARENTID"), Note()});
    return t;
}

namespace {

// The conditions a saved filter keeps: a switch and the value beside it.
void AddFilterColumns(std::vector<StoredColumn> &c)
{
    // Unlike the account's, these DATEFROM and DATETO are date columns, checked for a valid year
    // from 1 to 9999.
    c.push_back(Date("DATEFROM", "Дата с", "Date from"));
    c.push_back(Date("DATETO", "Дата по", "Date to"));
    c.push_back(Int("ISDESCRIPTION"));
    c.push_back(Text("OPERDESC", ColumnType::Stored, 255, "Описание", "Description"));
    for (const char *n : {"ISARTICLE", "ARTICLEID", "ISPROJECT", "PROJECTID", "ISCONTRAGENT", "CONTRAGENTID"})
        c.push_back(Int(n));
}

} // namespace

const StoredTable &UserParamTable()
{
    // Has no ID column, so StoredRow::insert runs its insert without asking for a new key back.
    static const StoredTable t = [] {
        StoredTable s;
        s.name = QStringLiteral("OUSERPARAM");
        s.columns = {Int("OUSERID"), Int("ACCOUNTID"), Int("ISINTERVAL")};
        AddFilterColumns(s.columns);
        for (const char *n : {"ISCURRENCY", "CURRENCYID", "ISOPERTYPE", "OPERTYPE", "ISOPERKIND", "OPERKIND"})
            s.columns.push_back(Int(n));
        return s;
    }();
    return t;
}

const StoredTable &DebtFilterTable()
{
    static const StoredTable t = [] {
        StoredTable s;
        s.name = QStringLiteral("DEBT");
        // The name column is spelled out here instead of via Name(), with the same type and 255
        // bytes; no audit columns follow.
        s.columns = {Int("ID"), Text("DESCRIPTION", ColumnType::Text, kNameBytes, "Наименование", "Name"),
                     Int("INTERVAL")};
        AddFilterColumns(s.columns);
        s.columns.push_back(Int("ISACCOUNT"));
        s.columns.push_back(Int("ACCOUNTID"));
        return s;
    }();
    return t;
}

const StoredTable &ReportDefinitionTable()
{
    static const StoredTable t = [] {
        // Table() adds no audit columns, so they are appended at the end, after all the flags.
        StoredTable s = Table("REPORT", {Int("ID"), Name()});
        for (const char *n : {"PERIODFLAG", "LASTDAYS"})
            s.columns.push_back(Int(n));
        s.columns.push_back(Date("DATEFROM", "Дата с", "Date from"));
        s.columns.push_back(Date("DATETO", "Дата по", "Date to"));
        for (const char *n :
             {"INCOMEFLAG", "OUTCOMEFLAG", "OPERINCOMEFLAG", "OPEROUTCOMEFLAG", "OPERCONVERTFLAG",
              "OPERTRANSFERFLAG", "OPERDEBTFROMFLAG", "OPERDEBTTOFLAG", "SHOWPROJECTS", "SHOWARTICLES",
              "SHOWCONTRAGENTS", "SHOWOPERATIONS", "DEVIDEINCOME", "PLANFLAG", "TOCURR", "REPORTCURRID", "RATEFLAG",
              "ARTICLEFLAG", "PROJECTFLAG", "CONTRAGENTFLAG", "CURRENCYFLAG", "ACCOUNTFLAG"})
            s.columns.push_back(Int(n));
        AddAudit(s.columns);
        return s;
    }();
    return t;
}

namespace {

// The items a report definition leaves out, a table a kind: the report,
// the item and its flag.
StoredTable ReportItems(const char *table, const char *item, const char *flag)
{
    // These tables have no ID, so their rows are inserted without a key coming back, like the
    // saved filters.
    return Table(table, {Int("REPORTID"), Int(item), Int(flag)});
}

// The registry's names: the one a window or command has in the code and
// the one the rights editor shows. Its dialogs keep the first 50 bytes of
// each, in columns that every release's schema gave a name's room.
StoredColumn RegistryName(const char *name)
{
    // Writes are limited to 50 bytes through length, while room records the 255 the schema gives
    // the column.
    StoredColumn c = Text(name, ColumnType::Text, kRegistryBytes, name, name);
    c.room = kNameBytes;
    return c;
}

} // namespace

const StoredTable &UserTable()
{
    static const StoredTable t = [] {
        // Both start as integer columns and are turned into raw bytes; ColumnRefusal never refuses
        // a bytes value. Only LOGIN gets a length, and PWD keeps the default from StoredColumn.
        StoredColumn login = Int("LOGIN"), pwd = Int("PWD");
        login.type = pwd.type = ColumnType::Bytes;
        login.length = kLoginBytes;
        StoredTable s = Reference("OUSER", {login, pwd});
        // The server account the user logs in as (ServerAccountName).
        s.columns.push_back(Text("SRVUSER", ColumnType::Text, kServerAccountNameLength, "Учётная запись сервера",
                                 "Server account"));
        return s;
    }();
    return t;
}

namespace {

// A right of a user on a window or a command of the registry: 1 granted.
StoredTable Rights(const char *table, const char *target)
{
    // Each right row has its own ID, so its insert returns the new key.
    return Table(table, {Int("ID"), Int("OUSERID"), Int(target), Int("RIGHT")});
}

} // namespace

const StoredTable &FormRightTable()
{
    static const StoredTable t = Rights("FORMRIGHT", "FORMID");
    return t;
}

const StoredTable &ActionRightTable()
{
    static const StoredTable t = Rights("ACTIONRIGHT", "ACTIONID");
    return t;
}

const StoredTable &FormTable()
{
    static const StoredTable t = Table("FORM", {Int("ID"), RegistryName("FORMNAME"), RegistryName("DESCRIPTION")});
    return t;
}

const StoredTable &ActionTable()
{
    static const StoredTable t =
        Table("ACTION", {Int("ID"), RegistryName("ACTIONNAME"), RegistryName("DESCRIPTION"), Int("FORMID")});
    return t;
}

const StoredTable &LanguageTable()
{
    static const StoredTable t = Table("OLANGUAGE", {Int("ID"), Name(), Int("ISMAIN")});
    return t;
}

const std::vector<const StoredTable *> &StoredTables()
{
    // The five report item tables exist only here, so StoredTableNamed is the only way to reach
    // them by name.
    static const StoredTable articleItems = ReportItems("ARTICLEPARAM", "ARTICLEID", "ARTICLEFLAG"),
                             projectItems = ReportItems("PROJECTPARAM", "PROJECTID", "PROJECTFLAG"),
                             contragentItems = ReportItems("CONTRAGENTPARAM", "CONTRAGENTID", "CONTRAGENTFLAG"),
                             currencyItems = ReportItems("CURRENCYPARAM", "CURRENCYID", "CURRENCYFLAG"),
                             accountItems = ReportItems("ACCOUNTPARAM", "ACCOUNTID", "ACCOUNTFLAG");
    // There are 20 tables. Taking the address of each accessor's static also builds that
    // description now if it does not yet exist.
    static const std::vector<const StoredTable *> all = {
        &OperationTable(),  &ArticleTable(),   &AccountTable(),    &ProjectTable(),
        &CurrencyTable(),   &ContragentTable(), &UserParamTable(), &DebtFilterTable(),
        &ReportDefinitionTable(), &articleItems, &projectItems,     &contragentItems,
        &currencyItems,     &accountItems,     &FormTable(),       &ActionTable(),
        &LanguageTable(),   &UserTable(),      &FormRightTable(),  &ActionRightTable()};
    return all;
}

const StoredTable &StoredTableNamed(const QString &name)
{
    // A linear search with an exact, case-sensitive match on the table name; the first match wins.
    for (const StoredTable *t : StoredTables())
        if (t->name == name)
            return *t;
    throw DbError(QStringLiteral("Unknown table \"%1\"").arg(name));
}

ValueRefused::ValueRefused(const QString &ru, const QString &en, const QString &column)
    : DbError(UiText(ru, en)), m_column(column)
{
}

bool FitsColumn(const StoredColumn &column, double value)
{
    // NaN and infinities never fit. Without this check, NaN would fail every comparison below and
    // fall through to the rounding.
    if (!std::isfinite(value))
        return false;
    const double largest = column.largest();
    // Far beyond the limit needs no rounding (which a value of 1e300 would
    // not survive); near it the value counts as the column will hold it.
    const double size = std::fabs(value);
    // With largest near 10^13, adding 1.0 still changes the double, so the margin of one holds.
    if (size > largest + 1.0)
        return false;
    // Rounding moves a value by less than one unit: one a unit under the
    // limit fits without it (every amount of an imported file passes here).
    if (column.type == ColumnType::Number && size <= largest - 1.0)
        return true;
    // An integer must be whole and lie between the qint32 bounds, so 2.5 or 2147483648.0 is
    // refused.
    if (column.type == ColumnType::Integer)
        return value >= double(std::numeric_limits<qint32>::min()) && value <= largest &&
               value == std::floor(value);
    // Counted in units of the last decimal, as the server's scaled integer
    // holds it: 9 999 999 999 999.994 is 999 999 999 999 999 cents and fits,
    // .996 rounds onto 10^15 and does not.
    const long double units = std::round(static_cast<long double>(size) * std::pow(10.0L, column.decimals));
    return units <= std::pow(10.0L, column.digits) - 1;
}

namespace {

ValueRefused NumberRefusal(const QString &fieldRu, const QString &fieldEn, const QString &largest,
                          const QString &column)
{
    return ValueRefused(
        QStringLiteral("Значение поля «%1» не помещается в него: наибольшее значение, которое оно хранит, — %2.")
            .arg(fieldRu, largest),
        QStringLiteral("The value of the field \"%1\" does not fit it: the largest value it holds is %2.")
            .arg(fieldEn, largest),
        column);
}

} // namespace

std::optional<ValueRefused> ColumnRefusal(const StoredColumn &column, const QVariant &value, const QString &fieldRu,
                                          const QString &fieldEn)
{
    // NULL always fits a column, whatever its type.
    if (value.isNull())
        return std::nullopt;
    // The name shown falls back from the caller's field name to the column's label and then to its
    // raw name, so an unlabelled Int column appears as, for example, OUSERID.
    const QString ru = fieldRu.isEmpty() ? (column.labelRu.isEmpty() ? column.name : column.labelRu) : fieldRu;
    const QString en = fieldEn.isEmpty() ? (column.labelEn.isEmpty() ? column.name : column.labelEn) : fieldEn;
    switch (column.type) {
    case ColumnType::Integer: {
        bool ok = false;
        // The range is checked on the 64-bit value, so 3000000000 is read correctly and then
        // refused instead of wrapping.
        const qint64 v = value.toLongLong(&ok);
        if (ok && v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
            return std::nullopt;
        // The message quotes the largest qint32 as largestText gives it, with no decimals.
        return NumberRefusal(ru, en, column.largestText(), column.name);
    }
    case ColumnType::Number: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && FitsColumn(column, v))
            return std::nullopt;
        return NumberRefusal(ru, en, column.largestText(), column.name);
    }
    case ColumnType::Date: {
        // A value that cannot be converted gives an invalid QDate and is refused with the same
        // message as an out-of-range year.
        const QDate d = value.toDate();
        // Both engines hold the years 1 to 9999.
        if (d.isValid() && d.year() >= 1 && d.year() <= 9999)
            return std::nullopt;
        return ValueRefused(QStringLiteral("Значение поля «%1» не является датой от 01.01.0001 до 31.12.9999.").arg(ru),
                            QStringLiteral("The value of the field \"%1\" is no date from 01.01.0001 to 31.12.9999.")
                                .arg(en),
                            column.name);
    }
    // Bytes are never checked, whatever their length.
    case ColumnType::Bytes:
        return std::nullopt;
    case ColumnType::Text:
    case ColumnType::Stored: {
        const QString t = value.toString();
        // A text is stored as it was typed or read, or not at all: half of a
        // surrogate pair has no UTF-8, and a stored-text form holds only
        // characters of the code page (EncodeStoredText leaves what it cannot
        // map as it is), whatever each engine would put in their place.
        const bool carried = column.type == ColumnType::Text ? LoneSurrogateAt(t) < 0
                                                             : CodePageCarries(t, programSettings().codePage);
        if (!carried)
            return ValueRefused(
                QStringLiteral("Текст поля «%1» содержит знаки, которые нельзя сохранить без искажения.").arg(ru),
                QStringLiteral("The text of the field \"%1\" holds characters that cannot be stored unaltered.")
                    .arg(en),
                column.name);
        // A text column counts UTF-8 bytes, so a six-letter Cyrillic word takes 12 of its bytes. A
        // stored-text column counts characters, matching its one byte per character.
        const qsizetype size = column.type == ColumnType::Text ? t.toUtf8().size() : t.size();
        if (size <= column.length)
            return std::nullopt;
        return ValueRefused(
            QStringLiteral("Текст поля «%1» длиннее, чем оно хранит: не более %2 %3.")
                .arg(ru)
                .arg(column.length)
                .arg(column.type == ColumnType::Text ? QStringLiteral("байт UTF-8") : QStringLiteral("знаков")),
            QStringLiteral("The text of the field \"%1\" is longer than it holds: %2 %3 at most.")
                .arg(en)
                .arg(column.length)
                .arg(column.type == ColumnType::Text ? QStringLiteral("bytes of UTF-8")
                                                     : QStringLiteral("characters")),
            column.name);
    }
    }
    // Reached only for a type that no case above handles.
    return std::nullopt;
}

void CheckColumnValue(const StoredColumn &column, const QVariant &value)
{
    // The refusal carries the field name and the column, so a caller catching ValueRefused can
    // point at the field.
    if (auto refusal = ColumnRefusal(column, value))
        throw *refusal;
}

StoredRow &StoredRow::set(const QString &name, const QVariant &value)
{
    // Throws DbError through StoredTable::column when the name is not described.
    return set(m_table->column(name), value);
}

StoredRow &StoredRow::set(const StoredColumn &c, const QVariant &value)
{
    // A column of another table would be written under its name here.
    const auto &own = m_table->columns;
    // Membership is decided by address: the column must be an element of this table's own vector,
    // so a same-named column taken from another table's description is refused.
    if (own.empty() || &c < &own.front() || &c > &own.back())
        throw DbError(QStringLiteral("The column \"%1\" is not one of %2").arg(c.name, m_table->name));
    QVariant v = value;
    if (!v.isNull()) {
        // Throws ValueRefused before anything is stored, so a refused value leaves the row as it
        // was.
        CheckColumnValue(c, v);
        // A number is rounded to its column's decimals here, and an integer is widened to qint64,
        // so the value bound later is the one the column will hold.
        if (c.type == ColumnType::Number)
            v = QVariant(RoundTo(v.toDouble(), c.decimals));
        else if (c.type == ColumnType::Integer)
            v = QVariant(v.toLongLong());
    }
    // Setting a column again replaces its value in place, so the columns keep the order of their
    // first set, and the SQL text keeps that order too.
    for (auto &[col, val] : m_values)
        if (col == &c) {
            val = v;
            return *this;
        }
    if (m_values.empty())
        m_values.reserve(own.size());
    m_values.emplace_back(&c, std::move(v));
    return *this;
}

StoredRow &StoredRow::stampEdited(const QString &editDate)
{
    // The editor is the current user from the program state; the date is EditDateNow() unless a
    // caller passes its own text.
    setInt("EDITOUSERID", state().CurrentUserID);
    return setText("EDITDATE", editDate.isEmpty() ? EditDateNow() : editDate);
}

StoredRow &StoredRow::stampCreated(const QString &editDate)
{
    // OUSERID is set first and the edit stamp after it, so a new row carries the same user in both
    // columns.
    return setInt("OUSERID", state().CurrentUserID).stampEdited(editDate);
}

StoredRow &StoredRow::setDate(const QString &column, const QDate &v)
{
    // A null QDate is stored as NULL, not refused as an invalid date.
    return set(column, v.isNull() ? QVariant() : QVariant(v));
}

namespace {

// A column set for a statement, by its name on the kind; refused where the
// kind's table has no such column.
QString ColumnToWrite(const StoredTable &table, const StoredColumn &column, const Dialect &dialect)
{
    // The description may list a column that this dialect's schema lacks; writing it is refused
    // with DbError before the statement is prepared.
    if (!dialect.hasColumn(table.name, column.name))
        throw DbError(QStringLiteral("%1 has no column %2 on this kind of database").arg(table.name, column.name));
    return table.columnOn(column.name, dialect);
}

// "C1 = :C1, C2 = :C2" for the values set, by their names on the kind.
QString SetList(const StoredTable &table, const std::vector<std::pair<const StoredColumn *, QVariant>> &values)
{
    const Dialect &dialect = conn().dialect();
    QStringList sets;
    for (const auto &[col, val] : values)
        sets << ColumnToWrite(table, *col, dialect) + QStringLiteral(" = :") + col->name;
    return sets.join(QStringLiteral(", "));
}

} // namespace

QString StoredRow::insertSql() const
{
    const Dialect &dialect = conn().dialect();
    QStringList cols, params;
    // The columns and their parameters are listed in the order the values were first set.
    for (const auto &[col, val] : m_values) {
        cols << ColumnToWrite(*m_table, *col, dialect);
        params << u':' + col->name;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(m_table->name, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

QString StoredRow::updateSql() const
{
    // The row's key is matched through the :ID parameter, which update() binds after the values.
    return QStringLiteral("UPDATE %1 SET %2 WHERE %1.ID = :ID").arg(m_table->name, SetList(*m_table, m_values));
}

namespace {

// A value as a statement takes it for its column: a NULL typed by the
// column, a date or bytes in their own form.
QVariant BoundValue(const StoredColumn &col, const QVariant &val)
{
    // A value that is set passes through unchanged, except dates and bytes, which are converted to
    // their own types.
    if (!val.isNull()) {
        if (col.type == ColumnType::Date) {
            const QDate d = val.toDate();
            // An unreadable date is bound as a NULL typed as a date, not as text.
            return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
        }
        if (col.type == ColumnType::Bytes) {
            // An empty QByteArray would be bound as NULL; keep "empty" distinct.
            const QByteArray b = val.toByteArray();
            return QVariant(b.isNull() ? QByteArray("") : b);
        }
        return val;
    }
    // A NULL is typed by its column so that the driver is told its type; bytes and texts fall to a
    // NULL string.
    switch (col.type) {
    case ColumnType::Integer:
        return QVariant(QMetaType(QMetaType::LongLong));
    case ColumnType::Number:
        return QVariant(QMetaType(QMetaType::Double));
    case ColumnType::Date:
        return QVariant(QMetaType(QMetaType::QDate));
    default:
        return QVariant(QMetaType(QMetaType::QString));
    }
}

} // namespace

void StoredRow::bindTo(Statement &st) const
{
    // Each bind looks up its parameter slot by name; the overload below keeps those slots between
    // runs.
    for (const auto &[col, val] : m_values)
        st.bindAt(st.slot(col->name), BoundValue(*col, val));
}

void StoredRow::bindTo(Statement &st, Slots &places) const
{
    // A cache for a different number of values is rebuilt whole; otherwise only entries whose
    // column changed are looked up again.
    if (places.size() != m_values.size())
        places.assign(m_values.size(), {nullptr, -1});
    for (size_t i = 0; i < m_values.size(); ++i) {
        const auto &[col, val] = m_values[i];
        // The cache compares column addresses, so a row that sets the same columns in the same
        // order reuses every slot found before.
        if (places[i].first != col)
            places[i] = {col, st.slot(col->name)};
        st.bindAt(places[i].second, BoundValue(*col, val));
    }
}

qint64 StoredRow::insert() const
{
    // A fresh Statement per insert; its text depends only on which columns were set, so rows
    // setting the same columns share one text.
    Statement st(conn(), insertSql());
    bindTo(st);
    // A table without a key of its own (a saved filter) gives none back.
    if (!m_table->has(QStringLiteral("ID"))) {
        st.exec();
        return 0;
    }
    // Returns whatever execInsert gives for this table's name.
    return st.execInsert(m_table->name);
}

qint64 StoredRow::update(qint64 id) const
{
    // A row with nothing set runs no statement and reports 0 rows.
    if (m_values.empty())
        return 0;
    Statement st(conn(), updateSql());
    bindTo(st);
    st.bindInt("ID", id);
    st.exec();
    return st.rowsAffected();
}

namespace {

// "(T.C = :KEYC) AND (T.D IN (:KEYD0, :KEYD1))" for the keys, with their
// values bound by bind(). A column the table does not describe throws.
class KeyCondition {
public:
    // Building the condition throws for a key column the table does not describe and for a key
    // with no values, so nothing is prepared for a bad key.
    KeyCondition(const StoredTable &table, const StoredKeys &keys) : m_keys(keys)
    {
        const Dialect &dialect = conn().dialect();
        QStringList where;
        for (const StoredKey &k : keys) {
            const QString name = table.columnOn(table.column(k.column).name, dialect);
            if (k.values.empty())
                throw DbError(QStringLiteral("No value for the key %1 of %2").arg(k.column, table.name));
            QStringList params;
            for (size_t i = 0; i < k.values.size(); ++i)
                params << param(k, i);
            where << (k.values.size() == 1
                          ? QStringLiteral("(%1.%2 = :%3)").arg(table.name, name, params.front().mid(1))
                          : QStringLiteral("(%1.%2 IN (%3))").arg(table.name, name, params.join(QStringLiteral(", "))));
        }
        m_sql = where.join(QStringLiteral(" AND "));
    }
    const QString &sql() const { return m_sql; }
    // The names are given without their colon (mid(1)), in the same order as the text, each value
    // wrapped in a QVariant.
    TBindList binds() const
    {
        TBindList b;
        for (const StoredKey &k : m_keys)
            for (size_t i = 0; i < k.values.size(); ++i)
                b.emplace_back(param(k, i).mid(1), QVariant(k.values[i]));
        return b;
    }
    void bind(Statement &st) const
    {
        for (const auto &[name, value] : binds())
            st.bind(name, value);
    }

private:
    // The KEY prefix keeps key parameters apart from the SET parameters, which are named after
    // their columns, so one UPDATE can set ACCOUNTID and also select by it.
    static QString param(const StoredKey &k, size_t i)
    {
        return QStringLiteral(":KEY") + k.column + (k.values.size() == 1 ? QString() : QString::number(i));
    }
    // Only a reference is kept: the condition must not outlive the keys it was built from, and
    // binds() reads them again.
    const StoredKeys &m_keys;
    QString m_sql;
};

} // namespace

void DeleteStoredRows(const StoredTable &table, const StoredKeys &keys)
{
    // The condition is built before the Statement, so a bad key throws before anything is
    // prepared.
    const KeyCondition where(table, keys);
    Statement st(conn(), QStringLiteral("DELETE FROM %1 WHERE %2").arg(table.name, where.sql()));
    where.bind(st);
    st.exec();
}

void StoredRow::updateWhere(const StoredKeys &keys) const
{
    // Nothing set means no statement is run, whatever the keys are.
    if (m_values.empty())
        return;
    const KeyCondition where(*m_table, keys);
    Statement st(conn(), QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                             .arg(m_table->name, SetList(*m_table, m_values), where.sql()));
    // The values are bound first and the keys after; their parameter names cannot collide because
    // of the KEY prefix.
    bindTo(st);
    where.bind(st);
    st.exec();
}

TSqlText StoredSelectSql(const StoredTable &table, const QStringList &columns, const StoredKeys &keys,
                         const QStringList &order)
{
    const Dialect &dialect = conn().dialect();
    // Maps the selected columns and the ORDER BY columns alike, so an undescribed column or one
    // the dialect lacks throws here, before anything is prepared.
    const auto named = [&](const QStringList &names) {
        QStringList out;
        for (const QString &n : names)
            out << ColumnToWrite(table, table.column(n), dialect);
        return out.join(QStringLiteral(", "));
    };
    TSqlText read;
    read.Sql = QStringLiteral("SELECT %1 FROM %2").arg(named(columns), table.name);
    if (!keys.empty()) {
        const KeyCondition where(table, keys);
        read.Sql += QStringLiteral(" WHERE ") + where.sql();
        // The key values are copied into the returned text here, while the keys are still alive
        // for the KeyCondition that reads them.
        read.Binds = where.binds();
    }
    if (!order.isEmpty())
        read.Sql += QStringLiteral(" ORDER BY ") + named(order);
    return read;
}

StoredSelect::StoredSelect(const StoredTable &table, const QStringList &columns, const StoredKeys &keys,
                           const QStringList &order)
    : StoredSelect(StoredSelectSql(table, columns, keys, order))
{
}

// Binds the read's values and runs it inside the constructor, so a StoredSelect is ready to step
// through its rows once built.
StoredSelect::StoredSelect(const TSqlText &read) : Statement(conn(), read.Sql)
{
    for (const auto &[name, value] : read.Binds)
        bind(name, value);
    exec();
}

QString StoredDateText(const QVariant &stored)
{
    // A value that reads as a date is shown as DateText; otherwise NULL gives an empty text and
    // anything else is shown as its own trimmed text.
    const QDate d = dateFromVariant(stored);
    if (d.isValid())
        return DateText(d);
    return stored.isNull() ? QString() : stored.toString().trimmed();
}

StoredRowRead::StoredRowRead(const StoredTable &table, const StoredKeys &keys) : m_table(&table)
{
    const KeyCondition where(table, keys);
    // SELECT * reads the whole row, and the readers below pick columns from it by their dialect
    // names.
    m_st = std::make_unique<Statement>(conn(), QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table.name, where.sql()));
    where.bind(*m_st);
    m_st->exec();
    // Only the first row is read; any further rows that match the keys are never looked at.
    m_found = m_st->next();
}

StoredRowRead::~StoredRowRead() = default;

const StoredColumn &StoredRowRead::described(const QString &column) const
{
    // The column is checked before the row, so an undescribed name throws even when no row was
    // found.
    const StoredColumn &c = m_table->column(column);
    if (!m_found)
        throw DbError(QStringLiteral("No row of %1 to read %2 from").arg(m_table->name, column));
    return c;
}

qint64 StoredRowRead::integer(const QString &column) const
{
    const StoredColumn &c = described(column);
    // The integer is read through the statement's toInt by the column's dialect name.
    return m_st->toInt(m_table->columnOn(c.name, conn().dialect()));
}

QString StoredRowRead::text(const QString &column) const
{
    const StoredColumn &c = described(column);
    const QString name = m_table->columnOn(c.name, conn().dialect());
    const QVariant v = m_st->value(name);
    // NULL becomes an empty text for every type, including bytes.
    if (v.isNull())
        return {};
    switch (c.type) {
    case ColumnType::Integer:
        return QString::number(m_st->toInt(name));
    case ColumnType::Number: {
        // Formatted with the column's decimals, then trailing zeros are dropped: with 8 decimals,
        // 1.5 gives "1.50000000" and then "1.5"; with 2 decimals, 3.0 gives "3.00" and then "3".
        QString s = QString::number(m_st->toDouble(name), 'f', c.decimals);
        // Trimming only after a '.' keeps the zeros of a whole number like 100.
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
        return s;
    }
    case ColumnType::Date:
        return StoredDateText(v);
    case ColumnType::Text:
    case ColumnType::Stored:
        return m_st->toText(name);
    case ColumnType::Bytes:
        break;
    }
    // A bytes column that holds a value is refused instead of being turned into text.
    throw DbError(QStringLiteral("%1 of %2 holds raw bytes, no text").arg(c.name, m_table->name));
}

QString StoredColumnText(const StoredTable &table, const QString &column, const StoredKeys &keys)
{
    try {
        // Upper-cased so that the caller may spell the name in any case, since the descriptions
        // compare names exactly.
        const QString name = column.toUpper();
        table.column(name); // an unknown name is refused before any statement
        const StoredRowRead row(table, keys);
        return row.found() ? row.text(name) : QString();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return {};
    }
}
