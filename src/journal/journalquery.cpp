#include "journalquery.h"
#include "bookingrows.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "numbers.h"
#include "statement.h"
#include "textutil.h"
#include "transaction.h"

#include <QDate>
#include <map>
#include <memory>
#include <optional>

QString SideDateColumn(bool isIncome)
{
    return QStringLiteral("(CASE WHEN OPERATION.OPERTYPE=%1 THEN COALESCE(OPERATION.RETURNDATE, OPERATION.OPERDATE) "
                          "ELSE OPERATION.OPERDATE END)")
        .arg(isIncome ? 6 : 7);
}

TSqlText IntervalCondition(const QString &fromText, const QString &toText, IntervalDay day, JournalIndexes indexes)
{
    TSqlText t;
    const QString date = JournalColumn(QStringLiteral("OPERATION.OPERDATE"), indexes);
    if (day == IntervalDay::Row) {
        t.Sql = QStringLiteral("(%1<=:DATATO)\nAND (%1>=:DATAFROM)").arg(date);
    } else {
        // SideDateColumn unfolded: the side's repayment on RETURNDATE when
        // it has one, every other side on OPERDATE.
        t.Sql = QStringLiteral("((%2>=:DATAFROM AND %2<=:DATATO AND "
                               "NOT (OPERATION.OPERTYPE=%1 AND OPERATION.RETURNDATE IS NOT NULL)) OR "
                               "(%3=%1 AND OPERATION.RETURNDATE>=:DATAFROM AND "
                               "OPERATION.RETURNDATE<=:DATATO))")
                    .arg(day == IntervalDay::Arriving ? 6 : 7)
                    .arg(date, JournalColumn(QStringLiteral("OPERATION.OPERTYPE"), indexes));
    }
    t.Binds.emplace_back(QStringLiteral("DATATO"), QVariant(FilterDate(toText)));
    t.Binds.emplace_back(QStringLiteral("DATAFROM"), QVariant(FilterDate(fromText)));
    return t;
}

TSqlText IntervalFilterLines(const QString &fromText, const QString &toText, IntervalDay day)
{
    TSqlText t = IntervalCondition(fromText, toText, day);
    t.Sql.prepend(QStringLiteral("\nAND "));
    return t;
}

namespace {

// The sort names of the journal grid and the expression each sorts by.
// Columns of OPERATION are qualified: several joined tables have a
// DESCRIPTION and the server kind does not resolve a bare name to the alias.
const std::vector<std::pair<QString, QString>> &sortMap()
{
    static const std::vector<std::pair<QString, QString>> m = {
        {"OPERDATE", "OPERATION.OPERDATE"},   {"OPERNUMBER", "OPERATION.OPERNUMBER"},
        {"DESCRIPTION", "OPERATION.DESCRIPTION"}, {"SUMTO", "OPERATION.SUMTO"},
        {"SUMFROM", "OPERATION.SUMFROM"},     {"CURRTODESC", "CURRTODESC"},
        {"CURRFROMDESC", "CURRFROMDESC"},     {"ARTICLEDESC", "ARTICLEDESC"},
        {"PROJECTDESC", "PROJECTDESC"},       {"CONTRAGENTDESC", "CONTRAGENTDESC"},
        {"ACCOUNTDESC", "ACCOUNTDESC"},       {"TACCOUNTDESC", "TACCOUNTDESC"},
        {"OUSERDESC", "OUSERDESC"},           {"EDITOUSERDESC", "EDITOUSERDESC"},
        {"EDITDATE", "OPERATION.EDITDATE"},   {"ID", "OPERATION.ID"},
        {"OPERTYPE", "OPERATION.OPERTYPE"},
    };
    return m;
}

} // namespace

TSqlText OperationFilterLines(const Dialect &dialect, bool interval, const QString &fromText, const QString &toText, IntervalDay day,
                              bool description, const QString &needle, std::initializer_list<TIdFilter> ids)
{
    TSqlText t;
    auto line = [&t](const QString &l) { t.Sql += u'\n' + l; };
    if (interval)
        t = IntervalFilterLines(fromText, toText, day);
    if (description) {
        // Encoded needle against encoded text: "Сбер" must not find "Тбер".
        const TSqlText like = LikeContainsFilter(QStringLiteral("OPERATION.DESCRIPTION"), OperationDescriptionBytes(),
                                                 QStringLiteral("OPERDESC"), needle, dialect);
        line(QStringLiteral("AND ") + like.Sql);
        t.Binds.insert(t.Binds.end(), like.Binds.begin(), like.Binds.end());
    }
    for (const TIdFilter &f : ids) {
        if (f.on != 1)
            continue;
        const QString c = QString::fromLatin1(f.column);
        line(QStringLiteral("AND (OPERATION.%1=:%1)").arg(c));
        t.Binds.emplace_back(c, QVariant(f.id));
    }
    return t;
}

TSqlText JournalFilterLines(const Dialect &dialect, const TJournalFilter &f, bool withCurrency, IntervalDay day)
{
    TSqlText t = OperationFilterLines(dialect, f.ISINTERVAL == 1, f.DATEFROM, f.DATETO, day, f.ISDESCRIPTION == 1, f.OPERDESC,
                                      {{f.ISARTICLE, "ARTICLEID", f.ARTICLEID},
                                       {f.ISPROJECT, "PROJECTID", f.PROJECTID},
                                       {f.ISCONTRAGENT, "CONTRAGENTID", f.CONTRAGENTID}});
    auto line = [&t](const QString &l) { t.Sql += u'\n' + l; };
    if (withCurrency && f.ISCURRENCY == 1) {
        line(QStringLiteral("AND ((OPERATION.CURRTOID=:CURRENCYID) OR (OPERATION.CURRFROMID=:CURRENCYID))"));
        t.Binds.emplace_back(QStringLiteral("CURRENCYID"), QVariant(qint64(f.CURRENCYID)));
    }
    if (f.ISOPERTYPE == 1) {
        switch (f.OPERTYPE) {
        case 0: line(QStringLiteral("AND (OPERATION.OPERTYPE=1)")); break;
        case 1: line(QStringLiteral("AND (OPERATION.OPERTYPE=2)")); break;
        case 2: line(QStringLiteral("AND (OPERATION.OPERTYPE=3)")); break;
        case 3: line(QStringLiteral("AND ((OPERATION.OPERTYPE=4) OR (OPERATION.OPERTYPE=5))")); break;
        default: break;
        }
    }
    if (f.ISOPERKIND == 1 && (f.OPERKIND == 0 || f.OPERKIND == 1))
        line(QStringLiteral("AND (OPERATION.%1=%2)").arg(PlanColumn()).arg(f.OPERKIND));
    return t;
}

QString JournalSortExpression(const QString &sortField)
{
    for (const auto &[name, expr] : sortMap())
        if (name == sortField)
            return expr;
    throw DbError(QStringLiteral("Unknown sort column \"%1\"").arg(sortField));
}

TSqlText JournalConditions(const Dialect &dialect, const TJournalFilter &filter, qint64 accountId)
{
    TSqlText t;
    t.Sql = QStringLiteral(" WHERE (1=1)");
    if (accountId > 0) {
        t.Sql += QStringLiteral("\nAND (OPERATION.ACCOUNTID=:ACCOUNTID)");
        t.Binds.emplace_back(QStringLiteral("ACCOUNTID"), QVariant(accountId));
    }
    TSqlText lines = JournalFilterLines(dialect, filter, true);
    t.Sql += lines.Sql;
    t.Binds.insert(t.Binds.end(), lines.Binds.begin(), lines.Binds.end());
    return t;
}

namespace {

// ORDER BY of the grid's order where an index gives it (JournalIndexQuery).
QString indexOrderBy(const Dialect &dialect, qint64 accountId, const QString &sortField, bool ascending)
{
    const QString direction = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    QString orderBy = JournalOrderBy(sortField, direction);
    // One account's days: its own index, named by the order (the account
    // is one value, so the order is the same). Else the server may walk the
    // days of every account, looking each row up to test its account.
    if (dialect.walksOnlyExactOrderIndexes() && accountId > 0 && sortField == QLatin1String("OPERDATE"))
        orderBy.insert(int(qstrlen("ORDER BY ")), QStringLiteral("OPERATION.ACCOUNTID ") + direction + QStringLiteral(", "));
    return orderBy;
}

} // namespace

TJournalIndexQuery JournalIndexQuery(const Dialect &dialect, const TJournalFilter &filter, qint64 accountId,
                                     const QString &sortField, bool ascending, const TJournalOrderFrom &from,
                                     bool whole)
{
    using K = TJournalKeyKind;
    JournalSortExpression(sortField); // the fixed list guards what follows
    TJournalIndexQuery q;
    QString key, join;
    if (sortField == QLatin1String("OPERDATE"))
        q.Kind = K::Date, key = QStringLiteral("OPERATION.OPERDATE");
    else if (sortField == QLatin1String("OPERNUMBER") || sortField == QLatin1String("EDITDATE"))
        q.Kind = K::Text, key = QStringLiteral("OPERATION.") + sortField;
    else if (sortField == QLatin1String("DESCRIPTION"))
        q.Kind = K::DecodedText, key = QStringLiteral("OPERATION.DESCRIPTION");
    else if (sortField == QLatin1String("SUMTO") || sortField == QLatin1String("SUMFROM") ||
             sortField == QLatin1String("OPERTYPE"))
        q.Kind = K::Number, key = QStringLiteral("OPERATION.") + sortField;
    for (const TJournalNameColumn &n : JournalNameColumns())
        if (sortField == QLatin1String(n.Name)) {
            q.Kind = K::Name;
            key = QStringLiteral("N.DESCRIPTION");
            join = QStringLiteral("\nLEFT OUTER JOIN %1 N ON (OPERATION.%2=N.ID)")
                       .arg(QLatin1String(n.Table), QLatin1String(n.Key));
        }
    const TSqlText where = JournalConditions(dialect, filter, accountId);
    q.Query.Sql = QStringLiteral("SELECT OPERATION.ID") + (key.isEmpty() ? QString() : QStringLiteral(", ") + key +
                                                                                       QStringLiteral(" AS K")) +
                  QStringLiteral("\nFROM OPERATION") + join + where.Sql;
    q.Query.Binds = where.Binds;
    // SQLite's indexes end in the row's key, so an index on the sort column
    // walks in the grid's order, ties by ID included (the account's date
    // index too). The server walks an index in a statement's order only
    // where one has exactly the order's columns and direction: the day and
    // key, of all accounts or of one, both ways (its schema holds them), and
    // the key alone; the key's walk there only without an account or a
    // period, whose rows it would look up one by one across the table.
    // Columns without such an index would be sorted by the database as
    // dearly as by us.
    static const QStringList indexed = {QStringLiteral("OPERDATE"), QStringLiteral("OPERTYPE"), QStringLiteral("ID")};
    const bool exactIndexes = dialect.walksOnlyExactOrderIndexes();
    const bool otherColumns = filter.ISDESCRIPTION == 1 || filter.ISARTICLE == 1 || filter.ISPROJECT == 1 ||
                              filter.ISCONTRAGENT == 1 || filter.ISCURRENCY == 1 || filter.ISOPERTYPE == 1 ||
                              filter.ISOPERKIND == 1;
    if (exactIndexes)
        q.Ordered = !otherColumns && !whole &&
                    (sortField == QLatin1String("OPERDATE") ||
                     (sortField == QLatin1String("ID") && accountId <= 0 && filter.ISINTERVAL != 1));
    else
        q.Ordered = indexed.contains(sortField) && !otherColumns;
    if (!q.Ordered)
        return q;
    if (from.At != TJournalOrderFrom::Start) {
        // Past the row in the order: a range on the index's own column, so
        // that the walk starts there. Rows without a value come first in an
        // ascending order (read before any row with one) and last in a
        // descending one (read on their own at the end).
        const QString k = JournalSortExpression(sortField);
        const QChar beyond = ascending ? u'>' : u'<';
        if (from.At == TJournalOrderFrom::WithoutValue)
            q.Query.Sql += QStringLiteral("\nAND (%1 IS NULL)").arg(k);
        else if (sortField == QLatin1String("ID"))
            q.Query.Sql += QStringLiteral("\nAND (OPERATION.ID%1:FROMID)").arg(beyond);
        else {
            // The key's test is kept off its own index (ID+0): the server
            // would otherwise gather every row past it into a bitmap first,
            // at each slice, besides walking the order.
            q.Query.Sql += QStringLiteral("\nAND (%1%2=:FROMVALUE) AND ((%1%2:FROMVALUE) OR (OPERATION.ID+0%2:FROMID))")
                               .arg(k)
                               .arg(beyond);
            q.Query.Binds.emplace_back(QStringLiteral("FROMVALUE"), from.Value);
        }
        if (from.At == TJournalOrderFrom::After)
            q.Query.Binds.emplace_back(QStringLiteral("FROMID"), QVariant(from.ID));
    }
    q.Query.Sql += u'\n' + indexOrderBy(dialect, accountId, sortField, ascending);
    q.Query.Sql += dialect.firstRowsPlan();
    return q;
}

const std::vector<TJournalNameColumn> &JournalNameColumns()
{
    static const std::vector<TJournalNameColumn> names = {
        {"ACCOUNTDESC", "ACCOUNT", "ACCOUNTID"},     {"TACCOUNTDESC", "ACCOUNT", "TACCOUNTID"},
        {"CURRTODESC", "OCURRENCY", "CURRTOID"},     {"CURRFROMDESC", "OCURRENCY", "CURRFROMID"},
        {"ARTICLEDESC", "ARTICLE", "ARTICLEID"},     {"PROJECTDESC", "PROJECT", "PROJECTID"},
        {"CONTRAGENTDESC", "CONTRAGENT", "CONTRAGENTID"}, {"OUSERDESC", "OUSER", "OUSERID"},
        {"EDITOUSERDESC", "OUSER", "EDITOUSERID"}};
    return names;
}

namespace {

// The columns of OPERATION a listed row holds, without the joined names.
QString journalOwnColumns()
{
    return QStringLiteral("SELECT OPERATION.ID, OPERATION.OPERID, OPERATION.ACCOUNTID, OPERATION.OPERDATE, OPERATION.SUMTO,\n"
                          "OPERATION.SUMFROM, OPERATION.OPERTYPE, OPERATION.%1, OPERATION.DEBTSTATE, OPERATION.ISCOMMISSION,\n"
                          "OPERATION.DESCRIPTION, OPERATION.OPERNUMBER, OPERATION.EDITDATE")
        .arg(PlanColumn());
}

// The same columns with the names' keys in place of the names, but for
// the slots in `joined` (bits in JournalNameColumns' order), whose names
// are joined in.
QString journalSelectKeysFrom(unsigned joined)
{
    QString sql = journalOwnColumns(), joins;
    const std::vector<TJournalNameColumn> &names = JournalNameColumns();
    for (size_t s = 0; s < names.size(); ++s) {
        const TJournalNameColumn &n = names[s];
        if (joined & (1u << s)) {
            const QString alias = QStringLiteral("N") + QString::number(s);
            sql += QStringLiteral(", %1.DESCRIPTION AS %2").arg(alias, QLatin1String(n.Name));
            joins += QStringLiteral("\nLEFT OUTER JOIN %1 %2 ON (OPERATION.%3=%2.ID)")
                         .arg(QLatin1String(n.Table), alias, QLatin1String(n.Key));
        } else if (qstrcmp(n.Key, "ACCOUNTID") != 0) { // among the row's own columns already
            sql += QStringLiteral(", OPERATION.") + QLatin1String(n.Key);
        }
    }
    return sql + QStringLiteral("\nFROM OPERATION") + joins;
}

} // namespace

QString JournalSelectFrom()
{
    return journalSelectKeysFrom((1u << JournalNameColumns().size()) - 1);
}

QString JournalBatchQuery(int batch)
{
    QString keys;
    for (int i = 0; i < batch; ++i)
        keys += (i ? QStringLiteral(", :K") : QStringLiteral(":K")) + QString::number(i);
    return JournalSelectFrom() + QStringLiteral(" WHERE OPERATION.ID IN (") + keys + u')';
}

std::optional<TSqlText> JournalRowsInOrder(const Dialect &dialect, const TJournalFilter &filter, qint64 accountId,
                                           const QString &sortField, bool ascending,
                                           const std::function<JournalIndexes()> &whole, unsigned joinedNames)
{
    const TJournalIndexQuery keys = JournalIndexQuery(dialect, filter, accountId, sortField, ascending);
    if (!keys.Ordered)
        return std::nullopt;
    const TSqlText where = JournalConditions(dialect, filter, accountId);
    QString orderBy = indexOrderBy(dialect, accountId, sortField, ascending);
    // The whole journal with its index kept: the same order from one pass
    // over the table and a sort. Every term is kept off the indexes, the
    // key's too: SQLite would otherwise walk the account's index, looking
    // each row up all the same. The key is the table's own order.
    if (accountId <= 0 && filter.ISINTERVAL != 1 && sortField != QLatin1String("ID") && whole &&
        whole() == JournalIndexes::Kept)
        orderBy = JournalOrderBy(sortField, ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"), &dialect);
    TSqlText q;
    q.Sql = journalSelectKeysFrom(joinedNames) + where.Sql + u'\n' + orderBy + dialect.firstRowsPlan();
    q.Binds = where.Binds;
    return q;
}

QString JournalOrderBy(const QString &sortField, const QString &sortOrder, const Dialect *offIndexes)
{
    const auto term = [offIndexes](const QString &column) {
        return offIndexes ? offIndexes->noIndexColumn(column) : column;
    };
    const QString dir = sortOrder == QLatin1String("ASC") ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QString sql = QStringLiteral("ORDER BY ") + term(JournalSortExpression(sortField)) + dir;
    if (sortField != QLatin1String("ID"))
        sql += QStringLiteral(", ") + term(QStringLiteral("OPERATION.ID")) + dir;
    return sql;
}

std::vector<TCurrencyTotal> JournalTotals(int userId, qint64 accountId, const TSumFunction &sum)
{
    bool found = false;
    const TJournalFilter filter = ReadJournalFilter(userId, accountId, &found);
    const bool one = found && filter.ISCURRENCY != 0;
    Statement st(conn(), one ? QStringLiteral("SELECT * FROM OCURRENCY WHERE OCURRENCY.ID=:CURRENCYID ORDER BY ID")
                                      : QStringLiteral("SELECT * FROM OCURRENCY ORDER BY ID"));
    if (one)
        st.bindInt("CURRENCYID", filter.CURRENCYID);
    st.exec();
    std::vector<std::pair<qint64, QString>> currencies;
    while (st.next())
        currencies.emplace_back(st.toInt("ID"), st.toText("DESCRIPTION"));
    st.finish();
    std::vector<TCurrencyTotal> out;
    for (const auto &[id, name] : currencies) {
        TCurrencyTotal t;
        t.CurrencyID = id;
        t.Description = name;
        // Rounded before it is tested and shown: never "-0.00", never a red zero.
        t.Balance = RoundTo(sum(id, true) - sum(id, false), 2);
        if (t.Balance == 0.0)
            t.Balance = 0.0;
        out.push_back(t);
    }
    return out;
}

TSumFunction GroupedSideSums(const TSqlText &common, const std::optional<TFilterInterval> &interval)
{
    // One pass over the rows for both sides: a side's sum is the sum of its
    // groups by both currencies. With an interval a row counts on the side
    // whose day lies in it, and is read when either does.
    QString sumTo = QStringLiteral("OPERATION.SUMTO"), sumFrom = QStringLiteral("OPERATION.SUMFROM");
    QString sql = QStringLiteral(" FROM OPERATION WHERE (1=1)") + common.Sql;
    std::vector<std::pair<QString, QVariant>> binds = common.Binds;
    if (interval) {
        // A period that keeps much of the journal is read in one pass.
        const JournalIndexes indexes = IndexesForPeriod(FilterDate(interval->From), FilterDate(interval->To));
        const TSqlText arriving = IntervalCondition(interval->From, interval->To, IntervalDay::Arriving, indexes);
        const TSqlText leaving = IntervalCondition(interval->From, interval->To, IntervalDay::Leaving, indexes);
        sumTo = QStringLiteral("CASE WHEN %1 THEN %2 END").arg(arriving.Sql, sumTo);
        sumFrom = QStringLiteral("CASE WHEN %1 THEN %2 END").arg(leaving.Sql, sumFrom);
        sql += QStringLiteral("\nAND (%1 OR %2)").arg(arriving.Sql, leaving.Sql);
        binds.insert(binds.end(), arriving.Binds.begin(), arriving.Binds.end()); // the same values on both sides
    }
    Statement st(conn(), QStringLiteral("SELECT OPERATION.CURRTOID AS CT, OPERATION.CURRFROMID AS CF, "
                                        "SUM(%1) AS ST, SUM(%2) AS SF")
                                 .arg(sumTo, sumFrom) +
                             sql + QStringLiteral("\nGROUP BY OPERATION.CURRTOID, OPERATION.CURRFROMID"));
    for (const auto &[name, value] : binds)
        st.bind(name, value);
    st.exec();
    auto sums = std::make_shared<std::map<std::pair<qint64, bool>, double>>();
    while (st.next()) {
        if (!st.isNull(QStringLiteral("CT")) && !st.isNull(QStringLiteral("ST")))
            (*sums)[{st.toInt(QStringLiteral("CT")), true}] += st.toDouble(QStringLiteral("ST"));
        if (!st.isNull(QStringLiteral("CF")) && !st.isNull(QStringLiteral("SF")))
            (*sums)[{st.toInt(QStringLiteral("CF")), false}] += st.toDouble(QStringLiteral("SF"));
    }
    return [sums](qint64 currencyId, bool income) {
        const auto it = sums->find({currencyId, income});
        return it == sums->end() ? 0.0 : it->second;
    };
}

TSumFunction JournalTotalSums(int userId, qint64 accountId)
{
    ReadSnapshot snapshot(conn());
    // A failing read throws: totals of 0 would look computed.
    {
        const TJournalFilter filter = ReadJournalFilter(userId, accountId);
        // The rows listed are those of OPERDATE; their sums count each side
        // on the day its money moved, as the account states do.
        TJournalFilter rest = filter;
        rest.ISINTERVAL = 0;
        TSqlText common = JournalFilterLines(conn().dialect(), rest, false);
        if (accountId > 0) {
            // An account that holds much of the journal is read in one pass.
            common.Sql.prepend(QStringLiteral("\nAND (%1=:ACCOUNTID)")
                                   .arg(JournalColumn(QStringLiteral("OPERATION.ACCOUNTID"), IndexesForAccount(accountId))));
            common.Binds.emplace_back(QStringLiteral("ACCOUNTID"), QVariant(accountId));
        }
        return GroupedSideSums(common, filter.ISINTERVAL == 1
                                           ? std::optional<TFilterInterval>({filter.DATEFROM, filter.DATETO})
                                           : std::nullopt);
    }
}
