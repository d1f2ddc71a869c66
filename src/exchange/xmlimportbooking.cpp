#include "xmlimportbooking.h"

#include "bookingrows.h"
#include "convertbookings.h"
#include "debtbookings.h"
#include "dialect.h"
#include "encoding.h"
#include "numbers.h"
#include "operationbookings.h"
#include "sqlnames.h"
#include "transferbookings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

double ImportedAmount(double amount)
{
    // StoredAmount's rounding keeps a value whose "%.15g" form has at most
    // two decimals and no exponent; the standard library gives that form
    // (correctly rounded, as printf) without the formatting machinery.
    if (std::isfinite(amount)) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::general, 15);
        const char *begin = buf, *end = r.ptr;
        if (r.ec == std::errc() && std::find(begin, end, 'e') == end) {
            const char *dot = std::find(begin, end, '.');
            if (dot == end || end - dot - 1 <= 2)
                return amount;
        }
    }
    return StoredAmount(amount);
}

namespace XmlImport {

namespace {

QString LookupSql(const QString &table)
{
    return QStringLiteral("SELECT ID FROM %1 WHERE DESCRIPTION = :DESCRIPTION ORDER BY ID").arg(CheckedTable(table));
}

// The insert of a reference row a record names: its name, the audit
// columns and what the kind adds (a contragent's place in the tree, a
// currency's rate and unit, a user's empty credentials).
QString CreateSql(RefTable t)
{
    StoredRow shape(StoredTableNamed(QLatin1String(kRefs[t])));
    shape.setText("DESCRIPTION", {}).setInt("OUSERID", 0).setInt("EDITOUSERID", 0).setText("EDITDATE", {});
    if (t == RefUser)
        shape.set("LOGIN", QByteArray("")).set("PWD", QByteArray(""));
    if (t == RefContragent)
        shape.setInt("ISGROUP", 0).setInt("PARENTID", 0);
    if (t == RefCurrency)
        shape.setNumber("RATE", 0).setText("CURRUNIT", {}).setNull("RATEINVERT");
    return shape.insertSql();
}

// Every amount, fine and debt percent as the entry window of the row's kind
// rounds it before it is stored (commission percents and rates keep the
// decimals their columns hold, as the windows do): a file books the same figures on both kinds
// (the server's DECIMAL columns would round by themselves, SQLite's REAL
// columns keep every digit), and the same as the dialog would.
void RoundAsEntered(RecordValues &v)
{
    for (OptReal *amount : {&v.sumTo, &v.sumFrom, &v.paySum, &v.fineSum, &v.percentDebt, &v.commissionSum,
                            &v.commissionSumTo})
        if (*amount)
            **amount = ImportedAmount(**amount);
    // A rate is stored as the file gives it, to its column's decimals, as
    // the entry windows store what their fields show.
}

// The right a user needs to add a reference row by hand; users have none
// (the users window is the administrator's).
std::optional<CommandRight> AddRight(RefTable t)
{
    switch (t) {
    case RefAccount:
        return CommandRight{QStringLiteral("AccountListForm"), QStringLiteral("Add")};
    case RefArticle:
        return CommandRight{QStringLiteral("ArticleListForm"), QStringLiteral("Add")};
    case RefProject:
        return CommandRight{QStringLiteral("ProjectListForm"), QStringLiteral("Add")};
    case RefContragent:
        return CommandRight{QStringLiteral("ContragentListForm"), QStringLiteral("Add")};
    case RefCurrency:
        return CommandRight{QStringLiteral("CurrencyListForm"), QStringLiteral("Add")};
    default:
        return std::nullopt;
    }
}

// The rights a record needs: those of the commands that book the same rows
// by hand. A record whose type is not a number needs nothing here; reading
// it refuses the record further on.
std::vector<CommandRight> BookingRights(const RecordReader &r)
{
    bool ok = false;
    const qint64 type = r.text("OPERTYPE").toLongLong(&ok);
    if (!ok)
        return {};
    const auto journal = [](const char *action) {
        return CommandRight{QStringLiteral("MainForm"), QLatin1String(action)};
    };
    switch (type) {
    case OperIncome:
        return {journal("Income")};
    case OperOutcome:
        return {journal("Outcome")};
    case OperConvert:
        return {journal("Convert")};
    case OperTransferFrom:
        return {journal("Transfer")};
    case OperDebtGiven:
    case OperDebtTaken:
        break;
    default:
        return {};
    }
    // A debt: its page's new debt, and the repayment that left it in its
    // state (a remainder row is written by a partial repayment).
    const QString page = type == OperDebtGiven ? QStringLiteral("MainForm2") : QStringLiteral("MainForm3");
    std::vector<CommandRight> needed{{page, QStringLiteral("Add")}};
    const qint64 debtState = r.text("DEBTSTATE").toLongLong(&ok);
    if (ok && debtState == DebtRepaid)
        needed.push_back({page, QStringLiteral("Liquidate")});
    if ((ok && debtState == DebtPartlyRepaid) || !r.text(kDebtChainAttribute).isEmpty())
        needed.push_back({page, QStringLiteral("PartialLiquidate")});
    return needed;
}

// The OPERATION row of a record's leg, checked against its columns. Every
// column is named (an absent value as NULL), so all rows share one statement.
StoredRow ImportedRow(const RecordValues &v, const Leg &leg)
{
    StoredRow r(OperationTable());
    const auto number = [&r](const char *column, const OptReal &x) {
        r.set(OperationColumn(column), x ? QVariant(*x) : QVariant());
    };
    const auto integer = [&r](const char *column, const OptInt &x) {
        r.set(OperationColumn(column), x ? QVariant(*x) : QVariant());
    };
    const auto date = [&r](const char *column, const QDate &d) {
        r.set(OperationColumn(column), d.isNull() ? QVariant() : QVariant(d));
    };
    const auto text = [&r](const char *column, const QString &t) { r.set(OperationColumn(column), QVariant(t)); };
    integer("OPERID", leg.operId);
    integer("TACCOUNTID", leg.taccountId);
    integer("ACCOUNTID", leg.accountId);
    integer("ARTICLEID", v.article);
    integer("PROJECTID", v.project);
    integer("CONTRAGENTID", v.contragent);
    text("DESCRIPTION", v.storedDescription);
    integer("OPERTYPE", leg.operType);
    date("OPERDATE", v.operDate);
    integer("OUSERID", v.user);
    integer("EDITOUSERID", v.editUser);
    integer("CURRTOID", leg.currToId);
    integer("CURRFROMID", leg.currFromId);
    number("SUMTO", leg.sumTo);
    number("SUMFROM", leg.sumFrom);
    number("RATETO", leg.rateTo);
    number("RATEFROM", leg.rateFrom);
    integer("PLAN", v.plan);
    number("PAYSUM", v.paySum);
    date("DATETO", v.dateTo.value_or(QDate()));
    number("FINESUM", v.fineSum);
    integer("INPERIOD", v.inPeriod);
    integer("DEBTSTATE", v.debtState);
    date("RETURNDATE", v.returnDate.value_or(QDate()));
    number("PERCENTDEBT", v.percentDebt);
    integer("ISDEBT", v.isDebt ? OptInt(qint64(std::llround(*v.isDebt))) : OptInt());
    integer("ISSIGN", v.isSign);
    integer("ISSIGNTO", v.isSignTo);
    text("OPERNUMBER", StoredOperationNumber(v.number));
    number("COMMISSION", v.commission);
    number("COMMISSIONTO", v.commissionTo);
    number("COMMISSIONSUM", v.commissionSum);
    number("COMMISSIONSUMTO", v.commissionSumTo);
    integer("ISCOMMISSION", v.isCommission);
    text("EDITDATE", v.editDate);
    return r;
}

// The insert statement every record's rows share, made from the description.
QString ImportedRowSql()
{
    Leg linked;
    linked.operId = 1;
    return ImportedRow(RecordValues(), linked).insertSql();
}

QString LinkLegsSql()
{
    return StoredRow(OperationTable()).set(OperationColumn("OPERID"), QVariant(qint64(0))).updateSql();
}

} // namespace

ImportRun::ImportRun()
    : m_insert(conn(), ImportedRowSql()), m_linkLegs(conn(), LinkLegsSql()), m_rights(ReadSessionRights())
{
    for (int t = 0; t < RefTables; ++t) {
        m_lookup[t] = std::make_unique<Statement>(conn(), LookupSql(QLatin1String(kRefs[t])));
        m_create[t] = std::make_unique<Statement>(conn(), CreateSql(RefTable(t)));
    }
}

qint64 ImportRun::key(RefTable t, const QString &name, const std::function<void(Statement &)> &extra)
{
    const auto known = m_keys[t].constFind(name);
    if (known != m_keys[t].cend())
        return *known;
    Statement &look = *m_lookup[t];
    look.bindText("DESCRIPTION", name).exec();
    qint64 id = look.next() ? look.toInt(QStringLiteral("ID")) : -1;
    look.finish();
    if (id == -1) {
        if (const auto right = AddRight(t))
            RefuseUnlessGranted(m_rights, {*right});
        Statement &st = *m_create[t];
        st.bindText("DESCRIPTION", name)
            .bindInt("OUSERID", state().CurrentUserID)
            .bindInt("EDITOUSERID", state().CurrentUserID)
            .bindText("EDITDATE", EditDateNow());
        if (extra)
            extra(st);
        id = st.execInsert(QLatin1String(kRefs[t]));
    }
    m_keys[t].insert(name, id);
    return id;
}

qint64 ImportRun::userKey(const RecordReader &r, const char *nameAttr)
{
    // Anyone else books as by hand: as themselves, whoever the file names.
    if (state().CurrentUserID != 1)
        return state().CurrentUserID;
    // An author this database lacks keeps the authorship shown by name but
    // cannot log in: a file's credentials are never stored, and only the
    // administrator gives a login and password.
    return key(RefUser, r.name(nameAttr),
               [](Statement &st) { st.bindBytes("LOGIN", QByteArray("")).bindBytes("PWD", QByteArray("")); });
}

qint64 ImportRun::currencyKey(const RecordReader &r, const char *nameAttr, const char *rateAttr, const char *unitAttr)
{
    return key(RefCurrency, r.name(nameAttr), [&](Statement &st) {
        st.bindDouble("RATE", RoundTo(r.requiredReal(rateAttr, CurrencyTable().column(QStringLiteral("RATE"))), 4))
            .bindText("CURRUNIT", CutUtf8(r.text(unitAttr), Widths().unit))
            .bindNull("RATEINVERT", QMetaType::Int);
    });
}

qint64 ImportRun::insert(const RecordValues &v, const Leg &leg)
{
    ImportedRow(v, leg).bindTo(m_insert, m_insertSlots);
    return m_insert.execInsert(OperationTable().name);
}

namespace {

// The values the commission writers of the bookings take, from the record.
template <class Values>
void SharedBookingValues(const RecordValues &v, Values &b)
{
    b.date = v.operDate;
    b.number = v.number;
    b.description = v.readableDescription;
    b.articleId = v.article;
    b.projectId = v.project;
    b.contragentId = v.contragent;
    b.plan = v.plan.value_or(0) == 1;
    b.commission = v.commission.value_or(0);
    b.commissionSum = v.commissionSum.value_or(0);
    b.isSign = v.isSign.value_or(0) == 1;
}

ExchangeValues BothSides(const RecordValues &v)
{
    ExchangeValues e;
    SharedBookingValues(v, e);
    e.currencyFromId = v.currFrom.value_or(0);
    e.sumFrom = v.sumFrom.value_or(0);
    e.rateFrom = v.rateFrom.value_or(0);
    e.currencyToId = v.currTo.value_or(0);
    e.sumTo = v.sumTo.value_or(0);
    e.rateTo = v.rateTo.value_or(0);
    e.commissionTo = v.commissionTo.value_or(0);
    e.commissionSumTo = v.commissionSumTo.value_or(0);
    e.isSignTo = v.isSignTo.value_or(0) == 1;
    e.destinationAccountId = v.taccount.value_or(0);
    return e;
}

} // namespace

// The commission rows of an income, outcome or conversion, as its booking
// writes them; returns how many were written.
int ImportRun::commissions(const RecordValues &v, qint64 id)
{
    if (v.operType == OperIncome || v.operType == OperOutcome) {
        const bool income = v.operType == OperIncome;
        OperationValues o;
        SharedBookingValues(v, o);
        o.currencyId = (income ? v.currTo : v.currFrom).value_or(0);
        o.sum = (income ? v.sumTo : v.sumFrom).value_or(0);
        o.rate = (income ? v.rateTo : v.rateFrom).value_or(0);
        return int(WriteIncomeOutcomeCommission(int(v.operType), id, v.account, o, commissionNumber(v)));
    }
    if (v.operType == OperConvert) {
        const ExchangeValues e = BothSides(v);
        const int leaving = int(WriteSideCommission(true, id, v.account, e, commissionNumber(v)));
        return leaving + int(WriteSideCommission(false, id, v.account, e, commissionNumber(v)));
    }
    return 0;
}

// Both legs of a transfer, each with its commission row, in the order the
// transfer dialog books a new one: the incoming leg first.
int ImportRun::transfer(const RecordValues &v)
{
    // Files of older versions carry the leaving leg alone; the arriving leg
    // then mirrors it.
    const bool arrivingCarried = v.currTo.has_value();
    ExchangeValues e = BothSides(v);
    Leg in;
    in.operType = OperTransferTo;
    in.accountId = v.taccount;
    in.taccountId = v.account;
    if (arrivingCarried) {
        in.currToId = v.currTo;
        in.sumTo = v.sumTo;
        in.rateTo = v.rateTo;
        in.sumFrom = 0.0;
    } else {
        in.currToId = v.currFrom;
        in.currFromId = v.currTo;
        in.sumTo = v.sumFrom;
        in.sumFrom = v.sumTo;
        in.rateTo = v.rateFrom;
        in.rateFrom = v.rateTo;
        e.currencyToId = v.currFrom.value_or(0);
        e.sumTo = v.sumFrom.value_or(0);
        e.rateTo = v.rateFrom.value_or(0);
    }
    Leg out;
    out.operType = OperTransferFrom;
    out.accountId = v.account;
    out.taccountId = v.taccount;
    out.currFromId = v.currFrom;
    out.sumFrom = v.sumFrom;
    out.rateFrom = v.rateFrom;
    if (arrivingCarried) {
        // The leaving leg keeps no arriving side, as the dialog writes it.
        out.sumTo = 0.0;
    } else {
        out.currToId = v.currTo;
        out.sumTo = v.sumTo;
        out.rateTo = v.rateTo;
    }

    const qint64 inId = insert(v, in);
    int written = 1 + int(WriteSideCommission(false, inId, v.taccount.value_or(0), e, commissionNumber(v)));
    out.operId = inId;
    const qint64 outId = insert(v, out);
    StoredRow(OperationTable()).set(OperationColumn("OPERID"), QVariant(outId)).bindTo(m_linkLegs, m_linkSlots);
    m_linkLegs.bindInt("ID", inId).exec();
    if (v.movedRemainder)
        LinkTransferToRemainder({outId, inId}, *v.movedRemainder);
    written += 1 + int(WriteSideCommission(true, outId, v.account, e, commissionNumber(v)));
    return written;
}

int ImportRun::book(const TExchangeSlots &rec, int number)
{
    const RecordReader r(rec, number);
    RefuseUnlessGranted(m_rights, BookingRights(r));
    RecordValues v;
    // The nine keys, in the order the names are looked up and created.
    v.account = key(RefAccount, r.name("ACCOUNTDESC"));
    const QString tname = r.name("TACCOUNTDESC");
    if (!tname.isEmpty())
        v.taccount = key(RefAccount, tname);
    v.article = key(RefArticle, r.name("ARTICLEDESC"));
    v.project = key(RefProject, r.name("PROJECTDESC"));
    v.contragent = key(RefContragent, r.name("CONTRAGENTDESC"),
                       [](Statement &st) { st.bindInt("ISGROUP", 0).bindInt("PARENTID", 0); });
    v.user = userKey(r, "OUSERDESC");
    v.editUser = userKey(r, "EDITOUSERDESC");
    if (!r.text("CURRTODESC").isEmpty())
        v.currTo = currencyKey(r, "CURRTODESC", "CURRTORATE", "CURRTOUNIT");
    if (!r.text("CURRFROMDESC").isEmpty())
        v.currFrom = currencyKey(r, "CURRFROMDESC", "CURRFROMRATE", "CURRFROMUNIT");

    const OptInt operType = r.integer("OPERTYPE");
    if (!operType)
        r.fail("OPERTYPE", {}, kNotAnInteger);
    if (!ExchangedType(*operType))
        r.fail("OPERTYPE", r.text("OPERTYPE"), kNotExchanged);
    v.operType = *operType;
    const auto operDate = r.date("OPERDATE");
    if (!operDate)
        r.fail("OPERDATE", {}, kNotADate);
    v.operDate = *operDate;

    v.readableDescription = r.text("DESCRIPTION");
    v.storedDescription = StoredOperationDescription(v.readableDescription);
    v.number = r.text("OPERNUMBER");
    v.editDate = CutUtf8(r.text("EDITDATE"), Widths().editDate);
    v.plan = r.integer("PLAN");
    v.inPeriod = r.integer("INPERIOD");
    v.debtState = r.integer("DEBTSTATE");
    v.isSign = r.integer("ISSIGN");
    v.isSignTo = r.integer("ISSIGNTO");
    v.isCommission = r.integer("ISCOMMISSION");
    // A commission row comes with its parent's settings, never by itself.
    if (v.isCommission.value_or(0) != 0)
        r.fail("ISCOMMISSION", r.text("ISCOMMISSION"), kNotExchanged);
    v.paySum = r.real("PAYSUM");
    v.fineSum = r.real("FINESUM");
    v.percentDebt = r.real("PERCENTDEBT");
    v.isDebt = r.real("ISDEBT");
    v.commission = r.real("COMMISSION");
    v.commissionTo = r.real("COMMISSIONTO");
    v.commissionSum = r.real("COMMISSIONSUM");
    v.commissionSumTo = r.real("COMMISSIONSUMTO");
    v.dateTo = r.date("DATETO");
    v.returnDate = r.date("RETURNDATE");
    v.sumTo = r.real("SUMTO");
    v.sumFrom = r.real("SUMFROM");
    v.rateTo = r.real("RATETO");
    v.rateFrom = r.real("RATEFROM");

    RoundAsEntered(v);

    if (v.operType == OperTransferFrom && v.currTo) {
        // A transfer that names its arriving currency carries its arriving
        // sum and rate too; without them the money would leave one account
        // and reach none.
        if (!v.sumTo)
            r.fail("SUMTO", {}, kNoArrivingSide);
        if (!v.rateTo)
            r.fail("RATETO", {}, kNoArrivingSide);
    }
    const OptInt chain = r.integer(kDebtChainAttribute);
    const bool debt = v.operType == OperDebtGiven || v.operType == OperDebtTaken;
    if (chain) {
        const auto start = m_chainStarts.constFind(*chain);
        if (!debt || start == m_chainStarts.cend() || start->type != v.operType)
            r.fail(kDebtChainAttribute, r.text(kDebtChainAttribute), kNoChainStart);
        v.chainStart = start->id;
    }
    const OptInt move = r.integer(kDebtMoveAttribute);
    if (move) {
        const auto remainder = m_remainders.constFind(*move);
        if (v.operType != OperTransferFrom || remainder == m_remainders.cend())
            r.fail(kDebtMoveAttribute, r.text(kDebtMoveAttribute), kNoRemainder);
        // A remainder has one move: a second would be deleted and booked
        // again as one with every correction of the remainder.
        if (m_moved.contains(*remainder))
            r.fail(kDebtMoveAttribute, r.text(kDebtMoveAttribute), kRemainderMovedTwice);
        m_moved.insert(*remainder);
        v.movedRemainder = *remainder;
    }

    if (v.operType == OperTransferFrom)
        return transfer(v);
    Leg row;
    row.operType = v.operType;
    row.accountId = v.account;
    row.taccountId = v.taccount;
    row.currToId = v.currTo;
    row.currFromId = v.currFrom;
    row.sumTo = v.sumTo;
    row.sumFrom = v.sumFrom;
    row.rateTo = v.rateTo;
    row.rateFrom = v.rateFrom;
    // A remainder row points at its chain's first row, as the partial
    // repayment that wrote it did.
    if (v.chainStart)
        row.operId = v.chainStart;
    const qint64 id = insert(v, row);
    if (debt && !v.chainStart)
        m_chainStarts.insert(number, {v.operType, id});
    if (v.chainStart)
        m_remainders.insert(number, id);
    return 1 + commissions(v, id);
}

} // namespace XmlImport
