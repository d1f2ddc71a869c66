// Debt chains against the money that moved. A chain is a debt given or taken,
// repaid in part any number of times and perhaps in full at the end; after
// every step the balance of its account, as each reader computes it (the
// journal's totals, the state of accounts, the dynamics chart, the debt
// page's totals and a report), must equal principal out minus every payment
// in (the mirror for our debts), interest and fine included. On every day
// between the steps, the dated figures (state on a date, statement of a
// period, the chart's bars, a report over a period) show the cash of that
// day: a repayment counts on the day it was paid, not on the issue day.
#include "accountdynamics.h"
#include "accountstate.h"
#include "common.h"
#include "debtbookings.h"
#include "debtquery.h"
#include "dberror.h"
#include "dmunit.h"
#include "fakeui.h"
#include "journalquery.h"
#include "numbers.h"
#include "operationcommands.h"
#include "programstate.h"
#include "reportcalc.h"
#include "reportdefinition.h"
#include "reportstore.h"
#include "schemainfo.h"
#include "statement.h"
#include "testdb.h"
#include "textutil.h"
#include "transferbookings.h"
#include "upgrade.h"
#include "upgradeserver.h"
#include "userparam.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <vector>

namespace {

// ---- the readers, each called the way its window calls it -------------------

// Figures are shown to the cent; sums of binary fractions differ from the
// written amount far below that.
constexpr double kCent = 0.001;

// A date after every step: the date-bound readers then see the whole chain.
const QDate kLater(2026, 12, 31);

double FigureOf(const std::vector<TCurrencyTotal> &totals, qint64 currency)
{
    for (const TCurrencyTotal &t : totals)
        if (t.CurrencyID == currency)
            return t.Balance;
    ADD_FAILURE() << "no row for currency " << currency;
    return 0;
}

double JournalTotalsBalance(qint64 account, qint64 currency)
{
    const int user = state().CurrentUserID;
    return FigureOf(JournalTotals(user, account, JournalTotalSums(user, account)), currency);
}

double DebtPageBalance(int kind, qint64 currency)
{
    const bool ours = kind == DebtOurs;
    const int row = DebtFilterRow(ours), type = DebtOperType(ours);
    return FigureOf(DebtTotals(DebtTotalSums(row, type)), currency);
}

double CurrencyRowOf(const std::vector<TStateCurrency> &currencies, const std::vector<double> &figures,
                     qint64 currency)
{
    for (size_t i = 0; i < currencies.size() && i < figures.size(); ++i)
        if (currencies[i].ID == currency)
            return figures[i];
    ADD_FAILURE() << "no column for currency " << currency;
    return 0;
}

double AccountsStateBalance(qint64 account, qint64 currency, const QDate &day = kLater)
{
    const TAccountsState s = ReadAccountsState(DateText(day));
    for (const TAccountsStateRow &r : s.Rows)
        if (r.AccountID == account)
            return CurrencyRowOf(s.Currencies, r.Balances, currency);
    ADD_FAILURE() << "no row for account " << account;
    return 0;
}

double AccountStatementBalance(qint64 account, qint64 currency)
{
    const std::vector<TStateCurrency> currencies = ReadStateCurrencies();
    std::vector<double> ends;
    for (const TAccountStateRow &r : ReadAccountState(account, QDate(2026, 1, 1), kLater))
        ends.push_back(r.End);
    return CurrencyRowOf(currencies, ends, currency);
}

// The chart in the chain's own currency at the operations' rates: each case
// keeps one currency per account, so nothing else is converted into it.
double DynamicsBalance(qint64 account, qint64 currency)
{
    const std::vector<TDynamicPoint> points = ComputeDynamics(account, currency, 0, kLater, kLater);
    return points.empty() ? 0 : points.back().Balance;
}

// A saved report of both sides over the account alone (every other account
// excluded), in the account's currency; all time without bounds.
qint64 SaveReportOnAccount(qint64 account, const QDate &from = {}, const QDate &to = {})
{
    TReportDefinition def;
    def.Description = QStringLiteral("Счет");
    def.PeriodFlag = from.isValid() ? 4 : 1;
    def.DateFrom = from;
    def.DateTo = to;
    def.ShowProjects = 0;
    def.DevideIncome = 0;
    def.ShowOperations = 0;
    def.ToCurr = 1;
    def.ReportCurrID = 1;
    def.RateFlag = 0;
    const qint64 id = SaveReportDefinition(def, nullptr);
    Statement st(conn(), QStringLiteral("SELECT ID FROM ACCOUNT WHERE ID<>:ID"));
    st.bindInt(QStringLiteral("ID"), account);
    st.exec();
    std::vector<qint64> others;
    while (st.next())
        others.push_back(st.toInt(QStringLiteral("ID")));
    st.finish();
    for (qint64 other : others)
        InsertReportParam(TReportItemKind::Accounts, id, other);
    return id;
}

double ReportAmount(const QString &text)
{
    QString t = text;
    return t.remove(u' ').replace(u',', u'.').toDouble();
}

// The period row of the calculated report (what the result window shows
// under the titles): income minus outlay in the currency's column.
double ReportPeriodFigure(const ReportTable &t, qint64 currency)
{
    const QString code = GetDescriptionByID(QStringLiteral("OCURRENCY"), currency);
    for (int c = 3; c < t.columnCount(); ++c)
        if (t.Columns[size_t(c)].Title == code)
            return ReportAmount(t.text(1, c));
    ADD_FAILURE() << "no column for currency " << currency;
    return 0;
}

// The report calculation as the result window gets it.
ReportTable CalculateSaved(qint64 reportId)
{
    return CalculateReport(ReadReportCalcDefinition(reportId), QDate(2026, 12, 31));
}

double ReportBalance(qint64 account, qint64 currency)
{
    return ReportPeriodFigure(CalculateSaved(SaveReportOnAccount(account)), currency);
}

// ---- the chains -------------------------------------------------------------

struct Step {
    bool full;     // repaid in full, else in part
    QDate pay;
    double amount; // the pay sum, or for a full repayment the amount to pay the dialog shows
    QDate newDue;  // of the remainder (partial only)
};

struct Chain {
    double principal;
    double percent;
    int period; // 1 day, 2 week, 3 month, 4 year
    double fine;
    QDate issue, due;
    std::vector<Step> steps;
};

struct ChainCase {
    const char *name;
    int kind;
    qint64 currency;
    double rate;
    std::vector<Chain> chains; // booked one after the other on one account
    double cash;               // what finally moved on the account
};

Step Part(QDate pay, double sum, QDate newDue) { return {false, pay, sum, newDue}; }
Step Full(QDate pay, double toPay) { return {true, pay, toPay, {}}; }
QDate Day(int m, int d) { return QDate(2026, m, d); }

const std::vector<ChainCase> &Cases()
{
    static const std::vector<ChainCase> cases = {
        // Two debts on one account: A 2000 at 36.5 % a year with a fine of 5
        // a day, repaid one day late with 2035; B 1000 at 36.5 % a year, 400
        // (of 1009.00 owed), 300 (of 634.49, fine included) and the rest
        // 335.16.
        {"OwedToUsTwoDebtsWithInterestAndFine",
         DebtOwedToUs,
         1,
         1,
         {{2000, 36.5, 4, 5, Day(1, 1), Day(1, 15), {Full(Day(1, 16), 2035.00)}},
          {1000,
           36.5,
           4,
           2,
           Day(1, 1),
           Day(1, 20),
           {Part(Day(1, 10), 400, Day(2, 8)), Part(Day(2, 11), 300, Day(2, 18)), Full(Day(2, 13), 335.16)}}},
         70.16},
        // Interest alone, one partial repayment: 1060 owed, 500 paid.
        {"OwedToUsOnePartialWithInterest",
         DebtOwedToUs,
         1,
         1,
         {{1000, 12, 3, 0, Day(3, 1), Day(4, 1), {Part(Day(3, 16), 500, Day(4, 16))}}},
         -500},
        // A fine alone, two partial repayments: 815 then 624 owed.
        {"OwedToUsTwoPartialsWithFine",
         DebtOwedToUs,
         1,
         1,
         {{800,
           0,
           3,
           3,
           Day(3, 1),
           Day(3, 5),
           {Part(Day(3, 10), 200, Day(3, 12)), Part(Day(3, 15), 100, Day(3, 25))}}},
         -500},
        {"OwedToUsTwoPartialsThenFullInDollars",
         DebtOwedToUs,
         2,
         90,
         {{1500,
           24,
           4,
           1,
           Day(2, 1),
           Day(3, 1),
           {Part(Day(2, 11), 500, Day(2, 21)), Part(Day(2, 26), 300, Day(3, 10)), Full(Day(3, 20), 745.31)}}},
         45.31},
        // Our debt of 500 at 10 % a month, 100 paid after ten days (516.67
        // owed), the rest 416.67 the same day.
        {"OursPartialThenFullOnOneDay",
         DebtOurs,
         1,
         1,
         {{500, 10, 3, 0, Day(4, 1), Day(4, 30), {Part(Day(4, 11), 100, Day(4, 20)), Full(Day(4, 11), 416.67)}}},
         -16.67},
        {"OursOnePartialWithFineInDollars",
         DebtOurs,
         2,
         90,
         {{2000, 0, 3, 10, Day(5, 1), Day(5, 10), {Part(Day(5, 13), 1000, Day(5, 31))}}},
         1000},
        {"OursTwoPartialsThenFullWithInterestAndFine",
         DebtOurs,
         1,
         1,
         {{3000,
           1,
           2,
           4,
           Day(6, 1),
           Day(6, 15),
           {Part(Day(6, 8), 1000, Day(6, 20)), Part(Day(6, 22), 1000, Day(6, 30)), Full(Day(7, 2), 1102.01)}}},
         -102.01},
    };
    return cases;
}

qint64 AddAccount(const QString &name)
{
    Statement st(conn(),
                 QStringLiteral("INSERT INTO ACCOUNT (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)"));
    st.bindText("D", name);
    return st.execInsert(QStringLiteral("ACCOUNT"));
}

// The page's totals count only this account's debts: the page's own filter.
void FilterDebtPageOnAccount(int kind, qint64 account)
{
    TDebtFilter f;
    f.ISACCOUNT = 1;
    f.ACCOUNTID = account;
    StoreDebtFilter(DebtFilterRow(kind == DebtOurs), f);
}

// Books the step on the chain's open row as the repayment dialogs do: the
// amount to pay at the pay date from the row's own terms, the remainder's
// principal as that amount minus the pay sum. Returns the chain's open row
// after the step (0 once repaid in full) and the money that arrived (a
// negative figure: left).
qint64 BookStep(const ChainCase &c, qint64 open, const Step &s, double *moved, qint64 restAccount = 0)
{
    const auto row = ReadDebtRow(open);
    EXPECT_TRUE(row.has_value());
    if (!row)
        return 0;
    const DebtAmounts a =
        DebtAmountsAt(row->operDate, row->dateTo, s.pay, row->principal(), row->percent, row->inPeriod, row->fine);
    const double toPay = RoundTo(a.toPay, 2);
    const double sign = c.kind == DebtOwedToUs ? 1 : -1;
    if (s.full) {
        EXPECT_NEAR(toPay, s.amount, kCent) << "the amount to pay of the case";
        LiquidateDebt(c.kind, open, s.pay, c.rate, toPay);
        *moved = sign * toPay;
        return 0;
    }
    PartialValues v;
    v.payDate = s.pay;
    v.newDueDate = s.newDue;
    v.description = row->shownDescription();
    v.rate = c.rate;
    v.paySum = s.amount;
    v.newSum = RoundTo(toPay - s.amount, 2);
    v.percent = row->percent;
    v.fine = row->fine;
    v.periodKind = row->inPeriod;
    v.accountId = restAccount > 0 ? restAccount : row->accountId;
    v.articleId = row->articleId;
    v.projectId = row->projectId;
    v.contragentId = row->contragentId;
    const qint64 rest = PartialRepayDebt(c.kind, open, v);
    // What the repaid row keeps for its views: the amount paid alone.
    EXPECT_NEAR(ReadDebtRow(open)->paySum, s.amount, kCent);
    *moved = sign * s.amount;
    return rest;
}

void ExpectEveryReaderShows(const ChainCase &c, qint64 account, double cash)
{
    EXPECT_NEAR(JournalTotalsBalance(account, c.currency), cash, kCent) << "journal totals";
    EXPECT_NEAR(AccountsStateBalance(account, c.currency), cash, kCent) << "state of accounts";
    EXPECT_NEAR(AccountStatementBalance(account, c.currency), cash, kCent) << "account statement";
    EXPECT_NEAR(DynamicsBalance(account, c.currency), cash, kCent) << "dynamics";
    EXPECT_NEAR(DebtPageBalance(c.kind, c.currency), cash, kCent) << "debt page totals";
    EXPECT_NEAR(ReportBalance(account, c.currency), cash, kCent) << "report";
}

} // namespace

class DebtChainBalances : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        state().CurrentUserID = 1;
    }
};

TEST_P(DebtChainBalances, EveryReaderShowsTheCashThatMovedAfterEachStep)
{
    for (const ChainCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        const qint64 account = AddAccount(QString::fromLatin1(c.name));
        FilterDebtPageOnAccount(c.kind, account);
        double cash = 0;
        int stepNo = 0;
        for (const Chain &ch : c.chains) {
            DebtValues d;
            d.issueDate = ch.issue;
            d.dueDate = ch.due;
            d.description = QStringLiteral("Заём");
            d.accountId = account;
            d.currencyId = c.currency;
            d.periodKind = ch.period;
            d.sum = ch.principal;
            d.rate = c.rate;
            d.percent = ch.percent;
            d.fine = ch.fine;
            qint64 open = InsertDebt(c.kind, d);
            cash += c.kind == DebtOwedToUs ? -ch.principal : ch.principal;
            ExpectEveryReaderShows(c, account, cash);
            for (const Step &s : ch.steps) {
                SCOPED_TRACE(testing::Message() << "step " << ++stepNo);
                double moved = 0;
                open = BookStep(c, open, s, &moved);
                cash += moved;
                ExpectEveryReaderShows(c, account, cash);
            }
        }
        EXPECT_NEAR(cash, c.cash, kCent) << "the case's own figure";
    }
}

// The chain of a first day with the program: "Нам должны" 2000 issued on
// 01.12 at 0.4 % a day from an account holding 36 210.00, 400 repaid on
// 08.12 (2056.00 owed: the rest 1656.00 goes on as a new debt), the rest
// repaid in full on 14.12 (1695.74 with six days of interest). Every dated
// figure of every day around the chain is the cash of that day.
TEST_P(DebtChainBalances, DatedFiguresShowTheCashOfEachDayAroundTheChain)
{
    const qint64 account = AddAccount(QStringLiteral("Касса"));
    {
        Statement st(conn(),
                     QStringLiteral("INSERT INTO OPERATION (OPERTYPE, OPERDATE, ACCOUNTID, ARTICLEID, PROJECTID, "
                                    "CONTRAGENTID, CURRTOID, SUMTO, RATETO, OUSERID, EDITOUSERID) VALUES (1, :D, :A, "
                                    "1, 1, 1, 1, 36210, 1, 1, 1)"));
        st.bindDate(QStringLiteral("D"), QDate(2026, 11, 20)).bindInt(QStringLiteral("A"), account).exec();
    }
    const QDate issue(2026, 12, 1), part(2026, 12, 8), full(2026, 12, 14);
    DebtValues d;
    d.issueDate = issue;
    d.dueDate = QDate(2026, 12, 31);
    d.description = QStringLiteral("Заём");
    d.accountId = account;
    d.currencyId = 1;
    d.periodKind = 1;
    d.sum = 2000;
    d.rate = 1;
    d.percent = 0.4;
    const qint64 first = InsertDebt(DebtOwedToUs, d);
    double moved = 0;
    const ChainCase terms{"FirstDay", DebtOwedToUs, 1, 1, {}, 0};
    const qint64 rest = BookStep(terms, first, Part(part, 400, QDate(2026, 12, 31)), &moved);
    ASSERT_NEAR(ReadDebtRow(rest)->principal(), 1656.00, kCent);
    BookStep(terms, rest, Full(full, 1695.74), &moved);

    const auto cash = [&](const QDate &day) {
        double c = day >= QDate(2026, 11, 20) ? 36210.00 : 0;
        if (day >= issue)
            c -= 2000.00;
        if (day >= part)
            c += 400.00;
        if (day >= full)
            c += 1695.74;
        return c;
    };
    const QDate first_day(2026, 11, 29), last_day(2026, 12, 16);
    ASSERT_NEAR(cash(QDate(2026, 12, 5)), 34210.00, kCent);

    // The chart, at both rate modes, one bar a day.
    for (int mode : {0, 1}) {
        const std::vector<TDynamicPoint> bars = ComputeDynamics(account, 1, mode, first_day, last_day);
        ASSERT_EQ(int(bars.size()), int(first_day.daysTo(last_day)) + 1);
        for (const TDynamicPoint &p : bars)
            EXPECT_NEAR(p.Balance, cash(p.Day), kCent) << "bar of " << DateText(p.Day).toStdString() << ", mode " << mode;
    }
    for (QDate day = first_day; day <= last_day; day = day.addDays(1)) {
        SCOPED_TRACE(DateText(day).toStdString());
        EXPECT_NEAR(AccountsStateBalance(account, 1, day), cash(day), kCent) << "state of accounts";
        // The statement from the issue day to this day, and of this day alone.
        const auto statement = [&](const QDate &from) {
            for (const TAccountStateRow &r : ReadAccountState(account, from, day))
                if (r.Currency == GetDescriptionByID(QStringLiteral("OCURRENCY"), 1))
                    return r;
            ADD_FAILURE() << "no row of the currency";
            return TAccountStateRow{};
        };
        for (const QDate &from : {issue, day}) {
            const TAccountStateRow r = statement(from);
            const double before = cash(from.addDays(-1));
            EXPECT_NEAR(r.Start, before, kCent) << "start of the statement from " << DateText(from).toStdString();
            EXPECT_NEAR(r.Movement, cash(day) - before, kCent) << "movement from " << DateText(from).toStdString();
            EXPECT_NEAR(r.End, cash(day), kCent) << "end of the statement";
        }
        // A report over the day alone: its period row, and its total in the
        // report currency, are the day's movement.
        const ReportTable t = CalculateSaved(SaveReportOnAccount(account, day, day));
        const double movement = cash(day) - cash(day.addDays(-1));
        EXPECT_NEAR(ReportPeriodFigure(t, 1), movement, kCent) << "report's period row";
        EXPECT_NEAR(ReportAmount(t.text(1, t.columnCount() - 1)), movement, kCent) << "report's total";
    }
    // A report from the issue day over the chain: what moved in the period.
    const ReportTable chain = CalculateSaved(SaveReportOnAccount(account, issue, QDate(2026, 12, 10)));
    EXPECT_NEAR(ReportPeriodFigure(chain, 1), cash(QDate(2026, 12, 10)) - cash(issue.addDays(-1)), kCent);
}

namespace {

// ---- chains whose remainders go to other accounts ---------------------------

// The example of a debt owed to us: 1000 from account A on 01.03.2024 at
// 36.5 % a year with a fine of 5 a day, due 08.03. Every remainder is due on
// 31.03 and keeps those terms.
QDate March(int d) { return QDate(2024, 3, d); }

struct AccountStep {
    bool full;
    QDate pay;
    double amount; // the pay sum, or the amount to pay of a full repayment
    int restAccount; // partial: the remainder's account (0 A, 1 B, 2 C)
};

struct CrossCase {
    const char *name;
    int kind;
    std::vector<AccountStep> steps;
};

const std::vector<CrossCase> &CrossCases()
{
    static const std::vector<CrossCase> cases = {
        // 1025 owed on 11.03, 400 paid, the rest 625 on B, repaid there in
        // full on 21.03 with ten days of interest: 631.25.
        {"OwedToUsRestOnB", DebtOwedToUs, {{false, March(11), 400, 1}, {true, March(21), 631.25, 0}}},
        {"OursRestOnB", DebtOurs, {{false, March(11), 400, 1}, {true, March(21), 631.25, 0}}},
        // The rest goes to B, then what B's row leaves (627.50 owed on
        // 15.03, 300 paid) comes back to A, repaid there on 19.03 (328.81).
        {"OwedToUsToBAndBack", DebtOwedToUs,
         {{false, March(11), 400, 1}, {false, March(15), 300, 0}, {true, March(19), 328.81, 0}}},
        // Three accounts: A, then C, then B.
        {"OursOverThreeAccounts", DebtOurs,
         {{false, March(11), 400, 2}, {false, March(15), 300, 1}, {true, March(19), 328.81, 0}}},
        // A remainder on B that is not repaid yet.
        {"OwedToUsOpenRestOnB", DebtOwedToUs, {{false, March(11), 400, 1}}},
    };
    return cases;
}

// The cash that moved on each account, by day.
class CashBook {
public:
    void add(qint64 account, const QDate &day, double amount) { m_moves[account][day] += amount; }
    double upTo(qint64 account, const QDate &day) const
    {
        double sum = 0;
        const auto it = m_moves.find(account);
        if (it != m_moves.end())
            for (const auto &[d, amount] : it->second)
                if (d <= day)
                    sum += amount;
        return sum;
    }
    double between(qint64 account, const QDate &from, const QDate &to) const
    {
        return upTo(account, to) - upTo(account, from.addDays(-1));
    }

private:
    std::map<qint64, std::map<QDate, double>> m_moves;
};

struct BookedChain {
    std::vector<qint64> accounts; // A, B, C
    std::vector<qint64> rows;     // the chain's rows in booking order
    CashBook cash;
};

DebtValues ExampleLoan(qint64 account)
{
    DebtValues d;
    d.issueDate = March(1);
    d.dueDate = March(8);
    d.description = QStringLiteral("Заём");
    d.accountId = account;
    d.currencyId = 1;
    d.periodKind = 4;
    d.sum = 1000;
    d.rate = 1;
    d.percent = 36.5;
    d.fine = 5;
    return d;
}

BookedChain BookCrossChain(const CrossCase &c)
{
    BookedChain b;
    for (const char *name : {"A", "B", "C"})
        b.accounts.push_back(AddAccount(QString::fromLatin1(c.name) + QLatin1String(name)));
    const double sign = c.kind == DebtOwedToUs ? 1 : -1;
    qint64 open = InsertDebt(c.kind, ExampleLoan(b.accounts[0]));
    b.rows.push_back(open);
    b.cash.add(b.accounts[0], March(1), -sign * 1000);
    const ChainCase terms{c.name, c.kind, 1, 1, {}, 0};
    for (const AccountStep &s : c.steps) {
        const qint64 payer = ReadDebtRow(open)->accountId;
        double moved = 0;
        open = BookStep(terms, open, s.full ? Full(s.pay, s.amount) : Part(s.pay, s.amount, March(31)), &moved,
                        s.full ? 0 : b.accounts[size_t(s.restAccount)]);
        b.cash.add(payer, s.pay, moved);
        if (open > 0)
            b.rows.push_back(open);
    }
    return b;
}

// Every dated figure of each account, on every day from the day before the
// loan to the day after the last step, against the cash that moved on it.
void ExpectEachAccountsCashOnEveryDay(const BookedChain &b)
{
    const QDate first = March(1).addDays(-1), last = March(22);
    std::map<qint64, std::vector<TDynamicPoint>> bars;
    for (qint64 account : b.accounts)
        bars[account] = ComputeDynamics(account, 1, 0, first, last);
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        SCOPED_TRACE(DateText(day).toStdString());
        const TAccountsState s = ReadAccountsState(DateText(day));
        for (size_t i = 0; i < b.accounts.size(); ++i) {
            const qint64 account = b.accounts[i];
            SCOPED_TRACE(testing::Message() << "account " << "ABC"[i]);
            const double cash = b.cash.upTo(account, day);
            for (const TAccountsStateRow &r : s.Rows)
                if (r.AccountID == account) {
                    EXPECT_NEAR(CurrencyRowOf(s.Currencies, r.Balances, 1), cash, kCent) << "state of accounts";
                }
            for (const TAccountStateRow &r : ReadAccountState(account, day, day))
                if (r.Currency == GetDescriptionByID(QStringLiteral("OCURRENCY"), 1)) {
                    EXPECT_NEAR(r.End, cash, kCent) << "account statement";
                    EXPECT_NEAR(r.Movement, b.cash.between(account, day, day), kCent) << "the day's movement";
                }
            const auto &points = bars[account];
            const auto at = size_t(first.daysTo(day));
            if (at < points.size()) {
                EXPECT_NEAR(points[at].Balance, cash, kCent) << "dynamics";
            } else {
                ADD_FAILURE() << "no bar";
            }
        }
    }
}

} // namespace

// A partial repayment whose remainder goes to another account: each
// account's figures are the cash that moved on it, on every day; the debt
// page, which shows the chain's rows as they are, still totals the chain.
TEST_P(DebtChainBalances, RemainderOnAnotherAccountKeepsEachAccountsCash)
{
    StoreDebtFilter(DebtFilterRow(false), TDebtFilter{});
    StoreDebtFilter(DebtFilterRow(true), TDebtFilter{});
    std::map<int, double> pageTotal; // the chains of each page so far
    for (const CrossCase &c : CrossCases()) {
        SCOPED_TRACE(c.name);
        const BookedChain b = BookCrossChain(c);
        ExpectEachAccountsCashOnEveryDay(b);
        for (qint64 account : b.accounts) {
            const double cash = b.cash.upTo(account, kLater);
            pageTotal[c.kind] += cash;
            EXPECT_NEAR(JournalTotalsBalance(account, 1), cash, kCent) << "journal totals";
            EXPECT_NEAR(ReportBalance(account, 1), cash, kCent) << "report";
        }
        EXPECT_NEAR(DebtPageBalance(c.kind, 1), pageTotal[c.kind], kCent) << "debt page totals";
    }
}

namespace {

// The cash of a case's chain when only its first `steps` steps are booked.
CashBook CaseCash(const CrossCase &c, const std::vector<qint64> &accounts, size_t steps)
{
    CashBook cash;
    const double sign = c.kind == DebtOwedToUs ? 1 : -1;
    cash.add(accounts[0], March(1), -sign * 1000);
    qint64 payer = accounts[0];
    for (size_t i = 0; i < steps && i < c.steps.size(); ++i) {
        const AccountStep &s = c.steps[i];
        cash.add(payer, s.pay, sign * s.amount);
        if (!s.full)
            payer = accounts[size_t(s.restAccount)];
    }
    return cash;
}

// Every row of the journal as stored, to see that a refusal changed nothing.
QStringList JournalRows()
{
    Statement st(conn(), QStringLiteral("SELECT ID, OPERTYPE, DEBTSTATE, ACCOUNTID, SUMFROM, SUMTO, PAYSUM, "
                                                 "RETURNDATE FROM OPERATION ORDER BY ID"));
    st.exec();
    QStringList rows;
    while (st.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                    .arg(st.toInt("ID"))
                    .arg(st.toInt("OPERTYPE"))
                    .arg(st.toInt("DEBTSTATE"))
                    .arg(st.toInt("ACCOUNTID"))
                    .arg(st.toDouble("SUMFROM"))
                    .arg(st.toDouble("SUMTO"))
                    .arg(st.toDouble("PAYSUM"))
                    .arg(DateText(st.toDate("RETURNDATE")));
    return rows;
}

int TransferLegCount()
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION WHERE OPERTYPE IN (4, 5)"));
    st.exec();
    return st.next() ? int(st.toInt("N")) : -1;
}

} // namespace

// A chain is deleted from its end. A row that a later row continues is
// refused, naming the chain, and nothing changes; deleting the last row
// undoes the partial repayment that made it, its move between accounts
// included, so every figure is the cash of the rows that remain, and the
// reopened row can be repaid again.
TEST_P(DebtChainBalances, DeletingTheChainFromItsEndUndoesEachPartialRepayment)
{
    for (const CrossCase &c : CrossCases()) {
        SCOPED_TRACE(c.name);
        const BookedChain b = BookCrossChain(c);
        const QStringList booked = JournalRows();
        for (size_t i = 0; i + 1 < b.rows.size(); ++i) {
            const auto refusal = DebtDeleteRefusal(b.rows[i]);
            ASSERT_TRUE(refusal.has_value()) << "row " << i;
            EXPECT_TRUE(refusal->contains(QStringLiteral("\"Заём\" от 01.03.2024"))) << refusal->toStdString();
            EXPECT_THROW(DeleteDebt(b.rows[i]), DbError);
            EXPECT_EQ(JournalRows(), booked);
        }
        for (size_t i = b.rows.size() - 1; i >= 1; --i) {
            SCOPED_TRACE(testing::Message() << "deleting row " << i);
            EXPECT_FALSE(DebtDeleteRefusal(b.rows[i]).has_value());
            DeleteDebt(b.rows[i]);
            const auto reopened = ReadDebtRow(b.rows[i - 1]);
            ASSERT_TRUE(reopened.has_value());
            EXPECT_EQ(reopened->debtState, DebtOpen);
            EXPECT_EQ(reopened->paySum, 0);
            EXPECT_FALSE(reopened->returnDate.isValid());
            EXPECT_EQ(c.kind == DebtOwedToUs ? reopened->sumTo : reopened->sumFrom, 0);
            BookedChain left{b.accounts, {}, CaseCash(c, b.accounts, i - 1)};
            ExpectEachAccountsCashOnEveryDay(left);
            for (qint64 account : b.accounts)
                EXPECT_NEAR(JournalTotalsBalance(account, 1), left.cash.upTo(account, kLater), kCent);
        }
        EXPECT_EQ(TransferLegCount(), 0) << "every move went with its remainder";
        // The first row is open again: repaid in full on 21.03 (1000 + 20
        // days of interest + 13 days of fine).
        LiquidateDebt(c.kind, b.rows[0], March(21), 1, 1085);
        const double sign = c.kind == DebtOwedToUs ? 1 : -1;
        EXPECT_NEAR(AccountsStateBalance(b.accounts[0], 1), sign * 85, kCent);
        DeleteDebt(b.rows[0]);
        EXPECT_NEAR(AccountsStateBalance(b.accounts[0], 1), 0, kCent);
    }
}

// Totals over a period (the journal's and the debt page's) count each side
// of a debt row on the day its money moved, as the state over that period
// does; the lists keep showing the rows by their issue date.
TEST_P(DebtChainBalances, TotalsOfAPeriodEqualTheStateOverThatPeriod)
{
    struct Period {
        QDate from, to;
    };
    const auto movement = [](qint64 account, const Period &p) {
        for (const TAccountStateRow &r : ReadAccountState(account, p.from, p.to))
            if (r.Currency == GetDescriptionByID(QStringLiteral("OCURRENCY"), 1))
                return r.Movement;
        ADD_FAILURE() << "no row of the currency";
        return 0.0;
    };
    std::map<qint64, bool> saved; // the journal filter row of an account exists
    const auto journalTotalOver = [&saved](qint64 account, const Period &p) {
        TJournalFilter f;
        f.ISINTERVAL = 1;
        f.DATEFROM = DateText(p.from);
        f.DATETO = DateText(p.to);
        StoreJournalFilter(state().CurrentUserID, account, f, saved[account]);
        saved[account] = true;
        return JournalTotalsBalance(account, 1);
    };
    const Period february{QDate(2024, 2, 1), QDate(2024, 2, 29)}, march{QDate(2024, 3, 1), QDate(2024, 3, 31)};

    // 10 000 issued on 25.02.2024 and repaid on 03.03.2024, on each page.
    for (const int kind : {int(DebtOwedToUs), int(DebtOurs)}) {
        SCOPED_TRACE(kind);
        const qint64 account = AddAccount(QStringLiteral("Период %1").arg(kind));
        DebtValues d = ExampleLoan(account);
        d.issueDate = QDate(2024, 2, 25);
        d.dueDate = QDate(2024, 3, 10);
        d.sum = 10000;
        d.percent = 0;
        d.fine = 0;
        LiquidateDebt(kind, InsertDebt(kind, d), QDate(2024, 3, 3), 1, 10000);
        const double sign = kind == DebtOwedToUs ? 1 : -1;
        EXPECT_NEAR(movement(account, february), -sign * 10000, kCent);
        EXPECT_NEAR(movement(account, march), sign * 10000, kCent);
        for (const Period &p : {february, march, Period{QDate(2024, 2, 25), QDate(2024, 3, 3)},
                                Period{QDate(2024, 2, 26), QDate(2024, 3, 2)}, Period{QDate(2024, 3, 3), QDate(2024, 3, 3)}}) {
            SCOPED_TRACE(DateText(p.from).toStdString() + " - " + DateText(p.to).toStdString());
            EXPECT_NEAR(journalTotalOver(account, p), movement(account, p), kCent) << "journal totals";
            TDebtFilter f;
            f.ISINTERVAL = 1;
            f.DATEFROM = DateText(p.from);
            f.DATETO = DateText(p.to);
            f.ISACCOUNT = 1;
            f.ACCOUNTID = account;
            StoreDebtFilter(DebtFilterRow(kind == DebtOurs), f);
            EXPECT_NEAR(DebtPageBalance(kind, 1), movement(account, p), kCent) << "debt page totals";
        }
    }

    // The chains over several accounts, in parts of March: each account's
    // journal totals are its state over the part.
    for (const CrossCase &c : CrossCases()) {
        SCOPED_TRACE(c.name);
        const BookedChain b = BookCrossChain(c);
        for (const Period &p : {Period{March(1), March(10)}, Period{March(11), March(14)}, Period{March(5), March(15)},
                                Period{March(16), March(31)}, march}) {
            SCOPED_TRACE(DateText(p.from).toStdString() + " - " + DateText(p.to).toStdString());
            for (qint64 account : b.accounts) {
                EXPECT_NEAR(movement(account, p), b.cash.between(account, p.from, p.to), kCent) << "state";
                EXPECT_NEAR(journalTotalOver(account, p), b.cash.between(account, p.from, p.to), kCent)
                    << "journal totals";
            }
        }
    }
}

// Dates that another tool stored as text ("dd.mm.yyyy", an ISO date with a
// time, or an empty text for no date) count on their day once the database
// is opened: a repayment on 03.03 does not count before the loan of 25.02.
TEST_P(DebtChainBalances, DatesStoredAsTextCountOnTheirDay)
{
    const qint64 account = AddAccount(QStringLiteral("Текстовые даты"));
    const auto insert = [account](const QString &operDate, const QString &returnDate, int debtState, double sum,
                                  double repaid) {
        Statement st(conn(),
                     QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISDEBT, DEBTSTATE, OPERDATE, DATETO, RETURNDATE, "
                                    "ACCOUNTID, ARTICLEID, PROJECTID, CONTRAGENTID, CURRFROMID, SUMFROM, RATEFROM, "
                                    "CURRTOID, SUMTO, RATETO, PAYSUM, OUSERID, EDITOUSERID) VALUES (6, 1, :STATE, :D, "
                                    ":D, :R, :A, 1, 1, 1, 1, :S, 1, 1, :P, 1, :P, 1, 1)"));
        st.bindInt("STATE", debtState).bindText("D", operDate).bindInt("A", account);
        st.bindDouble("S", sum).bindDouble("P", repaid);
        if (returnDate.isNull())
            st.bindNull("R", QMetaType::QDate);
        else
            st.bindText("R", returnDate);
        st.exec();
    };
    insert(QStringLiteral("25.02.2024"), QStringLiteral("03.03.2024"), DebtRepaid, 10000, 10000);
    // The server kind keeps dates as dates: only the desktop file can hold
    // an empty text.
    insert(QStringLiteral("10.02.2024"), server() ? QString() : QStringLiteral(""), DebtOpen, 500, 0);
    // ISO dates with a time, as other tools write them: a day late, or
    // never, if read as text.
    if (!server())
        insert(QStringLiteral("2024-02-20 00:00:00"), QStringLiteral("2024-03-05T00:00:00"), DebtRepaid, 300, 300);
    if (!server())
        UpgradeSQLiteDatabase(); // what every start does before the login
    const bool serverKind = server();
    const auto cash = [serverKind](const QDate &day) {
        double c = 0;
        if (day >= QDate(2024, 2, 10))
            c -= 500;
        if (day >= QDate(2024, 2, 25))
            c -= 10000;
        if (day >= QDate(2024, 3, 3))
            c += 10000;
        if (!serverKind && day >= QDate(2024, 2, 20))
            c -= 300;
        if (!serverKind && day >= QDate(2024, 3, 5))
            c += 300;
        return c;
    };
    for (QDate day = QDate(2024, 2, 1); day <= QDate(2024, 3, 5); day = day.addDays(1))
        EXPECT_NEAR(AccountsStateBalance(account, 1, day), cash(day), kCent) << DateText(day).toStdString();
    const std::vector<TDynamicPoint> bars = ComputeDynamics(account, 1, 0, QDate(2024, 2, 1), QDate(2024, 3, 5));
    for (const TDynamicPoint &p : bars)
        EXPECT_NEAR(p.Balance, cash(p.Day), kCent) << "bar of " << DateText(p.Day).toStdString();
}

namespace {

// ---- a remainder's move, bound to its remainder by its key -----------------

// A debt of 1000 on A from 01.03.2024, repaid in part on 05.03 with 400; the
// remainder of 600 goes to the chosen account (B unless told), which books
// the move A -> B of 600 (for our debt B -> A).
struct MoveBook {
    int kind = DebtOwedToUs;
    std::vector<qint64> accounts; // A, B, C
    qint64 repaid = 0, remainder = 0;
    CashBook cash; // the loan and the payment

    double sign() const { return kind == DebtOwedToUs ? 1 : -1; }
    qint64 account(int i) const { return accounts[size_t(i)]; }
};

MoveBook BookRemainder(int kind, const QString &name, int restAccount = 1)
{
    MoveBook m;
    m.kind = kind;
    for (const char *letter : {"A", "B", "C"})
        m.accounts.push_back(AddAccount(name + QLatin1String(letter)));
    DebtValues d = ExampleLoan(m.account(0));
    d.percent = 0;
    d.fine = 0;
    m.repaid = InsertDebt(kind, d);
    PartialValues v;
    v.payDate = March(5);
    v.newDueDate = March(31);
    v.description = QStringLiteral("Заём");
    v.rate = 1;
    v.paySum = 400;
    v.newSum = 600;
    v.accountId = m.account(restAccount);
    v.periodKind = 4;
    m.remainder = PartialRepayDebt(kind, m.repaid, v);
    m.cash.add(m.account(0), March(1), -m.sign() * 1000);
    m.cash.add(m.account(0), March(5), m.sign() * 400);
    return m;
}

// Every dated figure of each account on every day, and the journal's totals,
// against the cash.
void ExpectCash(const MoveBook &m, const CashBook &cash)
{
    ExpectEachAccountsCashOnEveryDay(BookedChain{m.accounts, {}, cash});
    for (size_t i = 0; i < m.accounts.size(); ++i)
        EXPECT_NEAR(JournalTotalsBalance(m.accounts[i], 1), cash.upTo(m.accounts[i], kLater), kCent)
            << "journal totals of " << "ABC"[i];
}

// The legs that carry the remainder's key, in key order.
std::vector<qint64> MoveLegs(qint64 remainder)
{
    Statement st(conn(), QStringLiteral("SELECT ID FROM OPERATION WHERE REMAINDERID = :R ORDER BY ID"));
    st.bindInt("R", remainder).exec();
    std::vector<qint64> ids;
    while (st.next())
        ids.push_back(st.toInt("ID"));
    return ids;
}

// The user's own transfer of the move's very values: A -> B, 600, 05.03.
TransferIds BookOwnTransfer(const MoveBook &m)
{
    ExchangeValues t;
    t.date = March(5);
    t.description = QStringLiteral("Мой перевод");
    t.currencyFromId = t.currencyToId = 1;
    t.sumFrom = t.sumTo = 600;
    t.rateFrom = t.rateTo = 1;
    const bool ours = m.kind == DebtOurs;
    t.destinationAccountId = ours ? m.account(0) : m.account(1);
    return InsertTransfer(ours ? m.account(1) : m.account(0), t, FirstLeg::Outgoing);
}

JournalContext AllowingEverything()
{
    JournalContext ctx;
    ctx.accountId = -1;
    ctx.commandEnabled = [](const QString &) { return true; };
    return ctx;
}

} // namespace

// A transfer the user books with the move's values is the user's own:
// deleting the remainder deletes its move alone, found by its key, and the
// user's transfer stays with the cash it moved.
TEST_P(DebtChainBalances, DeletingARemainderLeavesTheUsersOwnTransfer)
{
    for (const int kind : {int(DebtOwedToUs), int(DebtOurs)}) {
        SCOPED_TRACE(kind);
        MoveBook m = BookRemainder(kind, QStringLiteral("Свой%1").arg(kind));
        ExpectCash(m, m.cash);
        const std::vector<qint64> move = MoveLegs(m.remainder);
        ASSERT_EQ(move.size(), 2u) << "both legs carry the remainder's key";
        const TransferIds own = BookOwnTransfer(m);
        m.cash.add(kind == DebtOurs ? m.account(1) : m.account(0), March(5), -600);
        m.cash.add(kind == DebtOurs ? m.account(0) : m.account(1), March(5), 600);
        ExpectCash(m, m.cash);

        DeleteDebt(m.remainder);
        m.cash.add(m.account(0), March(5), -m.sign() * 400); // the partial repayment is undone
        ExpectCash(m, m.cash);
        if (kind == DebtOwedToUs) {
            EXPECT_NEAR(m.cash.upTo(m.account(0), kLater), -1600, kCent);
            EXPECT_NEAR(m.cash.upTo(m.account(1), kLater), 600, kCent);
        }
        for (qint64 leg : move)
            EXPECT_TRUE(ReadJournalRow(leg).id == 0) << "the move went with its remainder";
        const StoredTransfer kept = ReadStoredTransfer(own.outgoing);
        EXPECT_EQ(kept.incomingId, own.incoming);
        EXPECT_NEAR(kept.values.sumFrom, 600, kCent);
    }
}

// The journal refuses to edit or delete a move by itself, saying which debt
// it belongs to in the interface language; the bookings refuse it too, and
// nothing changes.
TEST_P(DebtChainBalances, TheJournalRefusesToChangeAMoveAlone)
{
    const MoveBook m = BookRemainder(DebtOwedToUs, QStringLiteral("Журнал"));
    const std::vector<qint64> move = MoveLegs(m.remainder);
    ASSERT_EQ(move.size(), 2u);
    const QStringList booked = JournalRows();
    OperationRoutines routines = DefaultOperationRoutines();
    int opened = 0;
    routines.EditTransferFrom = routines.EditTransferTo = [&opened](const JournalContext &, const JournalRow &) {
        ++opened;
        return JournalNext::Nothing();
    };
    const JournalContext ctx = AllowingEverything();
    const struct {
        int language;
        const char *debt;
    } languages[] = {{1, "долга \"Заём\" от 01.03.2024"}, {2, "debt \"Заём\" of 01.03.2024"}};
    for (const auto &l : languages) {
        state().CurrentLanguageID = l.language;
        for (qint64 leg : move) {
            SCOPED_TRACE(testing::Message() << "language " << l.language << ", leg " << leg);
            FakeUi fake;
            const JournalRow row = ReadJournalRow(leg);
            bool titleClicked = false;
            EXPECT_EQ(ActionEditOperationExecute(ctx, row, titleClicked, routines), JournalNext::Nothing());
            EXPECT_EQ(ActionDeleteOperationExecute(ctx, row, JournalListView{}), JournalNext::Nothing());
            ASSERT_EQ(fake.messages.size(), 2);
            for (const QString &said : fake.messages)
                EXPECT_TRUE(said.contains(QString::fromUtf8(l.debt))) << said.toStdString();
            EXPECT_TRUE(fake.confirmations.isEmpty()) << "refused before the question";
            EXPECT_THROW(DeleteOperation(leg), DbError);
        }
        EXPECT_THROW(UpdateTransfer(move[0], ReadStoredTransfer(move[0]).values), DbError);
    }
    state().CurrentLanguageID = 1;
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(JournalRows(), booked);
    ExpectCash(m, m.cash);
}

// Correcting an open remainder's account or principal takes its move along
// in the same booking: every account keeps the cash that moved, after the
// correction and after the remainder is deleted.
TEST_P(DebtChainBalances, CorrectingARemainderCarriesItsMove)
{
    const struct {
        const char *name;
        int from, to; // the remainder's account before and after (0 A, 1 B, 2 C)
        double sum;   // its principal after
    } corrections[] = {
        {"AccountBToC", 1, 2, 600},
        {"Principal600To500", 1, 1, 500},
        {"AccountAndPrincipal", 1, 2, 450},
        {"BackToTheRepaidRowsAccount", 1, 0, 600},
        {"FromTheRepaidRowsAccountToC", 0, 2, 550},
        {"DescriptionOnly", 1, 1, 600},
    };
    for (const int kind : {int(DebtOwedToUs), int(DebtOurs)}) {
        for (const auto &c : corrections) {
            SCOPED_TRACE(testing::Message() << c.name << " of kind " << kind);
            const MoveBook m = BookRemainder(kind, QString::fromLatin1(c.name) + QString::number(kind), c.from);
            auto row = ReadDebtRow(m.remainder);
            ASSERT_TRUE(row.has_value());
            DebtValues v;
            v.issueDate = row->operDate;
            v.dueDate = row->dateTo;
            v.description = QStringLiteral("Заём, исправлен");
            v.accountId = m.account(c.to);
            v.currencyId = row->currency();
            v.periodKind = row->inPeriod;
            v.sum = c.sum;
            v.rate = row->rate();
            EXPECT_FALSE(DebtUpdateRefusal(kind, m.remainder, v).has_value());
            UpdateDebt(kind, m.remainder, v);
            ExpectCash(m, m.cash);

            const std::vector<qint64> move = MoveLegs(m.remainder);
            if (c.to == 0) {
                EXPECT_TRUE(move.empty()) << "no move on the repaid row's own account";
            } else {
                ASSERT_EQ(move.size(), 2u);
                const StoredTransfer t = ReadStoredTransfer(move[0]);
                const bool ours = kind == DebtOurs;
                EXPECT_EQ(t.sourceAccountId, ours ? m.account(c.to) : m.account(0));
                EXPECT_EQ(t.values.destinationAccountId, ours ? m.account(0) : m.account(c.to));
                EXPECT_NEAR(t.values.sumFrom, c.sum, kCent);
                EXPECT_NEAR(t.values.sumTo, c.sum, kCent);
                EXPECT_EQ(t.values.date, March(5));
            }
            EXPECT_EQ(TransferLegCount(), int(move.size())) << "no other transfer is left behind";

            DeleteDebt(m.remainder);
            CashBook undone = m.cash;
            undone.add(m.account(0), March(5), -m.sign() * 400);
            ExpectCash(m, undone);
            EXPECT_EQ(TransferLegCount(), 0);
        }
    }
}

// What a partial repayment fixed is not corrected on its remainder: the
// date is the pay day and the currency the debt's. The refusal names the
// debt and nothing is written.
TEST_P(DebtChainBalances, ARemaindersDateAndCurrencyAreRefused)
{
    state().CurrentLanguageID = 1;
    const MoveBook m = BookRemainder(DebtOwedToUs, QStringLiteral("Отказ"));
    const QStringList booked = JournalRows();
    const auto row = ReadDebtRow(m.remainder);
    ASSERT_TRUE(row.has_value());
    for (int change = 0; change < 2; ++change) {
        SCOPED_TRACE(change == 0 ? "date" : "currency");
        DebtValues v;
        v.issueDate = change == 0 ? March(6) : row->operDate;
        v.dueDate = row->dateTo;
        v.description = QStringLiteral("Заём");
        v.accountId = row->accountId;
        v.currencyId = change == 1 ? 2 : row->currency();
        v.periodKind = row->inPeriod;
        v.sum = row->principal();
        v.rate = row->rate();
        const auto refusal = DebtUpdateRefusal(DebtOwedToUs, m.remainder, v);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->contains(QStringLiteral("\"Заём\" от 01.03.2024"))) << refusal->toStdString();
        EXPECT_THROW(UpdateDebt(DebtOwedToUs, m.remainder, v), DbError);
        EXPECT_EQ(JournalRows(), booked);
    }
    ExpectCash(m, m.cash);
}

namespace {

// The database as an older release left it: the same rows, without the
// column that binds a move to its remainder, at the previous version; seen
// by a new connection, as the next start sees it.
void AsBookedByAnOlderRelease(bool server)
{
    const QString path = conn().database();
    const auto reopen = [&] {
        FreeDataModule();
        if (server)
            CreateTestAdministratorDataModule(path);
        else
            CreateDesktopDataModule(path);
    };
    reopen();
    // That release had none of the server's rights checks, which read the
    // column; the upgrade makes them again.
    if (server)
        DropServerRightsChecks();
    for (const char *sql : {"DROP INDEX IX_OPERATION_REMAINDERID", "ALTER TABLE OPERATION DROP REMAINDERID"})
        Statement(conn(), QString::fromLatin1(sql)).exec();
    Statement version(conn(), QStringLiteral("UPDATE VERSION SET INFO = :V"));
    // The server's version before the column came is 6.
    version.bindInt("V", server ? 6 : kDesktopSchemaVersion - 1).exec();
    reopen();
}

} // namespace

// An existing database gets its moves linked once at the upgrade, where
// exactly one transfer matches a remainder; where the user booked a twin of
// the move, or the move is gone, nothing is linked and every transfer left
// stays the user's.
TEST_P(DebtChainBalances, TheUpgradeLinksEachMoveThatOneTransferMatches)
{
    const MoveBook alone = BookRemainder(DebtOwedToUs, QStringLiteral("Один"));
    const MoveBook twin = BookRemainder(DebtOurs, QStringLiteral("Двойник"));
    BookOwnTransfer(twin);
    const MoveBook gone = BookRemainder(DebtOwedToUs, QStringLiteral("Без перевода"));
    const std::vector<qint64> aloneMove = MoveLegs(alone.remainder);
    const std::vector<qint64> twinMove = MoveLegs(twin.remainder);
    for (qint64 leg : MoveLegs(gone.remainder)) {
        Statement st(conn(), QStringLiteral("DELETE FROM OPERATION WHERE ID = :ID"));
        st.bindInt("ID", leg).exec();
    }
    ASSERT_EQ(TransferLegCount(), 6);

    AsBookedByAnOlderRelease(server());
    FakeUi fake;
    if (server())
        UpgradeFirebirdDatabase();
    else
        UpgradeSQLiteDatabase();
    EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(kUpgradeDoneMessage)});

    EXPECT_EQ(MoveLegs(alone.remainder), aloneMove);
    EXPECT_TRUE(MoveLegs(twin.remainder).empty()) << "two transfers match: neither is linked";
    EXPECT_TRUE(MoveLegs(gone.remainder).empty());

    // An unlinked remainder on another account: its description may change,
    // and no second move appears; its account may not, its move being unknown.
    {
        const auto row = ReadDebtRow(twin.remainder);
        ASSERT_TRUE(row.has_value());
        DebtValues v;
        v.issueDate = row->operDate;
        v.dueDate = row->dateTo;
        v.description = QStringLiteral("Двойник, исправлен");
        v.accountId = row->accountId;
        v.currencyId = row->currency();
        v.periodKind = row->inPeriod;
        v.sum = row->principal();
        v.rate = row->rate();
        UpdateDebt(DebtOurs, twin.remainder, v);
        EXPECT_EQ(TransferLegCount(), 6);
        v.accountId = twin.account(2);
        EXPECT_TRUE(DebtUpdateRefusal(DebtOurs, twin.remainder, v).has_value());
        EXPECT_THROW(UpdateDebt(DebtOurs, twin.remainder, v), DbError);
    }

    // Deleting the linked remainder takes its move; the others' transfers stay.
    DeleteDebt(alone.remainder);
    EXPECT_EQ(TransferLegCount(), 4);
    for (qint64 leg : aloneMove)
        EXPECT_EQ(ReadJournalRow(leg).id, 0);
    DeleteDebt(twin.remainder);
    DeleteDebt(gone.remainder);
    EXPECT_EQ(TransferLegCount(), 4) << "unlinked transfers are the user's";
    for (qint64 leg : twinMove)
        EXPECT_EQ(ReadJournalRow(leg).id, leg);

    // A second start links nothing more.
    const QStringList after = JournalRows();
    fake.messages.clear();
    if (server())
        UpgradeFirebirdDatabase();
    else
        UpgradeSQLiteDatabase();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_EQ(JournalRows(), after);
}

TOBRIX_BOTH_KINDS(DebtChainBalances);
